// The cycles of edges in which the face manager looks for narrow features: the loops of the
// screened faces, or one cycle round both loops of a face whose hole comes close to its boundary.
#include <algorithm>

#include "core/features/narrow/face/face_manager.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

bool IsOuterType(int type) { return type == QK_LOOP_type_outer || type == QK_LOOP_type_outer_pole; }

// False when the edge has no fin on the face or the kernel fails; callers read `positive` only
// after true.
bool FinSenseOnFace(Tag edge, Tag face, bool& positive) {
  Tag fin;
  return !Edge::AskFinOnFace(edge, face, fin) && !ToQKApi::Fin::IsPositive(fin, positive);
}

// Gives the size of the list when the edge is not in it, which callers test for.
size_t PositionOf(std::span<const Tag> edges, Tag edge) {
  return std::ranges::find(edges, edge) - edges.begin();
}

// Where the walk round one loop starts and where it ends, the loop being entered at its nearest
// place to the other.
struct LoopWalk {
  // Both edges belong to the walk, and they are the same when one edge makes the whole of it.
  Tag start = kNullTag, end = kNullTag;
};

}  // namespace

// The index returned is the loop's place in candidate_loops_ and its key in loop_face_ and
// loop_type_, so the three must grow together.
int FaceNarrowFeatureManager::AddCandidateLoop(Tag face, CandidateLoop loop) {
  const int index = static_cast<int>(candidate_loops_.size());
  loop_face_[index] = face;
  loop_type_[index] = loop.type;
  candidate_loops_.push_back(std::move(loop.edges));
  return index;
}

void FaceNarrowFeatureManager::BuildCandidateLoops(std::span<const Tag> candidate_faces) {
  if (!narrow_faces_only && !all_faces) return;
  for (Tag face : candidate_faces) {
    std::vector<CandidateLoop> loops = FaceCandidateLoops(face);
    if (loops.empty()) continue;
    // Taken before the loops are added, so that it holds the index of the first; the loops of one
    // face lie side by side.
    face_loops_[face] = {static_cast<int>(candidate_loops_.size()), static_cast<int>(loops.size())};
    for (CandidateLoop& loop : loops) AddCandidateLoop(face, std::move(loop));
  }
  // Waits until all faces are listed, since joining the loops of a later face may split an edge
  // that an earlier face has already listed.
  if (VersionAtLeast(version_, Release(26, 0))) InsertImprintedEdges();
}

std::vector<FaceNarrowFeatureManager::CandidateLoop> FaceNarrowFeatureManager::FaceCandidateLoops(
    Tag face) {
  const bool outer_only = narrow_faces_only && !all_faces;
  if (!narrow_faces_only && !all_faces) return {};
  std::vector<Tag> loops;
  std::vector<int> types;
  if (!IsEntityAlive(face) || ToQKApi::Face::AskLoops(face, loops) ||
      ToQKApi::Loop::AskTypes(loops, types) || types.size() != loops.size())
    return {};

  std::vector<Tag> whole;
  if (loops.size() == 1 && ToQKApi::Loop::AskEdges(loops[0], whole)) return {};
  // An empty result is no failure: the two loops are then taken separately below, with their edges
  // asked for afresh, so that any split made in the attempt is included.
  if (loops.size() == 2 && narrow_faces_only) whole = JoinTwoLoops(face, loops);
  if (!whole.empty()) {
    if (types[0] == QK_LOOP_type_wire) return {};
    // The cycle counts as outer whatever its own type, so a lone loop of unclear type passes here,
    // though the code below would skip it.
    return {{std::move(whole), QK_LOOP_type_outer}};
  }

  std::vector<CandidateLoop> cycles;
  for (size_t j = 0; j < loops.size(); ++j) {
    if (types[j] == QK_LOOP_type_wire || types[j] == QK_LOOP_type_unclear) continue;
    if (outer_only && !IsOuterType(types[j])) continue;
    std::vector<Tag> edges;
    if (ToQKApi::Loop::AskEdges(loops[j], edges) || edges.empty()) continue;
    cycles.push_back({std::move(edges), IsOuterType(types[j]) ? QK_LOOP_type_outer : types[j]});
  }
  return cycles;
}

