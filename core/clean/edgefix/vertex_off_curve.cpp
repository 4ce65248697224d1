// A vertex of the edge that is not where the edge's curves end.
#include "core/algo/curve/tolerant_edge_curve.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

// A curve end nearer than this to the opposite vertex tells a curve put on backwards.
inline constexpr double kSwappedEndReach = 1e-5;
// An edge whose precision lies below the linear resolution by more than this is exact.
inline constexpr double kExactMargin = 1e-9;
// A vertex with fewer edges is repaired through the faulty edge alone.
inline constexpr int kEdgesForEdgeStage = 3;

struct Distances {
  double a_p, b_p, a_q, b_q;  // Of the ends a, b from the points P, Q.
};

Distances Measure(const Vector3& a, const Vector3& b, const Vector3& p, const Vector3& q) {
  return {VectorDistance(a, p), VectorDistance(b, p), VectorDistance(a, q), VectorDistance(b, q)};
}

// Each end of the fin's curve lies farther from its own vertex than the other end does, and near
// enough to the other vertex.
bool Swapped(const Distances& d, double reach) {
  return d.a_p - d.b_p > kLinearResolution && d.b_q - d.a_q > kLinearResolution && d.b_p < reach &&
         d.a_q < reach;
}

// Each end of the edge's curve lies nearer the other vertex than its own, and near enough to it.
bool EndsSwapped(const Distances& d, double reach) {
  return d.a_p - d.a_q > kLinearResolution && d.b_q - d.b_p > kLinearResolution && d.a_q < reach &&
         d.b_p < reach;
}

// Two distinct vertices, and the positions of their points.
bool VertexPoints(Tag edge, Tag vertices[2], Vector3 points[2]) {
  if (ToQKApi::Edge::AskVertices(edge, vertices) != 0 || !vertices[0] || !vertices[1] ||
      vertices[0] == vertices[1])
    return false;
  return ToQKApi::Vertex::AskPosition(vertices[0], points[0]) == 0 &&
         ToQKApi::Vertex::AskPosition(vertices[1], points[1]) == 0;
}

}  // namespace

bool RemoveEdgeErrors::FixVertexNotOnCurve() {
  const Tag edge = fault_.entity_1, vertex = fault_.entity_2;
  const double plain = PlainTolerance();
  const bool newer = VersionFrom(26, 1);
  if (FixReversedEdgeCurve(edge, tolerance_)) return true;
  if (BuildEdgeNominalCurve(edge, version_)) return true;
  if (RepairEntityGeometry(vertex, plain, false, true, newer)) return true;
  if (tolerance_ - plain > kLinearResolution &&
      RepairEntityGeometry(vertex, tolerance_, false, true, false))
    return true;

  if (VersionFrom(33, 1, 1)) {
    // The ball may hold every curve end already.
    Vector3 position;
    double radius = 0;
    std::vector<Vector3> ends;
    if (ToQKApi::Vertex::AskPositionAndPrecision(vertex, position, radius) == 0 &&
        CollectVertexEndPoints(vertex, kNullTag, ends) &&
        std::ranges::all_of(ends, [&](const Vector3& end) {
          return VectorDistanceSquared(end, position) <= radius * radius;
        }))
      return true;
  }

  const auto edge_stage = [&] {
    std::vector<Tag> edges;
    bool give_up = false;
    if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) != 0 || edges.size() < kEdgesForEdgeStage)
      return RepairEdgeAtVertex(edge, give_up);
    bool any_repaired = false, rest_beyond_repair = true;
    for (const Tag each : edges) {
      give_up = false;
      if (FixReversedEdgeCurve(each, tolerance_) || RepairEdgeAtVertex(each, give_up)) {
        any_repaired = true;
      } else if (!give_up) {
        rest_beyond_repair = false;
      }
    }
    return any_repaired && rest_beyond_repair;
  };
  if (edge_stage()) return true;
  return RepairEntityGeometry(vertex, tolerance_, true, true, newer);
}

bool RemoveEdgeErrors::FixReversedEdgeCurve(Tag edge, double tolerance) {
  Tag vertices[2];
  Vector3 points[2];
  if (!VertexPoints(edge, vertices, points)) return false;

  if (kLinearResolution - EdgePrecision(edge) > kExactMargin) {
    Tag curve = kNullTag;
    Interval range;
    Vector3 ends[2];
    bool same_sense = true;
    if (ToQKApi::Edge::AskGeometry(edge, curve, range, ends, same_sense) != 0 || !curve)
      return false;
    const Distances d = Measure(ends[0], ends[1], points[0], points[1]);
    if (same_sense && EndsSwapped(d, kSwappedEndReach)) {
      Tag reversed = kNullTag;
      if (ToQKApi::Curve::MakeReversed(curve, reversed) != 0 || !reversed) return false;
      if (AttachEdgeCurveUnchecked(edge, reversed, tolerance, true) == 0) return true;
      ToQKApi::Geom::DeleteIfOrphan(reversed);
      return false;
    }
    // The curve runs with the vertices, though the edge says it runs against them.
    const Distances against{d.a_q, d.b_q, d.a_p, d.b_p};  // P and Q change places.
    if (!same_sense && EndsSwapped(against, kSwappedEndReach))
      return AttachEdgeCurveUnchecked(edge, curve, tolerance, true) == 0;
    return false;
  }

  Tag first = kNullTag, fin = kNullTag;
  if (ToQKApi::Edge::AskFirstFin(edge, first) != 0 || !first) return false;
  bool repaired = false;
  fin = first;
  do {
    repaired = FixReversedFinCurve(fin, tolerance) || repaired;
    if (ToQKApi::Fin::AskNextOfEdge(fin, fin) != 0) break;
  } while (fin && fin != first);
  return repaired;
}

bool RemoveEdgeErrors::FixReversedFinCurve(Tag fin, double tolerance) {
  Tag curve = kNullTag, edge = kNullTag;
  bool same_sense = true, positive = true;
  QK_CLASS_t curve_class = QK_CLASS_null;
  Vector3 ends[2];
  Interval range;
  if (ToQKApi::Fin::AskGeometry(fin, true, curve, same_sense, curve_class, ends, range) != 0 ||
      !curve || ToQKApi::Fin::AskEdge(fin, edge) != 0)
    return false;
  Tag vertices[2];
  Vector3 points[2];
  if (!VertexPoints(edge, vertices, points) || ToQKApi::Fin::IsPositive(fin, positive) != 0)
    return false;

  const Vector3& a = same_sense ? ends[0] : ends[1];
  const Vector3& b = same_sense ? ends[1] : ends[0];
  const Vector3& p = positive ? points[0] : points[1];
  const Vector3& q = positive ? points[1] : points[0];
  if (!Swapped(Measure(a, b, p, q), tolerance)) return false;

  if (!same_sense) {
    if (AttachFinCurveUnchecked(fin, curve, range) != 0) return false;
  } else {
    Tag reversed = kNullTag;
    Interval reversed_range;
    if (ToQKApi::Curve::MakeReversed(curve, reversed) != 0 || !reversed) return false;
    if (FinIntervalOnCurve(fin, reversed, reversed_range) != 0 ||
        AttachFinCurveUnchecked(fin, reversed, reversed_range) != 0) {
      ToQKApi::Geom::DeleteIfOrphan(reversed);
      return false;
    }
  }
  OptimiseVertex(vertices[0], tolerance);
  OptimiseVertex(vertices[1], tolerance);
  return true;
}

}  // namespace qmr
