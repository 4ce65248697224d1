// What a face's domain says of the face, its loops and its fins.
#pragma once

#include <vector>

#include "qdkernel/query/domain/face_domain.h"

namespace qk {

// The QK_LOOP_type_ token of a loop. On a mesh the largest loop is outer and the others inner.
int LoopType(Loop loop);

// The largest outer loop, or else the one that closes at a pole, or null.
Loop OuterLoop(Face face);

// Whether the face is the whole of its uv box, within the precisions of its edges.
bool FillsUvBox(Face face);

// The path of a fin over its face's surface, continuous except through a pole. An SP-curve keeps
// its own parameters; any other has its middle in the base range, and on a seam the face's side of
// it.
class FinPath {
 public:
  // Refuses a fin without geometry, and one whose face has no surface.
  explicit FinPath(Fin fin);

  // At a parameter of the fin's geometry.
  Vec2 At(double t) const;
  UvBox Box() const;

 private:
  std::shared_ptr<const FaceDomain> domain_;
  std::vector<const UvArc*> arcs_;
  Vec2 shift_;
};

}  // namespace qk
