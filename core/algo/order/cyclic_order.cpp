/*
 * Sorts curves by the direction in which they leave a common point of a surface, stepping along
 * each until it is clear of the point and taking its angle in the tangent plane.
 * OrderCurvesAtSurfacePoint evaluates the curve ends, then SortCurvesAroundSurfacePoint builds the
 * frame and the records and repeats RefineCyclicOrder until no ties remain, a pass fails or the
 * passes run out. The steps share the records: `rank` is the index of the record that stands for a
 * curve, `group` marks directions to be refined together, and `unresolved` is nonzero while a tie
 * is open.
 */
#include "core/algo/order/cyclic_order.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/algo/order/curve_records.h"
#include "core/algo/query/lengths.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/surf.h"
#include "core/math/periodic.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr double kLeastFirstStep = 1e-7;
constexpr int kDegenerateTestChords = 21;
// Steps keep growing by half, and halve no deeper than this.
constexpr double kStepGrowth = 1.5;
constexpr int kDeepestGivenStep = 16;
constexpr int kDeepestAdvance = 50;
constexpr int kMostAngleTurns = 20;

// What RefineCyclicOrder makes of one pass.
enum PassResult : int { kAllApart = 0, kSomeMerged = 1, kTiesRemain = 2, kPassFailed = 3 };

using Records = std::vector<CurveRecord>;

// One hop is enough, because a merge in FindCyclicInsertPosition rewrites every rank that pointed
// to the record merged away.
CurveRecord& Representative(Records& records, int entry) { return records[records[entry].rank]; }

// Moves every record of one group into another.
void JoinGroup(Records& records, int from, int to) {
  for (CurveRecord& record : records) {
    if (record.group == from) record.group = to;
  }
}

struct CurveEnds {
  CurvePlace low, high;
};

// The record of one curve, leaving the centre; nothing when it is too short to leave it.
std::optional<CurveRecord> MakeRecord(int version, Tag curve, const CurveEnds& ends,
                                      double precision, bool starts_at_point, Tag surf,
                                      const Vector3& centre, double radius) {
  CurveRecord record{
      .curve = curve, .surf = surf, .starts_at_point = starts_at_point, .precision = precision};
  CurvePlace low = ends.low, high = ends.high;
  const CurvePlace& near = starts_at_point ? low : high;
  record.far_end = starts_at_point ? high : low;
  if (VectorDistanceSquared(near.point, centre) >= kLinearResolutionSquared) {
    double t;
    Vector3 point;
    record.current =
        Curve::RangeToPositionInInterval(curve, {*low.t, *high.t}, centre, t, point) == 0
            ? CurvePlace{point, t}
            : near;
  } else {
    // The parameter stays empty here. AdvanceCurvesFromCentre works it out from the point before
    // the first step, and set_range falls back on that of the end.
    record.current = {near.point, std::nullopt};
  }
  record.saved = record.current;

  const bool closed = VectorDistanceSquared(low.point, high.point) < kLinearResolutionSquared;
  const bool whole_closed_curves = VersionAtLeast(version, Release(26, 1));
  Interval period;
  bool periodic = false;
  // A closed periodic curve gets a full period beginning at the point, so that steps can cross its
  // seam. With a period of 0 to 10 and a start at 2, the range becomes 2 to 12; a curve that ends
  // at the point is saved at 12 and has its far end at 2.
  if (closed && whole_closed_curves && Curve::AskParamPeriodic(curve, period, periodic) == 0 &&
      periodic) {
    double t = record.saved.t.value_or(*near.t);
    WrapIntoPeriod(period.low, period.high, t);
    if (std::abs(t) < kParamResolution) t = 0;
    low.t = t;
    high.t = t + period.Length();
    record.saved.t = starts_at_point ? *low.t : *high.t;
    record.far_end = starts_at_point ? high : low;
  } else if (closed && !whole_closed_curves) {
    // The far end and the saved place are now the same, so set_range gives a range of a single
    // parameter.
    record.far_end = record.saved;
  }

  const auto set_range = [&] {
    const double from = record.saved.t.value_or(*near.t), to = record.far_end.t.value_or(from);
    record.range = {std::min(from, to), std::max(from, to)};
  };
  const double bound = precision + radius;
  const auto degenerate = [&] {
    set_range();
    // The length is measured only where the ends meet or the far end is within the bound;
    // otherwise the far end itself proves that the curve gets clear. A length that cannot be
    // measured counts as too short.
    const bool tested = VectorDistanceSquared(low.point, high.point) < kLinearResolutionSquared ||
                        VectorDistance(record.far_end.point, centre) < bound;
    double length;
    return tested &&
           (!ApproxCurveLengthByChords(curve, record.range, length, kDegenerateTestChords) ||
            length < bound);
  };
  if (!degenerate()) return record;
  if (!VersionAtLeast(version, Release(32, 1, 1))) return std::nullopt;
  // The nearest place to the centre may lie farther along than the end.
  double t;
  Vector3 point;
  if (Curve::RangeToPositionWithin(curve, {*ends.low.t, *ends.high.t}, *near.t, centre, t, point) !=
      0)
    return std::nullopt;
  record.current = record.saved = {point, t};
  if (degenerate()) return std::nullopt;
  return record;
}

