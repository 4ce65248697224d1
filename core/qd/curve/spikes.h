// Curves that run into a sharp point and come back along themselves.
#pragma once

#include <span>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// The legs of a spike overlap only in part, or the kernel failed on the way.
inline constexpr int kSpikeNotResolved = 9999;

// By more than the linear resolution from each end.
constexpr bool IsStrictlyInside(double t, const Interval& interval) {
  return t - interval.low > kLinearResolution && interval.high - t > kLinearResolution;
}

// The parameter of the sharpest point of a piece of a B-curve, preferring one that is not at an
// end. Returns 0, or a kernel code when the piece is empty or has no radius of curvature as small
// as five tolerances, or kSpikeNotResolved.
int FindMinRadiusParam(Tag curve, const Interval& interval, double tolerance, double& t);

// How much of one piece of curve lies within a tolerance of another, judged by samples.
class CurveCoverageTest {
 public:
  enum class Result { kNone = 0, kPartial = 2, kWhole = 4 };

  CurveCoverageTest(Tag reference, const Interval& reference_interval, Tag sampled,
                    const Interval& sampled_interval, double tolerance)
      : reference_(reference),
        reference_interval_(reference_interval),
        sampled_(sampled),
        sampled_interval_(sampled_interval),
        tolerance_(tolerance) {}

  // A piece too short to sample is wholly covered. Throws qmr_unexpected when the kernel fails.
  Result Run();

  // The stretches of the sampled piece that are covered, in order.
  const std::vector<Interval>& runs() const { return runs_; }

 private:
  Tag reference_;
  Interval reference_interval_;
  Tag sampled_;
  Interval sampled_interval_;
  double tolerance_;
  std::vector<Interval> runs_;
};

// Each of the rest makes a new B-curve, which is the caller's. A code is 0, the kernel's or
// kFailed.

// Of the two legs that meet at the sharpest point, the one that covers the other.
int cure_spike(Tag curve, const Interval& interval, double tolerance, Tag& cured);

// One curve of two pieces whose ends overlap. It may run against either. Throws qmr_unexpected when
// the kernel fails.
int JoinOverlappingCurves(Tag curve_a, const Interval& interval_a, Tag curve_b,
                          const Interval& interval_b, double tolerance, Tag& joined);

// The same for one piece after another, each cured of its own spike first.
int bcurves_join(std::span<const Tag> curves, std::span<const Interval> intervals, double tolerance,
                 Tag& joined);

// Parts the piece at its sharpest point and joins the legs without their overlap. False unless the
// result passes the kernel's check.
bool RepairSpikeAtSharpPoint(Tag curve, const Interval& interval, double tolerance, Tag& repaired);

}  // namespace qmr
