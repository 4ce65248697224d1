// The faults that heal-and-sew hands back, from the problems of the last sewing.
#include "core/sew/sew_faults.h"

#include <algorithm>
#include <optional>
#include <ranges>
#include <utility>

#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "qk/sew.h"
#include "qk/topology.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The vertex at which all the edges meet, when they meet at one of the first edge's.
std::optional<Tag> CommonVertex(std::span<const Tag> edges) {
  Tag first[2];
  if (edges.size() < 2 || Edge::AskVertices(edges[0], first)) return std::nullopt;
  for (const Tag vertex : first) {
    if (vertex == kNullTag) continue;
    const bool shared = std::ranges::all_of(edges | std::views::drop(1), [&](Tag edge) {
      Tag ends[2];
      return Edge::AskVertices(edge, ends) == 0 && (ends[0] == vertex || ends[1] == vertex);
    });
    if (shared) return vertex;
  }
  return std::nullopt;
}

int FaultType(int problem) {
  switch (problem) {
    case QK_sew_problem_orientation:
      return QMR_BODY_fault_not_orientable;
    case QK_sew_problem_ambiguous:
      return QMR_BODY_fault_non_manifold_edges;
    case QK_sew_problem_precision:
      return QMR_BODY_fault_not_joined;
    case QK_sew_problem_overlap:
      return QMR_BODY_fault_overlapping;
    default:
      return QMR_BODY_fault_unknown;
  }
}

struct SewFault {
  int type;
  std::vector<Tag> entities;
  bool operator==(const SewFault&) const = default;
};

// Edges whose partners are ambiguous because they all meet at one vertex are a fault of the vertex.
SewFault FaultOf(const SewProblem& problem) {
  if (problem.code == QK_sew_problem_ambiguous) {
    if (const std::optional<Tag> vertex = CommonVertex(problem.entities))
      return {QMR_BODY_fault_non_manifold_vertex, {*vertex}};
  }
  return {FaultType(problem.code), problem.entities};
}

bool LiesOn(Tag entity, Tag body) {
  QK_CLASS_t entity_class = QK_CLASS_null;
  Tag owner = kNullTag;
  if (AskClass(entity, entity_class)) return false;
  if (entity_class == QK_CLASS_edge) return QK_EDGE_ask_body(entity, &owner) == 0 && owner == body;
  if (entity_class == QK_CLASS_vertex)
    return QK_VERTEX_ask_body(entity, &owner) == 0 && owner == body;
  return false;
}

// Sewing may be followed by steps that delete what it named: a narrow body that stood along a seam,
// the face of a hole. A problem that names something gone speaks of a place that is no more.
bool NamesOnlyWhatRemains(const SewProblem& problem) {
  return std::ranges::all_of(problem.entities, [](Tag entity) {
    bool alive = false;
    return IsEntityBool(entity, alive) == 0 && alive;
  });
}

}  // namespace

QMR_BODY_fault_list_r_t* MakeFaultLists(std::span<const Tag> bodies, const SewProblems& problems) {
  std::vector<SewFault> faults;
  // Problems of several edges at one vertex come out as the same fault: it is listed once.
  for (const SewProblem& problem : problems) {
    if (!NamesOnlyWhatRemains(problem)) continue;
    SewFault fault = FaultOf(problem);
    if (std::ranges::find(faults, fault) == faults.end()) faults.push_back(std::move(fault));
  }
  std::vector<QMR_BODY_fault_list_r_t> lists;
  for (const Tag body : bodies) {
    std::vector<QMR_BODY_fault_r_t> listed;
    for (const SewFault& fault : faults) {
      if (!std::ranges::any_of(fault.entities, [&](Tag entity) { return LiesOn(entity, body); }))
        continue;
      QMR_BODY_fault_r_t& record = listed.emplace_back();
      record.type = fault.type;
      HandToCaller(fault.entities, record.n_entities, record.entities);
      record.location = {};
      record.value = 0.0;
    }
    QMR_BODY_fault_list_r_t& list = lists.emplace_back();
    HandToCaller(listed, list.n_faults, list.faults);
  }
  return CopyForCaller<QMR_BODY_fault_list_r_t>(lists);
}

}  // namespace qmr
