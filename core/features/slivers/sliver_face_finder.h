// Sliver faces as cleaning, healing and releases before 16.1 find and remove them.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "qk/errors.h"

namespace qmr {

// What RemoveSliverFace answers for a face that proves to be no sliver at its own width.
inline constexpr int kNotASliver = QK_ERROR_not_applicable;

class SliverFaceFinder {
 public:
  SliverFaceFinder(std::vector<Tag> faces, double tolerance, int version);
  SliverFaceFinder(Tag body, double tolerance, int version);

  // Appends the slivers that are not marked small, each with the width 0, and marks them, their
  // edges and their neighbours with the tiny-feature attributes. Returns a kernel code.
  int FindSliverFaces(std::vector<Tag>& faces, std::vector<double>& widths) const;

  // Removes the face, or leaves it as it was. From release 16.0 the tolerance is the one given, or
  // for 0 the face's own width; before, it is the finder's. Returns 0; kLeftAlone; kNotASliver;
  // or the code of a failure.
  int RemoveSliverFace(Tag face, double tolerance);

  // The same for each, with a flag appended; then repairs the edges that are left of them. Returns
  // the code for the last face.
  int RemoveSliverFaces(std::span<const Tag> faces, std::span<const double> tolerances,
                        std::vector<bool>& removed);

  const std::vector<Tag>& touched_edges() const { return touched_edges_; }

 private:
  std::vector<Tag> faces_;
  double tolerance_;
  std::vector<Tag> touched_edges_;
  int version_;
};

}  // namespace qmr
