// Small B-curves for tests of the library, made through the kernel's interface.
#pragma once

#include <numbers>
#include <utility>
#include <vector>

#include "qk/curve_forms.h"
#include "tests/support/inquiries.h"

namespace support {

// One span over [0, 1]. A rational vertex is multiplied by its weight, which comes last.
inline Tag MakeBezierCurve(int vertex_dim, std::vector<double> vertices, bool rational = false) {
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.n_vertices = static_cast<int>(vertices.size()) / vertex_dim;
  double knots[] = {0, 1};
  int multiplicities[] = {form.n_vertices, form.n_vertices};
  form.degree = form.n_vertices - 1;
  form.vertex_dim = vertex_dim;
  form.is_rational = rational;
  form.vertices = vertices.data();
  form.n_knots = 2;
  form.knots = knots;
  form.multiplicities = multiplicities;
  Tag bcurve = QK_ENTITY_null;
  EXPECT_OK(QK_BCURVE_create(&form, &bcurve));
  return bcurve;
}

// A B-curve of the degree through the control vertices, `vertex_dim` numbers each, over the
// distinct knots with their multiplicities. It may be flagged closed whatever its shape.
inline Tag MakeBCurve(int degree, std::vector<double> knots, std::vector<int> multiplicities,
                      int vertex_dim, std::vector<double> vertices, bool flagged_closed = false) {
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.degree = degree;
  form.n_vertices = static_cast<int>(vertices.size()) / vertex_dim;
  form.vertex_dim = vertex_dim;
  form.vertices = vertices.data();
  form.n_knots = static_cast<int>(knots.size());
  form.knots = knots.data();
  form.multiplicities = multiplicities.data();
  form.is_closed = flagged_closed ? QK_LOGICAL_true : QK_LOGICAL_false;
  Tag bcurve = QK_ENTITY_null;
  EXPECT_OK(QK_BCURVE_create(&form, &bcurve));
  return bcurve;
}

// Clamped, each inner knot once.
inline Tag MakeClampedBCurve(int degree, std::vector<double> knots, int vertex_dim,
                             std::vector<double> vertices, bool flagged_closed = false) {
  std::vector<int> multiplicities;
  for (size_t i = 0; i < knots.size(); ++i)
    multiplicities.push_back(i == 0 || i + 1 == knots.size() ? degree + 1 : 1);
  return MakeBCurve(degree, std::move(knots), std::move(multiplicities), vertex_dim,
                    std::move(vertices), flagged_closed);
}

// The same in space, through the points.
inline Tag MakeSpline(int degree, std::vector<double> knots, const std::vector<QK_VECTOR_t>& points,
                      bool flagged_closed = false) {
  std::vector<double> vertices;
  for (const QK_VECTOR_t& point : points)
    vertices.insert(vertices.end(), {point.x, point.y, point.z});
  return MakeClampedBCurve(degree, std::move(knots), 3, std::move(vertices), flagged_closed);
}

// A quarter of the circle of radius 1 about (x, 0, 0) in the plane y = 0, as a rational B-curve
// from (x + 1, 0, 0) to (x, 0, 1).
inline Tag MakeQuarterCircleAbout(double x) {
  const double w = std::numbers::sqrt2 / 2;
  return MakeBezierCurve(4, {x + 1, 0, 0, 1, (x + 1) * w, 0, w, w, x, 0, 1, 1}, true);
}

}  // namespace support
