/*
 * Runs a contest between candidate surfaces, in which a newcomer must have a strictly smaller
 * error than the holder. Analytic classes enter first, from the plane onwards, and swept and spun
 * profiles follow only if the mode allows them and no analytic surface was made. The order of
 * entry therefore settles ties, and an all but exact fit ends the round early. The winner stays in
 * a guard until it is handed to the caller.
 */
#include "core/simplify/surf_fit/face/best_candidate.h"

#include "core/kernel/geom_guard.h"
#include "core/simplify/surf_fit/face/analytic_candidates.h"
#include "core/simplify/surf_fit/face/grid_directions.h"
#include "core/simplify/surf_fit/face/profile_candidates.h"

namespace qmr {
namespace {

bool IsModelRadius(double radius) {
  return radius >= kLinearResolution && kModelSize - radius >= kLinearResolution;
}

bool HasModelRadii(const AnalyticSurfForm& form) {
  switch (form.surf_class) {
    case QK_CLASS_cyl:
    case QK_CLASS_sphere:
      return IsModelRadius(form.radius);
    case QK_CLASS_torus:
      // The major radius may be negative, but the tube must still reach past the axis: -3 with a
      // tube of 5 leaves 2 and passes, -5 with a tube of 3 leaves -2 and fails.
      return IsModelRadius(form.minor_radius) && IsModelRadius(std::abs(form.radius)) &&
             form.radius + form.minor_radius >= kLinearResolution;
    default:
      return true;
  }
}

// Holds the best surface so far. One that loses is deleted.
struct Contest {
  void Enter(const std::optional<AnalyticCandidate>& candidate) {
    GeomTagGuard created;
    // Creation comes last in the chain, so a kernel surface is made only for a candidate that has
    // already won on error and has radii the model can hold.
    if (candidate && candidate->error < error && HasModelRadii(candidate->form) &&
        CreateAnalyticSurface(candidate->form, created.out())) {
      *this = {std::move(created), candidate->same_sense, candidate->error};
    }
  }
  void Enter(const std::optional<ProfileCandidate>& candidate) {
    if (!candidate) return;
    // A profile candidate arrives with its surface already made, so the guard takes it before the
    // comparison; otherwise a loser would be left behind.
    GeomTagGuard created(candidate->surf);
    if (candidate->error < error) *this = {std::move(created), true, candidate->error};
  }

  bool IsDecided() const { return error - kExactFitError <= kZeroLength; }

  GeomTagGuard surf;
  bool same_sense = true;
  double error = kUnfitted;
};

void EnterAnalyticCandidates(const SurfFitOptions& options, SurfSampleRecord& record,
                             Contest& best) {
  best.Enter(FitPlaneCandidate(options, record));
  if (best.IsDecided()) return;
  // The estimate waits until the plane has failed to settle the matter, but must precede the
  // cylinder, cone and torus, which read it from the record.
  EnsureAxisEstimate(options, record);
  best.Enter(FitCylinderCandidate(options, record));
  if (record.surf_class == QK_CLASS_swept) return;
  for (const auto fit : {FitSphereCandidate, FitConeCandidate, FitTorusCandidate}) {
    if (!best.IsDecided()) best.Enter(fit(options, record));
  }
}

void EnterProfileCandidates(const SurfFitOptions& options, SurfSampleRecord& record,
                            Contest& best) {
  if (record.surf_class == QK_CLASS_swept || record.surf_class == QK_CLASS_spun) return;
  best.Enter(FitSweptCandidate(options, record));
  if (!best.IsDecided()) best.Enter(FitSpunCandidate(options, record));
}

}  // namespace

bool FitBestCandidateSurf(const SurfFitOptions& options, SurfSampleRecord& record,
                          CandidateMode mode, Tag& new_surf, bool& same_sense) {
  Contest best;
  // From 27.0 a record that was not sampled enters no candidates, and the result is null with
  // false.
  if (record.sampled || !options.From(27, 0)) {
    if (mode != CandidateMode::kProfile) EnterAnalyticCandidates(options, record, best);
    // The test is for a surface, not for its error: a profile that would fit better is not tried
    // once an analytic one stands.
    if (mode != CandidateMode::kAnalytic && !best.surf)
      EnterProfileCandidates(options, record, best);
  }
  new_surf = best.surf.Release();
  same_sense = best.same_sense;
  return new_surf != kNullTag;
}

}  // namespace qmr
