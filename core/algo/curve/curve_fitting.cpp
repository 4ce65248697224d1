/*
 * Splines are fitted here to loose points, and several other functions build on that. They turn
 * curves into samples, midpoints or projected points and pass these to FitCurveToPointCloud, which
 * orders and cleans a copy, fits a spline and measures it against the points as given. Ordering
 * may turn the points round, so a fit that has a source curve can be compared with it for
 * direction. New curves sit in a GeomTagGuard until the checks have passed, and Release then hands
 * them over. `version` selects between older and newer steps.
 */
#include "core/algo/curve/curve_fitting.h"

#include <algorithm>
#include <vector>

#include "core/algo/curve/point_cloud.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/chord_sampling.h"
#include "core/algo/sampling/curve_samples.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/math/geometry/polyline.h"
#include "core/math/model/bcurves.h"
#include "core/math/periodic.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Floor for tolerances that are taken as a share of another: a tenth of 1e-7 would be 1e-8, and
// 2e-8 is used instead.
constexpr double kFinestFit = 2e-8;

// Orders the points, and takes out the doubles and spikes that a spline could not follow.
bool MakeCleanChain(std::vector<Vector3>& points, std::vector<double>& parameters, double tolerance,
                    int version) {
  constexpr double kSplitShare = 0.05, kGreatestStretch = 1.6, kSpikeAngle = kPi / 4;
  // Measured in the order given, before ordering rearranges the points. It is the yardstick for
  // the chain: with 10 here the limit is 16, so a chain whose last parameter is 17 is refused.
  const double length = PolylineLength(points);
  // From 28.0 a twentieth of the length also limits how wide a straight piece may be. A length of
  // 0.1 with a tolerance of 0.01 gives 0.005; a tolerance under 2e-8 still wins, as the minimum is
  // taken last.
  const double split_tolerance =
      VersionAtLeast(version, Release(28, 0))
          ? std::min(std::max(kFinestFit, kSplitShare * length), tolerance)
          : tolerance;
  const auto order = [&] { return OrderPointCloud(points, parameters, version, split_tolerance); };
  if (length < kLinearResolution || !order() || parameters.back() > kGreatestStretch * length)
    return false;

  const bool merge_first = VersionAtLeast(version, Release(29, 0));
  // Merging goes by parameters, which smoothing leaves as they were, so it comes either before
  // smoothing or after the second ordering has measured the chain anew.
  if (merge_first) MergeCoincidentChainPoints(points, parameters);
  bool smoothed;
  SmoothChainSpikes(points, kSpikeAngle, smoothed);
  if (!VersionAtLeast(version, Release(27, 1))) return true;
  if (smoothed && !order()) return false;
  if (!merge_first) MergeCoincidentChainPoints(points, parameters);
  return true;
}

// Ordering may turn the chain either way, while end derivatives belong to the ends of the points as
// the caller gave them: the first to their first point.
void StartChainNear(const Vector3& start, std::vector<Vector3>& points,
                    std::vector<double>& parameters) {
  if (VectorDistance(start, points.front()) <= VectorDistance(start, points.back())) return;
  std::ranges::reverse(points);
  std::ranges::reverse(parameters);
  // The front now holds the greatest parameter, and taking the others from it makes them rise
  // again: 0, 2, 5 is reversed to 5, 2, 0 and becomes 0, 3, 5.
  const double length = parameters.front();
  for (double& parameter : parameters) parameter = length - parameter;
}

// The limit is relative: a chain 2 long counts as closed when its ends are less than 0.02 apart.
// The chain must not be empty.
bool EndsNearlyMeet(std::span<const Vector3> chain) {
  constexpr double kClosingShare = 0.01;
  return VectorDistance(chain.front(), chain.back()) < kClosingShare * PolylineLength(chain);
}

