/*
 * Builds facet meshes from index lists, answers queries about their facets, fins and vertices,
 * lists their open borders and sorts geometry into classic, facet or mixed. Facets, fins and
 * vertices are named by handles that pair the mesh's tag with a key, and HandleFor and IndexArg
 * convert between those keys and the zero-based indices that Mesh uses. The handle doesn't record
 * which of the three it names, so key 5 means facet 4 in one call and vertex 4 in another. Steps
 * between fins go through StepFromFin, and visits to each item through VisitAll.
 */
#include "qk/mesh.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/surfaces/mesh.h"

using namespace qk;

namespace {

// Facets, fins and vertices share one type of handle, whose key is the index plus one.
using MeshHandle = QK_MFIN_t;

// Index 0 becomes key 1, which leaves a zero key free to mean that there is no such item.
MeshHandle HandleFor(QK_MESH_t mesh, int index) {
  return index == Mesh::kNoFin ? MeshHandle{} : MeshHandle{mesh, index + 1};
}

// `count` is the number of items of the kind that the caller expects: with 12 facets, keys 1 to 12
// give indices 0 to 11. The empty handle fails the first test. That test also has to precede the
// cast, which would turn a negative key into a huge number.
int IndexArg(MeshHandle handle, size_t count) {
  Require(handle.key >= 1 && static_cast<size_t>(handle.key) <= count, QK_ERROR_bad_value);
  return handle.key - 1;
}

// Hands back the fin or vertex that `step` reaches from a fin.
void StepFromFin(QK_MFIN_t fin, FunctionRef<int(const Mesh&, int)> step, MeshHandle* out) {
  const Mesh& mesh = ValueArg<Mesh>(fin.mesh);
  // The starting fin is checked before `step` sees it. A step that ends in kNoFin hands back the
  // empty handle and is no error.
  HandBack(HandleFor(fin.mesh, step(mesh, IndexArg(fin, mesh.fin_count()))), out);
}

// Holds just the tag and the count while the application's code runs, not a reference to the mesh.
// The visitor is required even when there is nothing to visit.
void VisitAll(QK_MESH_t mesh, size_t count, QK_MFACET_visitor_t visitor, void* context) {
  RequirePointers(visitor);
  int status = QK_mesh_iteration_continue;
  // The visitor ends the loop early by setting the status to anything other than continue.
  for (size_t i = 0; i < count && status == QK_mesh_iteration_continue; ++i) {
    QK_ERROR_code_t code = QK_ERROR_none;
    CallApplication(
        [&] { code = visitor(HandleFor(mesh, static_cast<int>(i)), context, &status); });
    // Tested before the loop looks at the status, so a visitor that returns an error and also asks
    // to stop makes the whole call fail with its own code.
    Require(code == QK_ERROR_none, code, mesh);
  }
}

// Compares by distance, since exact equality would miss positions that differ by rounding. In the
// worst case each point is tested against each of the others.
bool AnyCoincide(std::span<const Vec3> points, std::span<const Vec3> others) {
  const auto same = [](const Vec3& a, const Vec3& b) {
    return Distance(a, b) <= kLinearResolution;
  };
  return std::ranges::find_first_of(points, others, same) != points.end();
}

int CategoryOf(const Geometry& geometry) {
  // A trimmed curve takes the category of its basis. This has to come before the test of
  // dependents, which answers mixed for anything built on a facet curve: a trimmed polyline is
  // facet, not mixed.
  if (const TrimmedCurve* trimmed = geometry.As<TrimmedCurve>())
    return CategoryOf(*trimmed->basis());
  if (geometry.As<Mesh>() || geometry.As<Polyline>()) return QK_geom_category_facet;
  // One dependent that isn't classic, at any depth, makes the result mixed. Geometry without
  // dependents is classic.
  for (const GeometryPtr& dependent : geometry.Dependents()) {
    if (CategoryOf(*dependent) != QK_geom_category_classic) return QK_geom_category_mixed;
  }
  return QK_geom_category_classic;
}

}  // namespace

QK_ERROR_code_t QK_MESH_create(const QK_MESH_sf_t* form, QK_MESH_t* mesh) {
  return Entry(__func__, [&] {
    const QK_MESH_sf_t& f = Pointee(form);
    // Must precede the vector below, whose size would become enormous if a negative count were
    // converted.
    Require(f.n_facets > 0, QK_ERROR_bad_value);
    RequirePointers(f.facets);
    std::vector<Mesh::Facet> facets(f.n_facets);
    const int* next = f.facets;
    for (auto& [a, b, c] : facets) {
      // The corners lie in one flat array, three to a facet, so the facet with index 2 takes
      // entries 6 to 8.
      for (int* vertex : {&a, &b, &c}) *vertex = *next++;
      // Corner indices are zero-based, unlike handle keys. With 4 vertices, 0, 1, 3 is accepted,
      // 1, 2, 4 is out of range and 1, 1, 2 repeats a corner. A vertex count of zero or less fails
      // here too, as no index can satisfy both limits.
      const auto [least, greatest] = std::minmax({a, b, c});
      Require(least >= 0 && greatest < f.n_vertices && a != b && b != c && c != a,
              QK_ERROR_bad_value);
    }
    HandBackNew<Mesh>(mesh, PositionsArg(f.n_vertices, f.vertices), std::move(facets));
  });
}

QK_ERROR_code_t QK_MESH_ask_n_mfacets(QK_MESH_t mesh, int* n_mfacets) {
  return Entry(__func__, [&] {
    HandBack(static_cast<int>(ValueArg<Mesh>(mesh).facets().size()), n_mfacets);
  });
}

