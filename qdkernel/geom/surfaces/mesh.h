#pragma once

#include "qdkernel/geom/box_tree.h"
#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// A surface of at least one oriented triangle. Its (u, v) only names a place on a facet, as Invert
// or Place give it: it is not continuous, so a mesh is searched by its facets, never by cells.
//
// Mesh fin 3 f + k is the side of facet f that ends at its k-th vertex.
class Mesh final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_mesh;
  static constexpr int kNoFin = -1;
  using Facet = std::array<int, 3>;  // vertices, counter-clockwise about the normal

  Mesh(std::vector<Vec3> vertices, std::vector<Facet> facets);

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<Facet>& facets() const { return facets_; }
  std::array<Vec3, 3> Corners(int facet) const;
  // The hierarchy over the facets.
  const BoxTree& tree() const;

  // The parameters of corner 0 + a (corner 1 - corner 0) + b (corner 2 - corner 0), and back.
  static Vec2 Place(int facet, double a, double b);
  int FacetAt(Vec2 uv) const;

  int fin_count() const { return 3 * static_cast<int>(facets_.size()); }
  int Head(int fin) const { return facets_[fin / 3][fin % 3]; }
  int Tail(int fin) const { return Head(Previous(fin)); }
  static int Previous(int fin) { return fin - fin % 3 + (fin + 2) % 3; }
  static int Next(int fin) { return fin - fin % 3 + (fin + 1) % 3; }
  // The opposed fin of the neighbouring facet; kNoFin on the border.
  int Adjacent(int fin) const;
  // A fin that ends at `vertex`, a border fin if there is one; kNoFin for an unused vertex.
  int FinInto(int vertex) const;
  // Each closed border, as its vertices in the order of its fins.
  std::vector<std::vector<int>> Borders() const;

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  // Both ignore `part` and take the whole mesh.
  Net Enclose(const UvBox& part) const override;
  Box3 Bounds(const UvBox& part) const override;
  std::optional<Vec2> Invert(const Vec3& point) const override;

 private:
  struct Links {
    std::vector<int> adjacent, fin_into;
  };

  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  const Links& links() const;

  std::vector<Vec3> vertices_;
  std::vector<Facet> facets_;
  mutable std::optional<BoxTree> tree_;
  mutable std::optional<Links> links_;
};

// The (a, b), as for Mesh::Place, of the point of a triangle nearest `point`.
Vec2 NearestOnTriangle(const std::array<Vec3, 3>& corners, const Vec3& point);

}  // namespace qk
