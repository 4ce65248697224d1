/*
 * Repairs a face one break at a time until a check finds nothing more. RepairFaces takes the fault
 * found on a pending face and passes it to RepairFault, which locates the break, has a rebuild
 * routine fill in an action, lets TidyAfterRepair carry it out and queues the resulting faces for
 * the next pass. The steps share `fault_` and `face_`, and FindFaultFace has to run whenever the
 * fault changes, since the queries ask about that face. A nonzero result from a step makes
 * RepairFaces roll the model back.
 */
#include "core/clean/repairbody/repair_body.h"

#include <algorithm>
#include <cmath>

#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "qk/types.h"

namespace qmr {
namespace {

constexpr int kMaxRepairPasses = 200;
constexpr double kMeetMargin = 1e-8;  // Below this a tolerance does not count.
constexpr double kNoGap = 1000.0;     // The gap of fins whose edges could not be measured.
constexpr double kNearMargin = 1e-8;  // Added to the precisions when fins are near the break.

// A loop repaired from here on asks only fins for their loops.
constexpr int kFinOnlyLoops = Release(32, 1, 1);
constexpr int kCandidateFins = Release(31, 0);
constexpr int kMeetFailsOnRange = Release(27, 1);
constexpr int kQueueLiveNewFace = Release(30, 0);

// A query that fails counts as not live, so a deleted or null tag can be asked about without a
// separate test.
bool IsLive(Tag tag) {
  bool live = false;
  return ToQKApi::IsEntityBool(tag, live) == 0 && live;
}

bool IsLiveFin(Tag tag) {
  bool is_fin = false;
  return ToQKApi::Fin::IsFin(tag, is_fin) == 0 && is_fin;
}

// The precision that holds at one end of a range result: that of the vertex it names, or else the
// edge's.
double PrecisionAtRangeEnd(const QKRangeEnd& end, Tag edge) {
  double precision = QK_EXACT_PRECISION;
  QK_CLASS_t end_class = 0;
  if (end.sub_entity != kNullTag && ToQKApi::AskClass(end.sub_entity, end_class) == 0 &&
      end_class == QK_CLASS_vertex && ToQKApi::Vertex::AskPrecision(end.sub_entity, precision) == 0)
    return precision;
  ToQKApi::Edge::AskPrecision(edge, precision);
  return precision;
}

// Whether the fin passes within its precision of the position.
bool FinPassesNear(Tag fin, const Vector3& position) {
  QKRangeResult range;
  if (ToQKApi::Topol::RangeVector(fin, position, &range) != 0) return false;
  double precision = QK_EXACT_PRECISION;
  QK_CLASS_t end_class = 0;
  // When the nearest point is a vertex its precision decides, and otherwise the edge's. For a
  // precision of 1e-5 the limit is 1.001e-5, so a fin 1.0005e-5 away still passes.
  if (range.sub_entity == kNullTag || ToQKApi::AskClass(range.sub_entity, end_class) != 0 ||
      end_class != QK_CLASS_vertex || ToQKApi::Vertex::AskPrecision(range.sub_entity, precision))
    ToQKApi::Fin::AskEdgePrecision(fin, precision);
  return range.distance <= precision + kNearMargin;
}

// Takes the cost of checking the face from the allowance; false when too little is left.
bool Spend(LoopRepairAllowance& allowance, Tag face) {
  std::vector<Tag> edges;
  // A face with no edges, or whose edges cannot be asked, still costs 1, so every check uses up
  // something. A refusal takes nothing: with 10 left, a face of 12 edges is refused, and one of 4
  // can still follow and leave 6.
  const long cost = ToQKApi::Face::AskEdges(face, edges) == 0 ? std::max<long>(1, edges.size()) : 1;
  if (allowance.edges_left < cost) return false;
  allowance.edges_left -= cost;
  return true;
}

}  // namespace

QD_RepairBody::QD_RepairBody(int version, const CheckRecord& fault,
                             const QMR_BODY_clean_o_t& options)
    : fault_(fault),
      tolerance_(options.tolerance),
      use_repair_tolerance_(options.use_repair_tolerance != 0),
      repair_tolerance_(options.use_repair_tolerance ? options.repair_tolerance
                                                     : options.tolerance),
      version_(version) {
  FindFaultFace();
}

QD_RepairBody::~QD_RepairBody() = default;

// Only the first live tag is looked at. If it is neither loop, face nor fin, the face stays null
// even when the second tag would lead to one.
void QD_RepairBody::FindFaultFace() {
  face_ = kNullTag;
  Tag entity = kNullTag;
  if (IsLive(fault_.entity_1)) {
    entity = fault_.entity_1;
  } else if (IsLive(fault_.entity_2)) {
    entity = fault_.entity_2;
  } else {
    return;
  }
  QK_CLASS_t entity_class = 0;
  if (ToQKApi::AskClass(entity, entity_class) != 0) return;
  Tag face = kNullTag;
  if (entity_class == QK_CLASS_loop) {
    if (ToQKApi::Loop::AskFace(entity, face) == 0) face_ = face;
  } else if (entity_class == QK_CLASS_face) {
    face_ = entity;
  } else if (entity_class == QK_CLASS_fin) {
    if (ToQKApi::Fin::AskFace(entity, face) == 0) face_ = face;
  }
}

bool QD_RepairBody::RepairFaces(std::set<Tag>& good, std::set<Tag>& failed,
                                LoopRepairAllowance* allowance) {
  good.clear();
  failed.clear();
  if (face_ == kNullTag) return true;
  std::set<Tag> pending = {face_}, next;
  bool result = true;
  QIM_RollbackHandler& rollback = CurrentRollbackHandler();
  // A pass handles the faces queued by the one before it, one fault for each face. If every repair
  // closes one break, a face with three breaks needs four passes, the last of which finds nothing.
  for (int pass = 0; result && !pending.empty() && pass < kMaxRepairPasses; ++pass) {
    next.clear();
    for (Tag face : pending) {
      if (!result) break;
      if (allowance && !Spend(*allowance, face)) {
        failed.insert(face);
        continue;
      }
      bool found = false;
      CheckRecord found_fault(QK_check_bad_geometry, kNullTag, kNullTag);
      if (ToQKApi::Face::HasFault13804(face, found, &found_fault) != 0) {
        failed.insert(face);
        continue;
      }
      if (!found) {
        good.insert(face);
        continue;
      }
      // The face is derived again from the new fault, as the steps below work on `face_` and not
      // on the loop variable.
      fault_ = found_fault;
      FindFaultFace();
      QK_PMARK_t mark = kNoMark;
      if (!rollback.MakeRollbackMark(mark, true)) {
        failed.insert(face);
        // Without a mark a failed step could not be undone, so the whole run ends here.
        result = false;
        continue;
      }
      if (RepairFault(next) == 0) {
        rollback.ReleaseRollbackMarks(mark, false);
      } else {
        // The model goes back to the mark first and the mark is released after that; a released
        // mark could no longer be returned to.
        rollback.RollbackToMark(mark);
        rollback.ReleaseRollbackMarks(mark, false);
        failed.insert(face);
      }
    }
    std::swap(pending, next);
  }
  // Faces still queued when the pass limit is reached were not checked again since their last
  // repair, so they count as failed. After a run that finished normally the set is empty.
  failed.insert(pending.begin(), pending.end());
  return result;
}

// Any result but 0 makes the caller undo the step, so the early returns need not clean up what a
// rebuild has changed.
int QD_RepairBody::RepairFault(std::set<Tag>& next) {
  LoopRepairAction action;
  Tag fin_a = kNullTag, fin_b = kNullTag;
  Vector3 position;
  bool adjacent = false, two_loops = false, isolated = false;
  const bool located = LocateFault(fin_a, fin_b, position, adjacent, two_loops, isolated);
  // Everything is captured by reference, so the rebuild sees the position as FindBreakVertices may
  // have moved it. Adjacent fins take precedence over the test for two loops.
  const auto rebuild = [&](Tag vertex_a, Tag vertex_b) {
    if (adjacent) return RebuildAdjacentBreak(fin_a, fin_b, vertex_a, vertex_b, position, action);
    if (two_loops) return RebuildTwoLoopBreak(fin_a, fin_b, vertex_a, vertex_b, position, action);
    return RebuildBreak(fin_a, fin_b, vertex_a, vertex_b, position, action);
  };
  if (!located) {
    // Even a break that could not be placed is rebuilt, so that what the routine imprints is
    // rolled back with the step.
    if (isolated) {
      RebuildIsolatedLoop(fin_a, fin_b, position, action);
    } else {
      rebuild(kNullTag, kNullTag);
    }
    return 1;
  }
  if (isolated) {
    if (!RebuildIsolatedLoop(fin_a, fin_b, position, action)) return 1;
  } else {
    Tag vertex_a = kNullTag, vertex_b = kNullTag;
    const bool found = FindBreakVertices(fin_a, fin_b, adjacent, position, vertex_a, vertex_b);
    // The rebuild stands first in the condition so that it runs even when the vertices were not
    // found; the step fails afterwards in that case.
    if (!rebuild(vertex_a, vertex_b) || !found) return 1;
  }
  Tag new_face = kNullTag;
  if (int code = TidyAfterRepair(action, new_face)) return code;
  // Faces are queued only once the tidy step has succeeded, so a step that is rolled back adds
  // none.
  if (IsLive(face_)) next.insert(face_);
  if (new_face != kNullTag) {
    // Older versions queue the new face without asking whether it survived the tidy step.
    if (!VersionAtLeast(version_, kQueueLiveNewFace) || IsLive(new_face)) next.insert(new_face);
  }
  return 0;
}

int QD_RepairBody::RepairIntersectedFault() {
  return RepairIntersectedFins(fault_.entity_1, fault_.entity_2);
}

// Turns the fault into two fins, a position and the flags that select the rebuild routine. It can
// return false with the outputs partly set, and RepairFault still passes those to a rebuild.
bool QD_RepairBody::LocateFault(Tag& fin_a, Tag& fin_b, Vector3& position, bool& adjacent,
                                bool& two_loops, bool& isolated) {
  const bool fins_only = VersionAtLeast(version_, kFinOnlyLoops);
  fin_a = fault_.entity_1;
  fin_b = fault_.entity_2;
  position = fault_.position;
  adjacent = two_loops = isolated = false;
  QK_CLASS_t class_a = 0, class_b = 0;
  if (fault_.state != QK_check_fins_touch || ToQKApi::AskClass(fin_a, class_a) != 0 ||
      ToQKApi::AskClass(fin_b, class_b) != 0)
    return false;
  Tag loop_a = kNullTag, loop_b = kNullTag;
  // Before kFinOnlyLoops a loop tag is put to this query too, and an error ends the search. From
  // that version on loop tags skip it and get their loop from `loop_tag` below.
  if ((!fins_only || class_a == QK_CLASS_fin) && ToQKApi::Fin::AskLoop(fin_a, loop_a) != 0)
    return false;
  if ((!fins_only || class_b == QK_CLASS_fin) && ToQKApi::Fin::AskLoop(fin_b, loop_b) != 0)
    return false;
  bool result = true;
  // A loop tag is replaced by the first fin of the loop. An isolated loop has no fin, so its own
  // tag stays in the fin variable and goes to RebuildIsolatedLoop that way.
  const auto loop_tag = [&](Tag& fin, QK_CLASS_t fin_class, Tag& loop) {
    if (fin_class != QK_CLASS_loop) return;
    loop = fin;
    bool is_isolated = false;
    if (ToQKApi::Loop::IsIsolated(loop, is_isolated) == 0 && is_isolated) {
      isolated = true;
      return;
    }
    Tag first = kNullTag;
    if (ToQKApi::Loop::AskFirstFin(loop, first) != 0 || first == kNullTag) {
      result = false;
      return;
    }
    fin = first;
  };
  loop_tag(fin_a, class_a, loop_a);
  loop_tag(fin_b, class_b, loop_b);
  two_loops = loop_a != loop_b;
  if (two_loops || isolated) return result;
  // The fins chosen stand also when the choice fails: the step still rebuilds with them.
  Vector3 chosen_position;
  // The choice starts from the fault's own tags, so a fin taken from a loop above does not count
  // here; both fins become null if either tag is not a live fin. The fault's position is kept
  // unless the choice succeeds.
  if (!ChooseBreakFins(fault_, fin_a, fin_b, adjacent, chosen_position)) return false;
  position = chosen_position;
  return result;
}

// The fins named by the fault need not be the ones that meet at the break. If a single fin lies
// between them, the ends of that fin are searched; otherwise newer versions also weigh the
// neighbours of both fins.
bool QD_RepairBody::ChooseBreakFins(const CheckRecord& fault, Tag& fin_a, Tag& fin_b,
                                    bool& adjacent, Vector3& position) {
  fin_a = fin_b = kNullTag;
  adjacent = false;
  position = fault.position;
  const Tag a = IsLiveFin(fault.entity_1) ? fault.entity_1 : kNullTag;
  const Tag b = IsLiveFin(fault.entity_2) ? fault.entity_2 : kNullTag;
  if (a == kNullTag || b == kNullTag) return false;
  Tag pa = kNullTag, na = kNullTag, pb = kNullTag, nb = kNullTag;
  ToQKApi::Fin::AskPreviousInLoop(a, pa);
  ToQKApi::Fin::AskNextInLoop(a, na);
  ToQKApi::Fin::AskPreviousInLoop(b, pb);
  ToQKApi::Fin::AskNextInLoop(b, nb);
  const auto choose = [&](Tag x, Tag y, bool is_adjacent) {
    fin_a = x;
    fin_b = y;
    adjacent = is_adjacent;
  };
  // The two fins in the order that the loop runs, when one follows the other.
  const auto choose_in_loop_order = [&] {
    if (na == b) {
      choose(a, b, true);
    } else if (nb == a) {
      choose(b, a, true);
    } else {
      choose(a, b, false);
    }
  };

  if (pa == nb || pb == na) {
    // The loop runs first, X, second.
    Tag first = pa == nb ? b : a, second = pa == nb ? a : b, x = pa == nb ? nb : na;
    Tag before_first = pa == nb ? pb : pa;
    // Both conditions hold in a loop of four fins such as a, X, b, Y, where a fin lies between the
    // two on either side. The search then starts with one side and may switch to the other once.
    const bool both_sides = pa == nb && pb == na;
    bool other_tried = !both_sides;
    Tag x_start, x_end;
    double tf = QK_EXACT_PRECISION, ts = QK_EXACT_PRECISION;
    if (ToQKApi::Fin::AskVertexPair(x, x_start, x_end) != 0 ||
        ToQKApi::Fin::AskEdgePrecision(first, tf) != 0 ||
        ToQKApi::Fin::AskEdgePrecision(second, ts) != 0) {
      choose(first, second, false);
      return false;
    }
    // The side tried stays tried for the search on the edges below.
    const auto switch_side = [&]() {
      other_tried = true;
      x = x == nb ? na : nb;
      std::swap(first, second);
      return ToQKApi::Fin::AskVertexPair(x, x_start, x_end) == 0;
    };
    bool chosen = false;
    // X joins `first` at its start and `second` at its end. If the break is at the start of X, the
    // fin that comes back to that point is `second`, so the pair is X and `second`; at the end of
    // X it is `first` and X.
    while (!chosen) {
      bool near = false;
      if (ToQKApi::Vertex::IsNearPosition(x_start, position, near, ts) == 0 && near) {
        choose(x, second, true);
        chosen = true;
      } else if (ToQKApi::Vertex::IsNearPosition(x_end, position, near, tf) == 0 && near) {
        choose(first, x, true);
        chosen = true;
      } else if (other_tried || !switch_side()) {
        break;
      }
    }
    if (chosen) return true;
    if (VersionAtLeast(version_, kFinOnlyLoops)) {
      bool meet = false;
      // Neither end of X is at the position, but the two named fins may themselves come together,
      // and then they are kept before the looser search on the edges.
      if (FinsMeet(a, b, meet, 0) && meet) {
        choose_in_loop_order();
        return true;
      }
    }
    // The second search asks whether an end of X lies on the far fin's edge instead of near the
    // reported position. On a hit the position moves to that vertex, so that fins and position
    // agree.
    for (;;) {
      bool on = false;
      if (ToQKApi::Fin::IsVertexWithinEdgeTolerance(second, x_start, on) == 0 && on) {
        choose(x, second, true);
        ToQKApi::Vertex::AskPosition(x_start, position);
        return true;
      }
      if (ToQKApi::Fin::IsVertexWithinEdgeTolerance(first, x_end, on) == 0 && on) {
        choose(first, x, true);
        ToQKApi::Vertex::AskPosition(x_end, position);
        return true;
      }
      if (!other_tried) {
        switch_side();
        continue;
      }
      // In a loop of three fins the one before `first` is `second`, so the two also follow each
      // other directly and are returned in that order as adjacent.
      if (before_first == second) {
        choose(second, first, true);
      } else {
        choose(first, second, false);
      }
      return true;
    }
  }

  if (!VersionAtLeast(version_, kCandidateFins)) {
    choose_in_loop_order();
    return true;
  }

  // Each list begins with the fin of the fault and adds the neighbours that pass near the
  // position, giving at most nine pairs. The order matters, since the named pair is tried first
  // and the first match wins.
  std::vector<Tag> list_a = {a}, list_b = {b};
  for (Tag neighbour : {pa, na})
    if (neighbour != kNullTag && FinPassesNear(neighbour, position)) list_a.push_back(neighbour);
  for (Tag neighbour : {pb, nb})
    if (neighbour != kNullTag && FinPassesNear(neighbour, position)) list_b.push_back(neighbour);
  // These stand if no pair comes within its precisions.
  fin_a = a;
  fin_b = b;
  bool accepted = false, have_near = false;
  for (Tag x : list_a) {
    for (Tag y : list_b) {
      if (accepted) break;
      if (x == y) continue;
      Tag edge_x, edge_y;
      QKRangeResult range;
      if (ToQKApi::Fin::AskEdge(x, edge_x) != 0 || ToQKApi::Fin::AskEdge(y, edge_y) != 0 ||
          ToQKApi::Topol::FindRange(edge_x, edge_y, &range) != 0)
        continue;
      const double allowance =
          PrecisionAtRangeEnd(range, edge_x) + PrecisionAtRangeEnd(range.second, edge_y);
      if (range.distance > allowance + kNearMargin) continue;
      // The first pair within its precisions is kept as second best, while the search goes on for
      // one that FinsMeet confirms.
      if (!have_near) {
        fin_a = x;
        fin_b = y;
        have_near = true;
      }
      bool meet = false;
      Tag closer = kNullTag;
      // `closer` stays null only when the gap came from the deviation between the edges, so a pair
      // that meets merely by the fallback range is not accepted outright.
      if (FinsMeet(x, y, meet, kMeetMargin, &closer) && meet && closer == kNullTag) {
        fin_a = x;
        fin_b = y;
        accepted = true;
      }
    }
  }
  Tag before = kNullTag, after = kNullTag;
  ToQKApi::Fin::AskPreviousInLoop(fin_a, before);
  ToQKApi::Fin::AskNextInLoop(fin_a, after);
  // The callers expect adjacent fins in loop order, so a pair found the other way round is
  // swapped.
  if (fin_b == before) {
    std::swap(fin_a, fin_b);
    adjacent = true;
  } else {
    adjacent = fin_b == after;
  }
  return true;
}

// True means that the queries worked, not that vertices were found: both may still be null. False
// comes from a failed query on the fins or on a vertex's position.
bool QD_RepairBody::FindBreakVertices(Tag fin_a, Tag fin_b, bool adjacent, Vector3& position,
                                      Tag& vertex_a, Tag& vertex_b) {
  vertex_a = vertex_b = kNullTag;
  Tag ends_a[2], ends_b[2];
  double pa, pb;
  if (ToQKApi::Fin::AskVertices(fin_a, ends_a) != 0 ||
      ToQKApi::Fin::AskVertices(fin_b, ends_b) != 0 ||
      ToQKApi::Fin::AskEdgePrecision(fin_a, pa) != 0 ||
      ToQKApi::Fin::AskEdgePrecision(fin_b, pb) != 0)
    return false;
  const auto at_position = [&](const Tag ends[2], double precision) {
    // The end of the fin is tried before its start, so on a fin short enough for both to be near,
    // the end wins.
    for (Tag vertex : {ends[1], ends[0]}) {
      bool near = false;
      if (ToQKApi::Vertex::IsNearPosition(vertex, position, near, precision) == 0 && near)
        return vertex;
    }
    return kNullTag;
  };
  const auto near_vertex = [](const Tag ends[2], Tag other) {
    for (Tag vertex : {ends[1], ends[0]}) {
      bool near = false;
      if (ToQKApi::Vertex::AreWithinPrecisions(vertex, other, near, 0) == 0 && near) return vertex;
    }
    return kNullTag;
  };
  // A vertex of one fin that lies on the other's edge moves the position to it.
  const auto on_other_edge = [&](const Tag ends[2], Tag other_fin, Tag& vertex) {
    for (Tag candidate : {ends[1], ends[0]}) {
      bool on = false;
      if (ToQKApi::Fin::IsVertexWithinEdgeTolerance(other_fin, candidate, on) == 0 && on) {
        vertex = candidate;
        return ToQKApi::Vertex::AskPosition(candidate, position) == 0;
      }
    }
    return true;
  };
  vertex_a = at_position(ends_a, pa);
  vertex_b = at_position(ends_b, pb);
  // If one fin has a vertex at the position, the other fin's is sought near that vertex. Only when
  // neither has one are the edges tried, and not for adjacent fins, whose shared vertex lies on
  // both edges and would match at once.
  if (vertex_a == kNullTag) {
    if (vertex_b != kNullTag) {
      vertex_a = near_vertex(ends_a, vertex_b);
    } else if (!adjacent && !on_other_edge(ends_a, fin_b, vertex_a)) {
      return false;
    }
  }
  if (vertex_b == kNullTag) {
    if (vertex_a != kNullTag) {
      vertex_b = near_vertex(ends_b, vertex_a);
    } else if (!adjacent && !on_other_edge(ends_b, fin_a, vertex_b)) {
      return false;
    }
  }
  return true;
}

bool QD_RepairBody::FinsMeet(Tag fin_1, Tag fin_2, bool& meet, double tolerance, Tag* closer,
                             double* gap) {
  const bool new_behaviour = VersionAtLeast(version_, kMeetFailsOnRange);
  // A tolerance below 1e-8, such as the 0 passed by ChooseBreakFins, leaves the decision to the
  // precisions alone.
  const bool tolerance_counts = std::abs(tolerance) >= kMeetMargin;
  meet = false;
  if (closer) *closer = kNullTag;
  double found_gap = kNoGap;
  if (gap) *gap = found_gap;
  if (fin_1 == fin_2) {
    meet = true;
    if (gap) *gap = 0;
    return true;
  }
  Tag edge_1, edge_2;
  double precision_1, precision_2;
  if (ToQKApi::Fin::AskEdge(fin_1, edge_1) != 0 || ToQKApi::Fin::AskEdge(fin_2, edge_2) != 0 ||
      ToQKApi::Edge::AskPrecision(edge_1, precision_1) != 0 ||
      ToQKApi::Edge::AskPrecision(edge_2, precision_2) != 0)
    return false;
  double deviation = 0;
  // The range is only a fallback for edges whose deviation cannot be measured.
  if (ToQKApi::Edge::FindDeviation(edge_1, edge_2, deviation, new_behaviour, 1.0) == 0) {
    found_gap = deviation;
  } else {
    QKRangeResult range;
    if (ToQKApi::Topol::FindRange(edge_1, edge_2, &range) == 0 &&
        (range.entity != kNullTag || range.second.entity != kNullTag)) {
      double d1 = 0, d2 = 0;
      // Each edge is measured to the point that the range found on the other, and the smaller
      // distance becomes the gap. When the two differ by no more than the margin, the second fin
      // is named as the closer.
      if (ToQKApi::Topol::FindRangeToPoint(edge_1, range.second.position, d1) != 0 ||
          ToQKApi::Topol::FindRangeToPoint(edge_2, range.position, d2) != 0) {
        // Older versions go on with the gap of 1000, which gives a valid answer of not meeting
        // instead of a failure.
        if (new_behaviour) return false;
      } else if (d2 - d1 > kMeetMargin) {
        found_gap = d1;
        if (closer) *closer = fin_1;
      } else {
        found_gap = d2;
        if (closer) *closer = fin_2;
      }
    }
  }
  double allowance = precision_1 + precision_2;
  // The tolerance replaces the summed precisions when larger and is not added to them. For
  // precisions of 1e-5 and 2e-5, a gap of 4e-5 does not meet at tolerance 0, but does at 5e-5.
  if (tolerance_counts) allowance = std::max(allowance, tolerance);
  meet = found_gap - allowance < kMeetMargin;
  if (gap) *gap = found_gap;
  return true;
}

}  // namespace qmr
