/*
 * Keeps a triangulation as numbered half-edges and changes it only by splitting triangles round a
 * new point and by flipping diagonals, so a triangle's number stays valid once given. Both changes
 * queue the surrounding sides in `doubtful_` for RestoreDelaunay, and triangles of the region in
 * `touched_` for Refine. Constrain clears the way for a segment by flips and then fixes it;
 * MarkInside spreads winding numbers from the frame. All boundary points must be in before the
 * first segment is constrained, because splitting a fixed edge would leave plain ones.
 */
#include "qdkernel/query/facet/triangulation.h"

#include <bit>
#include <deque>
#include <numeric>
#include <utility>

#include "qdkernel/store/error.h"

namespace qk {
namespace {

// Small enough for the in-circle determinant, frame included, to fit 128 bits.
constexpr std::int64_t kGridSize = std::int64_t{1} << 27;
constexpr double kMaxAspect = 4096;
constexpr int kFrameCorners = 4;
constexpr int kMaxDetours = 200;

__extension__ using Wide = __int128;

}  // namespace

// An aspect of 2 gives u all 2^27 cells and v half of them. A box without extent in one direction
// gets scale 0 there, which puts every point on one grid line.
Triangulation::Triangulation(const UvBox& box, double aspect) : corner_{box.u.low, box.v.low} {
  aspect = std::clamp(aspect, 1 / kMaxAspect, kMaxAspect);
  const Vec2 size = Vec2{std::min(aspect, 1.0), std::min(1 / aspect, 1.0)} * kGridSize;
  for (int axis : {0, 1})
    scale_[axis] = box[axis].length() > 0 ? size[axis] / box[axis].length() : 0;

  // The frame reaches one whole grid beyond the box on each side, so no point lands on its outer
  // sides, the only ones without a twin. They are fixed, which keeps RestoreDelaunay from asking
  // for the missing neighbour.
  constexpr std::int64_t kLow = -kGridSize, kHigh = 2 * kGridSize;
  cells_ = {{kLow, kLow}, {kHigh, kLow}, {kHigh, kHigh}, {kLow, kHigh}};
  points_.resize(kFrameCorners);
  leaving_.resize(kFrameCorners);
  AddTriangle(false);
  AddTriangle(false);
  Place(0, {.origin = 0, .fixed = true});
  Place(1, {.origin = 1, .fixed = true});
  Place(3, {.origin = 2, .fixed = true});
  Place(4, {.origin = 3, .fixed = true});
  Join(2, 2, 5, 0);
}

std::vector<int> Triangulation::InsertChain(std::span<const Vec2> points) {
  std::vector<int> indices(points.size());
  if (points.empty()) return indices;
  const auto insert = [&](size_t i, int neighbour) {
    indices[i] = InsertAt(Locate(Snap(points[i]), leaving_[neighbour]), points[i]);
  };
  // Coarse to fine: in their own order the points of a row would each flip a whole fan.
  insert(0, point_count() - 1);
  // Of 6 points, number 4 follows 0, then comes 2, then 1, 3 and 5. Each search starts at the
  // point one stride back, which an earlier pass has inserted.
  for (size_t stride = std::bit_floor(points.size()); stride > 0; stride /= 2) {
    for (size_t i = stride; i < points.size(); i += 2 * stride) insert(i, indices[i - stride]);
  }
  return indices;
}

bool Triangulation::Constrain(int from, int to) {
  std::vector<int> goals{to};
  for (int detours = 0; !goals.empty();) {
    if (from == goals.back()) {
      goals.pop_back();
      continue;
    }
    const Corridor corridor = Survey(from, goals.back());
    if (corridor.reached == kNone) {
      if (++detours > kMaxDetours) return false;
      const auto way_over = [&](int via) {
        const auto span = [&](int a, int b) {
          return std::hypot(cells_[a].x - cells_[b].x, cells_[a].y - cells_[b].y);
        };
        return span(from, via) + span(via, goals.back());
      };
      // The last edge crossed is the fixed one in the way. The detour goes by the end that makes
      // the shorter path, and is stacked above the goal it serves.
      goals.push_back(std::ranges::min(corridor.crossed.back(), {}, way_over));
      continue;
    }
    Clear(corridor, from);
    const int half = *FindHalf(from, corridor.reached);
    halves_[half].fixed = halves_[Twin(half)].fixed = true;
    // Windings add up: a segment traced twice the same way counts 2, and one traced there and back
    // counts 0 but stays fixed.
    ++halves_[half].winding;
    --halves_[Twin(half)].winding;
    // Must wait until the segment is fixed, or it could be flipped away again.
    RestoreDelaunay();
    from = corridor.reached;
  }
  return true;
}

// The triangle at a frame corner lies outside every loop, so its winding is 0. Crossing a
// half-edge from its left to its right subtracts its value: entering a counter-clockwise loop
// crosses a half-edge with -1, and 0 - (-1) = 1 is inside. A clockwise loop gives -1 and stays
// outside.
void Triangulation::MarkInside() {
  std::vector<std::optional<int>> windings(inside_.size());
  std::vector<int> pending{leaving_[0] / 3};
  windings[pending.back()] = 0;
  while (!pending.empty()) {
    const int triangle = pending.back();
    pending.pop_back();
    inside_[triangle] = *windings[triangle] > 0;
    for (int half = 3 * triangle; half < 3 * triangle + 3; ++half) {
      if (Twin(half) == kNone || windings[Twin(half) / 3]) continue;
      windings[Twin(half) / 3] = *windings[triangle] - halves_[half].winding;
      pending.push_back(Twin(half) / 3);
    }
  }
}

bool Triangulation::InsertInside(Vec2 point) { return InsertInside(point, leaving_.back()); }

void Triangulation::Refine(const std::function<bool(int, int)>& too_long) {
  const auto length_squared = [&](int half) {
    const Cell a = cells_[Origin(half)], b = cells_[Head(half)];
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
  };
  touched_.resize(inside_.size());
  std::iota(touched_.begin(), touched_.end(), 0);
  while (!touched_.empty()) {
    PollAbort();
    for (const int triangle : std::exchange(touched_, {})) {
      if (!inside_[triangle]) continue;
      std::array sides{3 * triangle, 3 * triangle + 1, 3 * triangle + 2};
      std::ranges::sort(sides, std::greater{}, length_squared);
      for (const int half : sides) {
        if (halves_[half].fixed || halves_[half].approved) continue;
        const int a = Origin(half), b = Head(half);
        // Insertion fails where the midpoint snaps to an existing point, a fixed edge or the
        // outside. The side is then approved although too long, or the loop would not end.
        if (too_long(a, b) && InsertInside(Lerp(points_[a], points_[b], 0.5), half)) {
          // The snapped midpoint may fall in a neighbour and leave this triangle unsplit and
          // unqueued, with sides still to check.
          touched_.push_back(triangle);
          break;
        }
        halves_[half].approved = halves_[Twin(half)].approved = true;
      }
    }
  }
}

std::vector<Triangulation::Triangle> Triangulation::InsideTriangles() const {
  std::vector<Triangle> triangles;
  for (int t = 0; t < std::ssize(inside_); ++t) {
    if (inside_[t]) triangles.push_back({Origin(3 * t), Origin(3 * t + 1), Origin(3 * t + 2)});
  }
  return triangles;
}

// Twice the signed area, positive when a, b, c run counter-clockwise. Differences span at most 3 *
// 2^27, so the result stays below 2^59.
std::int64_t Triangulation::Turn(Cell a, Cell b, Cell c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// 1 when c is left of the line from a to b, -1 when it is right of it.
int Triangulation::Side(int a, int b, int c) const {
  const std::int64_t turn = Turn(cells_[a], cells_[b], cells_[c]);
  return (turn > 0) - (turn < 0);
}

Triangulation::Cell Triangulation::Snap(Vec2 point) const {
  const auto snap = [&](int axis) {
    const double scaled = (point[axis] - corner_[axis]) * scale_[axis];
    return scaled > 0 ? std::llround(std::min<double>(scaled, kGridSize)) : 0;
  };
  return {snap(0), snap(1)};
}

Triangulation::Location Triangulation::Locate(Cell cell, int start) const {
  // Among fixed edges a walk that always tried the sides in one order could go round for ever.
  constexpr unsigned kMultiplier = 1664525, kIncrement = 1013904223;
  unsigned dice = 0;
  // Steps across a side that has the cell on its right until there is none. The dice start the
  // same each time, so results repeat.
  for (int triangle = start / 3;;) {
    dice = dice * kMultiplier + kIncrement;
    Location location{Location::kInTriangle, 3 * triangle};
    int exit = kNone;
    for (int k = 0, half = 3 * triangle + static_cast<int>(dice >> 16) % 3; k < 3 && exit == kNone;
         ++k, half = Next(half)) {
      if (cells_[Origin(half)] == cell) return {Location::kAtOrigin, half};
      const std::int64_t turn = Turn(cells_[Origin(half)], cells_[Head(half)], cell);
      if (turn < 0) exit = half;
      if (turn == 0) location = {Location::kOnEdge, half};
    }
    if (exit == kNone) return location;
    triangle = Twin(exit) / 3;
  }
}

// Turns round `from`, or round `to` where `from` is a corner of the frame and so has no full turn.
std::optional<int> Triangulation::FindHalf(int from, int to) const {
  if (from < kFrameCorners && to >= kFrameCorners) {
    const std::optional<int> reverse = FindHalf(to, from);
    return reverse ? std::optional(Twin(*reverse)) : std::nullopt;
  }
  int half = leaving_[from];
  do {
    if (Head(half) == to) return half;
    half = Twin(Previous(half));
  } while (half != kNone && half != leaving_[from]);
  return std::nullopt;
}

Triangulation::Corridor Triangulation::Survey(int from, int to) const {
  const auto lies_ahead = [&](int point) {
    const Cell a = cells_[from], b = cells_[to], c = cells_[point];
    return Side(from, to, point) == 0 && (b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y) > 0;
  };
  int half = leaving_[from];
  // Turns until the segment leaves between a head on its right and an apex on its left. A point
  // met on the way that lies on the segment ends the survey at once.
  for (; Side(from, to, Head(half)) >= 0 || Side(from, to, Apex(half)) <= 0;
       half = Twin(Previous(half))) {
    if (lies_ahead(Head(half))) return {{}, Head(half)};
  }
  Corridor corridor;
  // Each edge crossed runs from the right of the segment to its left.
  for (half = Next(half);;) {
    corridor.crossed.push_back({Origin(half), Head(half)});
    if (halves_[half].fixed) return corridor;
    const int beyond = Twin(half);
    const int side = Side(from, to, Apex(beyond));
    if (side == 0) {
      corridor.reached = Apex(beyond);
      return corridor;
    }
    half = side > 0 ? Next(beyond) : Previous(beyond);
  }
}

// A positive sum means the far apex is strictly inside the circle through the triangle. Four
// points on one circle pass, or their diagonal would flip for ever: (0,0), (2,0), (1,1) against
// (1,-1) give 4 + 4 - 8 = 0.
bool Triangulation::IsDelaunay(int half) const {
  const Cell d = cells_[Apex(Twin(half))];
  const auto term = [&](int lifted, int a, int b) {
    const std::int64_t x = cells_[lifted].x - d.x, y = cells_[lifted].y - d.y;
    return Wide{x * x + y * y} * Turn(d, cells_[a], cells_[b]);
  };
  const int a = Origin(half), b = Head(half), c = Apex(half);
  return term(a, b, c) + term(b, c, a) + term(c, a, b) <= 0;
}

// The edge's ends must lie strictly on either side of the other diagonal; otherwise the flip would
// make a flat or overturned triangle.
bool Triangulation::CanFlip(int half) const {
  const int c = Apex(half), d = Apex(Twin(half));
  return Side(c, d, Origin(half)) * Side(c, d, Head(half)) < 0;
}

int Triangulation::AddTriangle(bool inside) {
  halves_.resize(halves_.size() + 3);
  inside_.push_back(inside);
  return static_cast<int>(inside_.size()) - 1;
}

// Moves a side to a new number with its flags and winding, and tells its twin. Join writes blank
// records instead, so Refine judges a new diagonal afresh.
void Triangulation::Place(int half, const HalfEdge& value) {
  halves_[half] = value;
  leaving_[value.origin] = half;
  if (value.twin != kNone) halves_[value.twin].twin = half;
}

void Triangulation::Join(int half, int origin, int twin, int twin_origin) {
  Place(half, {.origin = origin, .twin = twin});
  Place(twin, {.origin = twin_origin, .twin = half});
}

int Triangulation::InsertAt(Location location, Vec2 point) {
  const int half = location.half;
  if (location.kind == Location::kAtOrigin) return Origin(half);
  const int centre = point_count();
  points_.push_back(point);
  cells_.push_back(Snap(point));
  leaving_.push_back(kNone);
  const bool inside = inside_[half / 3];
  if (location.kind == Location::kInTriangle) {
    Fan(centre, std::array{half, Next(half), Previous(half)},
        std::array{half / 3, AddTriangle(inside), AddTriangle(inside)});
  } else {
    const int twin = Twin(half);
    Fan(centre, std::array{Next(half), Previous(half), Next(twin), Previous(twin)},
        std::array{half / 3, twin / 3, AddTriangle(inside), AddTriangle(inside)});
  }
  RestoreDelaunay();
  return centre;
}

// Fills the polygon of the `rim` half-edges with `triangles` that meet at the centre.
void Triangulation::Fan(int centre, std::span<const int> rim, std::span<const int> triangles) {
  std::array<HalfEdge, 4> outer;
  const size_t count = rim.size();
  // Copied first, as the new triangles reuse the slots of the old.
  for (size_t k = 0; k < count; ++k) outer[k] = halves_[rim[k]];
  for (size_t k = 0; k < count; ++k) {
    const int first = 3 * triangles[k];
    const size_t next = (k + 1) % count;
    Place(first, outer[k]);
    Join(first + 1, outer[next].origin, 3 * triangles[next] + 2, centre);
    doubtful_.push_back(first);
    if (inside_[triangles[k]]) touched_.push_back(triangles[k]);
  }
}

// Both half-edges keep their numbers, and become the other diagonal.
void Triangulation::Flip(int half) {
  const int twin = Twin(half);
  const HalfEdge bc = halves_[Next(half)], ca = halves_[Previous(half)];
  const HalfEdge ad = halves_[Next(twin)], db = halves_[Previous(twin)];
  // For an edge from a to b with apexes c and d, the triangles abc and bad become dca and cdb.
  Join(half, db.origin, twin, ca.origin);
  Place(Next(half), ca);
  Place(Previous(half), ad);
  Place(Next(twin), db);
  Place(Previous(twin), bc);
  doubtful_.insert(doubtful_.end(), {Next(half), Previous(half), Next(twin), Previous(twin)});
  if (inside_[half / 3]) touched_.insert(touched_.end(), {half / 3, twin / 3});
}

void Triangulation::RestoreDelaunay() {
  while (!doubtful_.empty()) {
    const int half = doubtful_.back();
    doubtful_.pop_back();
    // No CanFlip is needed: an edge that fails the circle test always has a strictly convex
    // quadrilateral round it.
    if (!halves_[half].fixed && !IsDelaunay(half)) Flip(half);
  }
}

// Flips the edges out of the corridor. One of them can always be flipped.
void Triangulation::Clear(const Corridor& corridor, int from) {
  // Holds pairs of points, since flips move sides to other numbers.
  std::deque<Segment> crossed(corridor.crossed.begin(), corridor.crossed.end());
  for (; !crossed.empty(); crossed.pop_front()) {
    const int half = *FindHalf(crossed.front()[0], crossed.front()[1]);
    if (CanFlip(half)) {
      Flip(half);
      doubtful_.push_back(half);
    }
    // Also holds for an edge that could not be flipped yet, which waits at the back until its
    // neighbours have changed. A diagonal that ends at `from` or `reached` gives 0 and is done.
    if (Side(from, corridor.reached, Origin(half)) * Side(from, corridor.reached, Head(half)) < 0) {
      crossed.push_back({Origin(half), Head(half)});
    }
  }
}

bool Triangulation::InsertInside(Vec2 point, int start) {
  const Location location = Locate(Snap(point), start);
  if (location.kind == Location::kAtOrigin || !inside_[location.half / 3]) return false;
  if (location.kind == Location::kOnEdge && halves_[location.half].fixed) return false;
  InsertAt(location, point);
  return true;
}

}  // namespace qk
