/*
 * Grows vertices so that a new curve for an edge meets the neighbouring edges only within their
 * vertices. For each fin of the edge, the next and the previous fin in the loop are tried: an
 * exact neighbour by intersecting the curves, a tolerant one by comparing polylines against the
 * tube of its precision. The fitting functions return whether the test could be made, and
 * `refused` carries its verdict; a neighbour matches only if both are good.
 * MatchNeighbourEdgesToCurve holds it all under one mark, so a failure undoes earlier growth.
 */
#include "core/algo/replace/neighbour_match.h"

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "core/algo/sampling/loop_samples.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/polyline_proximity.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/edges.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The ball of a vertex, while it grows.
struct GrowingVertex {
  Tag vertex = kNullTag;
  Vector3 centre;
  double radius = 0;

  bool Ask(Tag fin, bool at_end) {
    return Fin::AskEndVertex(fin, at_end, vertex) == 0 &&
           Vertex::AskPositionAndPrecision(vertex, centre, radius) == 0;
  }
  // Returns whether it had to.
  bool GrowTo(const Vector3& point) { return SphereGrowToPoint(centre, radius, point); }
  // Growth stays in this struct until here, so a radius beyond the tolerance never reaches the
  // kernel.
  bool Apply(double tolerance) const {
    return radius <= tolerance && Vertex::SetPrecision(vertex, centre, radius) == 0;
  }
};

// Needs at least one index. Repeats do not matter: 3, 4, 4, 5 spans 3 and has 3 distinct values,
// while 3, 5 spans 3 and has only 2.
bool IsOneRun(std::span<const int> indices) {
  const std::set<int> distinct(indices.begin(), indices.end());
  return *distinct.rbegin() - *distinct.begin() + 1 == Count(distinct);
}

Segment SegmentOf(std::span<const Vector3> polyline, int index) {
  return {polyline[index], polyline[index + 1]};
}

// The neighbour's fin and the new curve as polylines, and their segments that are close, in pairs.
struct Approach {
  double precision;
  bool vertex_at_high_end;  // Of the new curve.
  std::vector<Vector3> fin = {}, curve = {};
  std::vector<int> fin_segments = {}, curve_segments = {};

  // What the vertex must hold: where the curve comes out of the neighbour's tube, and all of the
  // curve from there to its end.
  std::vector<Vector3> PointsToHold() const {
    // The close segment nearest the vertex. Ten points make segments 0 to 8: if this is 6 at the
    // high end, points 9, 8 and 7 are taken; if it is 2 at the low end, points 0, 1 and 2.
    const int last_close =
        vertex_at_high_end ? std::ranges::max(curve_segments) : std::ranges::min(curve_segments);
    std::vector<Vector3> points;
    if (vertex_at_high_end && last_close < Count(curve) - 2)
      points.assign(curve.rbegin(), curve.rend() - (last_close + 1));
    if (!vertex_at_high_end && last_close > 0)
      points.assign(curve.begin(), curve.begin() + last_close + 1);

    std::set<int> partners;
    for (size_t i = 0; i < curve_segments.size(); ++i) {
      if (curve_segments[i] == last_close) partners.insert(fin_segments[i]);
    }
    for (int partner : partners)
      AppendParting(SegmentOf(fin, partner), SegmentOf(curve, last_close), points);
    return points;
  }

  void AppendParting(const Segment& tube, const Segment& piece,
                     std::vector<Vector3>& points) const {
    Interval inside;
    if (!SegmentRangeInCapsule(tube, precision, piece, inside)) return;
    const Vector3& tip = vertex_at_high_end ? piece.end : piece.start;
    // When the last close segment is the outermost one, PointsToHold has taken no points beyond
    // it, and a tip outside the tube is added only here. A tip just on the tube's surface does not
    // count.
    const bool tip_sticks_out = PointSegmentDistance(tip, tube) > precision + kLinearResolution;
    if (tip_sticks_out) points.push_back(tip);
    // Both ends of the piece are outside the tube, as with a range of 0.2 to 0.7. The bound on the
    // vertex's side is then held: 0.7 at the high end, 0.2 at the low end.
    const bool passes_through =
        std::abs(inside.low) >= kParamResolution && std::abs(inside.high - 1) >= kParamResolution;
    if (passes_through || tip_sticks_out)
      points.push_back(Lerp(piece.start, piece.end, inside[passes_through && vertex_at_high_end]));
  }
};