// Finds where the loops are nearest, turns each into a walk that starts and ends there, and puts
// the walks end to end. An empty result means that no cycle could be made, though an edge may have
// been split by then.
std::vector<Tag> FaceNarrowFeatureManager::JoinTwoLoops(Tag face, std::span<const Tag> loops) {
  const bool newer = VersionAtLeast(version_, Release(26, 0));
  std::array<std::vector<Tag>, 2> edges;
  if (loops.size() != 2 || ToQKApi::Loop::AskEdges(loops[0], edges[0]) ||
      ToQKApi::Loop::AskEdges(loops[1], edges[1]))
    return {};
  if (edges[1].empty()) return edges[0];
  if (edges[0].empty()) return edges[1];

  QKRangeResult range;
  // The loops are joined only if their distance is below the tolerance by at least the linear
  // resolution.
  if (ToQKApi::Topol::RangeArray(edges[0], edges[1], &range) ||
      tolerance_ - range.distance < kLinearResolution)
    return {};

  // Enters each loop where it is nearest to the other, splitting the edge there if need be.
  const auto enter = [&](std::vector<Tag>& loop,
                         const QKRangeEnd& nearest) -> std::optional<LoopWalk> {
    const Tag edge = nearest.entity, vertex = nearest.sub_entity;
    const size_t at = PositionOf(loop, edge);
    if (at == loop.size()) return std::nullopt;
    // Without a vertex the nearest place is taken to lie within the edge, which is split there to
    // give the walk a vertex to start from.
    if (vertex == kNullTag) {
      bool positive;
      Tag new_vertex, new_edge = kNullTag;
      if (!FinSenseOnFace(edge, face, positive) ||
          Edge::ImprintPositionOriented(edge, nearest.position, /*keep_direction=*/!positive,
                                        new_vertex, new_edge))
        return std::nullopt;
      // No second piece came of it, so the edge alone is the walk; in a longer loop the count at
      // the end refuses the cycle.
      if (new_edge == kNullTag) return LoopWalk{edge, edge};
      imprinted_edges_[edge] = {new_edge, face};
      // The new piece goes before the old one: A, E, B becomes A, N, E, B, and the walk runs E, B,
      // A, N.
      loop.insert(loop.begin() + at, new_edge);
      return LoopWalk{edge, new_edge};
    }
    const Tag next = loop[(at + 1) % loop.size()];
    if (next == edge) return LoopWalk{edge, edge};
    Tag first, second;
    if (Edge::AskCommonVertexPair(edge, next, first, second) || first == kNullTag)
      return std::nullopt;
    if (second != kNullTag && newer) {
      // Two edges that make the loop between them: the fin's direction tells which comes first.
      Tag fin, end;
      if (loop.size() != 2 || Edge::AskFinOnFace(edge, face, fin) ||
          ToQKApi::Fin::AskEndVertex(fin, /*at_end=*/true, end))
        return std::nullopt;
      // If the fin ends at the vertex, the edge is the last of the walk; otherwise it is the
      // first.
      return end != vertex ? LoopWalk{edge, next} : LoopWalk{next, edge};
    }
    // In a loop A, B, C with B nearest, the vertex between B and C gives the walk C, A, B, and the
    // one between A and B gives B, C, A.
    if (vertex == first || vertex == second) return LoopWalk{next, edge};
    return LoopWalk{edge, loop[(at + loop.size() - 1) % loop.size()]};
  };

  std::array<LoopWalk, 2> walks;
  for (int k = 0; k < 2; ++k) {
    // The range result itself serves as the end on the first loop, and its `second` as the end on
    // the other.
    const std::optional<LoopWalk> walk = enter(edges[k], k == 0 ? range : range.second);
    if (!walk) return {};
    walks[k] = *walk;
  }

  const size_t total = edges[0].size() + edges[1].size();
  // The null holds the front for the last edge: walks a, b, c and d, e are gathered as null, a, b,
  // c, d, e and become e, a, b, c, d.
  const bool lead_placeholder = newer && total >= 3;
  std::vector<Tag> cycle;
  cycle.reserve(total + 1);
  if (lead_placeholder) cycle.push_back(kNullTag);
  for (int k = 0; k < 2; ++k) {
    const std::vector<Tag>& loop = edges[k];
    for (size_t i = PositionOf(loop, walks[k].start);; i = (i + 1) % loop.size()) {
      cycle.push_back(loop[i]);
      if (loop[i] == walks[k].end) break;
      // Stops a walk that never meets its end. The test follows the break because, with the
      // placeholder, a complete cycle briefly holds one more than the total.
      if (cycle.size() > total) return {};
    }
  }
  // The cycle starts with the edge that closes the walk round the second loop.
  if (lead_placeholder) {
    cycle.front() = cycle.back();
    cycle.pop_back();
  }
  // A walk that closed before it had covered its loop leaves the cycle short, and it is refused.
  return cycle.size() == total ? cycle : std::vector<Tag>{};
}

void FaceNarrowFeatureManager::InsertImprintedEdges() {
  for (const auto& [edge, imprint] : imprinted_edges_) {
    const auto own = face_loops_.find(imprint.face);
    const int first = own == face_loops_.end() ? 0 : own->second.first;
    bool sense;
    std::vector<Tag> faces;
    if (!FinSenseOnFace(edge, imprint.face, sense) || Edge::AskFaces(edge, faces)) continue;
    for (Tag other : faces) {
      const auto range = face_loops_.find(other);
      // Indices rise in the order in which faces were listed. A face with a higher one asked for
      // its edges after the split and has the new piece already; only those before it need
      // mending.
      if (other == imprint.face || range == face_loops_.end() || range->second.first >= first ||
          range->second.count < 1)
        continue;
      for (int i = range->second.first; i < range->second.first + range->second.count; ++i) {
        std::vector<Tag>& loop = candidate_loops_[i];
        const size_t at = PositionOf(loop, edge);
        bool other_sense;
        if (at == loop.size() || !FinSenseOnFace(edge, other, other_sense)) continue;
        if (other_sense != sense) {
          // The other face runs the edge backwards, so there the new piece comes after it.
          if (at == 0) {
            // E, B, C becomes N, B, C, E: read as a cycle, N still follows E.
            loop.front() = imprint.new_edge;
            loop.push_back(edge);
          } else if (at + 1 == loop.size()) {
            // The edge is last, so what follows it is the front: A, B, E becomes N, A, B, E.
            loop.insert(loop.begin(), imprint.new_edge);
          } else {
            loop.insert(loop.begin() + at + 1, imprint.new_edge);
          }
        } else if (at == 0) {
          // With the same sense the new piece comes before the edge. Before the front means the
          // back of the cycle: E, B, C becomes E, B, C, N.
          loop.push_back(imprint.new_edge);
        } else {
          loop.insert(loop.begin() + at, imprint.new_edge);
        }
      }
    }
  }
}

}  // namespace qmr
