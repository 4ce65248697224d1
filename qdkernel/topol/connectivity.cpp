// How the faces of a body hang together; declared in shells.h.

#include <unordered_set>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

// The direction in which the fin's face leaves the edge at `position`, where the edge runs along
// `tangent`.
Vec3 IntoFace(Fin fin, const Vec3& position, const Vec3& tangent) {
  // Normal cross tangent points to the left of the edge as seen from the tip of the surface
  // normal: normal z and tangent x give y. A reversed face and a negative fin each swap the side,
  // so with both or neither it stays left.
  const Face face = fin.face();
  const Surface& surface = face.surface().value();
  const Vec3 left = Cross(surface.Normal(Nearest(surface, position).uv), tangent);
  return face.sense() == fin.positive() ? left : -left;
}

// The laminar edge that follows along the boundary, found by turning about the fin's end through
// the faces there. Null where that is not manifold.
Edge NextOnBoundary(Fin fin) {
  Fin next = fin.next();
  // A mate that runs the same way would carry the turn on to the edge's other vertex, so the walk
  // stops there, as it does at an edge without exactly two fins.
  while (next.edge().fin_count() == 2 && next.mate().positive() != next.positive()) {
    next = next.mate().next();
  }
  return next.edge().is_laminar() ? next.edge() : Edge();
}

// Unites the items that share a vertex.
template <class T, class VerticesOf>
std::vector<std::vector<T>> GroupByVertices(const std::vector<T>& items, DisjointSets sets,
                                            VerticesOf vertices_of) {
  std::unordered_map<Vertex, std::size_t> first_at;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (const Vertex vertex : vertices_of(items[i])) {
      // The first item at a vertex is united with itself, which changes nothing, and later ones
      // join it. The null vertices of a ring join nobody.
      if (vertex) sets.Unite(i, first_at.try_emplace(vertex, i).first->second);
    }
  }
  return sets.Group(items);
}

// `edges` is in tag order.
std::vector<Edge> InBoundaryOrder(const std::vector<Edge>& edges) {
  std::vector<Edge> ordered;
  std::vector<bool> taken(edges.size());
  for (Edge edge : edges) {
    // One group can hold several chains, so the outer loop starts again from the lowest edge not
    // yet taken. The next edge shares the fin's end vertex, so IndexIn finds it in the same group.
    for (; edge && !taken[IndexIn(edges, edge)]; edge = NextOnBoundary(edge.first_fin())) {
      taken[IndexIn(edges, edge)] = true;
      ordered.push_back(edge);
    }
  }
  return ordered;
}

}  // namespace

std::vector<Fin> FinsAround(Edge edge) {
  std::vector<Fin> fins = edge.fins();
  if (fins.size() <= 2) return fins;
  const std::optional<Course> course = CourseOf(edge);
  if (!course || std::ranges::any_of(fins, [](Fin fin) { return !fin.face().surface(); })) {
    return fins;
  }

  const Frame frame = Frame::About(course->Position(0.5), course->Tangent(course->At(0.5)));
  std::vector<std::pair<double, Fin>> by_angle;
  for (const Fin fin : fins) {
    const Vec3 into = IntoFace(fin, frame.location, frame.axis);
    // Angles run counter-clockwise about the edge's direction, as FindFaceSets needs. Where they
    // start depends on the frame, which leaves the cyclic order alone.
    by_angle.emplace_back(std::atan2(Dot(into, frame.y()), Dot(into, frame.ref)), fin);
  }
  std::sort(by_angle.begin(), by_angle.end());
  std::ranges::copy(by_angle | std::views::values, fins.begin());
  return fins;
}

std::vector<FaceSet> FindFaceSets(Body body) {
  const std::vector<Face> faces = body.faces();
  std::vector<FaceSide> sides;
  // Face i has its back at index 2i and its front at 2i + 1, on which the arithmetic for the walls
  // relies.
  for (const Face face : faces) sides.insert(sides.end(), {{face, false}, {face, true}});

  // Turning about an edge, one leaves the face of a positive fin by its front.
  DisjointSets sets(faces.size());
  DisjointSets walls(sides.size());
  for (const Edge edge : body.edges()) {
    const std::vector<Fin> fins = FinsAround(edge);
    for (std::size_t i = 0; i < fins.size(); ++i) {
      const Fin left = fins[i];
      // The single fin of a laminar edge meets itself, so both sides of its face fall into one
      // wall.
      const Fin met = fins[(i + 1) % fins.size()];
      const std::size_t from = IndexIn(faces, left.face());
      const std::size_t to = IndexIn(faces, met.face());
      sets.Unite(from, to);
      // With one positive and one negative fin, the first step unites front with front and the
      // second back with back. A face without edges keeps two separate walls.
      walls.Unite(2 * from + (left.positive() ? 1 : 0), 2 * to + (met.positive() ? 0 : 1));
    }
  }

  std::vector<FaceSet> result;
  std::vector<Face> oldest;
  for (std::vector<Face>& members : sets.Group(faces)) {
    oldest.push_back(members.front());
    result.push_back({std::move(members), {}});
  }
  for (Wall& wall : walls.Group(sides)) {
    // Each union of sides goes with a union of their faces, so one side of a wall is enough to
    // find its set. The lookup needs Find to return the member that Group puts first.
    const Face root = faces[sets.Find(IndexIn(faces, wall.front().face))];
    result[IndexIn(oldest, root)].walls.push_back(std::move(wall));
  }
  for (FaceSet& set : result) {
    // The wall with the most fronts comes first: a closed block whose six fronts face outward has
    // counts of 6 and 0.
    std::ranges::stable_sort(set.walls, std::greater(), [](const Wall& wall) {
      return std::ranges::count(wall, true, &FaceSide::front);
    });
  }
  return result;
}

std::vector<std::vector<Face>> ConnectedGroups(std::span<const Face> faces) {
  std::vector<Face> sorted(faces.begin(), faces.end());
  SortUnique(sorted);
  DisjointSets sets(sorted.size());
  std::unordered_map<Edge, std::size_t> first_at;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (const Fin fin : sorted[i].fins()) {
      // Faces that share only a ring have no vertex in common, so they must be joined here.
      if (fin.edge().is_ring()) sets.Unite(i, first_at.try_emplace(fin.edge(), i).first->second);
    }
  }
  return GroupByVertices(sorted, std::move(sets), [](Face face) { return face.vertices(); });
}

std::vector<Face> AdjacentFaces(std::span<const Face> faces, bool by_vertices) {
  std::vector<Face> adjacent;
  for (const Face face : faces) {
    for (const Edge edge : face.edges()) Append(adjacent, edge.faces());
    if (!by_vertices) continue;
    for (const Vertex vertex : face.vertices()) Append(adjacent, vertex.faces());
  }
  SortUnique(adjacent);
  const std::unordered_set<Face> given(faces.begin(), faces.end());
  std::erase_if(adjacent, [&](Face face) { return given.contains(face); });
  return adjacent;
}

std::vector<std::vector<Edge>> FindBoundaries(Body body) {
  std::vector<Edge> laminar = body.edges();
  std::erase_if(laminar, [](Edge edge) { return !edge.is_laminar(); });
  std::vector<std::vector<Edge>> boundaries =
      GroupByVertices(laminar, DisjointSets(laminar.size()), [](Edge edge) {
        // Two openings that touch at a vertex come out as one boundary.
        return std::array{edge.start(), edge.end()};
      });
  for (std::vector<Edge>& boundary : boundaries) boundary = InBoundaryOrder(boundary);
  return boundaries;
}

}  // namespace qk
