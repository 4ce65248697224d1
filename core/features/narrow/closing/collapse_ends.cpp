// Making each end of a narrow feature one vertex.
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/narrow/closing/closing.h"
#include "core/features/narrow/closing/short_edges.h"
#include "core/features/narrow/edge_ends.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Face = ToQKApi::Face;

// The vertex of a collapsed end is this much larger than it has to be.
constexpr double kEndBallMargin = 1.1;

// Leaving the ends to the zip lets CollapseEnds succeed with the model untouched; refusing makes
// it, and so the whole removal, fail.
enum class EndTreatment { kCollapse, kLeaveToZip, kRefuse };

// Edges between meshes cannot be collapsed like others.
EndTreatment ChooseEndTreatment(const Closing& closing) {
  const NarrowFeature& feature = closing.feature;
  if (!closing.From(33, 0)) return EndTreatment::kCollapse;
  const BoundaryCategories categories = CategoriseBoundary(feature);
  if (!categories.any_faceted) return EndTreatment::kCollapse;

  if (closing.face != kNullTag && FaceBoundedByFeature(feature, closing.face)) {
    // Folding needs a middle edge, but the second test is also true when there is none. A feature
    // that bounds its whole face, has a faceted edge and has no middle edges is therefore left to
    // the zip.
    const bool foldable =
        feature.HasMiddleEdges() && (categories.all_facet || HasSmoothCategory2Side(feature));
    if (foldable || MiddleEdgesBorderClass100001Faces(feature, closing.face))
      return EndTreatment::kLeaveToZip;
  }
  // With no middle edges there is nothing to collapse, but this treatment still lets JoinEndEdges
  // pinch two loops together.
  if (!feature.HasMiddleEdges()) return EndTreatment::kCollapse;
  std::vector<Tag> mixed_edges;
  const bool lone_mesh = closing.face != kNullTag && categories.all_mixed &&
                         Face::Classify(closing.face, mixed_edges) == Face::kMeshWithMixedEdges;
  return lone_mesh ? EndTreatment::kCollapse : EndTreatment::kRefuse;
}

// Where the sides lie in two loops of the face, pinches those together at the end.
bool JoinEndEdges(const NarrowFeatureEnd& end, Tag face) {
  // Nothing is to be pinched where a side has no edge here, where middle edges link the sides, or
  // where they meet already.
  if (end.start_edge == kNullTag || end.end_edge == kNullTag || !end.middle_edges.empty() ||
      EdgesMeet(end.start_edge, end.end_edge))
    return true;
  Tag arriving, leaving, before_leaving, bridge, bridge_start;
  // The fin before the leaving one ends where the leaving one starts, so the bridge spans the gap
  // between the two sides. Merging its vertices then shrinks it to a point. The chain stops at the
  // first call that reports an error.
  return !Edge::AskFinOnFace(end.start_edge, face, arriving) &&
         !Edge::AskFinOnFace(end.end_edge, face, leaving) &&
         !ToQKApi::Fin::AskPreviousInLoop(leaving, before_leaving) &&
         !ToQKApi::Loop::EulerDeleteMakeEdge(arriving, before_leaving, bridge) &&
         !Edge::AskEndVertex(bridge, /*at_end=*/false, bridge_start) &&
         !Edge::MergeVerticesAtEnd(bridge, /*at_end=*/true, /*adjust=*/true, /*optimise=*/false,
                                   /*tolerance=*/0);
}

bool CollapseMiddleEdges(Closing& closing, const NarrowFeatureEnd& end) {
  for (Tag edge : end.middle_edges) {
    // An edge may have vanished along with one collapsed earlier in this loop.
    if (!IsEntityAlive(edge)) continue;
    const bool collapsible =
        VersionAtLeast330000(end.version) || Edge::CategoriseGeom(edge) == kCategoryClassic;
    if (collapsible &&
        !CollapseShortEdge(edge, /*use_sphere=*/false, closing.tolerance, end.version))
      return false;
    closing.NoteDeleted(edge);
  }
  return true;
}

