/*
 * Builds B-surfaces and meshes by filling the kernel's standard forms, then wraps surfaces in
 * sheets or faces where a test needs topology. The forms only point at the arrays of vertices and
 * knots, so those arrays must live until the create call returns. A failed kernel call is recorded
 * as a test failure and does not stop the function.
 */
#include "tests/support/surfaces.h"

#include "qk/derived_geom.h"
#include "qk/mesh.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"

namespace support {
namespace {

// Clamped knots evenly spaced over [0, 1]. Four vertices at degree 2 give the values 0, 0.5, 1
// with multiplicities 3, 1, 3, whose sum 7 is vertices + degree + 1. There must be more vertices
// than the degree, or the spacing divides by zero.
struct EvenKnots {
  std::vector<double> values;
  std::vector<int> multiplicities;

  EvenKnots(int vertices, int degree) : multiplicities(vertices - degree + 1, 1) {
    for (int i = 0; i <= vertices - degree; ++i) values.push_back(1.0 * i / (vertices - degree));
    multiplicities.front() = multiplicities.back() = degree + 1;
  }
};

}  // namespace

Tag MakeSplineSurface(const std::vector<std::vector<QK_VECTOR_t>>& rows, int u_degree,
                      int v_degree) {
  std::vector<double> vertices;
  for (const std::vector<QK_VECTOR_t>& row : rows) {
    for (const QK_VECTOR_t& p : row) vertices.insert(vertices.end(), {p.x, p.y, p.z});
  }
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = u_degree;
  form.v_degree = v_degree;
  form.n_u_vertices = std::ssize(rows);
  // The first row sets the count for all, so there must be at least one row and all must be
  // equally long.
  form.n_v_vertices = std::ssize(rows.front());
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  EvenKnots u(form.n_u_vertices, u_degree), v(form.n_v_vertices, v_degree);
  form.n_u_knots = std::ssize(u.values);
  form.n_v_knots = std::ssize(v.values);
  form.u_knots = u.values.data();
  form.v_knots = v.values.data();
  form.u_multiplicities = u.multiplicities.data();
  form.v_multiplicities = v.multiplicities.data();
  Tag surface = QK_ENTITY_null;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

Tag MakeBicubicPatch(std::vector<double> vertices, bool rational) {
  constexpr int kSide = 4;
  double knots[] = {0, 1};
  // Both ends at full multiplicity leave a single span, and 4 + 4 matches the 4 vertices plus
  // degree 3 plus 1. Both directions share these arrays.
  int multiplicities[] = {kSide, kSide};
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = kSide - 1;
  form.n_u_vertices = form.n_v_vertices = kSide;
  form.vertex_dim = rational ? 4 : 3;
  form.is_rational = rational ? QK_LOGICAL_true : QK_LOGICAL_false;
  // Must hold 16 vertices: 48 numbers, or 64 when rational.
  form.vertices = vertices.data();
  form.n_u_knots = form.n_v_knots = 2;
  form.u_knots = form.v_knots = knots;
  form.u_multiplicities = form.v_multiplicities = multiplicities;
  Tag surface = QK_ENTITY_null;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

Tag SheetOn(Tag surface, const QK_UVBOX_t& box) {
  Tag sheet = QK_ENTITY_null;
  EXPECT_OK(QK_SURF_make_sheet_body(surface, box, &sheet));
  return sheet;
}

Tag MakeMesh(const std::vector<QK_VECTOR_t>& vertices, const std::vector<int>& facets) {
  // The indices 0, 1, 2, 0, 2, 3 make two facets.
  const QK_MESH_sf_t form{static_cast<int>(vertices.size()), vertices.data(),
                          static_cast<int>(facets.size() / 3), facets.data()};
  Tag mesh = QK_ENTITY_null;
  EXPECT_OK(QK_MESH_create(&form, &mesh));
  return mesh;
}

Tag MakeMeshFace(const std::vector<QK_VECTOR_t>& vertices, const std::vector<int>& facets) {
  BodyBuilder builder;
  builder.AddFace(MakeMesh(vertices, facets), true, {});
  return FacesOf(builder.Build(false)).front();
}

}  // namespace support
