#include "core/simplify/curve/analytic_curve.h"

#include <array>
#include <optional>

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/sampling/curve_samples.h"
#include "core/fidelity/ask_fidelity.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/math/geometry/linear.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kRecognitionSamples = 10;
constexpr int kValidationSamples = 12;

// ---- Recognition ----

// The first kind that fits decides, even if the kernel then refuses it. A reference direction is
// taken square to the normal: the vector to a sample leaves the plane by up to the fine tolerance,
// which at coarse tolerances is more than the kernel allows a frame.
GeomTagGuard CreateCurveThrough(const QIM_GeomSimplifier& simplifier,
                                std::span<const Vector3> samples, int kinds, bool prefer_tolerance,
                                bool alternative) {
  GeomTagGuard curve;
  Vector3 location, direction;
  const auto is_straight = [&](bool use_precision) {
    return FitLineByFarthestPair(samples, location, direction, use_precision, alternative);
  };
  if ((kinds & kCurveKindLine) &&
      ((prefer_tolerance && is_straight(false)) || is_straight(!alternative))) {
    CreateLine(location, direction, curve.out());
  } else if (PointCircle circle; (kinds & kCurveKindCircle) &&
                                 FitCircleToPoints(simplifier, samples, circle, alternative)) {
    CreateCircle(circle.centre, circle.normal,
                 VectorUnit(VectorAcross(circle.radius_vector, circle.normal)),
                 VectorLength(circle.radius_vector), curve.out());
  } else if (PointEllipse ellipse;
             (kinds & kCurveKindEllipse) && FitEllipseToPoints(simplifier, samples, ellipse)) {
    const double major = VectorLength(ellipse.major_axis);
    const QK_ELLIPSE_sf_t form{{ellipse.centre, ellipse.normal,
                                VectorUnit(VectorAcross(ellipse.major_axis, ellipse.normal))},
                               major,
                               major * ellipse.ratio};
    QK_ELLIPSE_create(&form, &curve.out());
  }
  return curve;
}

// False when the two are too far from parallel at the start to tell.
bool OrientLike(Tag curve, double start_t, const Vector3& start, GeomTagGuard& new_curve) {
  constexpr double kLeastCosine = 0.1;
  double t;
  Vector3 nearest, old_tangent, new_tangent;
  if (Curve::RangeVector(new_curve.tag(), start, t, nearest) ||
      Curve::EvalTangent(new_curve.tag(), t, new_tangent) ||
      Curve::EvalTangent(curve, start_t, old_tangent))
    return false;
  const double cosine = VectorDot(old_tangent, new_tangent);
  if (cosine >= -kLeastCosine) return cosine > kLeastCosine;
  const GeomTagGuard backwards(new_curve.Release());
  return Curve::MakeReversed(backwards.tag(), new_curve.out()) == QK_ERROR_none;
}

// ---- Validation ----

std::vector<Vector3> FidelityPointsOf(Tag edge) {
  QIM_TopolAskFidelity ask(/*nested=*/true);
  if (ask.SetArguments(edge) || ask.Execute() || ask.records().empty()) return {};
  return ask.records().front().test_points;
}

// What the fidelity points of the old curve's edges say of the new one: true when it passes near
// them all, false when one of them lies beyond the tolerance, and nothing when an edge has none or
// one cannot be measured. A point known to be far refuses the new curve outright, whatever other
// edges or samples say.
std::optional<bool> FidelityVerdict(Tag old_curve, Tag new_curve, double tolerance) {
  std::vector<Tag> edges;
  if (Curve::AskEdges(old_curve, edges) || edges.empty()) return std::nullopt;
  bool all_measured = true;
  for (const Tag edge : edges) {
    const std::vector<Vector3> points = FidelityPointsOf(edge);
    all_measured = all_measured && !points.empty();
    for (const Vector3& point : points) {
      QKRangeResult range;
      if (Geom::RangeVectorBounded(new_curve, point, tolerance, &range) != QK_ERROR_none) {
        all_measured = false;
        break;
      }
      if (range.distance > tolerance) return false;
    }
  }
  return all_measured ? std::optional(true) : std::nullopt;
}

// A sample that cannot be measured is passed over, as long as another can: with none measured
// nothing vouches for the new curve, and it is refused rather than taken on trust.
bool IsNearSamples(Tag old_curve, Tag new_curve, double tolerance, int n_samples) {
  Interval range;
  if (Curve::AskInterval(old_curve, range)) return false;
  bool measured = false;
  const double step = range.Length() / (n_samples - 1);
  for (int i = 0; i < n_samples; ++i) {
    Vector3 point;
    double distance;
    if (Curve::Eval(old_curve, range.low + i * step, point) ||
        Geom::RangeVectorDistance(new_curve, point, distance))
      continue;
    if (distance > tolerance) return false;
    measured = true;
  }
  return measured;
}

bool IsCoincidentInSpace(Tag old_curve, Tag new_curve, bool is_2d) {
  GeomTagGuard lifted;
  if (is_2d) {
    const bool is_never_accepted = BehaviourFrom(13, 0) && !BehaviourFrom(13, 1);
    if (is_never_accepted || !LiftBCurveTo3D(old_curve, lifted.out())) return false;
  }
  bool coincident;
  return Geom::IsCoincident(lifted ? lifted.tag() : old_curve, new_curve, coincident) ==
             QK_ERROR_none &&
         coincident;
}

}  // namespace

bool SimplifyCurveToAnalytic(const QIM_GeomSimplifier& simplifier, Tag curve, Tag& new_curve,
                             int kinds, const CurveSimplifyChoices& choices) {
  Interval range;
  if (Curve::AskInterval(curve, range)) return false;
  std::array<Vector3, kRecognitionSamples> samples;
  const double step = range.Length() / (kRecognitionSamples - 1);
  double t = range.low;
  for (Vector3& sample : samples) {
    if (Curve::Eval(curve, t, sample)) return false;
    t += step;
  }
  bool is_2d;
  Curve::IsTwoDimensionalBCurve(curve, is_2d);

  const bool prefer_tolerance =
      choices.prefer_tolerance || (is_2d && choices.prefer_tolerance_for_2d);
  GeomTagGuard made = CreateCurveThrough(simplifier, samples, kinds, prefer_tolerance,
                                         choices.use_alternative_fits);
  if (!made ||
      !ValidateCurveReplacement(curve, made.tag(), SimplifyTolerance(), is_2d, kValidationSamples))
    return false;
  if (simplifier.BehavesFrom(30, 1, 2) && !OrientLike(curve, range.low, samples.front(), made))
    return false;
  new_curve = made.Release();
  return true;
}

bool ValidateCurveReplacement(Tag old_curve, Tag new_curve, double tolerance, bool is_2d,
                              int n_samples) {
  const std::optional<bool> vouched = FidelityVerdict(old_curve, new_curve, tolerance);
  if (vouched == false || (!vouched && !IsNearSamples(old_curve, new_curve, tolerance, n_samples)))
    return false;
  return tolerance != kLinearResolution || IsCoincidentInSpace(old_curve, new_curve, is_2d);
}

bool SampleCurvePoints(Tag curve, std::span<Vector3> points) {
  Interval range;
  if (Curve::AskInterval(curve, range)) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    const double t = range.low + double(i) * range.Length() / double(points.size() - 1);
    if (Curve::Eval(curve, t, points[i])) return false;
  }
  return true;
}

}  // namespace qmr
