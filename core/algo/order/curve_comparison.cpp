/*
 * Decides in which order two curves leave a common point, counter-clockwise about the surface
 * normal. The angles of their current places are compared first. When these are too close for the
 * precisions, the earlier passes report a tie, while the last pass steps along one curve until it
 * leaves the tolerance round the other and reads the side from the normal. A coincidence test by
 * sampled distances and tangents comes before that in the first and last pass. A march that cannot
 * decide is repeated along the other curve. The records are only read here, so nothing in this
 * code moves their current places.
 */
#include <array>
#include <cmath>

#include "core/algo/order/curve_records.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/deviation.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/math/resolution.h"
#include "qk/classes.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Tangents with a larger dot product run alike, with a smaller one against each other.
constexpr double kAlikeCosine = 0.1;
constexpr int kTangentSamples = 11;
// Of the eleven samples two may fail to evaluate.
constexpr int kFewestComparedTangents = 9;
// This many disagreeing places are put down to noise.
constexpr int kToleratedDisagreements = 2;
constexpr int kDeviationSamples = 2;

// The placing at the start is not counted, so there can be 20 moves. On a straight line these
// cover about 6650 times the first step, since each is 1.5 times the one before.
constexpr int kMaxMarchSteps = 20;
// A march that leaves the tolerance after fewer steps than this halves its last step.
constexpr int kFewestDecidingSteps = 5;
constexpr double kShortestMarchStep = 1e-7;
constexpr double kMarchGrowth = 1.5;
constexpr int kChordsOfMarch = 11;

// The curve is marched along from its start, or its end, towards the far point.
class MarchState {
 public:
  MarchState(Tag curve, bool forward, const Interval& interval, std::optional<Interval> period,
             double length, const Vector3& far_point, double step)
      : curve_(curve),
        sign_(forward ? 1 : -1),
        interval_(interval),
        period_(period),
        length_(length),
        far_point_(far_point),
        last_step_(step) {}

  // kStepped, kNoStep at the limit or the far point, or kMarchFailed.
  enum Advance { kNoStep = 0, kStepped = 1, kMarchFailed = 3 };
  int AdvanceMarchState();

  // kGoOn, kDecided, kUndecided or kTestFailed; the side goes into the reference.
  enum Test { kDecided = 0, kGoOn = 1, kUndecided = 2, kTestFailed = 3 };
  int SideOfMarchPoint(MarchReference& reference) const;

  // Goes back to half the last step, to see whether the curves part sooner. False when there is
  // no step to halve.
  bool HalveLastStep();

 private:
  Tag curve_;
  // Tangents are kept as evaluated, along the rising parameter; this sign is applied wherever they
  // are used.
  int sign_;
  Interval interval_;
  std::optional<Interval> period_;
  double length_;
  Vector3 far_point_;

  // The previous place has no parameter until the first real move, which tells HalveLastStep that
  // there is nothing to halve.
  CurvePlace current_, previous_;
  Vector3 tangent_, previous_tangent_;
  double last_step_;
  double travelled_ = 0;
  int steps_ = 0;
  int halvings_ = 0;
  bool reached_far_end_ = false;
};

int MarchState::AdvanceMarchState() {
  if (steps_ > kMaxMarchSteps) return kNoStep;
  // The first call only places the march at its start, so that this place is tested before any
  // move.
  if (steps_ == 0) {
    const double t = sign_ > 0 ? interval_.low : interval_.high;
    if (Curve::EvalWithTangent(curve_, t, current_.point, tangent_) != 0) return kMarchFailed;
    current_.t = t;
    previous_.t.reset();
  } else {
    if (reached_far_end_) return kNoStep;
    // The first move has the given length and later ones grow: 0.001, then 0.0015, then 0.00225 on
    // a straight line. On a bend the growth starts from the chord really covered, because the
    // target on the tangent is pulled back to the curve.
    const double length = (steps_ == 1 ? 1.0 : kMarchGrowth) * last_step_ * sign_;
    const Vector3 target = current_.point + length * tangent_;
    double t;
    Vector3 reached;
    if (Curve::RangeVector(curve_, target, t, reached) != 0) return kMarchFailed;
    const double step = VectorDistance(current_.point, reached);
    // Any one of these signs ends the march: the parameter ran backwards, the chords add up to
    // more than the length, the parameter left the interval, or the far point is reached. The
    // first catches a closed curve passing its seam: going forward from 6.2 to 0.05 is a change of
    // -6.15.
    const bool past_far_end = sign_ * (t - *current_.t) < -kParamResolution ||
                              travelled_ + step > length_ + kLinearResolution ||
                              !ParamInIntervalPeriodic(t, interval_, period_) ||
                              VectorDistanceSquared(reached, far_point_) < kLinearResolutionSquared;
    if (past_far_end) {
      last_step_ = VectorDistance(current_.point, far_point_);
      travelled_ += last_step_;
      reached_far_end_ = true;
    } else {
      Vector3 tangent;
      if (Curve::EvalTangent(curve_, t, tangent) != 0) return kMarchFailed;
      previous_ = current_;
      previous_tangent_ = tangent_;
      current_ = {reached, t};
      tangent_ = tangent;
      last_step_ = step;
      travelled_ += step;
    }
  }
  ++steps_;
  halvings_ = 0;
  return kStepped;
}