// Steps the curves of a group away from the centre until each is outside the radius, and measures
// the direction in which it then lies.
bool AdvanceCurvesFromCentre(Records& records, std::span<const int> group, const CyclicFrame& frame,
                             int depth, std::optional<double> step, double radius,
                             double first_step) {
  if ((step && depth > kDeepestGivenStep) || depth > kDeepestAdvance) return false;
  std::vector<CurvePlace> saved;
  for (int entry : group) saved.push_back(records[entry].current);

  // The step to try again with, longer, when a curve does not get clear of the centre.
  std::optional<double> retry = step;
  const auto advance = [&](CurveRecord& record) {
    CurvePlace& place = record.current;
    if (!place.t) {
      double t;
      if (Curve::ParameteriseVector(record.curve, place.point, t) != 0) return false;
      place.t = t;
    }
    Vector3 tangent;
    if (Curve::EvalTangentHanded(record.curve, *place.t, !record.starts_at_point, tangent) != 0)
      return false;
    // A given step is the same for the whole group. Without one, after the first depth, a curve at
    // distance 0.01 from the centre goes on by 0.015, so a straight one ends near 0.025.
    const double d = step ? *step : depth == 1 ? first_step : kStepGrowth * record.distance;
    const Vector3 target = place.point + (record.starts_at_point ? d : -d) * tangent;
    double t;
    Vector3 point;
    // Bringing the target back to the curve within its range keeps a step from running past the
    // far end.
    if (Curve::RangeToPositionInInterval(record.curve, record.range, target, t, point) != 0)
      return false;
    place = {point, t};
    const Vector3 offset = point - frame.centre;
    // From here on a failure is answered by a longer step. An earlier failure leaves `retry` as it
    // was given, which is empty on the first try and so ends the advance.
    retry = d;
    if (VectorLength(offset) < radius) return false;
    const double x = VectorDot(offset, frame.e2), y = VectorDot(offset, frame.e1);
    // The offset runs along the normal and has no direction in the tangent plane; a longer step
    // may give it one.
    if (std::abs(x) < kLinearResolution && std::abs(y) < kLinearResolution) {
      record.distance = 0;
      record.angle = frame.reference;
      return false;
    }
    record.distance = std::sqrt(x * x + y * y);
    record.x = x / record.distance;
    record.y = y / record.distance;
    // Measured from e1 towards e2: an offset along e1 has angle 0 and one along e2 a quarter turn,
    // less the reference.
    double angle = std::atan2(record.x, record.y) - frame.reference;
    // Brings the angle into the range from 0 up to, but not including, a full turn: -1 becomes
    // about 5.28.
    for (int turns = 0; angle < 0 || angle >= kTwoPi; ++turns) {
      if (turns == kMostAngleTurns) return false;
      angle += angle < 0 ? kTwoPi : -kTwoPi;
    }
    record.angle = angle;
    retry = step;
    return true;
  };

  for (int entry : group) {
    CurveRecord& record = records[entry];
    if (record.rank != entry || advance(record)) continue;
    if (!retry) return false;
    // The whole group starts again from its saved places, so that its directions are all measured
    // after the same step. A failed step of 0.002 is followed by 0.003 and then 0.0045.
    for (size_t i = 0; i < group.size(); ++i) records[group[i]].current = saved[i];
    return AdvanceCurvesFromCentre(records, group, frame, depth + 1, kStepGrowth * *retry, radius,
                                   first_step);
  }
  return true;
}

