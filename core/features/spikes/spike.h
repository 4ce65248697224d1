// Spikes as body cleaning, and releases before 16.1, know them: runs of fins of one loop that go
// out to a tip and come back along themselves.
#pragma once

#include <span>
#include <vector>

#include "core/features/protected_removal.h"
#include "core/math/tag.h"

namespace qmr {

struct Spike {
  void AddFin(Tag fin);
  void PrependFin(Tag fin);

  std::vector<Tag> fins;   // In the order of the loop.
  std::vector<Tag> edges;  // Of those fins.
  Tag tip = kNullTag;
  double width = 0;  // The greatest distance found between the sides.
  double tolerance = 0;
  bool check_neighbours = true;  // Leave the spike if there are short edges round it.
  bool hinged = false;           // Set by the removal: closing its mouth would pinch another face.
  int version = 0;
};

// Whether the shorter fin runs within the tolerance of the longer all the way. `width` is only ever
// raised. Returns a kernel code.
int IsSpikeBetweenFins(Tag fin_1, Tag fin_2, double tolerance, bool& is_spike, double& width);

// Fills in the fins, edges and tip of a spike that a caller gave by its edges. Returns 0, or
// kLeftAlone when they do not lie in one loop.
int ValidateInputSpike(std::span<const Tag> edges, Spike& spike);

// Cuts the spike off its face and removes what is cut off. Returns 0; kLeftAlone; kFailed, which
// the caller must undo; or the code of an inquiry.
int RemoveSpike(Spike& spike);

// Drops the fins that have died since the spike was found, and says what is left.
enum class SpikeState { kUsable, kGone, kBroken };
SpikeState ValidateSpikeFins(Spike& spike);

// The spikes of one run. It appends to the three lists, which it borrows.
class SpikeRemover {
 public:
  SpikeRemover(std::span<const Tag> faces, double tolerance, std::vector<Spike>& spikes,
               std::vector<double>& widths, std::vector<bool>& removed, int version);
  SpikeRemover(Tag body, double tolerance, std::vector<Spike>& spikes, std::vector<double>& widths,
               std::vector<bool>& removed, int version);

  // Marks the edges and tip of each spike with its place in the list. The widths appended are 0.
  // Returns the code for the last loop.
  int IdentifySpikes();

  // Each spike is removed or left as it was. Returns the code for the last.
  int RemoveSpikes();

 private:
  std::vector<Tag> loops_;
  double tolerance_;
  int version_;
  std::vector<Spike>& spikes_;
  std::vector<double>& widths_;
  std::vector<bool>& removed_;
};

}  // namespace qmr