int MarchState::SideOfMarchPoint(MarchReference& reference) const {
  // Stays undecided on each path that returns before the cross product, so kDecided alone does not
  // mean that a side was found.
  reference.side = kSideUndecided;
  double s;
  Vector3 p = current_.point, q, tangent = tangent_;
  if (Curve::RangeVector(reference.curve, p, s, q) != 0) return kTestFailed;
  // Beyond the reference's end, measure from that end instead.
  if (VectorDistanceSquared(q, reference.far_end.point) < kLinearResolutionSquared ||
      !ParamInIntervalPeriodic(s, reference.range, reference.period)) {
    // The point and tangent on the marched curve are replaced together with q, since the cross
    // product below needs all three to belong to one place.
    q = reference.far_end.point;
    double t;
    if (Curve::RangeVector(curve_, q, t, p) != 0 || Curve::EvalTangent(curve_, t, tangent) != 0)
      return kTestFailed;
  }
  // While the curves are within tolerance the side would be noise, so the march goes on. At the
  // far end it gives up, unless so few steps were taken that a shorter one may still find a gap.
  if (VectorDistance(p, q) < reference.tolerance) {
    if (!reached_far_end_) return kGoOn;
    return steps_ < kFewestDecidingSteps ? kUndecided : kDecided;
  }
  double u, v;
  Vector3 normal;
  if (Surf::FindNearestParams(reference.surf, p, u, v) != 0 ||
      Surf::EvalNormalAt(reference.surf, u, v, normal) != 0)
    return kTestFailed;
  // The side is that of the reference seen from the marched curve. With the normal along z and the
  // march along x, a reference point towards +y gives a positive product and so kLeftSide.
  // Marching against the parameter turns the tangent round first. A product of zero counts as
  // right.
  reference.side =
      VectorDot(normal, VectorCross(sign_ * tangent, q - p)) <= 0 ? kRightSide : kLeftSide;
  return kDecided;
}

bool MarchState::HalveLastStep() {
  // Below the resolution a shorter step would no longer move the point.
  if (!previous_.t || last_step_ < kLinearResolution) return false;
  travelled_ -= last_step_;
  const Vector3 target = previous_.point + (0.5 * last_step_ * sign_) * previous_tangent_;
  double t;
  Vector3 point, tangent;
  if (Curve::RangeVector(curve_, target, t, point) != 0 ||
      !ParamInIntervalPeriodic(t, interval_, period_) ||
      Curve::EvalTangent(curve_, t, tangent) != 0)
    return false;
  // Only the current place is replaced. The previous one stays as the base, and the step count is
  // not taken back, so a retry still uses up the march's steps.
  current_ = {point, t};
  tangent_ = tangent;
  last_step_ = VectorDistance(point, previous_.point);
  travelled_ += last_step_;
  ++halvings_;
  // Lets the march advance again from the nearer place.
  reached_far_end_ = false;
  return true;
}

std::optional<Interval> PeriodOf(Tag curve, bool& failed) {
  Interval range;
  bool periodic;
  failed = Curve::AskParamPeriodic(curve, range, periodic) != 0;
  // The value is the curve's whole parameter range, whose length is the period. It is empty both
  // for a curve that is not periodic and after a failure, which only the flag tells apart.
  return !failed && periodic ? std::optional(range) : std::nullopt;
}

