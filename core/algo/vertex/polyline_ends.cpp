#include "core/algo/vertex/polyline_ends.h"

#include <algorithm>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/mesh.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

constexpr double kLeastFinRadius = 5e-8;

// Where the polyline of an edge or fin ends at the vertex.
struct PolylineEnd {
  Tag owner;
  Tag curve;
  Vector3 position;
};

bool IsPolyline(Tag curve) { return curve != kNullTag && IsOfClass(curve, QK_CLASS_pline); }

// The target is the vertex's position if a polyline ends there, and otherwise the fallback.
bool ChooseTarget(Tag vertex, std::span<const PolylineEnd> ends, const Vector3& fallback,
                  Vector3& target, std::vector<Tag>& owners, std::vector<Tag>& curves) {
  Vector3 position;
  if (ToQKApi::Vertex::AskPosition(vertex, position)) return false;
  const bool reached = std::ranges::any_of(
      ends, [&](const PolylineEnd& end) { return PointsCoincide(end.position, position); });
  target = reached ? position : fallback;
  for (const PolylineEnd& end : ends) {
    if (PointsCoincide(end.position, target)) continue;
    owners.push_back(end.owner);
    curves.push_back(end.curve);
  }
  return true;
}

// The ends of the fins round a vertex, sorted by what their curves are.
struct FinEnds {
  std::vector<PolylineEnd> polylines;
  std::vector<Vector3> others;

  bool AddOther(Tag fin, bool at_end) {
    Vector3 ends[2];
    if (ToQKApi::Fin::AskEndPositions(fin, ends[0], ends[1], /*use_nominal=*/false)) return false;
    others.push_back(ends[at_end]);
    return true;
  }

  bool AddPolyline(Tag fin, Tag curve, bool at_end) {
    Vector3 ends[2];
    if (!IsPolyline(curve) ||
        ToQKApi::Fin::AskEndPositions(fin, ends[0], ends[1], /*use_nominal=*/false))
      return false;
    polylines.push_back({fin, curve, ends[at_end]});
    return true;
  }

  // For an edge with a polyline on one side. `fin` ends at the vertex, so its mate starts there.
  bool AddFacetedEdge(Tag fin) {
    Tag curve, mate, mate_curve;
    if (ToQKApi::Fin::AskCurve(fin, curve) || ToQKApi::Fin::AskNextOfEdge(fin, mate) ||
        ToQKApi::Fin::AskCurve(mate, mate_curve))
      return false;
    if (!IsPolyline(curve))
      return AddPolyline(mate, mate_curve, /*at_end=*/false) && AddOther(fin, /*at_end=*/true);
    return AddPolyline(fin, curve, /*at_end=*/true) &&
           (!IsSPCurve(mate_curve) || AddOther(mate, /*at_end=*/false));
  }
};

bool HasPolylineOnFin(Tag edge) {
  const int category = ToQKApi::Edge::CategoriseGeom(edge);
  if (category != kCategoryFacet && category != kCategoryMixed) return false;
  bool tolerant = true;
  ToQKApi::Edge::IsTolerantWithFinQuery(edge, tolerant);
  return tolerant || !BehaviourFrom(32, 1, 1);
}

// The one border of the fin's mesh that passes through a position.
GeomTagGuard MeshBorderThrough(Tag fin, const Vector3& position) {
  Tag mesh;
  std::vector<Tag> found;
  if (ToQKApi::Fin::AskSurf(fin, mesh) || !IsOfClass(mesh, QK_CLASS_mesh) ||
      ToQKApi::FindLaminarMeshFins(mesh, {&position, 1}, found))
    return {};
  std::vector<GeomTagGuard> borders(found.begin(), found.end());
  return borders.size() == 1 ? std::move(borders.front()) : GeomTagGuard();
}

bool FindTangentAt(Tag curve, const Vector3& position, Vector3& tangent) {
  double t;
  return !ToQKApi::Curve::ParameteriseVector(curve, position, t) &&
         !ToQKApi::Curve::EvalTangent(curve, t, tangent);
}

