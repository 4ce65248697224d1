// The box hierarchies of curves and surfaces, which seed every global search.
//
// A cell is a piece of geometry with its enclosures. It has two children, made when first asked for
// and then kept, so a hierarchy costs only what has been visited. Splits fall on breaks while there
// are any. Searches descend to the simple cells and start Newton's method there, but may go deeper.
// Use the geometry's own root_cell() where it serves; make a root of your own for a part of an
// unbounded range, or for one that passes a seam. A cell must not outlive its geometry.
#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "qdkernel/geom/net.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// The half angle of the cones of directions over a simple cell.
inline constexpr double kSimpleSpread = 0.25;

class CurveCell {
 public:
  CurveCell(const Curve& curve, Interval part) : CurveCell(curve, part, 0) {}
  CurveCell(CurveCell&&) noexcept;
  ~CurveCell();

  const Curve& curve() const { return *curve_; }
  Interval part() const { return part_; }
  const Box3& box() const { return boxes().box; }
  // Its first axis is along the chord.
  const OrientedBox& tight_box() const { return boxes().tight; }
  const DirectionCone& tangents() const { return tangents_; }
  // One smooth piece that turns little, or so small a piece (at a cusp) that splitting is futile.
  bool simple() const { return simple_; }
  // A generous estimate of the greatest curvature; meaningful on a simple cell.
  double curvature() const { return curvature_; }
  // The lower (0) or upper (1) part.
  const CurveCell& child(int index) const;
  // What that child covers, found without making it.
  Interval child_part(int index) const {
    return index == 0 ? Interval{part_.low, split_} : Interval{split_, part_.high};
  }

 private:
  struct Children;
  // The boxes wait for the first to ask for them, with the net and the sum of its legs that they
  // come from in their place: a descent that only looks for the ends of the simple pieces never
  // does.
  struct Pending {
    Net net;
    Vec3 legs_sum;
  };
  struct Boxes {
    Box3 box;
    OrientedBox tight;
  };

  CurveCell(const Curve& curve, Interval part, int halvings);
  // The boxes, made from the pending net the first time they are asked for.
  const Boxes& boxes() const {
    const Boxes* made = std::get_if<Boxes>(&enclosure_);
    return made ? *made : MakeBoxes();
  }
  // Replaces the pending net with the boxes that it gives. The net stays until they are made, so a
  // failure leaves the cell as it was.
  const Boxes& MakeBoxes() const;

  const Curve* curve_;
  Interval part_;
  mutable std::variant<Pending, Boxes> enclosure_;
  DirectionCone tangents_;
  double curvature_;
  double split_;
  int halvings_;  // splits above this cell that fell on no break
  bool simple_;
  mutable std::unique_ptr<Children> children_;
};

class SurfaceCell {
 public:
  SurfaceCell(const Surface& surface, const UvBox& part) : SurfaceCell(surface, part, 0) {}
  SurfaceCell(SurfaceCell&&) noexcept;
  ~SurfaceCell();

  const Surface& surface() const { return *surface_; }
  const UvBox& part() const { return part_; }
  const Box3& box() const { return box_; }
  // Its last axis is the mean normal.
  const OrientedBox& tight_box() const { return shape().tight_box; }
  // The directions of du or dv.
  const DirectionCone& tangents(int direction) const { return shape().tangents[direction]; }
  // Made when first asked for, which few searches do.
  const DirectionCone& normals() const {
    const Shape& made = shape();
    return made.normals ? *made.normals : MakeNormals();
  }
  // One smooth piece that turns little, or so small a piece that splitting is futile. It may be
  // long: a plane is one simple cell. Below a simple cell, splits halve the longer way.
  bool simple() const { return shape().simple; }
  // A generous estimate of the greatest curvature; meaningful on a simple cell.
  double curvature() const { return shape().curvature; }
  const SurfaceCell& child(int index) const;

 private:
  struct Children;
  // All but the box waits for the first to ask for it, with the net that it comes from in its
  // place: a search tells most cells apart by their boxes alone.
  struct Pending {
    Net net;
    int halvings;  // splits above this cell that fell on no break
  };
  struct Shape {
    OrientedBox tight_box;
    std::array<DirectionCone, 2> tangents;
    std::optional<DirectionCone> normals;  // where the shape has needed them
    Net net;                               // which the normals come from
    bool single_piece;                     // whether the net is of one polynomial piece
    double curvature;
    double split;
    int split_direction;
    int halvings;  // of the children
    bool simple;
  };

  SurfaceCell(const Surface& surface, const UvBox& part, int halvings);
  const Shape& shape() const {
    const Shape* made = std::get_if<Shape>(&shape_);
    return made ? *made : MakeShape();
  }
  // Replaces the pending net with the shape that it gives. The net stays until that is made, so a
  // failure leaves the cell as it was.
  const Shape& MakeShape() const;
  const DirectionCone& MakeNormals() const;

  UvBox part_;
  const Surface* surface_;
  Box3 box_;
  mutable std::variant<Pending, Shape> shape_;
  mutable std::unique_ptr<Children> children_;
};

// The ends of `part` with those of the curve's simple cells between them, ascending.
std::vector<double> SimplePieces(const Curve& curve, Interval part);

// Calls `visit` for each simple cell under `cell`, in order, skipping every cell (with all below
// it) for which `wanted` is false.
template <class Cell, class Wanted, class Visit>
void ForEachSimpleCell(const Cell& cell, const Wanted& wanted, const Visit& visit) {
  if (!wanted(cell)) return;
  if (cell.simple()) {
    visit(cell);
    return;
  }
  ForEachSimpleCell(cell.child(0), wanted, visit);
  ForEachSimpleCell(cell.child(1), wanted, visit);
}

// A lower bound of the distance between the geometry of two cells.
template <class A, class B>
double Separation(const A& a, const B& b) {
  return std::max(std::sqrt(a.box().DistanceSquaredTo(b.box())),
                  a.tight_box().Separation(b.tight_box()));
}

// Whether Separation(a, b) <= distance. The boxes along the axes are tried first, since they are
// far cheaper than the tight ones and tell most pairs apart.
template <class A, class B>
bool MayComeWithin(const A& a, const B& b, double distance) {
  const double loose = std::sqrt(a.box().DistanceSquaredTo(b.box()));
  if (!(loose <= distance)) return false;
  return std::max(loose, a.tight_box().Separation(b.tight_box())) <= distance;
}

// Calls `visit` for each pair of simple cells, one under `a` and one under `b`, skipping every pair
// (with all below it) for which `wanted` is false.
template <class A, class B, class Wanted, class Visit>
void ForEachSimplePair(const A& a, const B& b, const Wanted& wanted, const Visit& visit) {
  if (!wanted(a, b)) return;
  if (a.simple() && b.simple()) {
    visit(a, b);
  } else if (b.simple() || (!a.simple() && a.box().diagonal() >= b.box().diagonal())) {
    for (int i : {0, 1}) ForEachSimplePair(a.child(i), b, wanted, visit);
  } else {
    for (int i : {0, 1}) ForEachSimplePair(a, b.child(i), wanted, visit);
  }
}

}  // namespace qk
