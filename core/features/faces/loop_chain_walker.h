#pragma once

#include <array>
#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// A run of the fins of a loop between vertices where three edges or more meet.
struct LoopChain {
  LoopChain(Tag face, double tolerance);

  // Takes the fin's edge, unless the kernel cannot say what it is.
  void AddFin(Tag fin);
  // 0 when both end edges carry on smoothly into another edge, 1 when one does, 2 when neither.
  int Categorise();
  // Puts the other chain's edges before this one's.
  void PrependChain(const LoopChain& other);
  // Returns a kernel code.
  int DeleteRedundantEdges() const;

  int category = 0;
  std::vector<Tag> edges;  // In loop order.
  Tag face;
  Tag surface = kNullTag;
  std::set<Tag> face_edges;
  Tag start_vertex = kNullTag;
  Tag end_vertex = kNullTag;
  double tolerance;

 private:
  // Whether some other edge at the vertex bends away from this one by less than the tolerance
  // allows over the longer of the two.
  bool ContinuesSmoothly(Tag edge, Tag vertex) const;
};

// Walks the fins of a loop once round, from its first fin: `for (Tag fin : LoopFins(loop))`.
// Stepping throws qmr_unexpected when the kernel cannot give the next fin.
class LoopFinIterator {
 public:
  LoopFinIterator(Tag fin, int index, Tag loop) : fin_(fin), index_(index), loop_(loop) {}

  Tag operator*() const { return fin_; }
  LoopFinIterator& operator++();
  bool operator==(const LoopFinIterator& other) const {
    return fin_ == other.fin_ && index_ == other.index_;
  }

 private:
  Tag fin_;
  int index_;
  Tag loop_;
};

struct LoopFins {
  // A loop that cannot be asked has no fins.
  explicit LoopFins(Tag loop);
  LoopFinIterator begin() const { return {first_fin, 0, loop}; }
  LoopFinIterator end() const { return {first_fin, fin_count, loop}; }

  Tag loop;
  Tag first_fin = kNullTag;
  int fin_count = 0;
};

// Merges a face of one loop into the neighbour across its only sharp-ended side.
class LoopChainWalker {
 public:
  LoopChainWalker(Tag face, double tolerance) : face_(face), tolerance_(tolerance) {}

  // Call it with each fin of the loop, in order.
  void VisitFin(Tag fin);
  // Unless this is 0 there is nothing to merge.
  int status() const { return status_; }

  // 0, with the surviving edges of the face appended; 1 when the face does not qualify; 2, with the
  // model unchanged, when the attempt fails.
  int MergeFaceAlongChain(std::vector<Tag>& edges);

 private:
  void CloseLastChain();
  // The chain of the highest category, when it is the only one of it.
  void FindHighestChain();
  bool FacesMerged(Tag neighbour) const;
  bool ReplaceWithNeighbourSurface(Tag neighbour) const;
  bool DeleteFaceFromSheetIfFree() const;

  int status_ = 0;
  std::vector<LoopChain> chains_;
  std::array<int, 3> category_counts_{};
  int max_category_ = 0;
  int max_chain_ = -1;
  Tag face_;
  double tolerance_;
};

}  // namespace qmr
