// One try at a replacement: the surfaces, then the vertices' points, the edges and the vertices'
// balls.
#pragma once

#include <set>

#include "qdkernel/edit/replace/replace_surfaces.h"

namespace qk {

// How bold a try is. By default things move by about the tolerance, to where the surfaces meet.
struct Approach {
  std::set<Topol> staying = {};  // edges and vertices that keep their places instead
  bool all_stay = false;
  bool far = false;  // things move as far as the surfaces did, and short edges may vanish
};

struct Rebuilt : ReplaceResult {
  std::vector<Face> faces;       // those given, or what they have merged into
  std::vector<Face> neighbours;  // the others whose boundaries have changed
};

// Checks nothing. After a failure, which lists all its culprits, the caller must undo the changes.
Rebuilt RebuildBoundary(std::span<const Replacement> replacements, const ReplaceOptions& options,
                        const Approach& approach);

}  // namespace qk
