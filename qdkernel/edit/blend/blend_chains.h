// The blends among many faces, and how they hang together.
#pragma once

#include <map>
#include <span>

#include "qdkernel/edit/blend/recognise_blend.h"

namespace qk {

// Recognises each face once, so the model must not change during its life.
class BlendFinder {
 public:
  explicit BlendFinder(double tolerance) : tolerance_(tolerance) {}

  // Null for a face that is no blend.
  const BlendShape* ShapeOf(Face face);

  // All of these give faces in tag order, and take them so.
  std::vector<Face> BlendsAmong(std::span<const Face> faces);
  // The blends among the faces by their chains; with `whole`, these take in other faces too.
  std::vector<std::vector<Face>> Chains(std::span<const Face> faces, bool whole);
  std::vector<Face> BlendsRestingOn(std::span<const Face> faces);

 private:
  bool RunsOnInto(const BlendShape& shape, Face next);

  double tolerance_;
  std::map<Face, std::optional<BlendShape>> shapes_;
};

}  // namespace qk
