/*
 * Tries an exact B-form first and falls back on a fit when that form is missing or fails a demand.
 * The exact path settles weights, then degree, then continuity, giving up with nullopt at the
 * first failure. The fit is passed the tolerance and the degrees, while the other demands decide
 * whether the exact form is accepted.
 */
#include "qdkernel/geom/fit/conversion.h"

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/intersect/intersection_curve.h"
#include "qdkernel/geom/spline/degree.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/geom/surfaces/bsurface.h"

namespace qk {
namespace {

// A lowered degree counts as exact within this.
constexpr double kExactLowering = kLinearResolution / 100;
constexpr double kEqualWeights = 1e-13;

// Makes the data polynomial if its weights are all alike, and says whether it now is.
template <class Data>
bool DropWeights(Data& data) {
  // Weights are compared as ratios to the first, so 2, 2, 2 passes as well as 1, 1, 1. All are
  // tested before any vertex is written, which leaves the data untouched on failure.
  const double weight = data.vertices.front().w;
  const auto is_alike = [&](const Vec4& v) { return std::abs(v.w / weight - 1) <= kEqualWeights; };
  if (!std::ranges::all_of(data.vertices, is_alike)) return false;
  for (Vec4& vertex : data.vertices) vertex = {vertex.point(), 1};
  data.rational = false;
  return true;
}

// The exact path reads 0 as "keep the degree it has", but a fit needs a definite one: demands of
// {0, 5} are fitted as {kCubic, 5}.
int FitDegree(int wanted) { return wanted > 0 ? wanted : kCubic; }

std::optional<BCurveData> ExactCurve(const Curve& curve, Interval part,
                                     const ConversionDemands& demands) {
  const Curve& basis = Untrimmed(curve);
  if (demands.refit_splines && (basis.As<BCurve>() || basis.As<SpCurve>())) return std::nullopt;
  const auto* meeting = basis.As<IntersectionCurve>();
  // An intersection curve is converted through its chart, which stands in for it here.
  std::optional<BCurveData> data = ExactBCurve(meeting ? *meeting->chart() : basis, part);
  if (!data || (demands.polynomial && !DropWeights(*data))) return std::nullopt;
  // Lowering may yield nothing, hence the test of `data` before the continuity check.
  if (const int degree = demands.degrees[kU]; degree > 0) {
    data = degree >= data->knots.degree ? RaisedTo(*data, degree)
                                        : LoweredTo(*data, degree, kExactLowering);
  }
  // Continuity is judged last, on the data as it would be returned, after any change of degree.
  if (data && demands.continuity &&
      !FindDiscontinuities(BCurve(*data), *demands.continuity).empty()) {
    return std::nullopt;
  }
  return data;
}

std::optional<BSurfaceData> ExactSurface(const Surface& surface, const UvBox& part,
                                         const ConversionDemands& demands) {
  if (demands.refit_splines && surface.As<BSurface>()) return std::nullopt;
  std::optional<BSurfaceData> data = ExactBSurface(surface, part);
  if (!data || (demands.polynomial && !DropWeights(*data))) return std::nullopt;
  for (const int direction : {kU, kV}) {
    // The directions are handled in turn, the second working on the result of the first. For
    // degrees (3, 2) and demands {5, 0}, U is raised to 5 and V is left alone.
    const int degree = demands.degrees[direction];
    if (degree > data->knots[direction].degree) {
      data =
          MapRows(*data, direction, [&](const BCurveData& row) { return RaisedTo(row, degree); });
    } else if (degree > 0 && degree < data->knots[direction].degree) {
      data = LoweredTo(*data, direction, degree, kExactLowering);
    }
    // Leaves before the next direction, or the continuity check, would dereference an empty
    // result.
    if (!data) return std::nullopt;
  }
  if (demands.continuity && !IsContinuous(BSurface(*data), *demands.continuity))
    return std::nullopt;
  return data;
}

}  // namespace

CurveFit ConvertCurve(const Curve& curve, Interval part, const ConversionDemands& demands) {
  if (auto exact = ExactCurve(curve, part, demands)) return {std::move(*exact), 0};
  CurveFit fit = FitSmoothCurve(curve, part, demands.tolerance, FitDegree(demands.degrees[kU]));
  // A fit may report a deviation of 0, which callers would take for an exact conversion; the floor
  // keeps the two apart.
  fit.deviation = std::max(fit.deviation, kEpsilon);
  return fit;
}

SurfaceFit ConvertSurface(const Surface& surface, const UvBox& part,
                          const ConversionDemands& demands) {
  if (auto exact = ExactSurface(surface, part, demands)) return {std::move(*exact), 0};
  SurfaceFit fit =
      FitSmoothSurface(surface, part, demands.tolerance,
                       {FitDegree(demands.degrees[kU]), FitDegree(demands.degrees[kV])});
  fit.deviation = std::max(fit.deviation, kEpsilon);
  return fit;
}

}  // namespace qk