// A new polyline along the border of the fin's mesh, like the given one but with its nearer end at
// the target. It is reversed unless `same_sense`. Null on failure.
Tag Recut(Tag pline, Tag fin, const Vector3& target, bool same_sense) {
  Vector3 start, end, middle;
  bool closed;
  Interval range;
  if (ToQKApi::AskPlineEnds(pline, start, end, closed) ||
      ToQKApi::Curve::AskInterval(pline, range) ||
      ToQKApi::Curve::FindMidPoint(pline, range, middle))
    return kNullTag;
  (VectorDistance(end, target) <= VectorDistance(start, target) ? end : start) = target;

  const GeomTagGuard border = MeshBorderThrough(fin, start);
  Vector3 along_old, along_border;
  if (!border || !FindTangentAt(pline, middle, along_old) ||
      !FindTangentAt(border.tag(), middle, along_border))
    return kNullTag;
  const double agreement = VectorDot(along_old, along_border);
  // Where the border runs the other way it is walked backwards, so that the stretch still runs as
  // the old polyline did and only the sense of the edge or fin decides whether it is reversed.
  Tag recut = kNullTag;
  if (agreement == 0 ||
      ToQKApi::RebuildPolyline(border.tag(), start, end, /*forward=*/agreement > 0, recut))
    return kNullTag;
  return same_sense || !ToQKApi::Curve::Reverse(recut) ? recut : kNullTag;
}

bool RecutEdge(Tag edge, Tag pline, const Vector3& target) {
  Tag fin;
  bool same_sense = true, positive;
  if (ToQKApi::Edge::AskOrientedCurve(edge, pline, same_sense) ||
      ToQKApi::Edge::AskPositiveFin(edge, fin, positive))
    return false;
  const Tag recut = Recut(pline, fin, target, same_sense);
  Interval range;
  // The vertex has yet to move, so the curve is not checked against it. The old polyline goes
  // unless something else uses it: no caller holds its tag, so left detached it would only linger
  // in the session.
  return !ToQKApi::Curve::AskInterval(recut, range) &&
         !ToQKApi::Topol::DetachGeom(edge, /*delete_geometry=*/true) &&
         !ToQKApi::Edge::AttachCurveWithRecord(edge, recut, /*same_sense=*/true, range,
                                               /*check_vertices=*/false, /*check_geometry=*/false);
}

bool RecutFin(Tag fin, Tag pline, const Vector3& target) {
  bool same_sense;
  if (ToQKApi::Fin::AskOrientedCurve(fin, pline, same_sense)) return false;
  const Tag recut = Recut(pline, fin, target, same_sense);
  Interval range;
  // As for an edge, the old polyline is deleted where nothing else uses it.
  return !ToQKApi::Curve::AskInterval(recut, range) &&
         !ToQKApi::Topol::DetachGeom(fin, /*delete_geometry=*/true) &&
         !ToQKApi::Fin::AttachCurve(fin, recut, range, /*allow_kinks=*/false);
}

}  // namespace

bool RepairPolylineGeometryAtVertex(Tag vertex, double tolerance) {
  switch (ToQKApi::Edge::CategoriseGeom(vertex)) {
    case kCategoryMixed:
      return RepairPolylineCurvesAtVertex(vertex, tolerance, {});
    case kCategoryFacet:
      return RepairPolylineEdgeCurvesAtVertex(vertex, /*reset_precision=*/false);
    default:
      return false;
  }
}

