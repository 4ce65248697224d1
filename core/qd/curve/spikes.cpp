/*
 * Finds the tightest bend of a curve piece, tests by samples how far one piece lies along another,
 * and uses both to drop or rejoin curve that doubles back. The bend's parameter splits an interval
 * into two legs, and the coverage result then decides whether one leg can stand for both or the
 * parts outside the overlap must be joined. Guards own the intermediate curves until a finished
 * one is released to the caller. JoinOverlappingCurves lets kernel exceptions through, and
 * bcurves_join turns them into kSpikeNotResolved along with its own.
 */
#include "core/qd/curve/spikes.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/algo/replace/geometry_checks.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/values.h"
#include "core/math/model/bcurves.h"

namespace qmr {
namespace {

using Coverage = CurveCoverageTest::Result;
using QKOrThrow::Curve::AskInterval;
using QKOrThrow::Curve::MakeBCurve;

// Deletes a trimmed curve, and leaves the curve that it lies on.
class TrimmedCurveGuard {
 public:
  explicit TrimmedCurveGuard(Tag trimmed) : trimmed_(trimmed) {}
  TrimmedCurveGuard(const TrimmedCurveGuard&) = delete;
  TrimmedCurveGuard& operator=(const TrimmedCurveGuard&) = delete;
  ~TrimmedCurveGuard() {
    // An exception that left a destructor would end the program, so a failed deletion is
    // swallowed.
    DropExceptions([&] { ToQKApi::Geom::DeleteSingle(trimmed_); });
  }

  Tag tag() const { return trimmed_; }

 private:
  Tag trimmed_;
};

int Contained(const auto& work) {
  try {
    return work();
  } catch (const qmr_unexpected&) {
    return kSpikeNotResolved;
  }
}

// The curve is made before this is entered, so if making it throws, the result keeps the null its
// caller stored.
int HandOver(GeomTagGuard made, Tag& result) {
  result = made.Release();
  return QK_ERROR_none;
}

// What is left of a piece of curve when it is cut off where it joins another.
struct Leg {
  GeomTagGuard curve;
  bool starts_at_joint;

