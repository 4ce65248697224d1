// Whether a step of preprocessing left the faces where it worked faultier than it found them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/math/fault_counts.h"
#include "core/math/tag.h"

namespace qmr {

// The checker's faults, counted by state.
using FaultTally = FaultCounts;

// The faults of an edge with its fins and vertices, in full: the geometry of its curve and of its
// fins' curves, and their kinks. Nothing when the edge cannot be checked.
std::optional<FaultTally> EdgeFaults(Tag edge);

// Counts the checker's faults of some faces and their neighbours, each face alone and each pair of
// them, before a step; then tells whether the same place has more after it.
class FaultWatch {
 public:
  // The faces of the edges, and those at their vertices.
  static FaultWatch AroundEdges(std::span<const Tag> edges);
  // The faces and their neighbours.
  static FaultWatch AroundFaces(std::span<const Tag> faces);

  // Whether the place has more faults of some state than before. The step may have made new edges
  // or faces in the place; they are looked at too. Faces that no longer exist count nothing. A
  // place that cannot be checked counts as faultier.
  bool Worsened(std::span<const Tag> new_edges = {}, std::span<const Tag> new_faces = {}) const;

 private:
  explicit FaultWatch(std::set<Tag> faces);

  std::set<Tag> faces_;
  std::optional<FaultTally> faults_;  // nothing when the place could not be checked
};

// What a change made in its place, for the watch to look at too.
struct Made {
  std::vector<Tag> edges, faces;
};

// Makes one change. When `careful`, the place that `watch` names is watched over it, and the
// change is undone if it leaves the place faultier; the answer is whether the change stands.
bool ChangeUnlessFaultier(bool careful, const std::function<FaultWatch()>& watch,
                          const std::function<Made()>& change);

// Runs a step over the whole body at once, and keeps what it did unless the body comes out with
// more faults than it had. Otherwise the step is undone and run again with `careful` set, in which
// it watches the place of each change and undoes those that leave their place faultier. Most
// bodies thus pay for two checks of the whole body, and only a body that a change harms for the
// checks of each place.
void KeepUnlessFaultier(Tag body, const std::function<void(bool careful)>& step);

}  // namespace qmr
