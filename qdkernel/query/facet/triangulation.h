#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/vector.h"

namespace qk {

// A constrained Delaunay triangulation of a region of the plane. Points are snapped to a fine grid,
// on which every predicate is exact, so no input can tangle it. Use it in this order: insert the
// boundary's points, constrain its segments, mark the inside, refine.
class Triangulation {
 public:
  using Triangle = std::array<int, 3>;  // counter-clockwise

  // All points will lie in `box`. Triangles are made as round as can be once the box has been
  // stretched to be `aspect` times as wide as it is high.
  Triangulation(const UvBox& box, double aspect);

  // The index of each point; points in one cell of the grid share theirs. Fastest when neighbours
  // in the list are neighbours in the plane.
  std::vector<int> InsertChain(std::span<const Vec2> points);

  // Makes a segment of the boundary, with the region on its left. Where it would cross another, it
  // is led round an end of that one. False when no way is found.
  bool Constrain(int from, int to);

  // The region is where the boundary winds round positively.
  void MarkInside();

  // Adds a point, unless it is outside the region, on the boundary or there already.
  bool InsertInside(Vec2 point);

  // Halves the inner edges that are `too_long` until none is left.
  void Refine(const std::function<bool(int, int)>& too_long);

  int point_count() const { return static_cast<int>(points_.size()); }
  Vec2 point(int index) const { return points_[index]; }
  // The extent of one cell of the grid in each direction: points closer than that may be one.
  Vec2 cell() const { return {1 / scale_.u, 1 / scale_.v}; }
  std::vector<Triangle> InsideTriangles() const;

 private:
  static constexpr int kNone = -1;

  struct Cell {
    std::int64_t x, y;
    bool operator==(const Cell&) const = default;
  };

  // Triangle t has the half-edges 3t to 3t + 2.
  struct HalfEdge {
    int origin = kNone;
    int twin = kNone;
    int winding = 0;  // how much greater the winding number is on its left than on its right
    bool fixed = false;
    bool approved = false;  // found short enough
  };

  struct Location {
    enum Kind { kInTriangle, kOnEdge, kAtOrigin } kind;
    int half;
  };

  using Segment = std::array<int, 2>;

  // What lies in the way of a segment: the edges it crosses as far as `reached`, a point on it, or
  // else a fixed edge.
  struct Corridor {
    std::vector<Segment> crossed;
    int reached = kNone;
  };

  static int Next(int half) { return half % 3 == 2 ? half - 2 : half + 1; }
  static int Previous(int half) { return half % 3 == 0 ? half + 2 : half - 1; }
  static std::int64_t Turn(Cell a, Cell b, Cell c);

  int Origin(int half) const { return halves_[half].origin; }
  int Head(int half) const { return Origin(Next(half)); }
  int Apex(int half) const { return Origin(Previous(half)); }
  int Twin(int half) const { return halves_[half].twin; }
  int Side(int a, int b, int c) const;
  Cell Snap(Vec2 point) const;
  Location Locate(Cell cell, int start) const;
  std::optional<int> FindHalf(int from, int to) const;
  Corridor Survey(int from, int to) const;
  bool IsDelaunay(int half) const;
  bool CanFlip(int half) const;

  int AddTriangle(bool inside);
  void Place(int half, const HalfEdge& value);
  void Join(int half, int origin, int twin, int twin_origin);
  int InsertAt(Location location, Vec2 point);
  void Fan(int centre, std::span<const int> rim, std::span<const int> triangles);
  void Flip(int half);
  void RestoreDelaunay();
  void Clear(const Corridor& corridor, int from);
  bool InsertInside(Vec2 point, int start);

  Vec2 corner_, scale_;
  std::vector<Vec2> points_;
  std::vector<Cell> cells_;
  std::vector<int> leaving_;  // a half-edge from each point
  std::vector<HalfEdge> halves_;
  std::vector<bool> inside_;   // by triangle
  std::vector<int> doubtful_;  // half-edges that may no longer be Delaunay
  std::vector<int> touched_;   // triangles that refinement has yet to look at
};

}  // namespace qk
