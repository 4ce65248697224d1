/*
 * Checks faces after a change: for faults in the fit of one face's boundary, with the geometry,
 * continuity, mesh and size stages switched off, and for clashes with the faces of the body whose
 * boxes come near.
 */
#include "qdkernel/edit/replace/local_check.h"

#include <algorithm>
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
  std::vector<Face> clashing;
  for (const auto& [face, other] : ClashingPairs(faces)) Append(clashing, {face, other});
  SortUnique(clashing);
  return clashing;
}

std::set<std::pair<Face, Face>> ClashingPairs(std::span<const Face> faces) {
  std::set<std::pair<Face, Face>> clashing;
  if (faces.empty()) return clashing;
  const Body body = faces.front().body();
  std::set<Face> tried;
  for (const Face face : faces) {
    tried.insert(face);
    for (const Face other : FacesMeeting(body, BoxOf(face), kLinearResolution)) {
      // Skips the face itself and pairs already tested from the other side: with A and B both
      // given, A tries B but B does not try A.
      if (!tried.contains(other) && FindClash(face, other))
        clashing.insert(std::minmax(face, other));
    }
  }
  return clashing;
}

}  // namespace qk
