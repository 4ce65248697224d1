/*
 * Spreads sample points over topology by breaking it into elements and treating each by its kind.
 * Faces give their rim and then points inside, while edges and fins are probed along their course.
 * Points inside a face come from its domain, where they are chosen in the chart and carried to
 * space, or from the centres of facets if the surface is a mesh.
 */
#include "qdkernel/query/samples.h"

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"

namespace qk {
namespace {

FacePoint CentreOfFacet(const Mesh& mesh, int facet) {
  const Vec2 uv = Mesh::Place(facet, 1.0 / 3, 1.0 / 3);
  return {uv, mesh.Position(uv)};
}

// Calls itself for the parts of a face's rim. A face without a surface still gives those points,
// and a vertex without a point gives none.
void AppendPointsOver(Topol topol, int density, std::vector<Vec3>& points) {
  if (const Face face = topol.As<Face>()) {
    const auto rim = RimOf(face);
    for (const Topol part : rim->topols()) AppendPointsOver(part, density, points);
    if (!face.surface()) return;
    for (const FacePoint& inside : PointsInside(face, density)) points.push_back(inside.position);
  } else if (const Vertex vertex = topol.As<Vertex>()) {
    if (vertex.point()) points.push_back(vertex.position());
  } else {
    std::ranges::copy(PointsAlong(topol, density), back_inserter(points));
  }
}

}  // namespace

// Anything that is not a fin is taken to be an edge, so the caller must pass one of the two.
std::optional<Course> CourseOfEither(Topol edge_or_fin) {
  const Fin fin = edge_or_fin.As<Fin>();
  return fin ? CourseOf(fin) : CourseOf(Edge(edge_or_fin.tag()));
}

std::vector<Vec3> PointsAlong(Topol edge_or_fin, int per_piece) {
  std::vector<Vec3> points;
  const std::optional<Course> course = CourseOfEither(edge_or_fin);
  if (!course) return points;
  for (const double t : ProbeParameters(*course->curve, course->interval, per_piece)) {
    points.push_back(course->curve->Position(t));
  }
  // The parameters follow the curve, so the points are turned round where the course runs against
  // it.
  if (!course->sense) std::ranges::reverse(points);
  return points;
}

std::vector<FacePoint> PointsInside(Face face, int count) {
  std::vector<FacePoint> points;
  if (const Mesh* mesh = SurfaceOf(face).As<Mesh>()) {
    const int facets = static_cast<int>(mesh->facets().size());
    // 1000 facets and a count of 8 give a stride of 15, hence 67 points. With fewer facets than
    // the count squared, the stride is 1 and every facet is used.
    const int stride = std::max(1, facets / (count * count));
    for (int i = 0; i < facets; i += stride) points.push_back(CentreOfFacet(*mesh, i));
    return points;
  }
  const auto domain = DomainOf(face);
  for (const Vec2 uv : domain->InteriorSamples(count)) {
    points.push_back({domain->chart().Wrap(uv), domain->chart().Position(uv)});
  }
  return points;
}

std::optional<FacePoint> InteriorPoint(Face face) {
  if (const Mesh* mesh = SurfaceOf(face).As<Mesh>()) {
    const auto size = [&](int facet) {
      const auto [a, b, c] = mesh->Corners(facet);
      // The square of twice the area, which ranks facets as the area would without a root.
      return NormSquared(Cross(b - a, c - a));
    };
    int largest = 0;
    for (int i = 1; i < std::ssize(mesh->facets()); ++i) {
      if (size(i) > size(largest)) largest = i;
    }
    return CentreOfFacet(*mesh, largest);
  }
  const auto domain = DomainOf(face);
  const std::optional<Vec2> uv = domain->InteriorPoint();
  if (!uv) return std::nullopt;
  return FacePoint{domain->chart().Wrap(*uv), domain->chart().Position(*uv)};
}

std::vector<Vec3> PointsOver(Topol topol, int density) {
  std::vector<Vec3> points;
  for (const Topol element : ElementsOf(topol)) AppendPointsOver(element, density, points);
  return points;
}

}  // namespace qk
