/*
 * Replaces the surfaces of faces by meshes and the curves of their edges by polylines.
 * MakeFacetGeometry first computes every mesh and polyline from the old geometry, with one Faceter
 * for both, and only then attaches them, edges before faces. A refusal in the first phase
 * therefore leaves the model as it was.
 */
#include "qdkernel/edit/make_facets.h"

#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/category.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

SurfacePtr MeshOf(Face face, Faceter& faceter) {
  const std::optional<Facets> facets = faceter.Facet(face);
  Require(facets && !facets->triangles.empty(), QK_ERROR_cannot_facet, face.tag());
  std::vector<Vec3> vertices;
  std::vector<Mesh::Facet> triangles;
  // Maps each facet point to its mesh vertex, or -1 while no triangle has used it. Corners that
  // share a point share the vertex too, which is what connects the triangles.
  std::vector<int> vertex_of(facets->points.size(), -1);
  for (const Facets::Triangle& triangle : facets->triangles) {
    Mesh::Facet& facet = triangles.emplace_back();
    for (int k = 0; k < 3; ++k) {
      const int point = facets->corners[triangle.corners[k]].point;
      if (vertex_of[point] < 0) {
        vertex_of[point] = static_cast<int>(vertices.size());
        vertices.push_back(facets->points[point].position);
      }
      facet[k] = vertex_of[point];
    }
  }
  return std::make_shared<Mesh>(std::move(vertices), std::move(triangles));
}

CurvePtr PolylineOf(Edge edge, Faceter& faceter) {
  std::vector<Vec3> points;
  for (const CurveSample& sample : faceter.ChordsOf(edge).samples) {
    if (points.empty() || points.back() != sample.position) points.push_back(sample.position);
  }
  // The samples of a closed edge end where they began: A, B, C, A becomes A, B, C, and the closed
  // flag supplies the last chord.
  if (!edge.is_open()) points.pop_back();
  Require(points.size() >= 2, QK_ERROR_cannot_facet, edge.tag());
  return std::make_shared<Polyline>(std::move(points), !edge.is_open());
}

void GivePolyline(Edge edge, const CurvePtr& polyline, Tracking& tracking) {
  const CurveEntity curve = CurveEntity::Create(polyline);
  // The old curves are noted before their slots are emptied, so that tracking can name all of them
  // as sources of the one polyline.
  Entities former;
  for (const CurveSlot& slot : SlotsOf(edge)) {
    if (slot.curve()) former.push_back(slot.curve());
    DiscardCurve(slot);
  }
  edge.set_precision(kExactPrecision);
  AttachCurve(edge, curve, /*sense=*/true);
  tracking.Derived(former, curve);
}

}  // namespace

std::vector<Topol> MakeFacetGeometry(std::span<const Face> faces, std::span<const Edge> wire_edges,
                                     const FacetLimits& limits, Tracking& tracking) {
  const std::unordered_set<Face> given(faces.begin(), faces.end());
  Faceter faceter(faces, limits);
  std::vector<std::pair<Face, SurfacePtr>> meshes;
  std::vector<Edge> edges(wire_edges.begin(), wire_edges.end());
  for (const Face face : faces) {
    // A face that is a mesh already stays as it is and adds none of its edges.
    if (IsMeshFace(face)) continue;
    meshes.emplace_back(face, MeshOf(face, faceter));
    std::ranges::copy(face.edges(), back_inserter(edges));
  }
  // An edge between two of the faces was added once for each, but must get a single polyline.
  SortUnique(edges);
  std::vector<std::pair<Edge, CurvePtr>> polylines;
  for (const Edge edge : edges) {
    for (const Face face : edge.faces()) {
      // Every face at the edge has to be among the given ones, since a neighbour left out would
      // keep its surface while its border moved onto chords.
      Require(given.contains(face), QK_ERROR_unsupported, edge.tag());
    }
    if (CategoryOf(std::array{Topol(edge)}) == QK_geom_category_facet) continue;
    polylines.emplace_back(edge, PolylineOf(edge, faceter));
  }

  // Changes begin here; nothing below may need the old geometry for faceting.
  std::vector<Topol> changed;
  for (const auto& [edge, polyline] : polylines) {
    GivePolyline(edge, polyline, tracking);
    changed.push_back(edge);
  }
  for (const auto& [face, mesh] : meshes) {
    // Read before the attachment, after which the face returns the mesh.
    const SurfaceEntity former = face.surface();
    AttachSurface(face, SurfaceEntity::Create(mesh), /*sense=*/true);
    tracking.Derived(former, face.surface());
    changed.push_back(face);
  }
  return changed;
}

}  // namespace qk
