/*
 * Treats a list of triangles as a surface whose u picks a facet and, with v, a place on it. Place
 * encodes a facet and its local coordinates, FacetAt and Jet decode them, and Invert finds the
 * nearest facet through the tree before it calls Place. The tree and the links between fins are
 * built on first use and kept, so vertices and facets must not change afterwards.
 */
#include "qdkernel/geom/surfaces/mesh.h"

#include <map>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/net.h"

namespace qk {
namespace {

// Facet f takes the middle of [f, f + 1] in u, so that rounding never moves a place to another.
constexpr double kFacetInset = 0.25;
constexpr double kFacetWidth = 0.5;

Vec3 OnTriangle(const std::array<Vec3, 3>& corners, Vec2 place) {
  return corners[0] + (corners[1] - corners[0]) * place.u + (corners[2] - corners[0]) * place.v;
}

}  // namespace

Mesh::Mesh(std::vector<Vec3> vertices, std::vector<Facet> facets)
    : Surface(ParameterRange{{0, static_cast<double>(facets.size())}}, ParameterRange{{0, 1}}),
      vertices_(std::move(vertices)),
      facets_(std::move(facets)) {}

std::array<Vec3, 3> Mesh::Corners(int facet) const {
  const Facet& f = facets_[facet];
  return {vertices_[f[0]], vertices_[f[1]], vertices_[f[2]]};
}

const BoxTree& Mesh::tree() const {
  if (tree_) return *tree_;
  std::vector<Box3> boxes(facets_.size());
  for (size_t i = 0; i < facets_.size(); ++i) {
    for (int vertex : facets_[i]) boxes[i].Include(vertices_[vertex]);
  }
  return tree_.emplace(boxes);
}

// Facet 7 with a = 0.5 gives u = 7.5, and a from 0 to 1 covers 7.25 to 7.75.
Vec2 Mesh::Place(int facet, double a, double b) {
  return {facet + kFacetInset + kFacetWidth * a, b};
}

// With ten facets, u = 10 gives facet 9; a u below zero or not a number gives facet 0.
int Mesh::FacetAt(Vec2 uv) const {
  return uv.u > 0 ? static_cast<int>(std::min(uv.u, static_cast<double>(facets_.size() - 1))) : 0;
}

const Mesh::Links& Mesh::links() const {
  if (links_) return *links_;
  Links links{std::vector(fin_count(), kNoFin), std::vector(vertices_.size(), kNoFin)};
  std::map<std::pair<int, int>, int> unmatched;
  for (int fin = 0; fin < fin_count(); ++fin) {
    // Facets of like orientation run along a shared side in opposite directions, so the fin from 9
    // to 4 looks for (4, 9). Extraction lets a fin be paired only once; a second fin of the same
    // direction is not entered while the first waits, and stays without a neighbour.
    if (const auto opposed = unmatched.extract({Head(fin), Tail(fin)})) {
      links.adjacent[fin] = opposed.mapped();
      links.adjacent[opposed.mapped()] = fin;
    } else {
      unmatched.emplace(std::pair(Tail(fin), Head(fin)), fin);
    }
  }
  for (int fin = 0; fin < fin_count(); ++fin) {
    int& chosen = links.fin_into[Head(fin)];
    // The first fin into a vertex holds until a border fin replaces it, which needs every pair
    // above to be known.
    if (chosen == kNoFin || links.adjacent[fin] == kNoFin) chosen = fin;
  }
  return links_.emplace(std::move(links));
}

int Mesh::Adjacent(int fin) const { return links().adjacent[fin]; }

int Mesh::FinInto(int vertex) const { return links().fin_into[vertex]; }

std::vector<std::vector<int>> Mesh::Borders() const {
  const auto next_on_border = [&](int fin) {
    // Turns about the head of `fin` from facet to facet until a side has no neighbour. `fin` must
    // itself be on the border: then the turn cannot come round to its start, and the loop ends.
    fin = Next(fin);
    while (Adjacent(fin) != kNoFin) fin = Next(Adjacent(fin));
    return fin;
  };
  std::vector<std::vector<int>> borders;
  std::vector<bool> seen(fin_count());
  for (int start = 0; start < fin_count(); ++start) {
    if (seen[start] || Adjacent(start) != kNoFin) continue;
    std::vector<int>& border = borders.emplace_back();
    for (int fin = start; !seen[fin]; fin = next_on_border(fin)) {
      seen[fin] = true;
      // The lone facet {0, 1, 2} gives 2, 0, 1; the first vertex is not repeated.
      border.push_back(Tail(fin));
    }
  }
  return borders;
}

GeometryPtr Mesh::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Mesh>(vertices_, facets_);
}

GeometryPtr Mesh::Transformed(const Transform& transform) const {
  std::vector<Vec3> vertices;
  for (const Vec3& vertex : vertices_) vertices.push_back(transform.Apply(vertex));
  return std::make_shared<Mesh>(std::move(vertices), facets_);
}

Net Mesh::Enclose(const UvBox&) const { return {vertices_}; }

Box3 Mesh::Bounds(const UvBox&) const { return tree().box(); }

std::optional<Vec2> Mesh::Invert(const Vec3& point) const {
  const int facet = std::max(0, tree().Nearest(point, [&](int candidate) {
    const std::array<Vec3, 3> corners = Corners(candidate);
    return DistanceSquared(OnTriangle(corners, NearestOnTriangle(corners, point)), point);
  }));
  const Vec2 place = NearestOnTriangle(Corners(facet), point);
  return Place(facet, place.u, place.v);
}

SurfaceJet Mesh::Jet(Vec2 uv, int, Sides) const {
  const int facet = FacetAt(uv);
  const std::array<Vec3, 3> corners = Corners(facet);
  SurfaceJet jet;
  jet.p = OnTriangle(corners, {(uv.u - facet - kFacetInset) / kFacetWidth, uv.v});
  // The whole side is covered in half a unit of u, so du is twice the side.
  jet.du = (corners[1] - corners[0]) / kFacetWidth;
  jet.dv = corners[2] - corners[0];
  return jet;
}

Vec2 NearestOnTriangle(const std::array<Vec3, 3>& corners, const Vec3& point) {
  const Vec3 a = corners[1] - corners[0], b = corners[2] - corners[0], offset = point - corners[0];
  const Vec3 normal = Cross(a, b);
  const Vec2 foot =
      Vec2{Dot(Cross(offset, b), normal), Dot(Cross(a, offset), normal)} / NormSquared(normal);
  // A triangle without area divides zero by zero, which fails these comparisons and leaves the
  // choice to the sides.
  if (foot.u >= 0 && foot.v >= 0 && foot.u + foot.v <= 1) return foot;

  // This runs from corner 1 to corner 2, so 0.25 here is the place (0.75, 0.25).
  const double far_side = NearestOnSegment(corners[1], corners[2], point);
  return std::ranges::min(
      {Vec2{NearestOnSegment(corners[0], corners[1], point), 0},
       Vec2{0, NearestOnSegment(corners[0], corners[2], point)}, Vec2{1 - far_side, far_side}},
      {}, [&](Vec2 place) { return DistanceSquared(OnTriangle(corners, place), point); });
}

}  // namespace qk