// Where among the run of entries x goes: at the first that it comes before, after one that is the
// same curve, or after the run.
size_t FindCyclicInsertPosition(int x, std::span<const int> order, size_t begin, size_t end,
                                Records& records, int pass) {
  const int xr = records[x].rank;
  for (size_t k = begin; k < end; ++k) {
    const int yr = records[order[k]].rank;
    const int comparison = CompareCurveDirections(records, yr, xr, pass);
    if (comparison == kXBefore) return k;
    if (comparison == kSameCurve) {
      if (yr != xr) {
        JoinGroup(records, records[xr].group, records[yr].group);
        records[yr].unresolved += records[xr].unresolved;
        records[xr].unresolved = records[yr].unresolved;
        for (CurveRecord& record : records) {
          if (record.rank == xr) record.rank = yr;
        }
      }
      return k + 1;
    }
    // A tie puts both in one group for the next pass and the search goes on, so x can tie with
    // several entries. Only kTiedXSmaller also settles the place.
    if (comparison == kTied || comparison == kTiedXSmaller) {
      ++records[yr].unresolved;
      ++records[xr].unresolved;
      JoinGroup(records, records[yr].group, records[xr].group);
      if (comparison == kTiedXSmaller) return k;
    }
  }
  return end;
}

// Puts the largest gap between directions at the back, and measures the angles from its middle,
// so that a group of tied directions is never cut by the wrap-around.
void MoveReferenceIntoLargestGap(Records& records, std::vector<int>& order, CyclicFrame& frame) {
  const auto angle = [&](size_t k) { return Representative(records, order[k]).angle; };
  size_t upper = 0;
  double gap = -kHugeValue;
  for (size_t k = 1; k < order.size(); ++k) {
    if (angle(k) - angle(k - 1) > gap) {
      gap = angle(k) - angle(k - 1);
      upper = k;
    }
  }
  if (order.empty()) return;
  const double wrap = kTwoPi - angle(order.size() - 1) + angle(0);
  if (wrap > gap) {
    gap = wrap;
    upper = 0;
  }
  // Angles of 0.1, 1 and 6 have their largest gap, 5, just below the 6. The reference becomes 3.5,
  // the order starts with the 6, and the angles turn into 2.5, about 2.88 and about 3.78.
  frame.reference = angle(upper) - gap / 2;
  if (frame.reference < 0) frame.reference += kTwoPi;
  std::rotate(order.begin(), order.begin() + upper, order.end());
  for (size_t i = 0; i < records.size(); ++i) {
    CurveRecord& record = records[i];
    if (record.rank != static_cast<int>(i)) continue;
    record.angle -= frame.reference;
    if (record.angle < 0) record.angle += kTwoPi;
  }
}

// Lets the groups that ties left scattered become one run, for the next pass.
void GatherScatteredGroups(Records& records, std::span<const int> order) {
  // RefineCyclicOrder takes only neighbours of one group as a run, so an entry tied with one
  // farther on would not be stepped with it. If A and C are tied in the order A, B, C, then B
  // joins them and all three form a run.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    CurveRecord& lead = Representative(records, order[i]);
    if (lead.unresolved == 0) continue;
    std::vector<int> stretch;
    for (size_t j = i + 1; j < order.size(); ++j) {
      CurveRecord& entry = Representative(records, order[j]);
      if (entry.group != lead.group) {
        stretch.push_back(order[j]);
        continue;
      }
      for (int between : stretch) {
        CurveRecord& joined = Representative(records, between);
        JoinGroup(records, joined.group, lead.group);
        ++lead.unresolved;
        ++joined.unresolved;
      }
      stretch.clear();
    }
  }
}

int RefineCyclicOrder(Records& records, std::vector<int>& order, int pass, double radius,
                      double first_step, CyclicFrame& frame) {
  if (pass == 2) MoveReferenceIntoLargestGap(records, order, frame);
  for (size_t begin = 0; begin < order.size();) {
    const CurveRecord& lead = Representative(records, order[begin]);
    if (lead.unresolved == 0) {
      ++begin;
      continue;
    }
    size_t end = begin + 1;
    while (end < order.size() && Representative(records, order[end]).group == lead.group) ++end;
    // A run of one has nothing to be compared with. Its count stays, so the pass reports ties; a
    // single curve meets this in every pass and is never ordered.
    if (end - begin < 2) {
      begin = end;
      continue;
    }
    const std::span<const int> group(order.data() + begin, end - begin);
    if (!AdvanceCurvesFromCentre(records, group, frame, pass, std::nullopt, radius, first_step))
      return kPassFailed;
    // Ties are forgotten after the step and built up again by the comparisons below; a count left
    // over would keep the pass from ending with all apart.
    for (int entry : group) {
      records[entry].unresolved = 0;
      records[entry].group = records[entry].rank;
    }
    for (size_t m = begin + 1; m < end; ++m) {
      const int x = order[m];
      size_t place = FindCyclicInsertPosition(x, order, begin, m, records, pass);
      // Before the first and after the last are one place in a cycle, so x stays put if it also
      // follows the last entry. With m at 1 the last entry is the first, which has just been
      // compared.
      if (place == 0 && m >= 2 && FindCyclicInsertPosition(x, order, m - 1, m, records, pass) == m)
        continue;
      std::rotate(order.begin() + place, order.begin() + m, order.begin() + m + 1);
    }
    begin = end;
  }

  int result = kAllApart;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].rank != static_cast<int>(i)) {
      result = kSomeMerged;
    } else if (records[i].unresolved != 0) {
      // A tie outranks a merge, since another pass may still settle it. The counts of merged
      // records are not read.
      result = kTiesRemain;
      break;
    }
  }
  if (result == kTiesRemain) GatherScatteredGroups(records, order);
  return result;
}

