// Small faces: those that fit in a ball whose radius is the tolerance.
#pragma once

#include <map>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// `size` is the face's area, where the test got as far as measuring it. A face that the kernel
// cannot judge is not small. Returns a kernel code.
int IsFaceSmall(Tag face, double tolerance, bool& small, double& size);

// False when the face's vertices alone show that it is not small.
bool SmallFacePreFilter(Tag face, double tolerance);

// Both return a kernel code, and give zeros on failure.
int DistanceBetweenVertices(Tag first, Tag second, double& distance);
int FaceAreaAndCentroid(Tag face, double& area, Vector3& centroid);

class SmallFaceFinder {
 public:
  SmallFaceFinder(std::vector<Tag> faces, double tolerance, int version);
  SmallFaceFinder(Tag body, double tolerance, int version);

  // Appends the small faces and their areas, and marks them and their edges with the tiny-feature
  // attributes. `input_map` leads from the place of a face in the finder's list to that in `faces`.
  int FindSmallFaces(std::vector<Tag>& faces, std::vector<double>& sizes,
                     std::map<int, int>* input_map = nullptr) const;

  // `removed` says for each face whether it is gone. Returns 0.
  int RemoveSmallFaces(const std::vector<Tag>& faces, const std::vector<double>& sizes,
                       std::vector<bool>& removed, bool wound_healing) const;

 private:
  Tag body_ = kNullTag;
  std::vector<Tag> faces_;
  double tolerance_;
  int version_;
};

}  // namespace qmr
