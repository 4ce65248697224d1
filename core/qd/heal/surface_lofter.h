// Rebuilding a corrupt B-surface as a loft through its own iso-curves.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// One attempt on one surface.
class SurfaceLofter {
 public:
  // With `use_point`, the direction of the loft is chosen at those parameters.
  SurfaceLofter(Tag surf, double tolerance, int version, bool use_point, const Vector2& point);

  // The result, which is the caller's; null until a loft succeeds.
  Tag LoftedSurf() const { return lofted_surf_; }

  // Whether a grid over `surf` stays within the tolerance of `lofted`. Returns 0.
  int CheckDeviation(Tag surf, Tag lofted, bool& ok) const;

 private:
  Tag lofted_surf_ = kNullTag;
};

// 0 when a surface was made.
int LoftFaceSurface(SurfaceLofter& lofter, bool fewer_sections);

}  // namespace qmr