// Makes a fitted curve run as its source does at t. One that runs across it is no fit.
bool AlignWithSource(GeomTagGuard& fitted, Tag source, double t) {
  constexpr double kLeastAlignment = 0.1;
  Vector3 point, source_tangent, nearest, tangent;
  double fitted_t;
  // The fitted curve has parameters of its own, so its tangent is taken at the point nearest to
  // the source's point at t.
  if (Curve::EvalWithTangent(source, t, point, source_tangent) != 0 ||
      Curve::RangeVector(fitted.tag(), point, fitted_t, nearest) != 0 ||
      Curve::EvalTangent(fitted.tag(), fitted_t, tangent) != 0)
    return false;
  const double alignment = VectorDot(source_tangent, tangent);
  // With unit tangents 0.1 stands for about 84 degrees; anything nearer to square gives no clear
  // direction. A negative product has the curve reversed, which changes the tag in the guard, so a
  // tag read from it earlier is stale.
  if (std::abs(alignment) < kLeastAlignment) return false;
  return alignment > 0 || ReverseHeldCurve(fitted);
}

// Runs on a little past the ends, where the curve allows. Returns whether that closes it.
bool WidenForFit(Tag curve, Interval& range) {
  constexpr double kOverrun = 0.1;
  Interval whole;
  bool periodic;
  if (Curve::AskParamPeriodic(curve, whole, periodic) != 0) return false;
  WidenParamRange(whole.low, whole.high, range.low, range.high, kOverrun, periodic);
  // When the widened range takes in a whole period, its two ends are one place on the curve, and
  // the caller has to fit a closed spline.
  return periodic && std::abs(range.Length() - whole.Length()) < kParamResolution;
}

// The first limit above the length decides, so the table must stay in rising order. A length of
// 5e-5 stops at 1e-4 and gives 30 * 4 = 120 spans, or 480 when dense; from 1e-3 on it is 300 or
// 1200.
int SpansForFit(Tag curve, const Interval& range, bool dense) {
  constexpr int kSpansOfUnknownLength = 100, kLongCurveFactor = 10;
  constexpr struct {
    double below;
    int factor;
  } kShortCurves[] = {{1e-6, 1}, {1e-5, 2}, {1e-4, 4}, {1e-3, 8}};
  // The length is measured through this many points, and a dense fit starts from more spans.
  constexpr int kChordPoints = 10, kDenseChordPoints = 20;
  constexpr int kBaseSpans = 30, kDenseBaseSpans = 120;
  const int chord_points = dense ? kDenseChordPoints : kChordPoints;
  const int base = dense ? kDenseBaseSpans : kBaseSpans;

  double length;
  if (!ApproxCurveLengthByChords(curve, range, length, chord_points)) return kSpansOfUnknownLength;
  for (const auto& [below, factor] : kShortCurves) {
    if (length < below) return base * factor;
  }
  return base * kLongCurveFactor;
}

// Appends the points half way from samples of a curve to another, and widens `gap` to hold them.
bool AppendMidpoints(Tag curve, const Interval& range, Tag other, double chord_tolerance,
                     std::vector<Vector3>& midpoints, double& gap) {
  std::vector<Vector3> samples, nearest;
  double distance;
  if (!SampleCurveByQuartersRecursive(curve, range, chord_tolerance, samples) ||
      Geom::NearestPointsAndMaxDistance(other, samples, nearest, distance) != 0)
    return false;
  // Samples and nearest points are paired by index. Appending lets the caller gather the midpoints
  // of both directions in one cloud, whose order the fit works out.
  std::ranges::transform(samples, nearest, std::back_inserter(midpoints), PointMidpoint);
  gap = std::max(gap, distance);
  return true;
}

// Goes from curve to B-curve to SP-curve, with a tolerance for each step. A result in several
// pieces, or with a fault, is deleted and an empty guard returned.
GeomTagGuard MakeSoundSPCurve(Tag curve, const Interval& range, Tag surf, double bcurve_tolerance,
                              double spcurve_tolerance) {
  GeomTagGuard bcurve;
  Interval whole;
  bool exact;
  if (Curve::MakeBCurveReportExact(curve, range, /*force_cubic=*/true, /*force_non_rational=*/false,
                                   bcurve_tolerance, bcurve.out(), exact) != 0 ||
      Curve::AskInterval(bcurve.tag(), whole) != 0)
    return {};
  std::vector<Tag> spcurves;
  int faults;
  if (Curve::MakeSpcurves(bcurve.tag(), whole, surf, spcurve_tolerance, spcurves) == 0 &&
      spcurves.size() == 1 && Geom::CountCheckFaults(spcurves.front(), faults, 1) == 0 &&
      faults == 0)
    return GeomTagGuard(spcurves.front());
  DeleteEntities(spcurves);
  return {};
}

}  // namespace

