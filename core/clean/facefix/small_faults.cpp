// Missing geometry, a sharp point without a vertex, and knots too close on a B-surface.
#include <cmath>

#include "core/algo/replace/face_surface.h"
#include "core/algo/topology/imprint_point.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/feature_groups.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/box.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/precision.h"

namespace qmr {

namespace {

// Switches close knots on for its scope, and back to what they were.
class CloseKnotsOn {
 public:
  CloseKnotsOn() {
    known_ = ToQKApi::AskCloseKnots(was_on_) == 0;
    ToQKApi::SetCloseKnots(QK_LOGICAL_true);
  }
  ~CloseKnotsOn() {
    if (known_) ToQKApi::SetCloseKnots(was_on_ ? QK_LOGICAL_true : QK_LOGICAL_false);
  }

 private:
  bool was_on_ = false, known_ = false;
};

// The part of the surface that is cut away starts this far beyond the knot.
constexpr double kTrimGap = 1.5e-11;
// Two edges this much nearer than the tolerance are taken to be one.
constexpr double kMergeMargin = 1e-8;

}  // namespace

bool RemoveFaceErrors::RemoveCoincidentEdgesErrs() {
  const Tag entity = fault_.entity_1;
  switch (ClassOf(entity)) {
    case QK_CLASS_face: {
      std::vector<Tag> edges;
      double deviation = 0;
      if (ToQKApi::Face::AskEdges(entity, edges) == 0 && edges.size() == 2 &&
          ToQKApi::Edge::FindDeviation(edges[0], edges[1], deviation, false, 1.0) == 0 &&
          options_->tolerance - deviation > kMergeMargin) {
        FeatureGroupRecords groups;
        std::vector<CheckRecord> faults;
        MergeEdges(edges[0], edges[1], options_->tolerance, groups, faults, {.check_faces = true});
      }
      ToQKApi::Face::AttachSurfFitting(entity);
      break;
    }
    case QK_CLASS_edge:
      stop_ = true;
      report_unfixed_ = false;
      break;
    default:
      if (VersionAtLeast(version_, Release(28, 0))) {
        RemoveBadVertexErrs();
      } else {
        stop_ = true;
        report_unfixed_ = false;
      }
  }
  return false;
}

bool RemoveFaceErrors::RemoveBadVertexErrs() {
  const Tag vertex = fault_.entity_1;
  int edges = 0;
  if (ToQKApi::Vertex::CountEdges(vertex, edges) != 0) return false;
  if (edges >= 1) return RecentreVertexOnEdgeEnds(vertex, /*optimise=*/true);
  bool isolated = false;
  int faces = 0;
  if (ToQKApi::Vertex::IsIsolated(vertex, isolated) != 0 || !isolated ||
      ToQKApi::Vertex::CountFaces(vertex, faces) != 0 || faces != 1)
    return false;
  const Tag doomed[] = {vertex};
  return ToQKApi::Topol::DeleteRedundant(doomed) == 0;
}

bool RemoveFaceErrors::RemoveFaultPointErrs() {
  const bool old_behaviour = VersionBefore(version_, Release(27, 1));
  const Tag face = fault_.entity_1;
  std::vector<Tag> vertices;
  QKRangeResult nearest;
  if (ToQKApi::Face::AskVertices(face, vertices) == 0 && !vertices.empty() &&
      ToQKApi::Topol::RangeArrayVector(vertices, fault_.position, &nearest) == 0 &&
      nearest.distance < options_->tolerance) {
    const Tag vertex = nearest.sub_entity != kNullTag ? nearest.sub_entity : nearest.entity;
    double precision = 0;
    if (QK_VERTEX_ask_precision(vertex, &precision) != 0) precision = 0;
    if (nearest.distance > precision && QK_VERTEX_set_precision(vertex, nearest.distance) == 0)
      return true;
  }
  if (ImprintPointOnFace(face, fault_.position, old_behaviour)) return true;

  // A cone's apex without a vertex goes when the cone becomes a spline.
  Tag surf = kNullTag;
  UVBox box;
  Tag bsurf = kNullTag;
  if (ToQKApi::Face::AskSurf(face_, surf) != 0 || ClassOf(surf) != QK_CLASS_cone ||
      ToQKApi::Face::FindUvBox(face_, box) != 0 ||
      ToQKApi::Surf::MakeBSurf(surf, box, options_->tolerance, bsurf) != 0 || bsurf == kNullTag)
    return false;
  // A refused replacement leaves the cone and its fault, so it must not count as a repair: the
  // fault then stays on the list of those left unfixed. The spline goes on in the sense worked out
  // for it, so that a face that runs against its cone is not turned inside out.
  return ReplaceSurf(bsurf, SenseForNewSurf(face_, bsurf), false, false);
}

bool RemoveFaceErrors::TrimBSurfAtFaultParam(bool in_u) {
  const CloseKnotsOn close_knots;
  const Tag surf = fault_.entity_1;
  if (ClassOf(surf) != QK_CLASS_bsurf || surf != fault_.entity_2) return false;
  const Tag trimmed = MakeTrimmedBSurf(surf, in_u, fault_.position.x, options_->tolerance);
  if (trimmed == kNullTag) return false;
  // In the sense worked out for it, as the face may run against the surface that it trims.
  if (!ReplaceSurf(trimmed, SenseForNewSurf(face_, trimmed), true, true)) return false;
  fault_.entity_1 = fault_.entity_2 = trimmed;
  return true;
}

Tag RemoveFaceErrors::MakeTrimmedBSurf(Tag surf, bool in_u, double param, double tolerance) {
  const SurfParamBox whole(surf);
  Interval range = in_u ? whole.u.Range() : whole.v.Range();
  bool at_low = false, at_high = false;
  if (ToQKApi::Surf::CompareIsoCurves(surf, range, in_u, param, tolerance, at_low, at_high) != 0)
    return kNullTag;
  if (at_low && at_high) return kNullTag;
  const bool keep_above = !at_high;
  if (keep_above) {
    range.low = param + kTrimGap;
  } else {
    range.high = param - kTrimGap;
  }
  UVBox box = in_u ? UVBox(range.low, whole.v.low, range.high, whole.v.high)
                   : UVBox(whole.u.low, range.low, whole.u.high, range.high);
  // When the iso curve matches neither end, a cut through the face would leave some of it off its
  // new surface: the face must lie wholly in the part kept.
  if (!at_low && !at_high) {
    UVBox face_box;
    if (ToQKApi::Face::FindUvBox(face_, face_box) != 0) return kNullTag;
    const double face_low = in_u ? face_box.low.u : face_box.low.v;
    if (face_low < range.low) return kNullTag;
  }
  Tag bsurf = kNullTag;
  if (ToQKApi::FitBSurf(surf, box, bsurf) != 0) return kNullTag;
  return bsurf;
}

}  // namespace qmr
