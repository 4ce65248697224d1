// Test points on a face: the corners of its facets where it can be faceted, else a grid.
#include <algorithm>

#include "core/fidelity/test_points.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/mesh.h"
#include "core/kernel/surf.h"
#include "qk/facets.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The tables' arrays are freed one by one rather than by the kernel's release, which can fail like
// any call and would then leave them allocated.
int FreeFacetTables(QK_TOPOL_facet_r_t* tables) {
  // A failure does not stop the rest: each array is still tried, and the code of the last failure
  // is returned. The tables are then emptied, counts included, so no stale pointer is left behind.
  int code = QK_ERROR_none;
  const auto release = [&](auto*& array) {
    if (int failed = FreeAndClear(array)) code = failed;
  };
  release(tables->points);
  release(tables->params);
  release(tables->vertex_point);
  release(tables->vertex_param);
  release(tables->fin_vertex);
  release(tables->edge_fins);
  *tables = {};
  return code;
}

using FacetTables = KernelResult<QK_TOPOL_facet_r_t, FreeFacetTables>;

// Densities arrive per square centimetre, and areas in square kernel units.
constexpr double kSquareCentimetresPerUnit = 10000.0;
constexpr double kAssumedArea = 0.008;
constexpr int kSparePoints = 10;  // A natural count may exceed the maximum by so many.
constexpr double kSmallestScale = 1e-10;
// Must be negative, so that it can never equal a real index into the points or parameters.
constexpr int kDropped = -1;  // In place of the indexes of a facet vertex.

constexpr double kAreaAccuracy = 0.95;
// A measured area no larger than this is not accepted, and the grid estimate takes its place.
constexpr double kSmallestMeasuredArea = 1e-8;
// The grid of the estimate stops one step short of the far sides, which the factor makes up for.
constexpr int kEstimateSteps = 8;
// The 7 by 7 cells that are summed cover 49/64 of the box, about 0.766; times 1.3 that comes to
// about 0.995.
constexpr double kEstimateFactor = 1.3;

Vector2 UVAt(const UVBox& box, double u_fraction, double v_fraction) {
  return {box.URange().At(u_fraction), box.VRange().At(v_fraction)};
}

double TriangleArea(const Vector3& a, const Vector3& b, const Vector3& c) {
  return VectorLength(VectorCross(b - a, c - a)) / 2;
}

int EstimateAreaOnGrid(Tag surf, const UVBox& box, double& area) {
  Vector3 grid[kEstimateSteps][kEstimateSteps];
  double sum = 0;
  for (int i = 0; i < kEstimateSteps; ++i) {
    for (int j = 0; j < kEstimateSteps; ++j) {
      // The fractions run from 0 to 7/8 in both directions, so the far sides of the box are never
      // evaluated.
      const Vector2 uv = UVAt(box, 1.0 * i / kEstimateSteps, 1.0 * j / kEstimateSteps);
      if (int code = Surf::EvalAt(surf, uv.u, uv.v, grid[i][j])) return code;
      // A cell needs its neighbours from the previous row and column, so the first of each only
      // supplies corners. Each later corner closes a cell, which is summed as two triangles that
      // share a diagonal.
      if (i == 0 || j == 0) continue;
      sum += TriangleArea(grid[i - 1][j - 1], grid[i - 1][j], grid[i][j - 1]) +
             TriangleArea(grid[i][j - 1], grid[i][j], grid[i - 1][j]);
    }
  }
  area = sum * kEstimateFactor;
  return QK_ERROR_none;
}

// An error here means that no area is known, and GenerateFaceTestPoints then falls back on an
// assumed one. The estimate covers the whole parameter box, so it can come out too large for a
// face that fills only part of it.
int EstimateFaceArea(Tag face, double& area) {
  double perimeter;
  Vector3 centroid;
  std::vector<Vector3> inertia;
  if (!Face::EvalMassProps(face, kAreaAccuracy, area, perimeter, centroid, inertia) &&
      area > kSmallestMeasuredArea)
    return QK_ERROR_none;
  if (bool has_facets; Body::IsGeomCategory2Or3(face, has_facets) || has_facets)
    return QK_ERROR_not_applicable;

  // Has to be a named local so that it lasts until the function returns; a temporary would end
  // with its own statement.
  const ScopedSwitch unchecked(kCheckSelfInt, false);
  Tag surf;
  UVBox box;
  if (int code = Face::AskSurf(face, surf)) return code;
  if (surf == kNullTag) return QK_ERROR_missing_geometry;
  if (int code = Face::FindUvBox(face, box)) return code;
  return EstimateAreaOnGrid(surf, box, area);
}