CyclicOrderResult SortCurvesAroundSurfacePoint(int version, std::span<const Tag> curves,
                                               std::span<const CurveEnds> ends,
                                               std::span<const double> precisions,
                                               const std::vector<bool>& starts_at_point,
                                               const Vector3& point, double tolerance, Tag surf,
                                               std::vector<int>& order, std::vector<int>* merged) {
  double u, v;
  CyclicFrame frame;
  if (Surf::FindNearestPointAndParams(surf, point, u, v, frame.centre) != 0 ||
      Surf::EvalNormalAt(surf, u, v, frame.normal) != 0)
    return kCurvesNotOrdered;
  // The distance is added so that the ball round the centre encloses the ball of `tolerance` round
  // the point. With 0.002 and 0.001 the radius is 0.003, and the first step is slightly longer,
  // enough to bring a straight curve from the centre clear at once.
  const double radius = VectorDistance(point, frame.centre) + tolerance;
  const double first_step = std::max(radius + kLinearResolution, kLeastFirstStep);
  // The choice of e2 only sets where the angles start. With e1 taken as below, e1, e2 and the
  // normal are right-handed, which makes growing angles counter-clockwise.
  frame.e2 = VectorPerpendicular(frame.normal);
  frame.e1 = VectorUnit(VectorCross(frame.e2, frame.normal));

  Records records;
  for (size_t i = 0; i < curves.size(); ++i) {
    std::optional<CurveRecord> record = MakeRecord(version, curves[i], ends[i], precisions[i],
                                                   starts_at_point[i], surf, frame.centre, radius);
    if (!record) return kCurvesNotOrdered;
    record->rank = static_cast<int>(i);
    // One common group and nonzero counts make the first pass take all the curves as one run.
    record->group = 1;
    record->unresolved = static_cast<int>(curves.size());
    records.push_back(*record);
  }

  int result = kPassFailed;
  for (int pass = kFirstPass; pass <= kLastPass; ++pass) {
    result = RefineCyclicOrder(records, order, pass, radius, first_step, frame);
    if (result != kTiesRemain) break;
  }
  std::rotate(order.begin(), std::ranges::find(order, 0), order.end());

  if (result == kAllApart) return kCurvesOrdered;
  if (result != kSomeMerged || !merged) return kCurvesNotOrdered;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].rank != static_cast<int>(i)) (*merged)[i] = records[i].rank;
  }
  return kCurvesOrderedWithMerges;
}

}  // namespace

CyclicOrderResult OrderCurvesAtSurfacePoint(int version, std::span<const Tag> curves,
                                            std::span<const Interval> intervals,
                                            std::span<const double> precisions,
                                            const std::vector<bool>& starts_at_point,
                                            const Vector3& point, double tolerance, Tag surf,
                                            std::vector<int>& order, std::vector<int>* merged) {
  // If an end cannot be evaluated, `order` stays empty; after a later failure it holds all the
  // indices in no promised order, so only the result tells whether it can be used.
  order.clear();
  std::vector<CurveEnds> ends(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    CurveEnds& end = ends[i];
    end.low.t = intervals[i].low;
    end.high.t = intervals[i].high;
    if (Curve::Eval(curves[i], intervals[i].low, end.low.point) != 0 ||
        Curve::Eval(curves[i], intervals[i].high, end.high.point) != 0)
      return kCurvesNotOrdered;
  }
  order.resize(curves.size());
  std::iota(order.begin(), order.end(), 0);
  if (merged) *merged = order;
  return SortCurvesAroundSurfacePoint(version, curves, ends, precisions, starts_at_point, point,
                                      tolerance, surf, order, merged);
}

}  // namespace qmr
