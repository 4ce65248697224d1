// Gluing fins, behind a guard against leaving faces that touch at a vertex alone.
#include "core/frame/version.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "qk/euler.h"

namespace qmr::ToQKApi::Fin {

namespace {

// One fan of faces has two laminar edges at a vertex.
constexpr int kLaminarEdgesOfOneFan = 2;

int AskEnd(Tag fin, Tag& vertex) { return AskEndVertex(fin, /*at_end=*/true, vertex); }

}  // namespace

int GluePair(Tag fin_1, Tag fin_2, bool same_direction) {
  return GlueFins(std::array{fin_1, fin_2}, same_direction);
}

int GlueFins(std::span<const Tag> fins, bool same_direction) {
  bool blocked;
  if (int code = IsGlueBlocked(fins, blocked)) return code;
  return blocked ? QK_ERROR_cannot_glue
                 : QK_FIN_euler_glue(Count(fins), fins.data(), same_direction);
}

int IsGlueBlocked(std::span<const Tag> fins, bool& blocked) {
  // Earlier behaviour, or fewer than two fins, gives false at once, and more than two give true.
  // For exactly two, blocked stays true through the checks below, so that a failure or an edge
  // that is not laminar returns with it still set.
  blocked = BehaviourFrom(33, 0, 4) && fins.size() >= 2;
  if (!blocked || fins.size() > 2) return QK_ERROR_none;
  for (Tag fin : fins) {
    bool laminar;
    if (int code = EdgeHasTypeToken(fin, laminar); code || !laminar) return code;
  }
  VertexPair common;
  if (int code = AskCommonVertices(fins[0], fins[1], common[0], common[1])) return code;
  blocked = false;
  for (Tag vertex : DistinctVertices(common)) {
    if (int code = IsGlueBlockedAtVertex(fins[0], fins[1], vertex, blocked); code || blocked)
      return code;
  }
  return QK_ERROR_none;
}

int IsGlueBlockedAtVertex(Tag fin_1, Tag fin_2, Tag vertex, bool& blocked) {
  blocked = true;
  if (vertex == kNullTag) return QMR_ERROR_unsuitable_entity;
  std::vector<Tag> laminar_edges;
  std::vector<bool> senses;
  if (int code = Vertex::AskEdgesOfType3701(vertex, laminar_edges, senses)) return code;
  // With a single fan at the vertex, closing it leaves no other fan hanging there.
  if (Count(laminar_edges) <= kLaminarEdgesOfOneFan) {
    blocked = false;
    return QK_ERROR_none;
  }
  Tag end_1, far_side;
  if (int code = AskEnd(fin_1, end_1)) return code;
  // The walk has to begin with the fin that ends at the vertex. If neither does,
  // AskLastFinRoundVertex gives QMR_ERROR_unsuitable_entity.
  const auto [arriving, leaving] =
      end_1 == vertex ? std::pair(fin_1, fin_2) : std::pair(fin_2, fin_1);
  if (int code = AskLastFinRoundVertex(arriving, vertex, far_side)) return code;
  // Equal means that the two fins bound the same fan. With fans a-b and c-d at the vertex, gluing
  // a to b is blocked, while gluing b to c joins the fans and is allowed.
  blocked = far_side == leaving;
  return QK_ERROR_none;
}

int AskLastFinRoundVertex(Tag fin, Tag vertex, Tag& last) {
  last = kNullTag;
  Tag end;
  if (int code = AskEnd(fin, end)) return code;
  if (end == kNullTag || end != vertex) return QMR_ERROR_unsuitable_entity;
  // At an edge of more than two fins the walk can come round to a fin other than its first.
  std::vector<Tag> arriving;
  for (Tag next = fin; next != kNullTag && !Includes(arriving, next);) {
    arriving.push_back(next);
    // The same variable can be input and output because the fin is passed by value.
    if (int code = AskOtherFinAtVertex(next, vertex, next)) return code;
  }
  // The last fin that arrives is followed in its loop by the one that leaves the vertex, on the
  // edge where the walk stopped.
  return AskNextInLoop(arriving.back(), last);
}

int AskOtherFinAtVertex(Tag fin, Tag vertex, Tag& other) {
  other = kNullTag;
  Tag end, start_fin = fin;
  if (int code = AskEnd(fin, end)) return code;
  if (end == kNullTag) return QMR_ERROR_unsuitable_entity;
  // A fin that ends at the vertex crosses over the next edge of its loop, which leaves the vertex;
  // a fin that starts there crosses over its own edge.
  if (end == vertex) {
    if (int code = AskNextInLoop(fin, start_fin)) return code;
  }
  for (Tag candidate = start_fin;;) {
    // Coming back to start_fin means that no fin of the edge ends at the vertex, and other stays
    // null without an error. A laminar edge gets there in one step, since its fin is its own next.
    if (int code = AskNextOfEdge(candidate, candidate); code || candidate == start_fin) return code;
    if (int code = AskEnd(candidate, end)) return code;
    if (end == vertex) {
      other = candidate;
      return QK_ERROR_none;
    }
  }
}

}  // namespace qmr::ToQKApi::Fin
