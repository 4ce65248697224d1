/*
 * Changes the degree or the knots of B-splines. Raising is exact and goes one degree at a time
 * through blossoms. Lowering and knot removal share Project, which samples the old curve, fits the
 * new knots by least squares and refuses the result if a sample strays too far. A surface is
 * handled as a set of rows along one direction, fitted on the same knots, while the knots of the
 * other direction pass through as they are.
 */
#include "qdkernel/geom/spline/degree.h"

#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"

namespace qk {
namespace {

// Clamped knots of another degree over the same spans, as continuous as the old ones allow.
KnotVector KnotsOfDegree(const KnotVector& old, int degree) {
  const Interval range = old.interval();
  KnotVector knots{degree, std::vector<double>(degree + 1, range.low), old.periodic, old.closed};
  for (const Knot& knot : old.Distinct()) {
    if (knot.value <= range.low || knot.value >= range.high) continue;
    // Continuity at a knot is degree less multiplicity, so the two change together: a simple knot
    // of a cubic becomes double at degree 4 and stays C2. Lowered to degree 2 it would come to 0,
    // and is held at 1 to keep the span.
    const int multiplicity = std::max(1, knot.multiplicity + degree - old.degree);
    knots.values.insert(knots.values.end(), multiplicity, knot.value);
  }
  knots.values.insert(knots.values.end(), degree + 1, range.high);
  return knots;
}

// The polar form of degree p + 1 is the mean of those of degree p that each omit one argument.
BCurveData RaisedByOne(const BCurveData& curve) {
  const int degree = curve.knots.degree + 1;
  BCurveData raised{KnotsOfDegree(curve.knots, degree), {}, curve.rational, curve.dimension};
  const std::vector<double>& values = raised.knots.values;
  for (int i = 0; i < raised.knots.vertex_count(); ++i) {
    const int span = curve.knots.FindSpan(values[i]);
    BasisRow arguments;
    // Vertex i has the knots i + 1 to i + degree as its arguments. The first set omits knot i + 1;
    // each pass then writes the omitted knot over the next one. For a new degree of 3 the pairs
    // are (i + 2, i + 3), (i + 1, i + 3) and (i + 1, i + 2).
    std::copy_n(values.begin() + i + 2, degree - 1, arguments.begin());
    Vec4 sum;
    for (int omitted = 0; omitted < degree; ++omitted) {
      sum += Blossom(curve, span, arguments);
      arguments[omitted] = values[i + 1 + omitted];
    }
    raised.vertices.push_back(sum / degree);
  }
  return raised;
}

// The size of the control polygons, by which an error of weight becomes one of position.
double ExtentOf(std::span<const BCurveData> rows) {
  Box3 box;
  for (const BCurveData& row : rows) {
    for (const Vec4& vertex : row.vertices) box.Include(vertex.point());
  }
  return box.diagonal();
}

// Moves `rows` to their least-squares images on `knots`. False if one strays beyond `tolerance`.
bool Project(std::span<BCurveData> rows, const KnotVector& knots, double tolerance) {
  const KnotVector old = rows.front().knots;
  const Interval range = old.interval();
  const std::vector<double> parameters =
      Subdivided(Merged(old.InnerBreaks(), std::array{range.low, range.high}), 2 * old.degree + 2);
  const SplineFitter fitter({knots.degree, knots.values}, parameters);
  if (!fitter.ok()) return false;
  const double extent = ExtentOf(rows);

  for (BCurveData& row : rows) {
    // Two columns: the weighted point, and the weight.
    std::vector<Vec3> values;
    for (const double t : parameters) {
      const Vec4 value = HomogeneousAt(row, t);
      values.insert(values.end(), {value.xyz, Vec3{value.w, 0, 0}});
    }
    const std::vector<Vec3> fitted = fitter.Fit(values);
    const std::vector<Vec3> residuals = fitter.Residuals(values, fitted);
    for (size_t i = 0; i < values.size(); i += 2) {
      const double weight = values[i + 1].x, weight_error = residuals[i + 1].x;
      // The shift in position is this difference divided by the fitted weight, weight -
      // weight_error; the test below multiplies the tolerance by that weight instead. If point and
      // weight both shrink by a tenth, the terms cancel, since the position has not moved.
      const double error = Norm(residuals[i] - values[i] * (weight_error / weight)) +
                           (rows.size() > 1 ? extent * std::abs(weight_error) : 0);
      // The negated form makes a NaN fail as well.
      if (!(error * kSamplingMargin <= tolerance * (weight - weight_error))) return false;
    }
    // Rows are replaced one after another, so when a later one fails the earlier ones have already
    // changed, and the caller must drop them all.
    row.knots = knots;
    row.vertices.clear();
    for (size_t i = 0; i < fitted.size(); i += 2) {
      row.vertices.push_back({fitted[i], row.rational ? fitted[i + 1].x : 1});
    }
  }
  return true;
}

}  // namespace

BCurveData RaisedTo(const BCurveData& curve, int degree) {
  // Clamping comes first, so a curve that already has the degree comes back clamped too.
  BCurveData raised = Clamped(curve);
  while (raised.knots.degree < degree) raised = RaisedByOne(raised);
  return raised;
}

std::optional<BCurveData> LoweredTo(const BCurveData& curve, int degree, double tolerance) {
  BCurveData lowered = curve;
  if (!Project({&lowered, 1}, KnotsOfDegree(curve.knots, degree), tolerance)) return std::nullopt;
  return lowered;
}

std::optional<BSurfaceData> LoweredTo(const BSurfaceData& surface, int direction, int degree,
                                      double tolerance) {
  return OnFewerKnots(surface, direction, KnotsOfDegree(surface.knots[direction], degree),
                      tolerance);
}

std::optional<BSurfaceData> OnFewerKnots(const BSurfaceData& surface, int direction,
                                         const KnotVector& knots, double tolerance) {
  std::vector<BCurveData> rows = Rows(surface, direction);
  if (!Project(rows, knots, tolerance)) return std::nullopt;
  return FromRows(rows, direction, surface.knots[1 - direction]);
}

}  // namespace qk
