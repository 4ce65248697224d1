// The members of general.h that ask about regions and shells.
#include <algorithm>

#include "core/kernel/conventions.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "qk/regions.h"
#include "qk/topology.h"

namespace qmr::ToQKApi {
namespace {

// Wraps the kernel's questions about regions and shells as calls that fill standard containers and
// return the kernel's code. The faces of a shell come in three forms: with orientations, as a list
// without repeats, and as a set. The last two go through this adapter, which passes null for the
// orientations so that the call has the count and array shape AskList works with.
int AskFacesOfShell(Tag shell, int* n_faces, Tag** faces) {
  return QK_SHELL_ask_oriented_faces(shell, n_faces, faces, nullptr);
}

}  // namespace

int AskRegionShells(Tag region, std::vector<Tag>& shells) {
  return AskList(shells, QK_REGION_ask_shells, region);
}

int AskShellWireframeEdges(Tag shell, std::vector<Tag>& edges) {
  return AskList(edges, QK_SHELL_ask_wireframe_edges, shell);
}

int AskAdjacentRegions(Tag region, std::vector<Tag>& regions) {
  return AskList(regions, QK_REGION_ask_regions_adjacent, region);
}

int AskShellRegion(Tag shell, Tag& region) { return AskValue(region, QK_SHELL_ask_region, shell); }

int AskShellOrientedFaces(Tag shell, std::vector<Tag>& faces, std::vector<bool>& orientations) {
  KernelArray<Tag> tags;
  KernelArray<QK_LOGICAL_t> logicals;
  const int code =
      CallOn(QK_SHELL_ask_oriented_faces, shell, tags.count_out(), tags.out(), logicals.out());
  faces.assign(tags.begin(), tags.end());
  orientations.clear();
  // The orientations come without a count of their own, so the number of faces limits them. Entry
  // i belongs to face i.
  for (QK_LOGICAL_t logical : logicals.First(tags.size())) orientations.push_back(IsTrue(logical));
  return code;
}

int AskShellFacesUnique(Tag shell, std::vector<Tag>& faces) {
  const int code = AskList(faces, AskFacesOfShell, shell);
  std::set<Tag> seen;
  // Keeps the first mention of each face and the order of the list, so 7, 9, 7 becomes 7, 9. The
  // set is captured by reference, so it remembers across the whole pass.
  std::erase_if(faces, [&](Tag face) { return !seen.insert(face).second; });
  return code;
}

int AskShellFaceSet(Tag shell, std::set<Tag>& faces) {
  return AskList(faces, AskFacesOfShell, shell);
}

int AskShellEdgeSet(Tag shell, std::set<Tag>& edges) {
  // Emptied first, so a failure to get the faces does not leave edges from an earlier call.
  edges.clear();
  std::set<Tag> faces;
  if (int code = AskShellFaceSet(shell, faces)) return code;
  return Face::AskEdgesOfFaceSet(faces, edges);
}

int MakeRegionSolid(Tag region) { return CallOn(QK_REGION_make_solid, region); }
int MakeRegionVoid(Tag region) { return CallOn(QK_REGION_make_void, region); }

int CombineRegionBodies(Tag region, Tag donor) {
  return CallOn(QK_REGION_combine_bodies, region, donor);
}

}  // namespace qmr::ToQKApi