// The spline is made through the cleaned chain but judged by the points as they came, so a spike
// that smoothing pulled in still fails the fit if it lies beyond the tolerance. `deviation` is
// written only on success.
bool FitCurveToPointCloud(std::span<const Vector3> points, bool closed, double tolerance,
                          Tag& curve, int version, double* deviation,
                          const Vector3* end_derivatives) {
  constexpr double kFitShare = 0.1;
  curve = kNullTag;
  std::vector<Vector3> chain(points.begin(), points.end());
  std::vector<double> parameters;
  if (!MakeCleanChain(chain, parameters, tolerance, version)) return false;
  if (end_derivatives) StartChainNear(points.front(), chain, parameters);
  // Looks at the ordered chain, since the first and last points given need not be its ends. It can
  // close a curve asked for as open, not the reverse.
  closed = closed || (VersionAtLeast(version, Release(28, 1)) && EndsNearlyMeet(chain));

  GeomTagGuard spline;
  double distance;
  if (Curve::CreateSplineThroughPoints(chain, parameters, closed,
                                       std::max(kFinestFit, kFitShare * tolerance), tolerance,
                                       spline.out(), end_derivatives) != 0 ||
      Geom::FindMaxDistanceToPoints(spline.tag(), points, distance) != 0 || distance > tolerance)
    return false;
  if (deviation) *deviation = distance;
  curve = spline.Release();
  return true;
}

bool FitBCurveToCurve(Tag curve, const Interval& range, double tolerance, Tag& bcurve, int version,
                      std::span<const Vector3> extra_points) {
  bcurve = kNullTag;
  const bool dense = VersionAtLeast(version, Release(28, 1));
  Interval sampled = range;
  // A dense fit must not reach WidenForFit, which changes `sampled`. It keeps to the range and
  // leaves closure to the distance between the ends of the chain.
  const bool closed = !dense && WidenForFit(curve, sampled);
  std::vector<Vector3> points;
  if (!SampleCurveUniform(curve, sampled, SpansForFit(curve, sampled, dense), points)) return false;
  points.insert(points.end(), extra_points.begin(), extra_points.end());

  GeomTagGuard fitted;
  if (!FitCurveToPointCloud(points, closed, tolerance, fitted.out(), version)) return false;
  // A fit whose direction cannot be checked is dropped with the rest: handing back a curve along
  // with a failure would leave it to callers that take the failure as "nothing made".
  if (VersionAtLeast(version, Release(31, 1)) && !AlignWithSource(fitted, curve, range.Middle()))
    return false;
  bcurve = fitted.Release();
  return true;
}

bool FitBCurveToWholeCurve(Tag curve, double tolerance, Tag& bcurve, int version,
                           std::span<const Vector3> extra_points) {
  bcurve = kNullTag;
  Interval whole;
  return Curve::AskInterval(curve, whole) == 0 &&
         FitBCurveToCurve(curve, whole, tolerance, bcurve, version, extra_points);
}

