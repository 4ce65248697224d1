// Small B-curves for tests of the library, made through the kernel's interface.
#pragma once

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

}  // namespace support
