/*
 * Replaces the curves round a loop with lines and circles of the surface they lie on. Each curve
 * is sampled in the direction of the loop and fitted both as a line and as an arc. Neighbours are
 * merged while both shapes are still at hand, and only then is the closer one kept. Kernel curves
 * are created last, so a failure on the way leaves the output empty and nothing to delete.
 */
#include "core/simplify/edge_curves/edge_curve_simplifier.h"

#include <algorithm>

#include "core/algo/sampling/curve_samples.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/simplify/edge_curves/edge_curve_fits.h"

namespace qmr {
namespace {

// A curve that is a line or a circle already needs no fit of that kind.
void TakeExactForm(Tag curve, const Interval& range, bool sense, EdgeCurveFit& fit) {
  QK_CLASS_t curve_class = QK_CLASS_null;
  if (ToQKApi::AskClass(curve, curve_class) != QK_ERROR_none) return;
  Vector3 location, direction;
  double radius = 0, length = 0;
  const auto measure = [&] {
    return ToQKApi::Curve::FindLength(curve, range, length) == QK_ERROR_none;
  };
  if (curve_class == QK_CLASS_line &&
      ToQKApi::AskLine(curve, location, direction) == QK_ERROR_none && measure()) {
    // An exact form has error 0 and is accepted without being judged, however short it is. The
    // direction follows the loop, so a curve that runs against it is not reused and CurveFor makes
    // a new line instead.
    fit.line = {{location, sense ? direction : -direction, 0}, length, true};
    fit.reuse_curve_as_line = sense;
  }
  if (curve_class == QK_CLASS_circle &&
      ToQKApi::AskCircle(curve, location, direction, radius) == QK_ERROR_none && measure()) {
    fit.arc = {{location, sense ? direction : -direction, radius, 0}, length, true};
    fit.reuse_curve_as_circle = sense;
  }
}

EdgeCurveFit PrepareFit(const SurfEdgeCurveSimplifier& loop, int index,
                        const CurveSuSimplificator& simplificator) {
  EdgeCurveFit fit;
  std::vector<Vector3> points;
  if (SampleCurveUniform(loop.curves[index], loop.ranges[index], loop.samples, points)) {
    // Reversed before mapping, because the fits take their sense from the order of the samples.
    if (!loop.senses[index]) std::ranges::reverse(points);
    fit.points = simplificator.MapToPlane(points);
  }
  TakeExactForm(loop.curves[index], loop.ranges[index], loop.senses[index], fit);
  return fit;
}

// False when neither the line nor the arc could be fitted at all.
bool FitCurve(const CurveSuSimplificator& simplificator, EdgeCurveFit& fit) {
  const bool line_ran =
      fit.IsLine() || fit.points.size() < 2 || simplificator.FitLine(fit.points, fit.line);
  if (fit.IsCircle() || fit.points.size() < 3) return true;
  std::optional<FittedCircle> candidate;
  // No candidate counts as a fit that ran: the samples are simply not on a circle.
  const bool arc_ran = simplificator.FitCircle(fit.points, candidate) &&
                       (!candidate || simplificator.FitArc(fit.points, *candidate, fit.arc));
  return line_ran || arc_ran;
}

// The line wins a tie.
void KeepCloserShape(EdgeCurveFit& fit) {
  // An exact line has error 0 and therefore beats any arc.
  if (!fit.IsLine() || !fit.IsCircle()) return;
  (fit.line.max_error > fit.arc.max_error ? fit.line.accepted : fit.arc.accepted) = false;
}

// Null when there is no fit, or the kernel refuses it.
Tag CurveFor(const EdgeCurveFit& fit, Tag old_curve) {
  if (fit.IsLine() ? fit.reuse_curve_as_line : fit.IsCircle() && fit.reuse_curve_as_circle)
    return old_curve;
  Tag curve = kNullTag;
  int code = QK_ERROR_none;
  // KeepCloserShape has left at most one shape accepted, so at most one of these two calls runs
  // and no new curve is overwritten.
  if (fit.IsLine()) code = ToQKApi::CreateLine(fit.line.point, fit.line.direction, curve);
  if (fit.IsCircle())
    code = ToQKApi::CreateCircle(fit.arc.centre, fit.arc.axis, VectorPerpendicular(fit.arc.axis),
                                 fit.arc.radius, curve);
  return code == QK_ERROR_none ? curve : kNullTag;
}

std::vector<Tag> CreateCurves(const EdgeCurveFitList& list, const std::vector<Tag>& old_curves) {
  std::vector<Tag> curves(old_curves.size(), kNullTag);
  for (int i = 0; i < std::ssize(curves); ++i) {
    if (!list.absorbed_into.contains(i)) curves[i] = CurveFor(list.fits[i], old_curves[i]);
  }
  // A seed is never absorbed itself, so one step finds the curve. If 2 went into 1, both entries
  // hold the same tag, and a caller that deletes curves must expect repeats.
  for (const auto& [absorbed, seed] : list.absorbed_into) curves[absorbed] = curves[seed];
  return curves;
}

}  // namespace

bool SurfEdgeCurveSimplifier::SimplifyEdgeCurvesOnSurf(std::vector<Tag>& new_curves, int n_samples,
                                                       double max_deviation) {
  // These are members because sampling and recentring read them later. A request for 4 samples is
  // raised to 15.
  samples = std::max(n_samples, kMinSamples);
  tolerance = std::max(max_deviation, kLinearResolution);
  new_curves.clear();
  EdgeCurveFitList list;
  list.simplificator = CreateCurveSuSimplificator(surface, tolerance);
  if (!list.simplificator) return false;

  for (int i = 0; i < std::ssize(curves); ++i)
    list.fits.push_back(PrepareFit(*this, i, *list.simplificator));
  bool any_ran = false;
  for (EdgeCurveFit& fit : list.fits) any_ran |= FitCurve(*list.simplificator, fit);
  // One curve that cannot be fitted does not stop the rest; it is enough that one of them ran.
  if (!any_ran || !MergeNeighbourFits(*this, list)) return false;
  std::ranges::for_each(list.fits, KeepCloserShape);

  // Recentring asks whether each neighbour is a line or an arc, so it has to follow the choice
  // between the two.
  if (refine_results) {
    QK_CLASS_t surf_class = QK_CLASS_null;
    if (ToQKApi::AskClass(surface, surf_class) != QK_ERROR_none) return false;
    if (surf_class == QK_CLASS_plane) RecentreArcsOnPlane(*this, list);
  }
  new_curves = CreateCurves(list, curves);
  return true;
}

}  // namespace qmr
