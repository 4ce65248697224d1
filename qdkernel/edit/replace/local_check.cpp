#include "qdkernel/edit/replace/local_check.h"

#include <set>

#include "qdkernel/check/checker.h"
#include "qdkernel/check/face_pairs.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/face_index.h"

namespace qk {

Faults BoundaryFaults(Face face) {
  return Check(
      face,
      {.geometry = GeometryStage::kOff, .continuity = false, .meshes = false, .size_box = false});
}

std::vector<Face> ClashingFaces(std::span<const Face> faces) {
  if (faces.empty()) return {};
  const Body body = faces.front().body();
  std::set<Face> tried;
  std::vector<Face> clashing;
  for (const Face face : faces) {
    tried.insert(face);
    for (const Face other : FacesMeeting(body, BoxOf(face), kLinearResolution)) {
      if (!tried.contains(other) && FindClash(face, other)) Append(clashing, {face, other});
    }
  }
  SortUnique(clashing);
  return clashing;
}

}  // namespace qk
