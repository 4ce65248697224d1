/*
 * Intersects two surfaces in stages: a closed form gives the first findings, a search adds to them
 * where the closed form reports itself incomplete, and a selection then drops whatever lies
 * outside the limits. The selection runs last and over both sources alike. It judges a branch by
 * halving its curve into cells until one is seen to enter the limits or all are ruled out.
 */
#include "qdkernel/geom/intersect/surface_surface.h"

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/intersect/analytic_pairs.h"
#include "qdkernel/geom/intersect/search.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/store/error.h"
#include "qk/classes.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Decides which findings lie within the limits.
class Selection {
 public:
  Selection(const SurfacePair& pair, const IntersectionLimits& limits)
      : pair_(pair), box_(limits.box.value_or(Box3::Around({}, kSizeLimit))) {
    parts_ = {limits.on_a, limits.on_b};
    for (const int side : {0, 1}) {
      // Each given part shrinks the box to that patch's bounds, grown so that points slightly off
      // the surface still count. The box may end up empty.
      if (parts_[side])
        box_ = box_.Intersection(pair[side].Bounds(*parts_[side]).Grown(kOnSurface));
    }
  }

  bool Holds(const Vec3& point) const { return Excess(point) <= kLinearResolution; }

  bool IsEnteredBy(const Branch& branch) const {
    int budget = kMaxCells;
    return !box_.empty() && IsEnteredBy(CurveCell(*branch.curve, branch.interval), budget);
  }

 private:
  // A branch that runs so closely along the limits that this many cells cannot tell is kept.
  static constexpr int kMaxCells = 2000;

  // How far outside the limits the point lies.
  double Excess(const Vec3& point) const {
    double excess = std::sqrt(box_.DistanceSquaredTo(point));
    for (const int side : {0, 1}) {
      if (parts_[side])
        excess = std::max(excess, Nearest(pair_[side], point, *parts_[side]).distance);
    }
    return excess;
  }

  // The budget is shared by the whole recursion, not counted per level, and running out of it
  // counts as entering.
  bool IsEnteredBy(const CurveCell& cell, int& budget) const {
    if (!cell.box().Overlaps(box_, kLinearResolution)) return false;
    const double excess = Excess(cell.curve().Position(cell.part().mid()));
    if (excess <= 2 * kLinearResolution || --budget < 0) return true;
    // No point of a cell is farther from its midpoint than the diagonal. With an excess of 5 and a
    // diagonal of 3 the cell is ruled out, while a diagonal of 8 has both halves tried.
    return excess <= cell.box().diagonal() &&
           (IsEnteredBy(cell.child(0), budget) || IsEnteredBy(cell.child(1), budget));
  }

  const SurfacePair& pair_;
  Box3 box_;
  std::array<std::optional<UvBox>, 2> parts_;
};

}  // namespace

SurfaceIntersection IntersectSurfaces(const Surface& a, const Surface& b,
                                      const IntersectionLimits& limits) {
  Require(a.kind() != QK_CLASS_mesh && b.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes);
  if (&a == &b) return {.coincident = true};

  const SurfacePair pair(a, b);
  ClosedForm known = IntersectInClosedForm(a, b);
  SurfaceIntersection result = std::move(known.found);
  if (!known.complete) SearchForBranches(pair, limits, result);

  const Selection selection(pair, limits);
  std::erase_if(result.points, [&](const Vec3& point) { return !selection.Holds(point); });
  std::erase_if(result.branches,
                [&](const Branch& branch) { return !selection.IsEnteredBy(branch); });
  return result;
}

}  // namespace qk
