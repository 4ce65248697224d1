/*
 * Answers questions about the topology of faces: the body, shells, regions, loops, fins, edges and
 * vertices that belong to one face or to many. Questions about many faces run one kernel list face
 * by face through AppendUntilError, AskAllOrNothing or AskOfEveryFace, which differ in what a
 * failing face does to the result; repeats, categories or excluded tags are then dropped where the
 * question calls for it. No state is kept between calls: answers go into the caller's containers,
 * and the int returned is an error code, except where a count or class is named.
 */
#include "core/kernel/face/topology.h"

#include <algorithm>
#include <iterator>

#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "qk/face_measures.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Face {
namespace {

using KernelList = int (*)(Tag, int*, Tag**);

// Adds what the kernel lists for each face, up to the first that fails.
int AppendUntilError(auto& items, KernelList list, const auto& faces) {
  // Nothing is cleared here, so what the faces before the failing one gave stays in `items`,
  // beside what was there already.
  return ForEachUntilError(faces, [&](Tag face) { return AppendList(items, list, face); });
}

int AskAllOrNothing(auto& items, KernelList list, const auto& faces) {
  items.clear();
  const int code = AppendUntilError(items, list, faces);
  // A failure part way empties the list, so that a caller never sees half of it.
  if (code != QK_ERROR_none) items.clear();
  return code;
}

// Passes over the faces that fail, and returns the code of the last.
int AskOfEveryFace(auto& items, KernelList list, const auto& faces) {
  items.clear();
  int code = QK_ERROR_none;
  // Each code overwrites the one before, so codes of 0, 5 and 0 return 0.
  for (Tag face : faces) code = AppendList(items, list, face);
  return code;
}

// Leaves the first of each tag, and returns the others in their order.
std::vector<Tag> TakeRepeats(std::vector<Tag>& tags) {
  std::set<Tag> seen;
  std::vector<Tag> firsts, repeats;
  // 7, 9, 7, 7 leaves 7, 9 in `tags` and returns 7, 7: a tag met n times is returned n - 1 times.
  for (Tag tag : tags) (seen.insert(tag).second ? firsts : repeats).push_back(tag);
  tags = std::move(firsts);
  return repeats;
}

void DropByCategory(auto& edges, bool mesh_edges, bool mixed_edges) {
  if (!mesh_edges && !mixed_edges) return;
  std::erase_if(edges, [&](Tag edge) {
    const int category = Edge::ClassifyFaceCategories(edge);
    return (mesh_edges && category == kCategoryFacet) ||
           (mixed_edges && category == kCategoryMixed);
  });
}

void DropExcluded(std::set<Tag>& tags, const std::set<Tag>& excluded) {
  std::erase_if(tags, [&](Tag tag) { return excluded.contains(tag); });
}

void DropUnless(auto& tags, int (*test)(Tag, bool&)) {
  std::erase_if(tags, [&](Tag tag) {
    bool passes;
    // A tag that cannot be tested is dropped like one that does not pass. `passes` is read only
    // after a test that went well, so the order of the two conditions matters.
    return test(tag, passes) != QK_ERROR_none || !passes;
  });
}

int AppendLaminarEdges(Tag body, std::vector<Tag>& edges) {
  KernelArray<QK_BODY_boundary_t> boundaries;
  const int code = QK_BODY_find_laminar_edges(body, boundaries.count_out(), boundaries.out());
  for (const QK_BODY_boundary_t& boundary : boundaries) {
    std::ranges::copy(ArrayOf(boundary.n_edges, boundary.edges), std::back_inserter(edges));
    // Every boundary has an array of its own, which is released here once its edges are copied.
    FreeMemory(boundary.edges);
  }
  return code;
}

}  // namespace

int IsFace(Tag tag, bool& is_face) {
  is_face = false;
  bool alive;
  // A tag that is no longer alive is no error: `is_face` stays false and the class is not asked.
  if (int code = IsEntityBool(tag, alive); code || !alive) return code;
  QK_CLASS_t tag_class;
  const int code = AskClass(tag, tag_class);
  is_face = tag_class == QK_CLASS_face;
  return code;
}

int AskBody(Tag face, Tag& body) { return AskValue(body, QK_FACE_ask_body, face); }

int AskShells(Tag face, Tag shells[2]) {
  shells[0] = shells[1] = kNullTag;
  return CallOn(QK_FACE_ask_shells, face, shells);
}

int AskRegions(Tag face, Tag regions[2]) {
  regions[0] = regions[1] = kNullTag;
  Tag shells[2], behind;
  if (int code = AskShells(face, shells)) return code;
  if (int code = AskValue(behind, QK_SHELL_ask_region, shells[0])) return code;
  Tag in_front = behind;
  // With the same shell on both sides, one question gives both regions.
  if (shells[1] != shells[0]) {
    if (int code = AskValue(in_front, QK_SHELL_ask_region, shells[1])) return code;
  }
  // Written only now, so that a failure above leaves both regions null.
  regions[0] = behind;
  regions[1] = in_front;
  return QK_ERROR_none;
}