// The grid covers the box of the face's parameters, so its points may lie beside the face.
int SampleFaceGrid(TestPointRequest& request) {
  Tag surf;
  QK_CLASS_t kind;
  if (int code = Face::AskSurfAndClass(request.topology, surf, kind)) return code;
  if (surf == kNullTag) return QK_ERROR_missing_geometry;
  if (kind == QK_CLASS_mesh) return QK_ERROR_not_applicable;
  UVBox box;
  // If the face gives no box of its own, that of its surface serves instead.
  if (Face::FindUvBox(request.topology, box)) {
    if (int code = Surf::AskUVBox(surf, box)) return code;
  }

  // The grid is square, so it may hold more points than the minimum; the maximum is not consulted.
  // A minimum of 16 gives a side of 4, with steps at 0, 1/3, 2/3 and 1 of each range.
  const int side = CountAtLeast(std::sqrt(request.minimum));
  const auto at = [&](const Interval& range, int step) {
    // A single step sits in the middle, where the other formula would divide by 0.
    return side == 1 ? range.At(0.5) : range.low + range.Length() * step / (side - 1);
  };
  std::vector<Vector3> points;
  std::vector<double> parameters;
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const double u = at(box.URange(), i), v = at(box.VRange(), j);
      if (int code = Surf::EvalAt(surf, u, v, points.emplace_back())) return code;
      // Two values per point, u before v, in the order of the points. This is the layout that
      // readers of the parameters index by.
      parameters.insert(parameters.end(), {u, v});
    }
  }
  request.points = std::move(points);
  request.parameters = std::move(parameters);
  return QK_ERROR_none;
}

// All its vertices and the centres of all its facets, whatever the bounds.
int SampleMeshFace(TestPointRequest& request) {
  Tag mesh;
  QK_CLASS_t kind;
  if (int code = Face::AskSurfAndClass(request.topology, mesh, kind)) return code;
  if (kind != QK_CLASS_mesh) return QK_ERROR_not_applicable;
  // Passed to the kernel as the callbacks' own data, and moved into the request only when both
  // walks have succeeded. No parameters are written for a mesh.
  std::vector<Vector3> points;
  if (int code = QK_MESH_do_for_all_mvertices(mesh, CollectMeshVertex, &points)) return code;
  if (int code = QK_MESH_do_for_all_mfacets(mesh, CollectMeshFacetCentre, &points)) return code;
  request.points = std::move(points);
  return QK_ERROR_none;
}

// Drops the facet vertices of the boundary that have strayed off their edge, or off the surface.
void DropStrayFacetVertices(Tag face, FacetTables& facets) {
  Tag surf;
  UVBox box;
  const bool has_box = !Face::AskSurf(face, surf) && !Surf::AskUVBox(surf, box);
  // Only vertices reached through an edge's fins are looked at, so those inside the face are never
  // dropped.
  for (const auto& [edge, fin] : ArrayOf(facets.n_edge_fins, facets.edge_fins)) {
    // References into the tables: writing kDropped through them is what CountKeptFacetVertices and
    // CollectFacetPoints later see.
    int& point = facets.vertex_point[facets.fin_vertex[fin]];
    int& param = facets.vertex_param[facets.fin_vertex[fin]];
    // Several fins can share a vertex, which may therefore be dropped already. Both indexes are
    // dropped together, so a valid point also means a valid parameter below.
    if (point == kDropped) continue;
    // Vertices on an edge with the same face on both sides are kept without a test.
    if (bool is_seam; !Edge::HasSameFaceBothSides(edge, is_seam) && is_seam) continue;
    bool on_edge;
    Edge::ContainsPosition(edge, facets.points[point], on_edge);
    const auto [u, v] = facets.params[param];
    const bool in_box = has_box && box.URange().Contains(u, kParamResolution) &&
                        box.VRange().Contains(v, kParamResolution);
    if (!on_edge || !in_box) point = param = kDropped;
  }
}

int CountKeptFacetVertices(const FacetTables& facets) {
  return facets.n_vertices - static_cast<int>(std::ranges::count(
                                 ArrayOf(facets.n_vertices, facets.vertex_point), kDropped));
}

