// Loops. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr::ToQKApi::Loop {

// ---- The topology of a loop. Lists are in its order. ----

// `face` is not preset.
int AskFace(Tag loop, Tag& face);
int AskSurf(Tag loop, Tag& surf);

// Null for an isolated vertex.
int AskFirstFin(Tag loop, Tag& fin);
int CountFins(Tag loop, int& count);
int AskFins(Tag loop, std::vector<Tag>& fins);
int AskEdges(Tag loop, std::vector<Tag>& edges);
int AskVertices(Tag loop, std::vector<Tag>& vertices);
int AskVertexSet(Tag loop, std::set<Tag>& vertices);

// Up to the first failure.
int AskFinsOfLoops(std::span<const Tag> loops, std::vector<Tag>& fins);
int AskFinsOfLoopSet(const std::set<Tag>& loops, std::set<Tag>& fins);

int AskFinsEndingAt(Tag loop, Tag vertex, std::vector<Tag>& fins);

// Ascending.
int AskCommonVertices(Tag loop_1, Tag loop_2, std::vector<Tag>& vertices);

// ---- Its type ----

// QK_LOOP_type_ tokens; QK_LOOP_type_unclear on failure. The second returns 0.
int AskType(Tag loop, int& type);
int AskTypes(std::span<const Tag> loops, std::vector<int>& types);

int IsOuter(Tag loop, bool& is_outer);
int HasType5410(Tag loop, bool& is_vertex);
int HasType5413(Tag loop, bool& is_inner);

// Whether it is one vertex without fins.
int IsIsolated(Tag loop, bool& isolated);

// ---- Euler operations, which preset nothing. A fin stands for the vertex at which it ends. ----

// Joins two loops of a face by a new edge; the second dies.
int EulerDeleteMakeEdge(Tag fin_1, Tag fin_2, Tag& new_edge);
int EulerDeleteMakeEdgeRaw(Tag loop_1, Tag fin_1, Tag loop_2, Tag fin_2, Tag& new_edge);

// The new face gets the fins after `fin_1`, up to and including `fin_2`.
int EulerMakeEdgeFace(Tag loop, Tag fin_1, Tag fin_2, Tag& new_face, Tag& new_edge);

int EulerDeleteIsolated(Tag loop);
int EulerTransfer(Tag loop, Tag face);

// For the loop of a ring edge that has both fins in one face. Both its loops go with it.
int DeleteRingEdge(Tag loop);

// ---- Making each fin curve meet the next ----

// Within 1e-6 in model space or, `in_uv`, within the tolerance in the surface's parameters. Then
// `unwrap` also shifts curves by whole periods to join up, and `into_range` the whole loop as well.
// Appends the vertices that were moved.
int CloseGaps(Tag loop, bool move_vertices, bool in_uv, bool unwrap, bool into_range,
              double tolerance, std::vector<Tag>* moved_vertices = nullptr);

// With none of those flags. `moved_vertices` is replaced on success only.
int CloseGapsDefault(Tag loop, std::vector<Tag>& moved_vertices);

}  // namespace qmr::ToQKApi::Loop
