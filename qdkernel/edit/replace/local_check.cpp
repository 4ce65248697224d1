#include "qdkernel/edit/replace/local_check.h"

#include <set>

#include "qdkernel/check/checker.h"
#include "qdkernel/check/face_pairs.h"
#include "qdkernel/query/boxes.h"

namespace qk {

Faults BoundaryFaults(Face face) {
  return Check(
      face,
      {.geometry = GeometryStage::kOff, .continuity = false, .meshes = false, .size_box = false});
}

std::vector<Face> ClashingFaces(std::span<const Face> faces) {
  if (faces.empty()) return {};
  const TopolTree tree(faces.front().body().faces());
  std::set<Face> tried;
  std::vector<Face> clashing;
  for (const Face face : faces) {
    tried.insert(face);
    for (const int index : tree.Meeting(BoxOf(face), kLinearResolution)) {
      const Face other = tree.topols()[index].As<Face>();
      if (!tried.contains(other) && FindClash(face, other)) Append(clashing, {face, other});
    }
  }
  SortUnique(clashing);
  return clashing;
}

}  // namespace qk