void CollectFacetPoints(TestPointRequest& request, const FacetTables& facets) {
  const int count = CountKeptFacetVertices(facets);
  // Up to the maximum, the stride equals the count, so just one of the kept vertices falls on a
  // multiple of it.
  int stride = count > request.maximum ? ThinningStride(count, request.maximum) : count;
  int ordinal = 0;
  // Older releases count from 0, and so drop even a single point.
  if (BehaviourFrom(26, 1)) {
    ordinal = 1;
    // For a single vertex the stride would be 1, of which every ordinal is a multiple; with 2,
    // ordinal 1 is kept.
    stride = std::max(stride, 2);
  }
  request.points.clear();
  request.parameters.clear();
  for (int i = 0; i < facets.n_vertices; ++i) {
    // Dropped vertices are passed over before the ordinal advances, so the stride runs over kept
    // ones alone. With 5 kept and a maximum of 8 the stride is 5: counting from 1 leaves out the
    // fifth, counting from 0 the first. The order of the tests also avoids a remainder by 0 when
    // nothing was kept.
    if (facets.vertex_point[i] == kDropped || ordinal++ % stride == 0) continue;
    const auto [u, v] = facets.params[facets.vertex_param[i]];
    request.points.push_back(facets.points[facets.vertex_point[i]]);
    request.parameters.insert(request.parameters.end(), {u, v});
  }
}

// Facets the face again with a new width until NextRefinement asks for no further pass. The
// maximum must be above 0, since the excess is divided by it.
int SampleFaceByFacets(TestPointRequest& request, double scale) {
  while (scale >= kSmallestScale) {
    QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
    // The density counts points per area, so the width of a facet is the root of the area for one
    // point: 40000 per square unit give 0.005.
    options.limits.max_width = {QK_LOGICAL_true, 1 / std::sqrt(scale * request.density)};
    FacetTables facets;
    const int code = QK_TOPOL_facet(1, &request.topology, nullptr, &options, &facets);
    // This one error goes back to the caller. Other errors, and a result without vertices, lead to
    // the grid.
    if (code == QK_ERROR_cannot_facet) return code;
    if (code || facets.n_vertices == 0) return SampleFaceGrid(request);

    DropStrayFacetVertices(request.topology, facets);
    // Counted after the strays are dropped, so that the refinement goes by the points that can
    // really be used.
    const int count = CountKeptFacetVertices(facets);
    const float excess =
        static_cast<float>(count - request.maximum) / static_cast<float>(request.maximum);
    const auto ratio = NextRefinement(request, count, excess, scale, /*trace_skips=*/false);
    if (!ratio) {
      CollectFacetPoints(request, facets);
      return QK_ERROR_none;
    }
    scale *= *ratio;
  }
  return QK_ERROR_too_small;
}

// A mesh already has its facets, so the density, the scale and the bounds have no say in its
// points.
int SampleFace(TestPointRequest& request, double scale) {
  bool has_facets;
  if (int code = Body::IsGeomCategory2Or3(request.topology, has_facets)) return code;
  return has_facets ? SampleMeshFace(request) : SampleFaceByFacets(request, scale);
}

}  // namespace

int GenerateFaceTestPoints(TestPointRequest& request) {
  request.density *= kSquareCentimetresPerUnit;
  double area;
  if (EstimateFaceArea(request.topology, area)) {
    // Without an area, the bounds rest on an assumed one: 10000 points per square unit over 0.008
    // make 80.
    CompleteBounds(request, request.density * kAssumedArea);
    return SampleFaceGrid(request);
  }

  // The corners of a square grid of that many cells.
  const double cells = area * request.density;
  // For 100 cells this is 20 + 100 + 1 = 121, the corners of a grid of 10 by 10 cells.
  const int natural_count = CountAtLeast(2 * std::sqrt(cells)) + CountAtLeast(cells) + 1;
  CompleteMinimum(request, natural_count);
  // Has to follow CompleteMinimum, whose result it copies.
  if (request.maximum == 0) request.maximum = request.minimum;
  // With a maximum of 115, a natural count of 121 is let through, as 111 is not above it; with a
  // maximum of 100 the density is set anew to aim at 100.
  if (natural_count < request.minimum || natural_count - kSparePoints > request.maximum)
    request.density = request.maximum / area;
  return SampleFace(request, 1.0);
}

}  // namespace qmr