// The curve to march along: one whose points the kernel finds most cheaply on the other.
bool MarchAlongX(Tag y, Tag x) {
  QK_CLASS_t y_class = 500, x_class = 500;
  if (AskClass(y, y_class) != 0 || AskClass(x, x_class) != 0) return false;
  // The class counts before the curve: an icurve as x wins over an spcurve as y, and y wins only
  // when both have the same class. Without either class, x is marched only if it is a bcurve. A
  // failed query means y.
  for (QK_CLASS_t preferred : {QK_CLASS_icurve, QK_CLASS_spcurve}) {
    if (y_class == preferred) return false;
    if (x_class == preferred) return true;
  }
  return x_class == QK_CLASS_bcurve;
}

bool LiesOn(const CurveRecord& a, const CurveRecord& b, double tolerance) {
  // Only the first curve is limited to its range, so the test is not symmetrical and callers try
  // it both ways.
  return SampledDeviationFromGeom(a.curve, a.range, b.curve, kDeviationSamples) - tolerance <
         kLinearResolution;
}

}  // namespace

int CompareCurveDirections(std::vector<CurveRecord>& records, int y, int x, int pass) {
  const CurveRecord &a = records[y], &b = records[x];
  if (a.rank == b.rank) return kSameCurve;
  const double d = b.angle - a.angle;
  // Directions a quarter turn or more apart are ordered by angle alone. The lateral test would
  // fail here: at half a turn the sine is zero and opposite curves would look tied. Differences
  // beyond three quarters of a turn, such as 6.1 between angles 0.1 and 6.2, are neighbours across
  // the reference and go on to that test.
  if (kHalfPi <= d && d <= 3 * kHalfPi) return kXAfter;
  if (-3 * kHalfPi <= d && d <= -kHalfPi) return kXBefore;
  // For unit directions the cross product is the sine of the angle between them, so this is the
  // sideways gap at the nearer place. Directions 0.01 apart at distance 0.5 give about 0.005, far
  // more than two precisions of 1e-5.
  const double lateral = std::abs(b.y * a.x - b.x * a.y) * std::min(a.distance, b.distance);
  if (lateral > a.precision + b.precision) return d <= 0 ? kXBefore : kXAfter;

  if (pass < kLastPass) {
    if (pass == kFirstPass && CompareCoincidentCurves(records, y, x) == kCoincideAsRecorded)
      return kSameCurve;
    return d < 0 ? kTiedXSmaller : kTied;
  }
  // These curves lie on each other but leave the point in opposite senses, so the angle decides.
  if (CompareCoincidentCurves(records, y, x) == kCoincideAgainstRecords)
    return d <= 0 ? kXBefore : kXAfter;
  bool along_x = MarchAlongX(a.curve, b.curve);
  int side = along_x ? CompareBySideMarch(records, x, y) : CompareBySideMarch(records, y, x);
  if (side == kSideUndecided) {
    along_x = !along_x;
    side = along_x ? CompareBySideMarch(records, x, y) : CompareBySideMarch(records, y, x);
  }
  // The march tells where the reference lies from the marched curve. Along x that is the side of
  // y, so it is swapped to give the side of x.
  if (along_x && side != kSideUndecided) side = side == kLeftSide ? kRightSide : kLeftSide;
  // The side is returned as a DirectionOrder, so the values of the two enums must keep matching:
  // left 0 is kXAfter, right 1 is kXBefore, and undecided 2 is kSameCurve.
  return side;
}

int CompareCoincidentCurves(const std::vector<CurveRecord>& records, int i, int j) {
  const CurveRecord &a = records[i], &b = records[j];
  const double tolerance = a.precision + b.precision;
  bool together, same_direction;
  if (LiesOn(a, b, tolerance)) {
    if (!CompareTangentsAlongCurves(a.curve, b.curve, a.range, together, same_direction))
      return kTangentsUnknown;
  } else if (LiesOn(b, a, tolerance)) {
    if (!CompareTangentsAlongCurves(b.curve, a.curve, b.range, together, same_direction))
      return kTangentsUnknown;
  } else {
    return kApart;
  }
  if (!together) return kCoincideAnyhow;
  // Directions along the parameter become directions away from the point. If one curve starts at
  // the point and the other ends there, they leave it together exactly when their tangents are
  // opposed.
  return same_direction == (a.starts_at_point == b.starts_at_point) ? kCoincideAsRecorded
                                                                    : kCoincideAgainstRecords;
}

