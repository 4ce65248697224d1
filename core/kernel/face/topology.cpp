#include "core/kernel/face.h"

#include "core/kernel/conventions.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Face {

int AskSurf(Tag face, Tag& surf) { return AskValue(surf, QK_FACE_ask_surf, face); }

int AskOrientedSurf(Tag face, Tag& surf, QK_LOGICAL_t& sense) {
  surf = kNullTag;
  return AskValue(sense, QK_FACE_ask_oriented_surf, face, &surf);
}

int AskSurfsOfFaces(std::span<const Tag> faces, std::vector<Tag>& surfs) {
  return AppendEach(surfs, faces, AskSurf);
}

int AskBody(Tag face, Tag& body) { return AskValue(body, QK_FACE_ask_body, face); }

int AskEdges(Tag face, std::vector<Tag>& edges) { return AskList(edges, QK_FACE_ask_edges, face); }

}  // namespace qmr::ToQKApi::Face
