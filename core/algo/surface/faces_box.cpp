/*
 * Gathers the faces that lie on a surface and has the kernel box them as one list; the centre
 * comes from that same box.
 */
#include "core/algo/surface/faces_box.h"

#include <vector>

#include "core/kernel/surf.h"
#include "core/kernel/topol.h"

namespace qmr {

bool SurfFacesBox(Tag surf, Box3& box) {
  std::vector<Tag> faces;
  return ToQKApi::Surf::AskFaces(surf, faces) == 0 && !faces.empty() &&
         ToQKApi::Topol::FindBoxOfList(faces, box) == 0;
}

bool SurfFacesBoxCentre(Tag surf, Vector3& centre) {
  Box3 box;
  if (!SurfFacesBox(surf, box)) return false;
  centre = BoxCentre(box);
  return true;
}

}  // namespace qmr
