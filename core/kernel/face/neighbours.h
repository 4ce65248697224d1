// What lies round a face. Two faces are neighbours when they share a vertex or a ring edge.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr::ToQKApi::Face {

// ---- Faces. None of these lists the face itself. ----

// The neighbours, as the kernel finds them and in its order.
int AskAdjacentFaces(Tag face, std::vector<Tag>& faces);

// The neighbours; the first keeps what the set held. Failures are passed over, and the code is that
// of the last ring edge.
int AddNeighbourFaces(Tag face, std::set<Tag>& faces);
int AskNeighbourFaceSet(Tag face, std::set<Tag>& faces);

// The faces across its edges. The set is replaced on success, and else untouched.
int AskEdgeNeighbourFaceSet(Tag face, std::set<Tag>& faces);

// ---- Edges ----

// Every edge at a vertex of the faces; the second adds the face's ring edges.
int AskEdgesAtVerticesOfFaceList(std::span<const Tag> faces, std::set<Tag>& edges);
int AskEdgesAtFace(Tag face, std::set<Tag>& edges);

// The edges that touch the faces only at their vertices.
int AskOuterEdgesAtVertices(std::span<const Tag> faces, std::set<Tag>& edges);

// ---- Connected regions. They include the face, pass over failures and return 0. ----

// Chooses the faces through which a region may spread.
class Predicate {
 public:
  virtual bool Test(Tag /*face*/) { return true; }
  virtual ~Predicate() = default;
};

int AskConnectedFaceSet(Tag face, std::set<Tag>& faces);
int AskConnectedFaces(Tag face, std::vector<Tag>& faces);  // In ascending order.

// Empty when the face itself is refused. No face is tested twice.
int AskConnectedFacesWhere(Tag face, std::set<Tag>& faces, Predicate& predicate);

// One layer of that growth: sorts the faces at the vertices and edges, other than those of the
// frontier and those sorted already, into `accepted` and `rejected`. Returns the last code.
int ExpandRegionStep(const std::set<Tag>& vertices, const std::set<Tag>& edges,
                     const std::set<Tag>& frontier, std::set<Tag>& rejected,
                     std::set<Tag>& accepted, Predicate& predicate);

}  // namespace qmr::ToQKApi::Face
