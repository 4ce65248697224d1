/*
 * Answers questions about a loop, its fins, vertices and type, and edits its topology, largely by
 * single kernel calls whose code is handed back, 0 meaning success. Lists go through the shared
 * helpers AskList and AppendList, and the type tests all rest on AskType. Where one answer feeds
 * the next, as from loop to face to surface, the first nonzero code ends the chain. No state is
 * kept here between calls.
 */
#include "core/kernel/loop.h"

#include <iterator>

#include "core/kernel/conventions.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "qk/euler.h"
#include "qk/face_measures.h"
#include "qk/refit.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Loop {

namespace {

// Works for vectors and sets alike. The two arguments must not be the same container, since
// clearing `fins` would empty `loops` before the walk.
int CollectFins(const auto& loops, auto& fins) {
  fins.clear();
  return ForEachUntilError(loops,
                           [&](Tag loop) { return AppendList(fins, QK_LOOP_ask_fins, loop); });
}

// After a failure AskType leaves QK_LOOP_type_unclear, so the flag is false for outer, vertex and
// inner. A false answer therefore means "no" only when the code is 0.
int HasType(Tag loop, int wanted_type, bool& has_type) {
  int type;
  const int code = AskType(loop, type);
  has_type = type == wanted_type;
  return code;
}

}  // namespace

int AskFace(Tag loop, Tag& face) { return CallOn(QK_LOOP_ask_face, loop, &face); }

int AskSurf(Tag loop, Tag& surf) {
  // Set here because a failure of AskFace returns before Face::AskSurf gets to touch `surf`.
  surf = kNullTag;
  Tag face = kNullTag;
  if (int code = AskFace(loop, face)) return code;
  return Face::AskSurf(face, surf);
}

int AskFirstFin(Tag loop, Tag& fin) { return AskValue(fin, QK_LOOP_ask_first_fin, loop); }

int CountFins(Tag loop, int& count) { return AskCount(count, QK_LOOP_ask_fins, loop); }

int AskFins(Tag loop, std::vector<Tag>& fins) { return AskList(fins, QK_LOOP_ask_fins, loop); }

int AskEdges(Tag loop, std::vector<Tag>& edges) { return AskList(edges, QK_LOOP_ask_edges, loop); }

int AskVertices(Tag loop, std::vector<Tag>& vertices) {
  return AskList(vertices, QK_LOOP_ask_vertices, loop);
}

int AskVertexSet(Tag loop, std::set<Tag>& vertices) {
  return AskList(vertices, QK_LOOP_ask_vertices, loop);
}

int AskFinsOfLoops(std::span<const Tag> loops, std::vector<Tag>& fins) {
  return CollectFins(loops, fins);
}

int AskFinsOfLoopSet(const std::set<Tag>& loops, std::set<Tag>& fins) {
  return CollectFins(loops, fins);
}

int AskFinsEndingAt(Tag loop, Tag vertex, std::vector<Tag>& fins) {
  fins.clear();
  // Matches gather in a local list, so a failure halfway leaves `fins` empty rather than partly
  // filled.
  std::vector<Tag> all, ending;
  if (int code = AskFins(loop, all)) return code;
  for (Tag fin : all) {
    Tag start, end;
    if (int code = Fin::AskVertexPair(fin, start, end)) return code;
    if (end == vertex) ending.push_back(fin);
  }
  fins = std::move(ending);
  return QK_ERROR_none;
}

int AskCommonVertices(Tag loop_1, Tag loop_2, std::vector<Tag>& vertices) {
  vertices.clear();
  std::set<Tag> of_1, of_2;
  // An empty first set returns its code, 0, at once: nothing can be common, and the second loop is
  // not even asked.
  if (int code = AskVertexSet(loop_1, of_1); code || of_1.empty()) return code;
  if (int code = AskVertexSet(loop_2, of_2)) return code;
  // The intersection needs sorted input, which the sets provide. Vertices {3, 5, 9} and {5, 9, 12}
  // give 5, 9.
  std::ranges::set_intersection(of_1, of_2, std::back_inserter(vertices));
  return QK_ERROR_none;
}