  // The flag still describes the curve before reversal, so JoinLegs picks its case from the flags
  // before it reverses anything.
  void Reverse() { curve = QKOrThrow::Curve::MakeReversed(curve.tag()); }
  Vector3 End(int end) const {
    return QKOrThrow::Curve::Eval(curve.tag(), AskInterval(curve.tag())[end]);
  }
};

// The part on the other side of the joint from the overlap.
Leg MakeLeg(Tag curve, const Interval& interval, const Interval& overlap, double joint,
            double tolerance) {
  // With interval [0, 10] and joint 2, an overlap [0, 3] keeps [2, 10], which starts at the joint.
  // With joint 8, an overlap [7, 10] keeps [0, 8]. An overlap that touches neither end also keeps
  // the low side.
  const bool overlaps_at_start = std::abs(interval.low - overlap.low) < kLinearResolution &&
                                 interval.high - overlap.high > kLinearResolution;
  const Interval kept =
      overlaps_at_start ? Interval(joint, interval.high) : Interval(interval.low, joint);
  return {MakeBCurve(curve, kept, tolerance), overlaps_at_start};
}

// Bridges a gap at the joint with a straight piece.
int JoinLegs(Leg first, Leg second, Tag& joined) {
  // The chain needs the first leg to end at the joint and the second to start there. Two legs that
  // both start or both end there need one reversal; if only the first starts there, swapping is
  // enough.
  if (first.starts_at_joint && second.starts_at_joint) {
    first.Reverse();
  } else if (first.starts_at_joint) {
    std::swap(first, second);
  } else if (!second.starts_at_joint) {
    second.Reverse();
  }
  std::vector<Tag> chain{first.curve.tag(), second.curve.tag()};
  const Vector3 from = first.End(1), to = second.End(0);
  // Declared outside the branch so that the bridge lives until the join has used its tag; the
  // chain owns nothing.
  GeomTagGuard bridge;
  if (VectorDistanceSquared(from, to) > kLinearResolutionSquared) {
    bridge.Reset(MakeLineBCurve(from, to));
    chain.insert(chain.begin() + 1, bridge.tag());
  }
  return ToQKApi::JoinBCurvesKeepingThem(chain, joined);
}

// A run that reaches the resolution beyond an end of the interval is not inside it.
bool IsOneRunWithin(const CurveCoverageTest& test, const Interval& interval) {
  // Several runs would leave no single overlap to cut off. Passing this check also lets the caller
  // read the first run.
  if (test.runs().size() != 1) return false;
  const Interval& run = test.runs()[0];
  return run.low - interval.low + kLinearResolution > 0 &&
         interval.high - run.high + kLinearResolution > 0;
}

// The longer first.
std::array<Interval, 2> LegsAt(double t, const Interval& interval) {
  const Interval head(interval.low, t), tail(t, interval.high);
  return tail.Length() > head.Length() ? std::array{tail, head} : std::array{head, tail};
}

}  // namespace

int FindMinRadiusParam(Tag curve, const Interval& interval, double tolerance, double& t) {
  constexpr double kSharpInTolerances = 5, kFirstMargin = 2e-6;
  constexpr int kMaxSearches = 10;
  // Every failing return leaves this value in place.
  t = kHugeValue;
  if (interval.Length() < kLinearResolution) return QK_ERROR_empty_interval;
  return Contained([&] {
    // A sharp point at an end of the search is looked for again, ever farther in.
    std::optional<double> sharpest;
    Interval search = interval;
    double margin = kFirstMargin;
    for (int i = 0; i < kMaxSearches; ++i, margin *= 2) {
      // The margins add up: the ends move in by 2e-6, then 4e-6 more, then 8e-6 more, so after
      // three rounds each lies 1.4e-5 inside the interval.
      search = {search.low + margin, search.high - margin};
      if (search.Length() < kLinearResolution) break;
      double at;
      const double radius = QKOrThrow::Curve::FindMinRadiusOverKnotSpans(curve, search, &at);
      if (radius - kSharpInTolerances * tolerance > kLinearResolution) break;
      // A point at an end is kept as a fallback, used if the later, narrower searches find nothing
      // sharp enough.
      sharpest = at;
      if (IsStrictlyInside(at, search)) break;
    }
    if (!sharpest) return QK_ERROR_nothing_found;
    if (!interval.Contains(*sharpest, kLinearResolution)) return QK_ERROR_bad_parameter;
    t = *sharpest;
    return QK_ERROR_none;
  });
}

Coverage CurveCoverageTest::Run() {
  runs_.clear();
  std::vector<Vector3> points;
  std::vector<double> parameters;
  const int code =
      ToQKApi::Curve::OutputVectorsAndParams(sampled_, sampled_interval_, points, parameters);
  // The runs stay empty here although the result is kWhole, so they are read only after kPartial.
  if (code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length) return Coverage::kWhole;
  ThrowIfError(code);

  // Trimming confines the distance test to the reference interval; points near the rest of that
  // curve must not count.
  const TrimmedCurveGuard reference(
      QKOrThrow::Curve::MakeTrimmed(reference_, reference_interval_).Release());
  bool all_covered = true, in_run = false;
  for (int i = 0; i < Count(points); ++i) {
    int status;
    QKRangeResult range;
    ThrowIfError(ToQKApi::Geom::RangeVectorBoundedTwice(reference.tag(), points[i], tolerance_,
                                                        tolerance_, &status, &range));
    // Both bounds are the same tolerance, so this status means covered and the other means too
    // far. Any further status neither opens nor closes a run.
    if (status == QK_range_below_lower) {
      // If the samples at 1, 2 and 4 of 0 to 4 are covered, the runs are [1, 2] and [4, 4]; a lone
      // sample gives a run of no length.
      if (!std::exchange(in_run, true)) runs_.emplace_back().low = parameters[i];
      runs_.back().high = parameters[i];
    } else if (status == QK_range_above_upper) {
      all_covered = in_run = false;
    }
  }
  return all_covered ? Coverage::kWhole : runs_.empty() ? Coverage::kNone : Coverage::kPartial;
}

int cure_spike(Tag curve, const Interval& interval, double tolerance, Tag& cured) {
  cured = kNullTag;
  double tip;
  if (int code = FindMinRadiusParam(curve, interval, tolerance, tip)) return code;
  const auto [longer, shorter] = LegsAt(tip, interval);
  return Contained([&] {
    // The longer leg is kept if the shorter lies wholly along it. Otherwise the roles are swapped,
    // and partial cover both ways ends in kSpikeNotResolved.
    for (const auto& [kept, dropped] : {std::pair(longer, shorter), std::pair(shorter, longer)}) {
      const Coverage coverage = CurveCoverageTest(curve, kept, curve, dropped, tolerance).Run();
      if (coverage == Coverage::kNone) return QK_ERROR_nothing_found;
      if (coverage == Coverage::kWhole)
        return HandOver(MakeBCurve(curve, kept, std::max(tolerance / 3, kLinearResolution)), cured);
    }
    return kSpikeNotResolved;
  });
}

int JoinOverlappingCurves(Tag curve_a, const Interval& interval_a, Tag curve_b,
                          const Interval& interval_b, double tolerance, Tag& joined) {
  // The first test is the stricter, so that the second is sure to find the same overlap.
  constexpr double kStricter = 0.8;
  const double accuracy = tolerance / 5;
  joined = kNullTag;

  CurveCoverageTest a_on_b(curve_b, interval_b, curve_a, interval_a, kStricter * tolerance);
  const Coverage of_a = a_on_b.Run();
  if (of_a == Coverage::kNone) return QK_ERROR_curves_dont_meet;
  // If all of a lies along b, b alone is the answer, made anew so that the caller owns it.
  if (of_a == Coverage::kWhole) return HandOver(MakeBCurve(curve_b, interval_b, accuracy), joined);

  CurveCoverageTest b_on_a(curve_a, interval_a, curve_b, interval_b, tolerance);
  const Coverage of_b = b_on_a.Run();
  if (of_b == Coverage::kNone) return QK_ERROR_curves_dont_meet;
  if (of_b == Coverage::kWhole) return HandOver(MakeBCurve(curve_a, interval_a, accuracy), joined);
  if (!IsOneRunWithin(a_on_b, interval_a) || !IsOneRunWithin(b_on_a, interval_b))
    return QK_ERROR_bad_tolerance;

  QKRangeResult nearest;
  // The closest points give each curve its own joint parameter, and both legs are cut there.
  QKOrThrow::Curve::FindRange(curve_a, interval_a, curve_b, interval_b, nearest);
  Leg a = MakeLeg(curve_a, interval_a, a_on_b.runs()[0], nearest.parameters.u, accuracy);
  Leg b = MakeLeg(curve_b, interval_b, b_on_a.runs()[0], nearest.second.parameters.u, accuracy);
  return JoinLegs(std::move(a), std::move(b), joined);
}

// At least one curve is needed, with an interval for each, since the first is read
// unconditionally.
int bcurves_join(std::span<const Tag> curves, std::span<const Interval> intervals, double tolerance,
                 Tag& joined) {
  const double accuracy = tolerance / 3;
  joined = kNullTag;
  return Contained([&] {
    GeomTagGuard whole = MakeBCurve(curves[0], intervals[0], accuracy);
    Tag next;
    // A failed cure is no error: the piece is used as it was made.
    if (cure_spike(whole.tag(), AskInterval(whole.tag()), accuracy, next) == QK_ERROR_none)
      whole.Reset(next);
    for (size_t i = 1; i < curves.size(); ++i) {
      GeomTagGuard piece;
      if (cure_spike(curves[i], intervals[i], accuracy, piece.out()))
        piece = MakeBCurve(curves[i], intervals[i], accuracy);
      // Each piece is joined to the result of all before it, so the order of the curves matters.
      if (int code = JoinOverlappingCurves(whole.tag(), AskInterval(whole.tag()), piece.tag(),
                                           AskInterval(piece.tag()), tolerance, next))
        return code;
      whole.Reset(next);
    }
    return HandOver(std::move(whole), joined);
  });
}

bool RepairSpikeAtSharpPoint(Tag curve, const Interval& interval, double tolerance, Tag& repaired) {
  repaired = kNullTag;
  double tip;
  GeomTagGuard copy, joined;
  // The order matters: the tip is set only once the search succeeds, and the legs are computed
  // from it. Both legs come from one copy, the longer first.
  if (FindMinRadiusParam(curve, interval, tolerance, tip) ||
      ToQKApi::CopyEntity(curve, copy.out()) ||
      bcurves_join(std::array{copy.tag(), copy.tag()}, LegsAt(tip, interval), tolerance,
                   joined.out())) {
    return false;
  }
  if (joined && !GeomPassesCheck(joined.tag())) return false;
  repaired = joined.Release();
  return true;
}

}  // namespace qmr