// Makes the vertex stand for both corners of the end.
bool SettleEndVertex(Tag vertex, const PrecisionBall& corner_1, const PrecisionBall& corner_2,
                     double tolerance, int version) {
  // From 33.0 on, a vertex that is not classic has its geometry repaired and is not given a ball
  // around both corners.
  if (VersionAtLeast330000(version) && Edge::CategoriseGeom(vertex) != kCategoryClassic)
    return RepairEntityGeometry(vertex, tolerance);
  const std::optional<PrecisionBall> ball = corner_1.With(corner_2);
  if (!ball) return false;
  const double radius = kEndBallMargin * ball->radius;
  // The size is tested with the margin included and before the vertex is changed. A ball of radius
  // 0.01 needs 0.011, so a tolerance of 0.0105 refuses it.
  if (LengthExceeds(radius, tolerance) ||
      !MergeShortEdgeVertices(vertex, ball->centre, radius, version))
    return false;
  TightenVertex(vertex);
  return true;
}

// Returns the vertex that is left between the corners `first` and `last`; null on failure.
Tag CollapseBetweenCorners(Closing& closing, const NarrowFeatureEnd& end, Tag first, Tag last) {
  // Both balls are taken before the middle edges collapse, because a corner may not outlive that
  // and its position is still needed to place the survivor. Tightening first keeps the balls, and
  // so the merged vertex, as small as the corners allow.
  TightenVertex(first);
  TightenVertex(last);
  const std::optional<PrecisionBall> first_ball = PrecisionBall::Of(first),
                                     last_ball = PrecisionBall::Of(last);
  if (!first_ball || !last_ball || !CollapseMiddleEdges(closing, end)) return kNullTag;
  const Tag survivor = IsEntityAlive(first) ? first : last;
  return SettleEndVertex(survivor, *first_ball, *last_ball, closing.tolerance, end.version)
             ? survivor
             : kNullTag;
}

bool Collapse(Closing& closing, NarrowFeatureEnd& end) {
  if (end.start_edge == kNullTag || end.end_edge == kNullTag) return false;
  // An end without middle edges needs no collapse; on a face, JoinEndEdges has already seen to it
  // that the sides meet.
  if (end.middle_edges.empty()) return true;

  std::set<Tag> vertices;
  // This relies on the order of the middle edges: the first touches the start edge and the last
  // touches the end edge.
  const Tag first = CommonVertexOf(end.start_edge, end.middle_edges.front());
  const Tag last = CommonVertexOf(end.end_edge, end.middle_edges.back());
  // The vertices are collected now, since the edges that lead to them are about to go.
  if (Edge::AskVertexSetOfEdges(end.middle_edges, vertices) || first == kNullTag ||
      last == kNullTag)
    return false;

  // Where the sides meet already, the middle edges are a loop that is simply left out.
  const Tag survivor = first == last ? kNullTag : CollapseBetweenCorners(closing, end, first, last);
  // A null survivor means failure only if the corners differ; with one common corner no collapse
  // was tried.
  if (first != last && survivor == kNullTag) return false;
  end.middle_edges.clear();
  if (closing.From(30, 0)) {
    // The survivor is in the set too and is noted as its own replacement. Where both corners were
    // one vertex, null is passed for each.
    for (Tag vertex : vertices) closing.manager.NoteReplacement(vertex, survivor);
  }
  return true;
}

}  // namespace

bool CollapseEnds(Closing& closing) {
  const EndTreatment treatment = ChooseEndTreatment(closing);
  if (treatment != EndTreatment::kCollapse) return treatment == EndTreatment::kLeaveToZip;
  // The tip is done before the tail, so a failure at the tail leaves the tip collapsed.
  for (NarrowFeatureEnd* end : {&closing.feature.tip, &closing.feature.tail}) {
    if (end->IsEmpty()) continue;
    // JoinEndEdges needs fins on a face, so it is passed over for a gash, which has none.
    if (closing.face != kNullTag && !JoinEndEdges(*end, closing.face)) return false;
    if (!Collapse(closing, *end)) return false;
  }
  return true;
}

}  // namespace qmr
