/*
 * Facets bodies or faces through the kernel and sums up the triangles as area, volume, longest
 * side and count. One overload takes full limits, the other a chord tolerance that it wraps in
 * limits for the first.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "qdkernel/geom/vector.h"
#include "qk/facets.h"

namespace qk {

inline Vec3 ToVec(const QK_VECTOR_t& p) { return {p.x, p.y, p.z}; }
inline QK_VECTOR_t ToKernel(const Vec3& p) { return {p.x, p.y, p.z}; }

struct FacetMeasures {
  double area = 0, volume = 0, longest_side = 0;
  int triangles = 0;
};

inline FacetMeasures MeasureFacets(const std::vector<QK_TOPOL_t>& topols,
                                   const QK_facet_limits_t& limits) {
  QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
  options.limits = limits;
  QK_TOPOL_facet_r_t facets{};
  EXPECT_EQ(
      QK_TOPOL_facet(static_cast<int>(topols.size()), topols.data(), nullptr, &options, &facets),
      0);
  // Each triangle has three fins in a row, so fin / 3 counts triangles.
  FacetMeasures measures{.triangles = facets.n_fins / 3};
  const auto corner = [&](int fin) {
    return ToVec(facets.points[facets.vertex_point[facets.fin_vertex[fin]]]);
  };
  for (int fin = 0; fin < facets.n_fins; fin += 3) {
    const Vec3 a = corner(fin), b = corner(fin + 1), c = corner(fin + 2);
    measures.area += Norm(Cross(b - a, c - a)) / 2;
    // Adds signed tetrahedra from the first corner of all. Their sum is the enclosed volume if the
    // facets close up; for an open sheet it depends on that corner.
    measures.volume += Dot(a - corner(0), Cross(b - a, c - a)) / 6;
    measures.longest_side =
        std::max({measures.longest_side, Distance(a, b), Distance(b, c), Distance(c, a)});
  }
  QK_TOPOL_facet_r_f(&facets);
  return measures;
}

inline FacetMeasures MeasureFacets(const std::vector<QK_TOPOL_t>& topols, double tolerance) {
  return MeasureFacets(topols, QK_facet_limits_t{.chord_tolerance = {QK_LOGICAL_true, tolerance}});
}

}  // namespace qk
