/*
 * Measures whether two edges run together within a tolerance, works out the parameter range that
 * they share, and cuts an edge down to such a range. The comparison projects the ends of each edge
 * onto the other and reads the common part from where they land, without touching the model. The
 * splitting functions do change it, and enter each new edge in the caller's change lists. A
 * failure after a split leaves that split in place.
 */
#include "core/sew/merge/common_part.h"

#include <algorithm>
#include <array>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

// With a tolerance of 1e-5, a deviation of exactly 1e-5 is refused; it has to be more than 1e-11
// smaller.
constexpr double kDeviationSlack = 1e-11;  // By which the edges must be inside the tolerance.

// An end of one edge, and the nearest place on the other.
struct EndProjection {
  Vector3 end, nearest;
  double t = 0;
  bool on = false;  // Within the tolerance.
};
using EndProjections = std::array<EndProjection, 2>;  // Of the low and the high end.

std::optional<EndProjections> ProjectEnds(Tag edge, const Interval& range, Tag onto,
                                          const Interval& onto_range, double tolerance) {
  Tag curve, onto_curve;
  if (ToQKApi::Edge::AskCurveOrFinCurve(edge, curve) ||
      ToQKApi::Edge::AskCurveOrFinCurve(onto, onto_curve))
    return std::nullopt;
  EndProjections projections;
  for (int end : {0, 1}) {
    Vector3 position;
    QKRangeResult nearest;
    if (ToQKApi::Curve::Eval(curve, range[end], position) ||
        ToQKApi::Curve::RangeVectorViaWire(onto_curve, onto_range, position, &nearest))
      return std::nullopt;
    // The parameter kept here belongs to the curve of the other edge, not to the one whose end is
    // projected.
    projections[end] = {position, nearest.position, nearest.parameters.u,
                        nearest.distance < tolerance};
  }
  return projections;
}

bool MeetsAnEnd(const EndProjection& projection, const EndProjections& others, double tolerance) {
  return projection.on && std::ranges::any_of(others, [&](const EndProjection& other) {
           // The same end of the other edge must be close to both the end and its projection.
           // Squares are compared, which saves the roots.
           return VectorDistanceSquared(projection.end, other.end) < Square(tolerance) &&
                  VectorDistanceSquared(projection.nearest, other.end) < Square(tolerance);
         });
}

// Whether an edge has a place for each end of the common part: where an end of the other edge
// arrives on it, or one of its own ends that lies on the other.
bool BoundsCommonPart(const Interval& range, const EndProjections& own,
                      const EndProjections& arriving) {
  if (!arriving[0].on && !own[0].on && !own[1].on) return false;
  // If only one end arrives, the half of the range it falls in tells which bound it gives. On a
  // range of 0 to 10, an arrival at 4 is the low bound, so the edge's own high end must lie on the
  // other edge; an arrival at 7 calls for the low end instead.
  const bool low_is_found = arriving[0].on ? arriving[0].t < range.Middle() : own[0].on;
  return arriving[1].on || own[low_is_found ? 1 : 0].on;
}

Interval SpanOf(const EndProjections& projections) {
  // Edges may run in opposite directions: ends that land at 8 and 3 give the interval from 3 to 8.
  const auto [low, high] = std::minmax(projections[0].t, projections[1].t);
  return {low, high};
}

}  // namespace

int MatchEdgeGeometry(Tag edge_1, Tag edge_2, double tolerance, Interval& interval_1,
                      Interval& interval_2) {
  // The result is held back until the curves have been checked, so that an edge without a curve is
  // reported as kMergeNoCurve and not as a kernel failure.
  const bool bounded = !ToQKApi::Edge::FindInterval(edge_1, interval_1) &&
                       !ToQKApi::Edge::FindInterval(edge_2, interval_2);
  for (Tag edge : {edge_1, edge_2}) {
    Tag curve = kNullTag;
    ToQKApi::Edge::AskCurveOrFinCurve(edge, curve);
    if (curve == kNullTag) return kMergeNoCurve;
  }
  bool open_1 = false, open_2 = false;
  if (!bounded || ToQKApi::Edge::HasFirstTypeToken3650(edge_1, open_1)) return kMergeKernelFailure;
  ToQKApi::Edge::HasFirstTypeToken3650(edge_2, open_2);
  // Unless both flags are set, the intervals stay those of the whole edges.
  if (open_1 && open_2) {
    if (int code = TrimToCommonPart(edge_1, edge_2, tolerance, interval_1, interval_2)) return code;
  }
  double deviation;
  if (ToQKApi::Edge::FindDeviation(edge_1, edge_2, deviation, /*check_overlap=*/false,
                                   /*ratio_tolerance=*/1.0))
    return kMergeEdgesApart;
  return tolerance - deviation > kDeviationSlack ? kMerged : kMergeEdgesApart;
}

