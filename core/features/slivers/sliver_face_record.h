// The boundary of a sliver face, cut at its corners into long sides and short ends.
#pragma once

#include <array>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

struct SliverChain {
  // The start of its first fin and the end of its last; null without fins.
  std::array<Tag, 2> ChainEndVertices() const;

  std::vector<Tag> fins;  // In the order of the loop.
  double length = 0;
};

// A record serves for one removal.
struct SliverFaceRecord {
  struct Choices {
    // Leave a sliver that has short edges round it, and merge vertices that come to touch.
    bool check_spokes = true;
    bool retrim_edges = true;        // Repair the edge that is left.
    bool try_chain_collapse = true;  // First try to merge the face into a neighbour.
  };

  SliverFaceRecord(Tag face, double tolerance, int version, Choices choices)
      : face(face), tolerance(tolerance), version(version), choices(choices) {}

  // In this order. The first returns kFailed unless the face has one loop with fins; after any
  // failure the chains made so far stay.
  int BuildChains();
  void JoinFirstAndLastChains();
  void ClassifyChains();

  const SliverChain& Side(int i) const { return chains[lengthwise[i]]; }

  Tag face;
  double tolerance;
  int version;
  Choices choices;
  std::vector<SliverChain> chains;
  std::vector<int> lengthwise;  // Places in `chains`; the longest comes first.
  std::vector<int> widthwise;
};

}  // namespace qmr
