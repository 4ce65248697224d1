/*
 * Fits vertices to the surfaces that their faces carry: it measures how far a place lies from
 * them, looks for a point where they meet, moves the vertex and sizes its ball. The surfaces are
 * gathered afresh from the faces at each call, so a change of surface must come first. Sharp tips
 * are given to a vertex close by, or else to a new one on an edge or inside the face.
 */
#include "qdkernel/edit/replace/rebuild_vertex.h"

#include "qdkernel/check/face_fit.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/split_edge.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/range.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

// Surfaces all but meet in a point that leaves no more than this part of the gap.
constexpr double kGapLeft = 0.5;

// A surface that several faces share is listed once, and a face without one is passed over.
std::vector<const Surface*> SurfacesAt(Vertex vertex) {
  std::vector<SurfaceEntity> entities;
  for (const Face face : vertex.faces()) {
    if (face.surface()) entities.push_back(face.surface());
  }
  SortUnique(entities);
  std::vector<const Surface*> surfaces;
  for (const SurfaceEntity entity : entities) surfaces.push_back(&entity.value());
  return surfaces;
}

void TrimTo(Vertex vertex, CurveSlot slot) {
  if (!slot.attached() || !slot.attached().holds_bounds()) return;
  const Course course = *OwnCourse(slot);
  const Curve& curve = *course.curve;
  const Interval longer = course.interval.Grown(course.interval.length() / 4);
  // The search may run past a periodic curve's present bounds by a quarter of their length;
  // another curve offers its whole interval.
  const Interval room = curve.periodic() ? longer : curve.interval();
  Interval bounds = course.interval;
  for (const bool at_end : {false, true}) {
    if (slot.vertex(at_end) != vertex) continue;
    // A course against its curve starts at the high bound: with sense false, the start vertex
    // (at_end false) moves `high`. A closed edge has both bounds moved.
    double& bound = at_end == course.sense ? bounds.high : bounds.low;
    bound = NearestFrom(curve, vertex.position(), bound, room).t;
  }
  // Bounds that would shrink to nothing or cross over are dropped, and the slot keeps those it
  // had.
  if (bounds.length() > 0 && bounds != course.interval) {
    AttachCurve(slot, course.entity, course.sense, bounds);
  }
}

// A vertex with edges stays put and grows to cover the tip, which can fail; one without edges
// simply moves there.
bool Hold(Vertex vertex, const Vec3& tip) {
  if (vertex.edge_end_count() > 0) {
    return SetVertexPrecision(vertex, PrecisionCovering(Distance(vertex.position(), tip)));
  }
  PlaceVertex(vertex, tip);
  return true;
}

Vertex ImprintTip(Face face, const Vec3& tip) {
  for (const Edge edge : face.edges()) {
    if (NearestOn(edge, tip, ReachOf(edge.precision()))) return SplitEdgeNear(edge, tip).vertex;
  }
  const Vertex vertex = MakeIsolatedVertex(face);
  PlaceVertex(vertex, tip);
  return vertex;
}

}  // namespace

double GapToFaces(Vertex vertex, const Vec3& position) {
  double gap = 0;
  for (const Surface* surface : SurfacesAt(vertex)) {
    gap = std::max(gap, Nearest(*surface, position).distance);
  }
  return gap;
}

std::optional<Vec3> CornerNear(Vertex vertex, const Vec3& start, double reach) {
  const std::vector<const Surface*> surfaces = SurfacesAt(vertex);
  if (std::ranges::count(surfaces, QK_CLASS_mesh, &Surface::kind) > 0) return std::nullopt;
  const CommonPoint common = FindCommonPoint(surfaces, start);
  if (!(Distance(common.point, start) <= reach)) return std::nullopt;
  // With a gap of 0.01 at the start, a point that leaves 0.004 will do, but one that leaves 0.006
  // will not.
  const bool meet =
      common.gap <= kLinearResolution || common.gap <= kGapLeft * GapToFaces(vertex, start);
  return meet ? std::optional(common.point) : std::nullopt;
}

void MoveVertex(Vertex vertex, const Vec3& position) {
  // The vertex moves first, since trimming looks for the curve point nearest its new position.
  PlaceVertex(vertex, position);
  TrimCurvesTo(vertex);
}

void TrimCurvesTo(Vertex vertex) {
  for (const Edge edge : vertex.edges()) {
    for (const CurveSlot slot : SlotsOf(edge)) TrimTo(vertex, slot);
  }
}

bool SettleVertex(Vertex vertex, double ceiling, Settling settling) {
  if (settling == Settling::kTight && OptimiseVertex(vertex, ceiling)) return true;
  const double needed = NeededPrecision(vertex);
  // A ball that is big enough but exceeds the ceiling does not pass here.
  if (needed <= vertex.precision() && vertex.precision() <= ceiling) return true;
  if (needed <= ceiling && SetVertexPrecision(vertex, needed)) return true;
  return settling == Settling::kAsNeeded && OptimiseVertex(vertex, ceiling);
}

std::vector<Vertex> GiveTipsVertices(Face face, double reach) {
  std::vector<Vertex> made;
  if (face.surface().kind() == QK_CLASS_mesh) return made;
  for (const Fault& tip : TipsWithoutVertex(face)) {
    // The test also acts: the first vertex near enough that can hold the tip is changed by it, and
    // the search ends there.
    const auto takes_tip = [&](Vertex vertex) {
      return Distance(vertex.position(), tip.position) <= reach + vertex.precision() &&
             Hold(vertex, tip.position);
    };
    if (std::ranges::none_of(face.vertices(), takes_tip)) {
      made.push_back(ImprintTip(face, tip.position));
    }
  }
  return made;
}

}  // namespace qk