bool CollectPolylineEdgeEnds(Tag vertex, Vector3& target, std::vector<Tag>& edges,
                             std::vector<Tag>& curves) {
  std::vector<Tag> spokes;
  std::vector<bool> ends_here;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, spokes, &ends_here)) return false;
  std::vector<PolylineEnd> ends;
  std::optional<Vector3> seam;  // Of a closed polyline, which cannot be cut to end elsewhere.
  for (size_t i = 0; i < spokes.size(); ++i) {
    Tag curve = kNullTag;
    bool same_sense = true, closed;
    Vector3 first, last;
    if (ToQKApi::Edge::CategoriseGeom(spokes[i]) != kCategoryFacet ||
        ToQKApi::Edge::AskOrientedCurve(spokes[i], curve, same_sense) || !IsPolyline(curve) ||
        ToQKApi::AskPlineEnds(curve, first, last, closed))
      return false;
    if (closed) {
      seam = first;
    } else {
      ends.push_back({spokes[i], curve, ends_here[i] == same_sense ? last : first});
    }
  }
  return !ends.empty() &&
         ChooseTarget(vertex, ends, seam.value_or(ends.front().position), target, edges, curves);
}

bool RepairPolylineEdgeCurvesAtVertex(Tag vertex, bool reset_precision) {
  Vector3 target;
  std::vector<Tag> edges, curves;
  if (!CollectPolylineEdgeEnds(vertex, target, edges, curves)) return false;
  ScopedMark mark;
  if (!mark.made()) return false;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (!RecutEdge(edges[i], curves[i], target)) return false;
  }
  double precision = 0;
  if (ToQKApi::Vertex::AskPrecision(vertex, precision)) return false;
  const bool reset = reset_precision && precision > QK_EXACT_PRECISION;
  return mark.KeepIf(!(reset ? ToQKApi::Vertex::SetPrecision(vertex, target, QK_EXACT_PRECISION)
                             : ToQKApi::Vertex::MovePoint(vertex, target)));
}

bool CollectPolylineFinEnds(Tag vertex, bool use_other_fin_ends, Vector3& target, double& radius,
                            std::vector<Tag>& fins, std::vector<Tag>& curves) {
  std::vector<Tag> arriving;
  if (ToQKApi::Vertex::AskFinsWithEdgeSense(vertex, arriving)) return false;
  FinEnds ends;
  for (Tag fin : arriving) {
    Tag edge;
    if (ToQKApi::Fin::AskEdge(fin, edge)) return false;
    const bool added = HasPolylineOnFin(edge)
                           ? ends.AddFacetedEdge(fin)
                           : !use_other_fin_ends || ends.AddOther(fin, /*at_end=*/true);
    if (!added) return false;
  }
  if (ends.polylines.empty() ||
      !ChooseTarget(vertex, ends.polylines, ends.polylines.front().position, target, fins, curves))
    return false;
  double precision = 0;
  ToQKApi::Vertex::AskPrecision(vertex, precision);
  radius = std::max({precision, kLeastFinRadius, FarthestDistance(target, ends.others)});
  return true;
}

bool RepairPolylineCurvesAtVertex(Tag vertex, double tolerance,
                                  const PolylineVertexChoices& choices) {
  Vector3 target;
  double radius;
  std::vector<Tag> fins, curves;
  if (!CollectPolylineFinEnds(vertex, choices.use_other_fin_ends, target, radius, fins, curves))
    return false;
  ScopedMark mark;
  if (!mark.made()) return false;
  for (size_t i = 0; i < fins.size(); ++i) {
    if (!RecutFin(fins[i], curves[i], target)) return false;
  }
  const bool placed =
      choices.set_vertex_precision
          ? radius <= tolerance && !ToQKApi::Vertex::SetPrecision(vertex, target, radius)
          : !ToQKApi::Vertex::MovePoint(vertex, target);
  if (!placed) return false;

  ToQKApi::Vertex::OptimisePrecisionTo(vertex, tolerance, /*widen=*/false, /*allow_set=*/false);
  std::vector<Tag> edges;
  if (choices.set_edge_precisions) ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  for (Tag edge : edges) SetEdgePrecisionToGeometry(edge, tolerance, {.tolerant_only = true});
  mark.Keep();
  return true;
}

}  // namespace qmr
