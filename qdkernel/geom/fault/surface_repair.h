// Sound B-surfaces to stand in for faulty surfaces, with their normals on the same side.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/surfaces/bsurface.h"

namespace qk {

// A flaw to get rid of.
struct SurfaceFlaw {
  std::vector<UvBox> regions;
  Vec3 position;
};

struct MendedSurface {
  BSurfacePtr surface;
  double deviation;  // of the original from it, leaving out what is near a flaw
};

// One surface without faults or creases, from which the original strays by no more than `tolerance`
// except within ten times that of a flaw. An unbounded surface is taken as far as a model can
// reach.
std::optional<MendedSurface> WithoutFlaws(const Surface& surface,
                                          std::span<const SurfaceFlaw> flaws, double tolerance);

// The surface cut, across one direction and in order, into at most four sound patches, so that the
// regions that meet fall into different ones. None where no such cuts are found.
std::vector<MendedSurface> SplitIntoSoundPatches(const Surface& surface,
                                                 std::span<const SurfaceFlaw> flaws,
                                                 double tolerance);

}  // namespace qk