QK_ERROR_code_t QK_MESH_ask_n_mvertices(QK_MESH_t mesh, int* n_mvertices) {
  return Entry(__func__, [&] {
    HandBack(static_cast<int>(ValueArg<Mesh>(mesh).vertices().size()), n_mvertices);
  });
}

QK_ERROR_code_t QK_MESH_do_for_all_mfacets(QK_MESH_t mesh, QK_MFACET_visitor_t visitor,
                                           void* context) {
  return Entry(__func__,
               [&] { VisitAll(mesh, ValueArg<Mesh>(mesh).facets().size(), visitor, context); });
}

QK_ERROR_code_t QK_MESH_do_for_all_mvertices(QK_MESH_t mesh, QK_MVERTEX_visitor_t visitor,
                                             void* context) {
  return Entry(__func__,
               [&] { VisitAll(mesh, ValueArg<Mesh>(mesh).vertices().size(), visitor, context); });
}

QK_ERROR_code_t QK_MFACET_ask_positions(QK_MFACET_t mfacet, QK_VECTOR_t positions[3]) {
  return Entry(__func__, [&] {
    const Mesh& mesh = ValueArg<Mesh>(mfacet.mesh);
    // The handle is checked before the first corner is written, so a bad one leaves the caller's
    // array untouched.
    for (const Vec3& corner : mesh.Corners(IndexArg(mfacet, mesh.facets().size()))) {
      HandBack(corner, positions++);
    }
  });
}

QK_ERROR_code_t QK_MVERTEX_ask_position(QK_MVERTEX_t mvertex, QK_VECTOR_t* position) {
  return Entry(__func__, [&] {
    const std::vector<Vec3>& vertices = ValueArg<Mesh>(mvertex.mesh).vertices();
    HandBack(vertices[IndexArg(mvertex, vertices.size())], position);
  });
}

QK_ERROR_code_t QK_MVERTEX_ask_mfin(QK_MVERTEX_t mvertex, QK_MFIN_t* mfin) {
  return Entry(__func__, [&] {
    const Mesh& mesh = ValueArg<Mesh>(mvertex.mesh);
    HandBack(HandleFor(mvertex.mesh, mesh.FinInto(IndexArg(mvertex, mesh.vertices().size()))),
             mfin);
  });
}

QK_ERROR_code_t QK_MFIN_ask_mvertex(QK_MFIN_t mfin, QK_MVERTEX_t* mvertex) {
  return Entry(__func__, [&] {
    StepFromFin(
        mfin, [](const Mesh& mesh, int fin) { return mesh.Head(fin); }, mvertex);
  });
}

QK_ERROR_code_t QK_MFIN_ask_previous_in_mfacet(QK_MFIN_t mfin, QK_MFIN_t* previous) {
  return Entry(__func__, [&] {
    // Previous needs nothing but the fin's index, yet going through StepFromFin still checks the
    // handle against its mesh.
    StepFromFin(
        mfin, [](const Mesh&, int fin) { return Mesh::Previous(fin); }, previous);
  });
}

QK_ERROR_code_t QK_MFIN_ask_mfin_adjacent(QK_MFIN_t mfin, QK_MFIN_t* adjacent) {
  return Entry(__func__, [&] {
    StepFromFin(
        mfin, [](const Mesh& mesh, int fin) { return mesh.Adjacent(fin); }, adjacent);
  });
}

QK_ERROR_code_t QK_MESH_find_laminar_mfins(QK_MESH_t mesh,
                                           const QK_MESH_find_laminar_mfins_o_t* options,
                                           QK_MESH_find_laminar_mfins_r_t* result) {
  return Entry(__func__, [&] {
    const auto o = OptionsOr(options, QK_MESH_find_laminar_mfins_o_default());
    const std::vector<Vec3> wanted = PositionsArg(o.n_positions, o.positions);
    // Shares ownership of the mesh, which keeps it alive while the loop creates new entities.
    const std::shared_ptr<const Mesh> value = Share(ValueArg<Mesh>(mesh));
    int count = 0;
    std::vector<ShapeEntity> plines;
    for (const std::vector<int>& border : value->Borders()) {
      std::vector<Vec3> points;
      for (int vertex : border) points.push_back(value->vertices()[vertex]);
      // With no positions given, each border counts. Otherwise a border is kept as soon as one of
      // its vertices coincides with one of the positions.
      if (!wanted.empty() && !AnyCoincide(points, wanted)) continue;
      // Counted before the test for polylines, so the caller learns the number of matching borders
      // even without asking for the curves.
      ++count;
      if (!o.want_plines) continue;
      plines.push_back(ShapeEntity::Create(std::make_shared<Polyline>(std::move(points), true)));
    }
    Pointee(result) = {count, ArrayForCaller<QK_PLINE_t>(plines)};
  });
}

QK_ERROR_code_t QK_MESH_find_laminar_mfins_r_f(QK_MESH_find_laminar_mfins_r_t* result) {
  return Entry(__func__, [&] {
    Release(Pointee(result).plines);
    result->n_plines = 0;
  });
}

QK_ERROR_code_t QK_GEOM_ask_geom_category(QK_GEOM_t geom, const QK_GEOM_ask_geom_category_o_t*,
                                          int* category) {
  return Entry(__func__, [&] {
    const bool point = PointEntity::Accepts(Arg<GeomEntity>(geom).kind());
    // Points are settled first because CategoryOf works on shape geometry. The conditional
    // evaluates one side, so no ShapeEntity is made from a point's tag.
    HandBack(point ? QK_geom_category_classic : CategoryOf(*ShapeEntity(geom).geometry()),
             category);
  });
}
