// Where a curve or surface meets itself, other than at a seam or a pole.
#pragma once

#include <vector>

#include "qdkernel/geom/surface.h"

namespace qk {

struct CurveSelfContact {
  Interval loop;  // its ends are the two parameters that meet
  Vec3 position;
};

struct SurfaceSelfContact {
  std::vector<UvBox> regions;  // the two that meet, or the one that folds over
  Vec3 position;
};

// The contacts of a B-curve or SP-curve, ascending by their first parameter. An overlap gives a
// few.
std::vector<CurveSelfContact> FindSelfContacts(const Curve& curve);

// Those of a B-surface, an offset, a spun or a swept surface. The search is bounded: a surface that
// is tangled all over gives only some.
std::vector<SurfaceSelfContact> FindSelfContacts(const Surface& surface);

// A way between two points that leads no farther than this from them is only a bend.
inline constexpr double kLeastExcursion = 4 * kLinearResolution;
// Two sides of a corner are a contact only where their gap is at most this times the excursion.
inline constexpr double kSharpestCorner = 1e-4;

// Whether two points that are `gap` apart are a contact, if the way between them along the geometry
// leads `excursion` away. Two sides of a sharp corner or of a cusp are not.
inline bool IsSelfContact(double gap, double excursion) {
  return excursion > kLeastExcursion &&
         gap <= std::min(kLinearResolution, kSharpestCorner * excursion);
}

}  // namespace qk
