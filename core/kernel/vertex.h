// Vertices. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr::ToQKApi::Vertex {

// ---- Points and positions ----

// These three preset nothing.
int AskBody(Tag vertex, Tag& body);
int AskPoint(Tag vertex, Tag& point);
int AskPrecision(Tag vertex, double& precision);

// These fail for a vertex without a point. The last appends, and leaves nothing after a failure.
int AskPosition(Tag vertex, Vector3& position);
int AskPositionAndPrecision(Tag vertex, Vector3& position, double& precision);
int AskPositions(std::span<const Tag> vertices, std::vector<Vector3>& positions);

// Both delete the point that the vertex had.
int AttachPoint(Tag vertex, Tag point);
int MovePoint(Tag vertex, const Vector3& position);

// Whether the position is within the tolerance of the vertex's ball. False without a point.
int IsNearPosition(Tag vertex, const Vector3& position, bool& near, double tolerance);

// Whether the two balls are within `extra` of each other.
int AreWithinPrecisions(Tag vertex_1, Tag vertex_2, bool& within, double extra);

// Whether its ball holds a pole or apex of the face's surface. Returns 0.
int LiesOnSurfaceDegeneracy(Tag vertex, Tag face, bool& on_degeneracy);

// ---- Edges: one entry for each edge end, so a closed edge comes twice. ----
// A sense is true where the edge ends at the vertex.

int CountEdges(Tag vertex, int& count);
int AskFirstEdge(Tag vertex, Tag& edge);
int AskOrientedEdges(Tag vertex, std::vector<Tag>& edges, std::vector<bool>* senses = nullptr);
int AskOrientedEdgesAndSenses(Tag vertex, std::vector<Tag>& edges, std::vector<bool>& senses);
int AskOrientedEdgeList(Tag vertex, std::vector<Tag>& edges, std::vector<QK_LOGICAL_t>& senses);
int AskEdgeSet(Tag vertex, std::set<Tag>& edges, bool append);
// Adds to `edges`, up to the first failure.
int AskEdgeSetOfVertices(const std::set<Tag>& vertices, std::set<Tag>& edges);

// Those that bound the face; and those that are laminar.
int AskEdgesOfFace(Tag vertex, Tag face, std::vector<Tag>& edges);
int AskEdgesOfType3701(Tag vertex, std::vector<Tag>& edges, std::vector<bool>& senses);

// Whether the vertex merely interrupts a chain: it has the ends of just two open edges, or one
// entry, for an edge that is not open.
int CheckEdgeTypeToken3650(Tag vertex, bool& passes);

// The vertices at the far ends of its edges.
int AskNeighbourVertices(Tag vertex, std::set<Tag>& neighbours);

// Pass `found` false: neither output is preset, and nothing is looked for when it is true.
int FindCommonEdge(Tag vertex_1, Tag vertex_2, bool& found, Tag& edge);

// Whether it is a loop by itself, and has no edge.
int IsIsolated(Tag vertex, bool& isolated);

// ---- Faces and fins ----

int CountFaces(Tag vertex, int& count);
int AskFaces(Tag vertex, std::vector<Tag>& faces);
int AskFaceSet(Tag vertex, std::set<Tag>& faces);

// The fins of its edges, and whether each ends at the vertex; and those that do.
int AskFinsAndSenses(Tag vertex, std::vector<Tag>& fins, std::vector<bool>& ends_here);
int AskFinsWithEdgeSense(Tag vertex, std::vector<Tag>& fins);

// ---- Deleting ----

// A vertex with one edge end, and that edge.
int EulerDelete(Tag vertex);
// A vertex with two edge ends; `edge` survives.
int EulerMergeEdges(Tag vertex, Tag edge);
// Vertices that have neither edge nor loop.
int DeleteAcorns(std::span<const Tag> vertices);

// ---- Precision ----

// The largest precision of its edges, 0 when it has none; and the least precision of a vertex that
// safely covers that.
int MaxEdgePrecision(Tag vertex, double& precision);
int PrecisionFromEdges(Tag vertex, double& precision);

// 0 when there is enough geometry to change the precision by. QK_ERROR_missing_geometry when it, an
// edge or a neighbour has none. With `widen`, QK_ERROR_empty_interval for a tolerant vertex with a
// closed edge that has no extent on its curve.
int CheckPrecisionChange(Tag vertex, bool widen);
// The same as a flag. What is no live vertex does not pass, and is no error.
int PassesPrecisionCheck(Tag entity, bool& passes, bool widen);

// These make that check, then give the vertex the smallest ball that its edges allow. They return
// kFailed when the kernel cannot, which is rolled back, or when it finds a smaller one without
// applying it and the wrapper may not set it (`allow_set`).
//
// QK_ERROR_wrong_class for a tag that is no live vertex.
int OptimisePrecision(Tag vertex, bool widen, bool allow_set, bool* optimised = nullptr);
// Here such a tag is no error, and the precision may rise as far as the target. From 27.0.0 an
// exact vertex is left alone.
int OptimisePrecisionTo(Tag vertex, double target, bool widen, bool allow_set);

// Moves the vertex and sets its precision, or leaves it as it was. After QK_ERROR_bad_tolerance,
// `blocking_edges` are those whose far vertices the new ball would reach.
int SetPrecision(Tag vertex, const Vector3& position, double precision,
                 std::vector<Tag>* blocking_edges = nullptr);
int SetPrecisionOnly(Tag vertex, double precision);

}  // namespace qmr::ToQKApi::Vertex
