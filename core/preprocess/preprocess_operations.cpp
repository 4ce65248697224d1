/*
 * Carries out the preprocessing steps on one body, each switched by the shared options. Splitting
 * and cleaning run as one fixed sequence that can end by giving loopless faces a vertex, while
 * facet making, spline simplification and the two kinds of loop gap closing are separate entries.
 * Many steps pass over a face or loop that fails and go on with the rest, so a true result does
 * not always mean that everything was changed.
 */
#include "core/preprocess/preprocess_operations.h"

#include <span>

#include "core/algo/convert/rep_constraints.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/preprocess/fault_watch.h"
#include "core/preprocess/loop_gap_closer.h"
#include "core/preprocess/periodic_face_splitter.h"
#include "core/preprocess/preprocess_options.h"
#include "core/simplify/body_simplify_geom.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The corner of a surface's parameters at which a face without loops gets its vertex: at a pole
// where there is one, so that the new loop is a single point there.
Vector2 TrimPointCorner(const QKSurfParams& params) {
  const bool low_u = params.u.low_bound == QK_bound_degenerate;
  const bool low_v = params.v.low_bound == QK_bound_degenerate;
  const bool high_u = params.u.high_bound == QK_bound_degenerate;
  const bool high_v = params.v.high_bound == QK_bound_degenerate;
  const QK_INTERVAL_t u = params.u.range, v = params.v.range;
  // The low corner covers a pole at either low bound, and also the case of no pole at all at the
  // end. If only the high v bound of [0, 5] is degenerate, the corner is (u.low, 5).
  if (low_u || low_v) return {u.low, v.low};
  if (high_u) return {u.high, v.low};
  if (high_v) return {u.low, v.high};
  return {u.low, v.low};
}

}  // namespace

std::vector<Tag> QIM_PreProcessOperations::SplitEligibleFaces() const {
  std::vector<Tag> faces;
  Body::AskFaces(body_, faces, true);
  return faces;
}

bool QIM_PreProcessOperations::MakeFacets() {
  if (!AsksFacets(*options_)) return true;
  std::vector<Tag> topols, wires;
  // When the topology cannot be asked, nothing has been changed yet, and the step counts as done.
  if (Body::AskFaces(body_, topols) || Body::AskWireframeEdges(body_, wires)) return true;
  if (topols.empty() && wires.empty()) return true;
  // Faces and wireframe edges go to the kernel in a single call, so they succeed or fail together.
  topols.insert(topols.end(), wires.begin(), wires.end());

  ScopedMark mark;
  if (!mark.made()) return false;
  const QMR_GEOM_convert_to_facet_o_t& o = *options_->facet_conversion;
  const int code = Topol::MakeFacetTopol(
      topols, o.distance_tolerance, IsTrue(o.have_angular_tolerance), o.angular_tolerance,
      IsTrue(o.have_max_chord_length), o.max_chord_length, IsTrue(o.have_max_facet_width),
      o.max_facet_width, IsTrue(o.store_normals));
  // The mark is kept only for code 0, and the caller learns of a failure from the result.
  return mark.KeepIf(code == 0);
}

bool QIM_PreProcessOperations::SimplifyNested() {
  if (!options_->simplify_spline_geometry) return true;
  RepConstraints constraints =
      MakeRepConstraints(options_->representation_constraints,
                         AsksStrictContinuity(*options_) ? RepConstraints::kEnsureContinuity
                                                         : RepConstraints::kKeepContinuity);
  // A simplification that fails leaves the body as it was, and preprocessing goes on without it.
  QIM_BodySimplifyGeom simplify(true);
  if (simplify.SetArguments(body_, options_->simplify_spline_geometry, &constraints) == 0)
    simplify.Execute();
  return true;
}

bool QIM_PreProcessOperations::SplitAndClean(int ring_method, int face_method, int seam_conceal) {
  if (IsTrue(options_->split_periodic_faces)) {
    const double tolerance =
        IsTrue(options_->ensure_pspace_loops) ? options_->pspace_curve_tolerance : 0.0;
    // A split may part a fault that the body had into two, each counted; the face then stays
    // whole.
    KeepUnlessFaultier(body_, [&](bool careful) {
      // The list is complete before the first split, so pieces that a split adds to the body are
      // not visited by this loop.
      for (Tag face : SplitEligibleFaces()) {
        const auto around = [&] { return FaultWatch::AroundFaces(std::span(&face, 1)); };
        ChangeUnlessFaultier(careful, around, [&] {
          int n_faces = 0;
          // Without a `faces` output Split hands out no array, so there is nothing to free here,
          // and `n_faces` stays 0 even when the face was cut.
          PeriodicFaceSplitter(face, version_, tolerance)
              .Split(face_method, seam_conceal, &n_faces);
          return Made{{}, {face}};
        });
      }
    });
  }
  // From here on the steps run whether or not periodic faces were to be split, and act on the body
  // as the splits left it.
  SplitRingEdges(ring_method);
  RemoveSmallEdges();
  SplitSingularEdges();
  if (options_->force_trim_loop != QMR_FACE_trim_loop_no) ForceTrimLoops();
  return true;
}

bool QIM_PreProcessOperations::ApplyLoopConstraints2d(std::vector<Tag>& faces) {
  faces.clear();
  const QMR_LOOP_2d_constraints_o_t* constraints = options_->constraints_in_2d;
  if (!constraints) return true;
  // A continuity that LoopGapModeOf does not know gives mode 0, with which the closer returns
  // before touching the face.
  const int mode = LoopGapModeOf(constraints->continuity);
  const int confined = constraints->confinement == QMR_LOOP_2d_confinement_yes ? 1 : 0;
  for (Tag face : SplitEligibleFaces())
    QIM_LoopGapCloser(face, mode, confined, constraints->gap_limit_in_2_space).CloseGaps();
  return true;
}

bool QIM_PreProcessOperations::CloseLoopGaps(std::vector<Tag>& failed_loops) {
  std::vector<Tag> loops;
  if (Body::AskLoops(body_, loops)) return false;
  for (Tag loop : loops) {
    std::vector<Tag> moved;
    // Failures are added to the caller's list, which is not cleared here. The result is read from
    // that list, so it should come in empty: an earlier entry would give false even if every loop
    // closed.
    if (Loop::CloseGapsDefault(loop, moved)) failed_loops.push_back(loop);
  }
  return failed_loops.empty();
}

bool QIM_PreProcessOperations::ForceTrimLoops() {
  std::vector<Tag> faces;
  if (Body::AskFaces(body_, faces, true)) return false;
  for (Tag face : faces) {
    std::vector<Tag> loops;
    Tag surf = kNullTag;
    QKSurfParams params{};
    // Only faces without loops are treated; one whose loops cannot be asked is passed over as
    // well.
    if (Face::AskLoops(face, loops) || !loops.empty()) continue;
    if (Face::AskSurf(face, surf) || !surf || Surf::AskParams(surf, params)) continue;
    Vector3 position;
    Tag point = kNullTag;
    // The position is evaluated before the point is created, so a failed evaluation leaves no
    // point behind.
    if (Surf::Eval(surf, TrimPointCorner(params), position) || CreatePoint(position, point))
      continue;
    // After a failed imprint the new point is of no use to the face and is deleted; after a
    // successful one it must be left alone.
    if (Face::ImprintPoint(face, point)) DeleteEntity(point);
  }
  return true;
}

}  // namespace qmr