int AskType(Tag loop, int& type) {
  return AskValueOr(type, QK_LOOP_type_unclear, QK_LOOP_ask_type, loop);
}

int AskTypes(std::span<const Tag> loops, std::vector<int>& types) {
  types.clear();
  // The code is dropped, but the entry is added before the inquiry, so types[i] belongs to
  // loops[i] even when a loop fails.
  for (Tag loop : loops) AskType(loop, types.emplace_back());
  return QK_ERROR_none;
}

int IsOuter(Tag loop, bool& is_outer) { return HasType(loop, QK_LOOP_type_outer, is_outer); }

int HasType5410(Tag loop, bool& is_vertex) { return HasType(loop, QK_LOOP_type_vertex, is_vertex); }

int HasType5413(Tag loop, bool& is_inner) { return HasType(loop, QK_LOOP_type_inner, is_inner); }

int IsIsolated(Tag loop, bool& isolated) { return AskFlag(isolated, QK_LOOP_is_isolated, loop); }

// Looks up the loops from the fins. The order of the arguments matters, since the loop of `fin_2`
// is the one that dies. If a lookup fails, nothing has been changed.
int EulerDeleteMakeEdge(Tag fin_1, Tag fin_2, Tag& new_edge) {
  Tag loop_1 = kNullTag, loop_2 = kNullTag;
  if (int code = Fin::AskLoop(fin_1, loop_1)) return code;
  if (int code = Fin::AskLoop(fin_2, loop_2)) return code;
  return EulerDeleteMakeEdgeRaw(loop_1, fin_1, loop_2, fin_2, new_edge);
}

int EulerDeleteMakeEdgeRaw(Tag loop_1, Tag fin_1, Tag loop_2, Tag fin_2, Tag& new_edge) {
  return CallOn(QK_LOOP_euler_delete_make_edge, loop_1, fin_1, loop_2, fin_2, &new_edge);
}

int EulerMakeEdgeFace(Tag loop, Tag fin_1, Tag fin_2, Tag& new_face, Tag& new_edge) {
  return CallOn(QK_LOOP_euler_make_edge_face, loop, fin_1, fin_2, &new_face, &new_edge);
}

int EulerDeleteIsolated(Tag loop) { return CallOn(QK_LOOP_euler_delete_isolated, loop); }

int EulerTransfer(Tag loop, Tag face) { return CallOn(QK_LOOP_euler_transfer, loop, face); }

int DeleteRingEdge(Tag loop) {
  // The kernel deletes by edge, so the loop is traced to its edge through its first fin.
  Tag fin, edge;
  if (int code = AskFirstFin(loop, fin)) return code;
  if (int code = Fin::AskEdge(fin, edge)) return code;
  return QK_EDGE_euler_delete_ring_loop(edge);
}

int CloseGaps(Tag loop, bool move_vertices, bool in_uv, bool unwrap, bool into_range,
              double tolerance, std::vector<Tag>* moved_vertices) {
  QK_LOOP_close_gaps_o_t options = QK_LOOP_close_gaps_o_default();
  if (move_vertices) options.vertices = QK_close_gaps_move_vertices;
  if (in_uv) {
    // `into_range` wins over `unwrap` when both are set. Without `in_uv` neither flag has an
    // effect, and `tolerance` is ignored too.
    options.method = into_range ? QK_close_gaps_in_range
                     : unwrap   ? QK_close_gaps_unwrapped
                                : QK_close_gaps_in_uv;
    options.tolerance = tolerance;
  }
  // Takes the moved vertices when the caller passes no list, and is thrown away on return.
  std::vector<Tag> unwanted;
  return AppendList(moved_vertices ? *moved_vertices : unwanted, QK_LOOP_close_gaps, loop,
                    &options);
}

int CloseGapsDefault(Tag loop, std::vector<Tag>& moved_vertices) {
  QK_LOOP_close_gaps_o_t options = QK_LOOP_close_gaps_o_default();
  options.update = QK_close_gaps_update_older;
  // A local list keeps the caller's old vertices intact if the kernel fails.
  std::vector<Tag> moved;
  if (int code = AskList(moved, QK_LOOP_close_gaps, loop, &options)) return code;
  moved_vertices = std::move(moved);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Loop
