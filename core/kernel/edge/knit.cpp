// Making two edges one.
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "qk/regions.h"
#include "qk/sew.h"

namespace qmr::ToQKApi::Edge {

namespace {

// Joins edges by one of three routes: KnitEdgePairs has the kernel knit whole lists of pairs,
// ApplyKnitPattern applies a pattern of one pair, and GlueLaminarEdges glues the single fins of
// two edges. The pattern route afterwards uses IsInsideOutSolid, where a failed ask counts as no,
// to see whether the body has to be turned the right way out.
bool IsInsideOutSolid(Tag body) {
  bool solid, inside_out;
  return !Body::IsSolid(body, solid) && solid && !Body::HasOrientationFault(body, inside_out) &&
         inside_out;
}

int RequireTolerant(Tag edge) {
  bool tolerant;
  if (int code = IsTolerantOrFalse(edge, tolerant)) return code;
  return tolerant ? QK_ERROR_none : QMR_ERROR_unsuitable_entity;
}

}  // namespace

int KnitEdgePairs(std::span<const Tag> edges, std::span<const Tag> matches, bool with_rollback) {
  // edges[i] is knitted to matches[i], and the kernel is given one count for both lists, so they
  // must be equally long.
  if (edges.empty() || edges.size() != matches.size()) return QMR_ERROR_unsuitable_entity;
  ScopedMark mark({.wanted = with_rollback});
  // A rollback that was asked for but cannot be prepared stops the work before anything changes.
  if (with_rollback && !mark.made()) return QK_ERROR_internal;
  Tag body = kNullTag;
  AskBody(edges[0], body);
  const QK_BODY_knit_o_t options = QK_BODY_knit_o_default();
  ScopedTrackResult tracking;
  const int code =
      CallOn(QK_BODY_knit, body, Count(edges), edges.data(), matches.data(), &options, &tracking);
  // Nothing after the knit rolls back to this mark, so it is given up here rather than left for
  // the operation's handler to clear.
  mark.KeepIf(code == QK_ERROR_none);
  return code;
}

int KnitEdgePair(Tag edge, Tag match, bool with_rollback) {
  return KnitEdgePairs({&edge, 1}, {&match, 1}, with_rollback);
}

int ApplyKnitPattern(Tag edge, Tag match) {
  Tag body = kNullTag;
  if (int code = AskBody(edge, body)) return code;
  const QK_BODY_knit_pattern_t pattern{1, &edge, &match, nullptr, nullptr};
  const QK_BODY_apply_knit_pattern_o_t options = QK_BODY_apply_knit_pattern_o_default();
  QK_BODY_knit_result_t result{QK_knit_refused, 0, nullptr};
  if (int code = QK_BODY_apply_knit_pattern(body, &pattern, &options, &result)) return code;
  // Freed before the status is looked at, so that a refusal does not leave the list allocated.
  FreeMemory(result.unknit_edges);
  if (result.status != QK_knit_done) return kKnitPatternRefused;
  // An inside-out solid is reversed, and only a failed reversal makes this a refusal.
  return IsInsideOutSolid(body) && QK_BODY_reverse_orientation(body) ? kKnitPatternRefused
                                                                     : QK_ERROR_none;
}

int GlueLaminarEdges(Tag edge_1, Tag edge_2, bool same_direction, bool require_tolerant,
                     bool general_topology, bool delete_curve) {
  Tag lost_curve;
  // Asked for before the glue, since edge_2 may not outlast it.
  AskNmnlCurve(edge_2, lost_curve);
  if (require_tolerant) {
    if (int code = ForEachUntilError(std::array{edge_1, edge_2}, RequireTolerant)) return code;
  }
  std::vector<Tag> fins_1, fins_2;
  if (int code = AskFins(edge_1, fins_1)) return code;
  if (int code = AskFins(edge_2, fins_2)) return code;
  if (fins_1.size() != 1 || fins_2.size() != 1) return QK_ERROR_wrong_class;

  // Has to stay in scope until the fins are glued, as the setting holds only for its lifetime.
  const ScopedSwitch topology(kGeneralTopology, general_topology);
  if (int code = topology.code()) return code;
  if (int code = Fin::GluePair(fins_1[0], fins_2[0], same_direction)) return code;
  if (delete_curve && lost_curve != kNullTag) Geom::DeleteIfOrphan(lost_curve);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Edge
