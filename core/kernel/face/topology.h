// The topology that bounds and holds faces. Vectors are in the kernel's order: loop by loop.
#pragma once

#include <list>
#include <set>
#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr::ToQKApi::Face {

// A null or dead tag is no face, and no error.
int IsFace(Tag tag, bool& is_face);

// ---- What holds a face ----

int AskBody(Tag face, Tag& body);

// The one behind the face, then the one that its normal points into.
int AskShells(Tag face, Tag shells[2]);
int AskRegions(Tag face, Tag regions[2]);

// ---- Edges ----

int CountEdges(Tag face, int& count);
int AskEdges(Tag face, std::vector<Tag>& edges);
int AskEdgeSet(Tag face, std::set<Tag>& edges, bool append = false);

// The edges of each loop in turn, so one that lies in two loops comes twice.
int AskEdgesByLoops(Tag face, std::vector<Tag>& edges);

// QMR_ERROR_unsuitable_entity, with `edge` untouched, unless there is exactly one.
int AskOnlyEdge(Tag face, Tag& edge);

// The ring edges: those without a vertex. Returns 0.
int AskType3652EdgeSet(Tag face, std::set<Tag>& rings);

// Counts the edges that are not laminar, up to the first failure.
int CountEdgesWithoutTypeToken(Tag face, int& count);

int AskCommonEdges(Tag face_1, Tag face_2, std::set<Tag>& edges, bool append = false);

// How a face stands to meshes. A mixed edge lies between a mesh and an ordinary surface.
enum FaceClass {
  kUnclassified = 0,  // An inquiry failed.
  kClassic = 1,
  kMesh = 2,
  kClassicWithMixedEdges = 3,
  kMeshWithMixedEdges = 4,
};

// Appends the mixed edges.
FaceClass Classify(Tag face, std::vector<Tag>& mixed_edges);

// ---- Loops and fins ----

int CountLoops(Tag face, int& count);
int AskLoops(Tag face, std::vector<Tag>& loops);
int AskLoopSet(Tag face, std::set<Tag>& loops);

// QK_ERROR_not_applicable unless there is exactly one.
int AskOnlyLoop(Tag face, Tag& loop);

// The loops that are isolated vertices.
int AskLoopsOfType5410(Tag face, std::vector<Tag>& loops);

// Null when the face has none, as between two winding loops.
int FindOuterLoop(Tag face, Tag& loop);

int AskFins(Tag face, std::vector<Tag>& fins);
int AskFinSet(Tag face, std::set<Tag>& fins);

// ---- Vertices ----

int CountVertices(Tag face, int& count);
int AskVertices(Tag face, std::vector<Tag>& vertices);
int AskVertexSet(Tag face, std::set<Tag>& vertices);
int AskVertexList(Tag face, std::list<Tag>& vertices);

// ---- The edges of several faces ----

// The flags leave out edges between meshes, and mixed edges. The first two pass over a face that
// fails and return the code of the last face; the vector has each edge once, where it is first met.
// The third stops at a face that fails, and what it found stays.
int AskEdgesOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& edges,
                      bool skip_mesh_edges = false, bool skip_mixed_edges = false);
int AskEdgesOfFaceList(std::span<const Tag> faces, std::vector<Tag>& edges,
                       bool skip_mesh_edges = false, bool skip_mixed_edges = false);
int AskEdgeSetOfFaceList(std::span<const Tag> faces, std::set<Tag>& edges,
                         bool skip_mesh_edges = false, bool skip_mixed_edges = false);

// The edges that bound more than one of the faces. Returns the code of the last face.
int AskSharedEdgesOfFaceList(std::span<const Tag> faces, std::set<Tag>& edges);

// Every meeting with an edge but the first, up to the first face that fails.
int AskRepeatedEdges(std::span<const Tag> faces, std::vector<Tag>& edges);

// The laminar edges of faces of one body, in the order of the body's boundaries.
// QMR_ERROR_unsuitable_entity for an empty list, or a face that cannot be asked.
int AskLaminarEdges(std::span<const Tag> faces, std::vector<Tag>& edges);

// The ring edges. Both return 0.
int AskType3652EdgeSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& rings);
int AskType3652EdgeSetOfFaceSetExcept(const std::set<Tag>& faces, const std::set<Tag>& excluded,
                                      std::set<Tag>& rings);

// ---- Their other topology ----

// Empty on failure.
int AskLoopsOfFaceList(std::span<const Tag> faces, std::vector<Tag>& loops);
int AskLoopSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& loops);

// These pass over a face that fails, and return 0. The vector has each vertex once.
int AskVertexSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& vertices);
int AskVertexSetOfFaceList(std::span<const Tag> faces, std::set<Tag>& vertices);
int AskVertexListOfFaceList(std::span<const Tag> faces, std::vector<Tag>& vertices);
int AskVertexSetOfFaceSetExcept(const std::set<Tag>& faces, const std::set<Tag>& excluded,
                                std::set<Tag>& vertices);

// Those found before a failure stay.
int AskShellSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& shells);

}  // namespace qmr::ToQKApi::Face
