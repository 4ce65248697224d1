#include "core/simplify/surf_fit/face/profile_candidates.h"

#include "core/frame/protected_frame.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/linear.h"
#include "core/simplify/surf_fit/face/grid_directions.h"

namespace qmr {
namespace {

// The shares of the tolerance that a profile may use up.
constexpr double kCloseProfileShare = 0.2;
constexpr double kLooseProfileShare = 0.5;

// The curves in which a plane cuts a surface. They and the plane last as long as this does.
class PlaneSection {
 public:
  // `box`, if any, limits the surface. A section `in_whole` is of the unlimited surfaces, and lists
  // each of its curves once.
  PlaneSection(Tag surf, const UVBox* box, bool in_whole, const Vector3& point,
               const Vector3& normal, const Vector3& ref_direction) {
    // The kernel intersects only surfaces of one part.
    Tag part = kNullTag;
    cut_ =
        ToQKApi::CreatePlaneFromAxes(point, normal, ref_direction, plane_.out()) == QK_ERROR_none &&
        ToQKApi::Surf::AskPart(surf, part) == QK_ERROR_none &&
        (part == kNullTag || ToQKApi::Body::AddGeom(part, plane_.tag()) == QK_ERROR_none) &&
        (in_whole ? ToQKApi::Surf::Intersect(surf, plane_.tag(), curves_)
                  : ToQKApi::Surf::IntersectInUVBoxes(surf, plane_.tag(), box, nullptr, curves_)) ==
            QK_ERROR_none;
  }
  ~PlaneSection() {
    DropExceptions([&] { ToQKApi::Geom::DeleteAll(curves_); });
  }

  // A B-curve along the only curve; null when there is not just one. The guard deletes a profile
  // that no surface comes to hold, which would otherwise be left loose in the part.
  GeomTagGuard MakeProfile(double tolerance, bool try_close) const {
    GeomTagGuard profile;
    const auto convert = [&](double share) {
      return ToQKApi::Curve::MakeBCurve2Whole(curves_.front(), share * tolerance, true,
                                              profile.out()) == QK_ERROR_none;
    };
    const bool made = cut_ && curves_.size() == 1 &&
                      ((try_close && convert(kCloseProfileShare)) || convert(kLooseProfileShare));
    return made ? std::move(profile) : GeomTagGuard{};
  }

 private:
  GeomTagGuard plane_;
  std::vector<Tag> curves_;
  bool cut_;
};

bool EvalNearest(const GeomTagGuard& profile, const Vector3& point, Vector3& position,
                 Vector3& tangent) {
  QKRangeResult nearest;
  return profile && ToQKApi::Geom::RangeVector(profile.tag(), point, &nearest) == QK_ERROR_none &&
         ToQKApi::Curve::EvalWithTangent(profile.tag(), nearest.parameters.u, position, tangent) ==
             QK_ERROR_none;
}

// The surface takes its profile with it, whether it is kept or deleted.
std::optional<ProfileCandidate> KeepIfItFits(const SurfFitOptions& options,
                                             const SurfSampleRecord& record, GeomTagGuard surf,
                                             GeomTagGuard profile) {
  profile.Release();
  double error = 0;
  if (ToQKApi::Geom::FindMaxDistanceToPoints(surf.tag(), record.fine_points, error) !=
          QK_ERROR_none ||
      error > options.tolerance) {
    return std::nullopt;
  }
  return {{surf.Release(), error}};
}

}  // namespace

std::optional<ProfileCandidate> FitSweptCandidate(const SurfFitOptions& options,
                                                  const SurfSampleRecord& record) {
  const std::optional<Vector3> ruling = EstimateExtrusionDirection(options, record.fine_points);
  const auto centre = ruling ? record.AtCentre() : std::nullopt;
  if (!centre) return std::nullopt;

  const PlaneSection section(record.surf, options.From(32, 0) ? &record.box : nullptr, false,
                             centre->position, *ruling, VectorPerpendicular(*ruling));
  GeomTagGuard profile = section.MakeProfile(options.tolerance, options.From(26, 0)), swept;
  Vector3 position, tangent;
  if (!EvalNearest(profile, centre->position, position, tangent)) return std::nullopt;

  const bool reversed = VectorDot(VectorUnit(VectorCross(tangent, *ruling)), centre->normal) < 0;
  if (ToQKApi::CreateSwept(profile.tag(), reversed ? -*ruling : *ruling, swept.out()) !=
      QK_ERROR_none)
    return std::nullopt;
  return KeepIfItFits(options, record, std::move(swept), std::move(profile));
}

std::optional<ProfileCandidate> FitSpunCandidate(const SurfFitOptions& options,
                                                 SurfSampleRecord& record) {
  EnsureAxisEstimate(options, record);
  const auto centre = record.axis ? record.AtCentre() : std::nullopt;
  if (!centre) return std::nullopt;

  const Vector3 &location = record.axis->location, &axis = record.axis->direction;
  const PlaneSection section(record.surf, nullptr, true, centre->position,
                             VectorUnit(VectorCross(axis, centre->normal)), axis);
  GeomTagGuard profile = section.MakeProfile(options.tolerance, options.From(27, 0)), spun;
  Vector3 position, tangent;
  if (!EvalNearest(profile, centre->position, position, tangent)) return std::nullopt;

  const Vector3 radial = VectorUnit(position - ProjectPointToLine(position, location, axis));
  const Vector3 forward = VectorUnit(VectorCross(axis, radial));
  const bool reversed = VectorDot(VectorUnit(VectorCross(tangent, forward)), centre->normal) < 0;
  if (ToQKApi::CreateSpun(profile.tag(), location, reversed ? -axis : axis, spun.out()) !=
      QK_ERROR_none)
    return std::nullopt;
  return KeepIfItFits(options, record, std::move(spun), std::move(profile));
}

}  // namespace qmr
