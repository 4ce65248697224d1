#include <map>

#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/edit/topology/merge.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/fans.h"

namespace qk {
namespace {

constexpr std::array kProbeFractions{0.23, 0.5, 0.81};
// A fin curve that moves to another surface is fitted to this part of its edge's precision.
constexpr double kRefitShare = 0.1;

// Points inside the edge; for a bare one, those of its vertices.
std::vector<Vec3> ProbesOf(Edge edge) {
  std::vector<Vec3> probes;
  if (const std::optional<Course> course = CourseOf(edge)) {
    for (const double fraction : kProbeFractions) probes.push_back(course->Position(fraction));
    return probes;
  }
  for (const Vertex vertex : {edge.start(), edge.end()}) {
    if (vertex && vertex.point()) probes.push_back(vertex.position());
  }
  return probes;
}

Vec3 NormalNear(Face face, const Vec3& position) {
  const Surface& surface = face.surface().value();
  const Vec3 normal = surface.Normal(Nearest(surface, position).uv);
  return face.sense() ? normal : -normal;
}

bool MeetWithin(Face a, Face b, Edge edge, double angle) {
  return std::ranges::all_of(ProbesOf(edge), [&](const Vec3& probe) {
    return AngleBetween(NormalNear(a, probe), NormalNear(b, probe)) <= angle;
  });
}

// A face can run across the seam of a periodic surface only.
bool LiesOnFixedSeam(Edge edge, const Surface& surface) {
  const std::vector<Vec3> probes = ProbesOf(edge);
  const auto on_seam = [&](int direction) {
    const ParameterRange& range = surface.range(direction);
    if (!range.closed() || range.periodic || probes.empty()) return false;
    return std::ranges::all_of(probes, [&](const Vec3& probe) {
      Vec2 uv = Nearest(surface, probe).uv;
      uv[direction] = range.interval.low;
      return Distance(surface.Position(uv), probe) <= edge.precision() + kLinearResolution;
    });
  };
  return on_seam(kU) || on_seam(kV);
}

// One mesh with the facets of both faces, facing as they do, joined where their vertices coincide.
SurfacePtr JoinedMesh(Face a, Face b) {
  std::vector<Vec3> vertices;
  std::vector<Mesh::Facet> facets;
  std::multimap<double, int> by_x;
  const auto index_of = [&](const Vec3& position) {
    const auto last = by_x.upper_bound(position.x + kLinearResolution);
    for (auto known = by_x.lower_bound(position.x - kLinearResolution); known != last; ++known) {
      if (Distance(vertices[known->second], position) <= kLinearResolution) return known->second;
    }
    vertices.push_back(position);
    return by_x.emplace(position.x, static_cast<int>(vertices.size()) - 1)->second;
  };
  for (const Face face : {a, b}) {
    const Mesh& mesh = *face.surface().value().As<Mesh>();
    for (Mesh::Facet facet : mesh.facets()) {
      for (int& corner : facet) corner = index_of(mesh.vertices()[corner]);
      if (!face.sense()) std::swap(facet[1], facet[2]);
      facets.push_back(facet);
    }
  }
  return std::make_shared<const Mesh>(std::move(vertices), std::move(facets));
}

// Puts the fin curves of `face` on its surface, after that has been changed for a coincident one.
bool ReseatFinCurves(Face face) {
  return std::ranges::all_of(face.fins(), [](Fin fin) {
    if (!fin.curve() || HasCurveInFace(fin)) return true;
    const Course course = *OwnCourse(fin);
    const double tolerance = std::max(kExactPrecision, kRefitShare * fin.edge().precision());
    return GiveFinCurve(fin, fin.positive() ? course : course.Reversed(), tolerance).has_value();
  });
}

// Gives `survivor` a surface that serves both faces, if there is one.
bool FindCommonSurface(Face survivor, Face doomed, Edge edge, double facet_angle) {
  if (!survivor.surface() || !doomed.surface()) return false;
  if (survivor.surface() == doomed.surface()) return survivor.sense() == doomed.sense();

  const Surface& own = survivor.surface().value();
  const Surface& other = doomed.surface().value();
  if (own.As<Mesh>() || other.As<Mesh>()) {
    if (own.kind() != other.kind() || !MeetWithin(survivor, doomed, edge, facet_angle))
      return false;
    const auto joined = SurfaceEntity::Create(JoinedMesh(survivor, doomed));
    InheritOnSplit(survivor.surface(), joined);
    AttachSurface(survivor, joined, true);
    return true;
  }

  if (!AreCoincident(own, other) || !MeetWithin(survivor, doomed, edge, kHalfPi)) return false;
  const bool same_extent = own.kind() == other.kind() && own.uv_box() == other.uv_box();
  if (!same_extent && !LiesOn(other, other.uv_box(), own, kLinearResolution)) {
    AttachSurface(survivor, doomed.surface(), doomed.sense());
  }
  return true;
}

void RemoveInnerEdge(Edge edge) {
  const Fin fin = edge.first_fin();
  if (fin.loop() != fin.mate().loop()) {
    DeleteEdgeJoinLoops(fin.loop() < fin.mate().loop() ? fin.mate() : fin);
  } else if (edge.is_closed() && !CourseOf(edge)) {
    // A bridge of no length: the loops that it joined touch at its vertex, and so stay one.
    UnlinkClosedEdge(edge);
  } else {
    DeleteEdgeMakeLoop(edge, /*new_at_end=*/true);
  }
}

}  // namespace

bool DissolveEdge(Edge edge, double facet_angle) {
  if (edge.fin_count() != 2 || !IsManifold(edge)) return false;
  const Fin doomed_fin = std::ranges::max(edge.fins(), {}, &Fin::face);
  const Face doomed = doomed_fin.face();
  const Face survivor = doomed_fin.mate().face();
  const bool same_surface = survivor.surface() == doomed.surface();

  Transaction attempt;
  if (survivor != doomed && !FindCommonSurface(survivor, doomed, edge, facet_angle)) return false;
  if (survivor.surface() && LiesOnFixedSeam(edge, survivor.surface().value())) return false;
  if (survivor == doomed) {
    RemoveInnerEdge(edge);
  } else {
    InheritOnMerge(survivor, doomed);
    DeleteEdgeJoinLoops(doomed_fin);
    if (!same_surface && !ReseatFinCurves(survivor)) return false;
  }
  attempt.Keep();
  return true;
}

}  // namespace qk