int TrimToCommonPart(Tag edge_1, Tag edge_2, double tolerance, Interval& interval_1,
                     Interval& interval_2) {
  const auto ends_1 = ProjectEnds(edge_1, interval_1, edge_2, interval_2, tolerance);
  const auto ends_2 = ProjectEnds(edge_2, interval_2, edge_1, interval_1, tolerance);
  if (!ends_1 || !ends_2) return kMergeKernelFailure;
  // When both ends of edge_1 meet ends of edge_2, the intervals are left whole, so a mismatch
  // below the tolerance does not lead to cutting off tiny pieces.
  if (std::ranges::all_of(
          *ends_1, [&](const EndProjection& end) { return MeetsAnEnd(end, *ends_2, tolerance); }))
    return kMerged;

  // The names cross over because the ends of edge_2 carry parameters on edge_1, and the reverse.
  // Edges that only touch end to end land both ends on one parameter, which gives length 0 and
  // counts as apart.
  const Interval common_1 = SpanOf(*ends_2), common_2 = SpanOf(*ends_1);
  if (!BoundsCommonPart(interval_2, *ends_2, *ends_1) ||
      !BoundsCommonPart(interval_1, *ends_1, *ends_2) || common_1.Length() == 0 ||
      common_2.Length() == 0)
    return kMergeEdgesApart;
  // Written only after every check, so a failure leaves the caller's intervals as they were.
  interval_1 = common_1;
  interval_2 = common_2;
  return kMerged;
}

bool IntervalCoversEdge(Tag edge, const Interval& interval, double tolerance) {
  Interval whole;
  ToQKApi::Edge::FindInterval(edge, whole);
  // Each bound must be near the matching end from either side. For an edge from 0 to 10 and a
  // tolerance of 0.01, the interval 0.005 to 9.995 passes, but -1 to 11 does not.
  const auto within = [&](double value, double end) {
    return end - tolerance <= value && value <= end + tolerance;
  };
  return within(interval.low, whole.low) && within(interval.high, whole.high);
}

int SplitEdgeToInterval(Tag edge, const Interval& interval, double tolerance,
                        MergeChangeLists& changes) {
  Interval whole;
  if (ToQKApi::Edge::FindInterval(edge, whole)) return kMergeKernelFailure;
  // The given tag keeps the wanted part through both splits. Cutting 0 to 10 down to 3 to 8 makes
  // new edges for 0 to 3 and 8 to 10, and the first cut leaves the high end in `whole` valid for
  // the second test.
  if (interval.low > whole.low + tolerance) {
    if (int code = SplitEdgeAtParameter(edge, interval.low, /*upper=*/false, changes)) return code;
  }
  return interval.high < whole.high - tolerance
             ? SplitEdgeAtParameter(edge, interval.high, /*upper=*/true, changes)
             : kMerged;
}

int SplitEdgeAtParameter(Tag edge, double t, bool upper, MergeChangeLists& changes) {
  Tag curve = kNullTag, new_vertex = kNullTag, new_edge = kNullTag, copy;
  bool same_sense = true;
  Vector3 position;
  // The split comes last in the chain, so a failed inquiry leaves the edge whole. Where the edge
  // runs against its curve, the part above t is at the edge's start, hence the comparison of
  // `same_sense` with `upper`.
  if (ToQKApi::Edge::AskOrientedCurve(edge, curve, same_sense) ||
      ToQKApi::Curve::Eval(curve, t, position) ||
      ToQKApi::Edge::EulerSplit(edge, /*new_at_end=*/same_sense == upper, new_vertex, new_edge))
    return kMergeKernelFailure;
  // Recorded before the geometry is attached, as the new edge exists even if a later step fails.
  changes.RecordCreatedEdge(new_edge, edge);
  // The piece takes the sense of the edge it came from, not always the curve's own: an edge that
  // runs against its curve would otherwise leave its piece running the other way.
  return AsMergeCode(ToQKApi::Vertex::MovePoint(new_vertex, position) ||
                     ToQKApi::CopyEntity(curve, copy) ||
                     ToQKApi::Edge::AttachCurveWithSense(new_edge, copy, same_sense));
}

}  // namespace qmr