bool MatchNeighboursOfFin(Tag fin, Tag curve, const Interval& range, double tolerance) {
  Tag next, previous;
  bool positive;
  if (Fin::AskNextInLoop(fin, next) != 0 || Fin::AskPreviousInLoop(fin, previous) != 0 ||
      Fin::IsPositive(fin, positive) != 0)
    return false;
  const auto match = [&](Tag neighbour, bool is_next) {
    double precision;
    // In a loop of one fin the neighbour is the fin itself. That, and a neighbour whose precision
    // cannot be asked, counts as matched.
    if (neighbour == fin || Fin::AskEdgePrecision(neighbour, precision) != 0) return true;
    bool refused;
    const bool tried =
        precision > QK_EXACT_PRECISION
            ? FitTolerantNeighbourVertexToCurve(neighbour, is_next, precision, curve, positive,
                                                range, tolerance, refused)
            : FitNeighbourVerticesToCurve(neighbour, curve, range, tolerance, refused);
    return tried && !refused;
  };
  return match(next, /*is_next=*/true) && match(previous, /*is_next=*/false);
}

}  // namespace

bool MatchNeighbourEdgesToCurve(Tag edge, Tag curve, double tolerance) {
  Interval range;
  double end_distances[2];
  std::vector<Tag> fins;
  if (EdgeIntervalOnCurve(curve, edge, range, end_distances) != 0 || Edge::AskFins(edge, fins) != 0)
    return false;
  ScopedMark mark;
  return mark.KeepIf(std::ranges::all_of(
      fins, [&](Tag fin) { return MatchNeighboursOfFin(fin, curve, range, tolerance); }));
}

bool FitNeighbourVerticesToCurve(Tag fin, Tag curve, const Interval& range, double tolerance,
                                 bool& refused) {
  constexpr double kLeastGrownRadius = 1e-7;
  refused = false;
  GrowingVertex start, end;
  Tag fin_curve;
  Interval fin_range;
  std::vector<Vector3> crossings;
  if (!start.Ask(fin, /*at_end=*/false) || !end.Ask(fin, /*at_end=*/true) ||
      Fin::AskCurveInterval(fin, fin_curve, fin_range) != 0 ||
      Curve::IntersectCurvePositions(curve, range, fin_curve, fin_range, crossings) != 0)
    return false;

  // A request for the latest counts as older than every release here.
  const bool has_floor = RequestedBehaviourVersion() >= Release(33, 1);
  // Each crossing goes to the nearer vertex, or to the end vertex on a tie. One already inside the
  // ball changes nothing, not even by the floor. With the floor, a ball grown to 4e-8 becomes
  // 1e-7.
  refused = !std::ranges::all_of(crossings, [&](const Vector3& crossing) {
    GrowingVertex& nearer =
        VectorDistance(crossing, start.centre) < VectorDistance(crossing, end.centre) ? start : end;
    if (!nearer.GrowTo(crossing)) return true;
    if (has_floor) nearer.radius = std::max(nearer.radius, kLeastGrownRadius);
    return nearer.Apply(tolerance);
  });
  return true;
}

bool FitTolerantNeighbourVertexToCurve(Tag fin, bool is_next, double precision, Tag curve,
                                       bool fin_positive, const Interval& range, double tolerance,
                                       bool& refused) {
  constexpr double kChordShare = 0.05;
  refused = false;
  // A precision of 0.01 gives a chord tolerance of 0.0005; kLinearResolution is the least.
  const double chord_tolerance = std::max(kChordShare * precision, kLinearResolution);
  GrowingVertex shared;
  // The next fin starts where this one ends, which for a positive fin is the curve's high end. A
  // negative fin or the previous neighbour swaps the end, and both together swap it back. This
  // relies on the curve running with the edge.
  Approach approach{.precision = precision, .vertex_at_high_end = is_next == fin_positive};
  bool come_close;
  if (!shared.Ask(fin, /*at_end=*/!is_next) ||
      !SampleFinPoints(fin, chord_tolerance, approach.fin, /*clip=*/true) ||
      !SampleCurveByQuartersRecursive(curve, range, chord_tolerance, approach.curve) ||
      !FindPolylineProximity(approach.fin, approach.curve, precision, come_close,
                             &approach.fin_segments, &approach.curve_segments))
    return false;
  if (!come_close) return true;
  // A gap in either list means that the two come close in separate places, which is refused rather
  // than covered by growing one vertex.
  refused = !IsOneRun(approach.fin_segments) || !IsOneRun(approach.curve_segments);
  if (refused) return true;

  bool grew = false;
  for (const Vector3& point : approach.PointsToHold()) grew |= shared.GrowTo(point);
  refused = grew && !shared.Apply(tolerance);
  return true;
}

}  // namespace qmr