bool CompareTangentsAlongCurves(Tag curve_a, Tag curve_b, const Interval& interval_a,
                                bool& together, bool& same_direction) {
  together = same_direction = false;
  std::vector<Vector3> points, tangents;
  const int spans = kTangentSamples - 1;
  for (int k = 0; k < kTangentSamples; ++k) {
    Vector3 point, tangent;
    // Ten spans give eleven places, both ends included.
    const double t = interval_a.low + k * (interval_a.high - interval_a.low) / spans;
    if (Curve::EvalWithTangent(curve_a, t, point, tangent) != 0) continue;
    points.push_back(point);
    tangents.push_back(tangent);
  }
  std::vector<double> parameters;
  if (points.size() < kFewestComparedTangents ||
      Curve::RangeVectorMany(curve_b, points, parameters) != 0 ||
      parameters.size() != points.size())
    return false;
  int alike = 0, against = 0, across = 0, failures = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    Vector3 tangent;
    if (Curve::EvalTangent(curve_b, parameters[k], tangent) != 0) {
      ++failures;
      continue;
    }
    const double cosine = VectorDot(tangent, tangents[k]);
    (cosine > kAlikeCosine ? alike : cosine < -kAlikeCosine ? against : across) += 1;
  }
  if (failures > kToleratedDisagreements) return false;
  if (across > kToleratedDisagreements) return true;
  // One place may stray, two may not: 10 alike and 1 against run together, 9 and 2 do not. At
  // least five places are left here after the allowed failures and crossings, so the two counts
  // cannot both be below two.
  if (alike < kToleratedDisagreements) {
    together = true;
  } else if (against < kToleratedDisagreements) {
    together = same_direction = true;
  }
  return true;
}

int CompareBySideMarch(const std::vector<CurveRecord>& records, int a, int b) {
  const CurveRecord &marched = records[a], &other = records[b];
  bool failed;
  MarchReference reference{.curve = other.curve,
                           .range = other.range,
                           .period = PeriodOf(other.curve, failed),
                           .far_end = other.far_end,
                           .tolerance = marched.precision + other.precision,
                           .surf = marched.surf};
  // Starts at the current place if its parameter is known, otherwise at the saved one. The far end
  // must already have its parameter, as it is read without a check.
  const double from = marched.current.t.value_or(marched.saved.t.value_or(0));
  const double to = *marched.far_end.t;
  // The step is kept above zero, since a march from a place at distance zero would otherwise stand
  // still.
  return MarchAndTestSide(reference, marched.curve, std::max(marched.distance, kShortestMarchStep),
                          marched.starts_at_point,
                          Interval(std::min(from, to), std::max(from, to)));
}

int MarchAndTestSide(MarchReference& reference, Tag curve, double step, bool forward,
                     const Interval& interval) {
  // Set first, so that each early return below reports an undecided side.
  reference.side = kSideUndecided;
  bool failed;
  const std::optional<Interval> period = PeriodOf(curve, failed);
  double length;
  Vector3 far_point;
  if (failed || !ApproxCurveLengthByChords(curve, interval, length, kChordsOfMarch) ||
      Curve::Eval(curve, forward ? interval.high : interval.low, far_point) != 0)
    return reference.side;
  MarchState march(curve, forward, interval, period, length, far_point, step);
  if (march.AdvanceMarchState() != MarchState::kStepped) return reference.side;
  for (;;) {
    int test = march.SideOfMarchPoint(reference);
    while (test == MarchState::kGoOn) {
      if (march.AdvanceMarchState() != MarchState::kStepped) return reference.side;
      test = march.SideOfMarchPoint(reference);
    }
    // Halving clears the far-end mark, so the test cannot answer kUndecided again before another
    // advance. That raises the step count, and from the fifth step the answer is final, so the
    // loop ends.
    if (test != MarchState::kUndecided || !march.HalveLastStep()) return reference.side;
  }
}

bool ParamInIntervalPeriodic(double t, const Interval& interval,
                             const std::optional<Interval>& period) {
  // A period of almost no length is ignored, as the loops below would hardly move t.
  if (period && period->Length() > kParamResolution) {
    const double length = period->Length();
    while (t < interval.low - kParamResolution) t += length;
    while (t > interval.high + kParamResolution) t -= length;
  }
  // Both ends are widened by the resolution. With a period of 6.28, t = 0.5 moves to 6.78 and lies
  // in [5, 8]; for [1, 2] it moves up to 6.78, back to 0.5, and is outside.
  return interval.low - t < kParamResolution && t - interval.high < kParamResolution;
}

}  // namespace qmr
