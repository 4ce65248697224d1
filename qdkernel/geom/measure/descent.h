// The machinery under the nearest-point searches: going downhill, and visiting cells best first.
#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "qdkernel/geom/measure/nearest.h"
#include "qk/classes.h"

namespace qk {

// A local minimum in `part` of the distance to `point`, no farther than the start. Corners are
// found like any other minimum. No step is longer than `reach`. With `handed`, it begins from the
// jet there where that is the one at `start`, and leaves there the jet at the end where it has it,
// or nothing (see NearestFrom); the answer is the same with it or without.
CurvePoint Descend(const Curve& curve, const Vec3& point, double start, Interval part,
                   double reach, std::optional<HandedJet>* handed = nullptr);

struct Descent {
  SurfacePoint end;
  bool converged = false;  // false where a crease got in the way
};

// The same on a surface. No step is longer than `reach` in either parameter. `at_start`, if given,
// is StartOfDescent(surface, start, part).
Descent Descend(const Surface& surface, const Vec3& point, Vec2 start, const UvBox& part,
                Vec2 reach, const SurfaceJet* at_start = nullptr);

// The surface's jet of order 2 at `start` within `part`: what a descent on it begins from, so that
// many descents from one start can share it.
inline SurfaceJet StartOfDescent(const Surface& surface, Vec2 start, const UvBox& part) {
  return surface.Evaluate(start, 2, SidesWithin(part, start));
}

// A function of two parameters that is put to Descend as a surface, but is no geometry.
class AuxiliarySurface : public Surface {
 public:
  QK_CLASS_t kind() const final { return QK_CLASS_null; }
  GeometryPtr With(std::span<const GeometryPtr>) const final { return nullptr; }
  GeometryPtr Transformed(const Transform&) const final { return nullptr; }

 protected:
  using Surface::Surface;
};

// A part of a range, as at most two stretches of the base range.
class BaseStretches {
 public:
  struct Stretch {
    Interval base;
    double shift;  // from the base range back into the part
  };

  BaseStretches(const ParameterRange& range, Interval part);

  const Stretch* begin() const { return stretches_.data(); }
  const Stretch* end() const { return stretches_.data() + count_; }

 private:
  std::array<Stretch, 2> stretches_{};
  int count_ = 1;
};

// Whether `part` passes an end of a range that is not periodic, so that the cached cells miss it.
inline bool Overruns(const ParameterRange& range, Interval part) {
  const double slack = SideSlack(range.interval);
  return !range.periodic &&
         (part.low < range.interval.low - slack || part.high > range.interval.high + slack);
}

// Calls `visit(cell, distance)` for the simple cells under `root` that `wanted` admits, in the
// order of their boxes' distance from `point`, for as long as that is below `limit()`.
template <class Cell, class Wanted, class Limit, class Visit>
void VisitNearestFirst(const Cell& root, const Vec3& point, const Wanted& wanted,
                       const Limit& limit, const Visit& visit) {
  struct Entry {
    double distance_squared;
    const Cell* cell;
    bool operator<(const Entry& other) const { return distance_squared > other.distance_squared; }
  };
  const auto entry = [&](const Cell& cell) {
    return Entry{wanted(cell) ? cell.tight_box().DistanceSquaredTo(point) : kInfinity, &cell};
  };
  const auto promising = [&](const Entry& e) {
    return limit() > 0 && e.distance_squared < Square(limit());
  };
  const auto from_centre = [&](const Entry& e) {
    return DistanceSquared(e.cell->tight_box().centre, point);
  };

  constexpr size_t kUsualEntries = 128;
  alignas(Entry) std::array<std::byte, kUsualEntries * sizeof(Entry)> buffer;
  std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
  std::pmr::vector<Entry> waiting(&memory);
  waiting.reserve(kUsualEntries);
  const auto put_off = [&](const Entry& e) {
    if (!promising(e)) return;
    waiting.push_back(e);
    std::push_heap(waiting.begin(), waiting.end());
  };

  for (Entry current = entry(root); promising(current);) {
    if (current.cell->simple()) {
      visit(*current.cell, std::sqrt(current.distance_squared));
    } else {
      Entry near = entry(current.cell->child(0)), far = entry(current.cell->child(1));
      const bool tied = near.distance_squared == far.distance_squared;
      if (tied ? from_centre(far) < from_centre(near) : near < far) std::swap(near, far);
      put_off(far);
      if (promising(near) && (waiting.empty() || !(near < waiting.front()))) {
        current = near;
        continue;
      }
      put_off(near);
    }
    if (waiting.empty()) return;
    std::pop_heap(waiting.begin(), waiting.end());
    current = waiting.back();
    waiting.pop_back();
  }
}

// Whether the distance from a point about `distance` away may have several minima over a simple
// cell: the point is not well inside its least radius of curvature.
template <class Cell>
bool MayBeAmbiguous(const Cell& cell, double distance) {
  return distance * cell.curvature() > 1;
}

}  // namespace qk