bool BuildMidCurveOfTwoCurves(Tag curve_a, const Interval& range_a, Tag curve_b,
                              const Interval& range_b, bool closed, double tolerance, Tag& curve,
                              double& deviation, int version) {
  constexpr double kChordShare = 0.1, kFinestChord = 1e-7, kCoarsestChord = 1e-5, kGapShare = 0.55;
  curve = kNullTag;
  // The fit sets this before the direction is checked, so it has a meaning only when the call
  // returns true.
  deviation = 0;
  // A tolerance of 1e-5 gives 1e-6, while 1e-3 would give 1e-4 and is held to 1e-5.
  const double chord_tolerance = std::clamp(kChordShare * tolerance, kFinestChord, kCoarsestChord);
  std::vector<Vector3> midpoints;
  // Both passes must have widened this before the fit takes its tolerance from it. Midpoints lie
  // half the distance from either curve, and 0.55 leaves a little over: a gap of 0.02 allows
  // 0.011, unless `tolerance` is more.
  double gap = 0;
  GeomTagGuard middle;
  // A curve whose direction cannot be checked goes with the failure rather than back to the
  // caller: the edge builders would take it as a curve to attach, and it may run backwards.
  if (!AppendMidpoints(curve_a, range_a, curve_b, chord_tolerance, midpoints, gap) ||
      !AppendMidpoints(curve_b, range_b, curve_a, chord_tolerance, midpoints, gap) ||
      !FitCurveToPointCloud(midpoints, closed, std::max({kGapShare * gap, kFinestFit, tolerance}),
                            middle.out(), version, &deviation) ||
      !AlignWithSource(middle, curve_a, range_a.Middle()))
    return false;
  curve = middle.Release();
  return true;
}

bool FitSPCurveToBezier(Tag surf, std::span<const Vector3, 4> control, double tolerance,
                        int version, Tag& spcurve, int n) {
  constexpr double kFitShare = 0.2, kAnyDistance = -1;
  spcurve = kNullTag;
  std::vector<Vector3> samples, projected;
  // Both ends are included: n = 5 gives 0, 0.25, 0.5, 0.75 and 1. It takes an n of at least 2, as
  // n - 1 is the divisor.
  for (int k = 0; k < n; ++k) samples.push_back(CubicBezierPoint(control, k / (n - 1.0)));
  const Vector3 end_derivatives[] = {CubicBezierDerivative(control, 0),
                                     CubicBezierDerivative(control, 1)};
  GeomTagGuard curve;
  return Geom::ProjectPoints(surf, samples, projected, /*append=*/false, kAnyDistance) == 0 &&
         FitCurveToPointCloud(projected, /*closed=*/false, kFitShare * tolerance, curve.out(),
                              version, nullptr, end_derivatives) &&
         Curve::MakeSingleSpcurve2(curve.tag(), tolerance, surf, spcurve) == 0;
}

bool FitBCurveForSPCurve(Tag curve, const Interval& range, Tag surf, double tolerance,
                         Tag& spcurve) {
  // The shares of the two steps add up to the tolerance. For 0.01 that is 0.001 and 0.009, then
  // 0.005 and 0.005 if the first attempt gives nothing.
  for (double share : {0.1, 0.5}) {
    spcurve =
        MakeSoundSPCurve(curve, range, surf, share * tolerance, (1 - share) * tolerance).Release();
    if (spcurve != kNullTag) return true;
  }
  return false;
}

Tag MakePolylineBCurve(std::span<const Tag> curves, std::span<const Interval> ranges) {
  std::vector<Tag> chords;
  for (size_t i = 0; i < curves.size(); ++i) {
    Vector3 start, end;
    // Leaving early makes `chords` shorter than `curves`, which the count test below takes as
    // failure, and the chords made so far are deleted.
    if (EvalCurveEnds(curves[i], ranges[i], start, end) != 0) break;
    const Tag chord = MakeLineBCurve(start, end);
    if (chord == kNullTag) break;
    chords.push_back(chord);
  }
  Tag joined;
  std::vector<double> joints;
  if (chords.size() == curves.size() && JoinBCurves(chords, joined, joints) == 0) return joined;
  DeleteEntities(chords);
  return kNullTag;
}

bool LiftBCurveTo3D(Tag bcurve, Tag& lifted) {
  const Tag in_space = MakeBCurve3DFromBCurve2D(bcurve);
  // An unchanged tag is not passed on, or the caller would take its own curve for a new one to
  // own.
  lifted = in_space == bcurve ? kNullTag : in_space;
  return in_space != kNullTag;
}

bool ReverseHeldCurve(GeomTagGuard& curve) {
  GeomTagGuard reversed;
  Curve::MakeReversed(curve.tag(), reversed.out());
  // The move drops the old curve whether or not a reverse was made, so the guard itself tells the
  // outcome.
  curve = std::move(reversed);
  return static_cast<bool>(curve);
}

}  // namespace qmr