int CountEdges(Tag face, int& count) { return AskCount(count, QK_FACE_ask_edges, face); }

int AskEdges(Tag face, std::vector<Tag>& edges) { return AskList(edges, QK_FACE_ask_edges, face); }

int AskEdgeSet(Tag face, std::set<Tag>& edges, bool append) {
  if (!append) edges.clear();
  return AppendList(edges, QK_FACE_ask_edges, face);
}

int AskEdgesByLoops(Tag face, std::vector<Tag>& edges) {
  edges.clear();
  std::vector<Tag> loops;
  if (int code = AskLoops(face, loops)) return code;
  // The edges come loop by loop and repeats stay in, so an edge that two loops list is there
  // twice.
  return AskAllOrNothing(edges, QK_LOOP_ask_edges, loops);
}

int AskOnlyEdge(Tag face, Tag& edge) {
  std::vector<Tag> edges;
  if (int code = AskEdges(face, edges)) return code;
  if (edges.size() != 1) return QMR_ERROR_unsuitable_entity;
  edge = edges.front();
  return QK_ERROR_none;
}

int AskType3652EdgeSet(Tag face, std::set<Tag>& rings) {
  return AskType3652EdgeSetOfFaceSet({face}, rings);
}

int CountEdgesWithoutTypeToken(Tag face, int& count) {
  count = 0;
  std::vector<Tag> edges;
  if (int code = AskEdges(face, edges)) return code;
  return ForEachUntilError(edges, [&](Tag edge) {
    bool laminar;
    const int code = Edge::HasTypeToken(edge, laminar);
    if (code == QK_ERROR_none && !laminar) ++count;
    return code;
  });
}

int AskCommonEdges(Tag face_1, Tag face_2, std::set<Tag>& edges, bool append) {
  if (!append) edges.clear();
  return AppendList(edges, QK_FACE_find_edges_common, face_1, face_2);
}

FaceClass Classify(Tag face, std::vector<Tag>& mixed_edges) {
  QK_CLASS_t surf_class;
  std::vector<Tag> edges;
  if (AskSurfClass(face, surf_class) || AskEdges(face, edges)) return kUnclassified;
  std::erase_if(edges, [](Tag edge) { return Edge::CategoriseGeom(edge) != kCategoryMixed; });
  // Added to what the caller already has, so one list can gather the mixed edges of several faces.
  // A face that cannot be asked adds none.
  mixed_edges.insert(mixed_edges.end(), edges.begin(), edges.end());
  if (surf_class == QK_CLASS_mesh) return edges.empty() ? kMesh : kMeshWithMixedEdges;
  return edges.empty() ? kClassic : kClassicWithMixedEdges;
}

int CountLoops(Tag face, int& count) { return AskCount(count, QK_FACE_ask_loops, face); }

int AskLoops(Tag face, std::vector<Tag>& loops) { return AskList(loops, QK_FACE_ask_loops, face); }

int AskLoopSet(Tag face, std::set<Tag>& loops) { return AskList(loops, QK_FACE_ask_loops, face); }

int AskOnlyLoop(Tag face, Tag& loop) {
  loop = kNullTag;
  std::vector<Tag> loops;
  if (int code = AskLoops(face, loops)) return code;
  if (loops.size() != 1) return QK_ERROR_not_applicable;
  loop = loops.front();
  return QK_ERROR_none;
}

int AskLoopsOfType5410(Tag face, std::vector<Tag>& loops) {
  const int code = AskLoops(face, loops);
  // A loop whose test fails is dropped without a word: the code returned is that of the listing
  // alone.
  DropUnless(loops, Loop::HasType5410);
  return code;
}

int FindOuterLoop(Tag face, Tag& loop) {
  const auto options = QK_FACE_find_outer_loop_o_default();
  return AskValue(loop, QK_FACE_find_outer_loop, face, &options);
}

int AskFins(Tag face, std::vector<Tag>& fins) {
  fins.clear();
  std::vector<Tag> loops;
  if (int code = AskLoops(face, loops)) return code;
  return Loop::AskFinsOfLoops(loops, fins);
}

int AskFinSet(Tag face, std::set<Tag>& fins) {
  fins.clear();
  std::set<Tag> loops;
  if (int code = AskLoopSet(face, loops)) return code;
  return Loop::AskFinsOfLoopSet(loops, fins);
}

int CountVertices(Tag face, int& count) { return AskCount(count, QK_FACE_ask_vertices, face); }

int AskVertices(Tag face, std::vector<Tag>& vertices) {
  return AskList(vertices, QK_FACE_ask_vertices, face);
}

int AskVertexSet(Tag face, std::set<Tag>& vertices) {
  return AskList(vertices, QK_FACE_ask_vertices, face);
}

int AskVertexList(Tag face, std::list<Tag>& vertices) {
  return AskList(vertices, QK_FACE_ask_vertices, face);
}

int AskEdgesOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& edges, bool skip_mesh_edges,
                      bool skip_mixed_edges) {
  const int code = AskOfEveryFace(edges, QK_FACE_ask_edges, faces);
  DropByCategory(edges, skip_mesh_edges, skip_mixed_edges);
  return code;
}

int AskEdgesOfFaceList(std::span<const Tag> faces, std::vector<Tag>& edges, bool skip_mesh_edges,
                       bool skip_mixed_edges) {
  const int code = AskOfEveryFace(edges, QK_FACE_ask_edges, faces);
  // Called for what it leaves in `edges`, each edge once in the order first met; the repeats are
  // not needed.
  TakeRepeats(edges);
  DropByCategory(edges, skip_mesh_edges, skip_mixed_edges);
  return code;
}

int AskEdgeSetOfFaceList(std::span<const Tag> faces, std::set<Tag>& edges, bool skip_mesh_edges,
                         bool skip_mixed_edges) {
  edges.clear();
  // Unlike the two functions above, this stops at the first face that fails, and the edges found
  // until then are still filtered and kept.
  const int code = AppendUntilError(edges, QK_FACE_ask_edges, faces);
  DropByCategory(edges, skip_mesh_edges, skip_mixed_edges);
  return code;
}

int AskSharedEdgesOfFaceList(std::span<const Tag> faces, std::set<Tag>& edges) {
  std::vector<Tag> met;
  const int code = AskOfEveryFace(met, QK_FACE_ask_edges, faces);
  // Edges met more than once count as shared. Three meetings leave two repeats, which the set
  // below makes one.
  const std::vector<Tag> repeats = TakeRepeats(met);
  edges = {repeats.begin(), repeats.end()};
  return code;
}

int AskRepeatedEdges(std::span<const Tag> faces, std::vector<Tag>& edges) {
  std::vector<Tag> met;
  const int code = AppendUntilError(met, QK_FACE_ask_edges, faces);
  // No set here: an edge met three times is in the list twice. The first failing face ends the
  // search, with the repeats up to there.
  edges = TakeRepeats(met);
  return code;
}

int AskLaminarEdges(std::span<const Tag> faces, std::vector<Tag>& edges) {
  edges.clear();
  Tag body;
  std::set<Tag> own_edges;
  // The body of the first face stands for all of them, so edges of faces in another body are not
  // found. Whatever fails here gives the one code, not the kernel's own.
  if (faces.empty() || AskBody(faces.front(), body) || body == kNullTag ||
      AskEdgeSetOfFaceList(faces, own_edges))
    return QMR_ERROR_unsuitable_entity;
  const int code = AppendLaminarEdges(body, edges);
  std::erase_if(edges, [&](Tag edge) { return !own_edges.contains(edge); });
  return code;
}

int AskType3652EdgeSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& rings) {
  return AskType3652EdgeSetOfFaceSetExcept(faces, {}, rings);
}

int AskType3652EdgeSetOfFaceSetExcept(const std::set<Tag>& faces, const std::set<Tag>& excluded,
                                      std::set<Tag>& rings) {
  AskEdgesOfFaceSet(faces, rings);
  DropExcluded(rings, excluded);
  DropUnless(rings, Edge::HasFirstTypeToken3652);
  return QK_ERROR_none;
}

int AskLoopsOfFaceList(std::span<const Tag> faces, std::vector<Tag>& loops) {
  return AskAllOrNothing(loops, QK_FACE_ask_loops, faces);
}

int AskLoopSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& loops) {
  return AskAllOrNothing(loops, QK_FACE_ask_loops, faces);
}

int AskVertexSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& vertices) {
  return AskVertexSetOfFaceSetExcept(faces, {}, vertices);
}

int AskVertexSetOfFaceList(std::span<const Tag> faces, std::set<Tag>& vertices) {
  // The code is not passed on: a face that fails is passed over, and the answer is still
  // QK_ERROR_none.
  AskOfEveryFace(vertices, QK_FACE_ask_vertices, faces);
  return QK_ERROR_none;
}

int AskVertexListOfFaceList(std::span<const Tag> faces, std::vector<Tag>& vertices) {
  AskOfEveryFace(vertices, QK_FACE_ask_vertices, faces);
  // Keeps the order in which the vertices are first met, which a set would lose.
  TakeRepeats(vertices);
  return QK_ERROR_none;
}

int AskVertexSetOfFaceSetExcept(const std::set<Tag>& faces, const std::set<Tag>& excluded,
                                std::set<Tag>& vertices) {
  AskOfEveryFace(vertices, QK_FACE_ask_vertices, faces);
  DropExcluded(vertices, excluded);
  return QK_ERROR_none;
}

int AskShellSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& shells) {
  shells.clear();
  return ForEachUntilError(faces, [&](Tag face) {
    Tag sides[2];
    const int code = AskShells(face, sides);
    // A side without a shell is null and is skipped; one shell on both sides goes in once.
    for (Tag shell : sides) {
      if (shell != kNullTag) shells.insert(shell);
    }
    return code;
  });
}

}  // namespace qmr::ToQKApi::Face
