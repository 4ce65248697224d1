// The four ways of rebuilding a loop at its break. Each studies the break and records the action
// that the tidy step is to carry out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/algo/query/lengths.h"
#include "core/algo/query/loop_orientation.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

// The codes ClassifyBreak gives for a break. kThreeGroups and kTwoGroupsOfTwo send a rebuild on to
// measure a coincident stretch; the other three are settled from the arrangement alone.
constexpr int kThreeGroups = 1, kTwoGroupsOfTwo = 4, kTwoGroupsByVertex = 5, kFourGroups = 0,
              kThreeGroupsAtOneVertex = 2;
// Lies outside arrangements 0 to 3, so storing it makes the later tests for 1, 0, 2 and 3 fail and
// the last, unresolved or other, kind is taken.
constexpr int kNoArrangement = 4;
constexpr int kOpenFace = 1;

// Version gates checked against version_ through VersionAtLeast. Below a gate the earlier
// behaviour is kept, so moving one changes which action is recorded for bodies of the versions in
// between.
constexpr int kStretchRows = Release(31, 1, 3);
constexpr int kOwnFinsWinding = Release(32, 0);
constexpr int kShortByChords = Release(26, 1);
constexpr int kAdjacentWinding = Release(27, 1);
constexpr int kSmallLoopUnslit = Release(30, 1, 4);
constexpr double kIsolatedVertexTolerance = 5e-9;
constexpr double kNearVertexFactor = 4.0;
constexpr int kShortEdgeChords = 17;
constexpr int kSphereSamples = 20;
constexpr double kSmallLoopShare = 0.5;
constexpr double kSmallLoopSpread = 5.0;

// How a stretch ends: round the whole loop, round one side of it, or at neither.
enum class Closure { kWholeLoop, kWrap, kNone, kNoneOld };

// The closure's value is the row index, so the enumerators and the rows must stay in the same
// order. The arrangement picks the column: 1 the first, 0 the second, all else the third. With
// kWrap (1) and arrangement 0 the result is kRows[1][1], kWrapZip.
int KindFromArrangement(Closure closure, int arrangement) {
  static constexpr int kRows[4][3] = {
      {kCloseLoopFace, kZipLoop, kOptimiseLoop},
      {kWrapCut, kWrapZip, kWrapUnresolved},
      {kCutStretches, kZipStretches, kStretchUnresolved},
      {kCutBeforeBreak, kJoinAdjacentVertices, kAdjacentUnresolved},
  };
  const int* row = kRows[static_cast<int>(closure)];
  return arrangement == 1 ? row[0] : arrangement == 0 ? row[1] : row[2];
}

// The fins after `from` round to `to`, `to` included.
bool FinsAfter(Tag from, Tag to, std::vector<Tag>& fins, bool include_to = true) {
  fins.clear();
  for (Tag fin = from;;) {
    if (ToQKApi::Fin::AskNextInLoop(fin, fin) != 0) return false;
    // `to` is tested before `from`, so when both are the same fin the walk goes once round and
    // succeeds. In the other order that case would be refused.
    if (fin == to) {
      if (include_to) fins.push_back(fin);
      return true;
    }
    // Back at the start without meeting `to`: the two fins are not in one loop. The fins gathered
    // so far stay in the vector, so it has no meaning after false.
    if (fin == from) return false;
    fins.push_back(fin);
  }
}

// How the chain winds in the face's parameters: one way or the other, or undecided for a chain
// that wraps round the surface or whose way cannot be told. False when it cannot be worked out.
bool Winding(std::span<const Tag> fins, int version, int& winding) {
  int orientation = kLoopUndecided;
  // An empty chain counts as a failure, not as undecided. RebuildAdjacentBreak relies on this when
  // its two fins make up the whole loop.
  if (fins.empty() || !LoopOrientationInUV(fins, version, orientation)) return false;
  const bool one_way = orientation == kLoopCounterClockwise || orientation == kLoopClockwise;
  winding = one_way ? orientation : kLoopUndecided;
  return true;
}

}  // namespace

// Handles a break where at least one side is a loop that is isolated, and proposes deleting that
// loop when its vertex already lies at the break position. When both sides are isolated, tag_a is
// the one taken.
bool QD_RepairBody::RebuildIsolatedLoop(Tag tag_a, Tag tag_b, Vector3& position,
                                        LoopRepairAction& action) {
  const auto isolated_loop = [](Tag tag, bool& isolated) {
    QK_CLASS_t tag_class = 0;
    isolated = false;
    if (ToQKApi::AskClass(tag, tag_class) != 0) return false;
    // A tag that is not a loop passes with isolated still false; a loop that cannot be queried
    // makes the whole call fail.
    return tag_class != QK_CLASS_loop || ToQKApi::Loop::IsIsolated(tag, isolated) == 0;
  };
  bool isolated_a = false, isolated_b = false;
  if (!isolated_loop(tag_a, isolated_a) || !isolated_loop(tag_b, isolated_b)) return false;
  if (!isolated_a && !isolated_b) return false;
  const Tag loop = isolated_a ? tag_a : tag_b;
  std::vector<Tag> vertices;
  if (ToQKApi::Loop::AskVertices(loop, vertices) != 0 || vertices.empty()) return false;
  bool near = false;
  if (ToQKApi::Vertex::IsNearPosition(vertices.front(), position, near, kIsolatedVertexTolerance) !=
      0)
    return false;
  if (near) {
    action.kind = kDeleteIsolatedLoop;
    action.tag5 = loop;
  }
  // True is also returned when the vertex is not near. The action is then left as the caller
  // passed it, so success here does not mean that a repair was recorded.
  return true;
}

// Walks the coincident stretch away from the break, then classifies its far end as a break of its
// own. partner and facing are references that the walk may change, and callers read them
// afterwards.
bool QD_RepairBody::StretchFromPartner(Tag& partner, Tag& facing, int arrangement, Tag& s_from,
                                       Tag& s_to, double& gap, bool& closes, int& end_arrangement) {
  if (!FindCoincidentStretch(partner, facing, s_to, s_from, gap, closes)) return false;
  end_arrangement = arrangement;
  // A stretch that closes has no far end to classify, so the caller's arrangement stands as the
  // end's.
  if (closes) return true;
  Tag end_vertex, start_vertex;
  int kind = 0;
  bool usable = true;
  if (ToQKApi::Fin::AskEndVertex(s_to, true, end_vertex) != 0 ||
      ToQKApi::Fin::AskEndVertex(s_from, false, start_vertex) != 0 ||
      !ClassifyBreak(s_to, s_from, end_vertex, start_vertex, end_arrangement, kind, usable))
    return false;
  // A far end of another kind is refused, so a stretch that does not close ends in four groups or
  // in three.
  return kind == kFourGroups || kind == kThreeGroups;
}

// Imprinting comes first because it may replace the fins and vertices that ClassifyBreak then
// reads. If it fails, ClassifyBreak is not called and `found` keeps what the caller put in it,
// `usable` included.
bool QD_RepairBody::ImprintAndClassify(const Vector3& position, Tag& fin_a, Tag& fin_b,
                                       Tag& vertex_a, Tag& vertex_b, bool move_fins,
                                       BreakClass& found) {
  return ImprintBreakVertices(position, fin_a, fin_b, vertex_a, vertex_b, move_fins) &&
         ClassifyBreak(fin_a, fin_b, vertex_a, vertex_b, found.arrangement, found.kind,
                       found.usable, &found.partner_a, &found.partner_b);
}

// The stretch is recorded from the fins as its walk left them: an imprint at the walk's end may
// have put another piece of the facing fin, or of the partner, in its place.
bool QD_RepairBody::OnePartnerStretch(Tag& fin_a, Tag& fin_b, Tag partner_a, Tag partner_b,
                                      int arrangement, BreakStretch& stretch) {
  // Exactly one partner must be set: both null and both set are refused alike.
  if ((partner_a != kNullTag) == (partner_b != kNullTag)) return false;
  Tag partner = partner_b != kNullTag ? partner_b : partner_a;
  // A reference, so a fin replaced during the walk reaches the caller's fin_a or fin_b, whichever
  // faces the partner.
  Tag& facing = partner_b != kNullTag ? fin_b : fin_a;
  const bool found =
      StretchFromPartner(partner, facing, arrangement, stretch.s[0], stretch.s[2], stretch.gap,
                         stretch.closes[0], stretch.arrangements[0]);
  stretch.s[1] = facing;
  stretch.s[3] = partner;
  return found;
}

// Two walks leave the break in opposite directions. The first runs with partner_a against fin_a
// and gives the start s[0]; the second has the roles swapped, fin_b standing as the partner, and
// gives the end s[2]. The chains are thus s[0] to fin_a and fin_b to s[2], the layout FillStretch
// expects.
bool QD_RepairBody::TwoPartnerStretch(Tag& fin_a, Tag& fin_b, Tag partner_a, Tag partner_b,
                                      int arrangement, BreakStretch& stretch) {
  if (partner_a == kNullTag || partner_b == kNullTag) return false;
  Tag unused_start, unused_end;
  double gap_1 = 0, gap_2 = 0;
  if (!StretchFromPartner(partner_a, fin_a, arrangement, stretch.s[0], unused_end, gap_1,
                          stretch.closes[0], stretch.arrangements[0]) ||
      !StretchFromPartner(fin_b, partner_b, arrangement, unused_start, stretch.s[2], gap_2,
                          stretch.closes[1], stretch.arrangements[1]))
    return false;
  stretch.s[1] = fin_a;
  stretch.s[3] = fin_b;
  // One gap is kept for the whole stretch, so it has to be the wider of the two walks.
  stretch.gap = std::max(gap_1, gap_2);
  return true;
}

// Measures the stretch and says how it closes. With one partner, a closing walk takes the closure
// the caller names: the whole loop for RebuildBreak, a wrap for RebuildAdjacentBreak. A walk that
// stays open must end in the same arrangement as the break.
bool QD_RepairBody::StretchOfBreak(Tag& fin_a, Tag& fin_b, const BreakClass& found,
                                   int one_side_closure, BreakStretch& stretch, int& closure,
                                   int& arrangement) {
  closure = static_cast<int>(Closure::kNone);
  if (found.kind == kThreeGroups) {
    if (!OnePartnerStretch(fin_a, fin_b, found.partner_a, found.partner_b, arrangement, stretch) ||
        (!stretch.closes[0] && stretch.arrangements[0] != arrangement))
      return false;
    if (stretch.closes[0]) closure = one_side_closure;
    return true;
  }
  if (!TwoPartnerStretch(fin_a, fin_b, found.partner_a, found.partner_b, arrangement, stretch))
    return false;
  if (stretch.closes[0] && stretch.closes[1]) {
    closure = static_cast<int>(Closure::kWholeLoop);
    // With both sides closed, the arrangement is overwritten by the face's loop kind, which
    // KindFromArrangement reads by the same columns: 1 gives kCloseLoopFace and 0 gives kZipLoop.
    return FaceLoopKind(fin_a, arrangement);
  }
  if (stretch.closes[0] || stretch.closes[1]) {
    closure = static_cast<int>(Closure::kWrap);
    return true;
  }
  // The two far ends are compared with each other, not with the break. Ends of 1 and 1 are
  // accepted, while 1 and 0 make the call fail.
  return stretch.arrangements[0] == stretch.arrangements[1];
}

// Stores the four fins and measures both sides. The first chain runs from s1 to s2, the second
// from s4 to s3, so the argument order matters. On false the action is already partly filled.
bool QD_RepairBody::FillStretch(Tag s1, Tag s2, Tag s3, Tag s4, double gap,
                                LoopRepairAction& action) {
  action.stretch[0] = s1;
  action.stretch[1] = s2;
  action.stretch[2] = s3;
  action.stretch[3] = s4;
  action.max_gap = gap;
  return ScanFinChain(s1, s2, action.fin_count[0], action.typed_fin_count[0],
                      action.max_precision[0]) &&
         ScanFinChain(s4, s3, action.fin_count[1], action.typed_fin_count[1],
                      action.max_precision[1]);
}

// Rebuilds a break between two fins of one loop. False means the break could not be worked out; a
// break that was understood but has no repair returns true with kUnresolved.
bool QD_RepairBody::RebuildBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b,
                                 Vector3& position, LoopRepairAction& action) {
  // Captures by reference, so each call stores the tags as they are at that moment. It has to run
  // after imprinting and after the stretch walk, as both may replace fins.
  const auto record_tags = [&] {
    action.tag1 = fin_a;
    action.tag2 = fin_b;
    action.tag3 = vertex_a;
    action.tag4 = vertex_b;
  };
  bool other_loops = true;
  if (!CheckOtherLoops(fin_a, other_loops)) {
    record_tags();
    action.kind = kUnresolved;
    return true;
  }
  BreakClass found;
  if (!ImprintAndClassify(position, fin_a, fin_b, vertex_a, vertex_b, false, found)) return false;
  int arrangement = found.arrangement;
  const int kind = found.kind;
  if (kind == kThreeGroups || kind == kTwoGroupsOfTwo) {
    BreakStretch stretch;
    int closure;
    if (!StretchOfBreak(fin_a, fin_b, found, static_cast<int>(Closure::kWholeLoop), stretch,
                        closure, arrangement))
      return false;
    record_tags();
    action.kind = KindFromArrangement(static_cast<Closure>(closure), arrangement);
    return FillStretch(stretch.s[0], stretch.s[1], stretch.s[2], stretch.s[3], stretch.gap, action);
  }
  if (kind == kFourGroups || kind == kThreeGroupsAtOneVertex || kind == kTwoGroupsByVertex) {
    if (kind == kTwoGroupsByVertex) arrangement = kNoArrangement;
    record_tags();
    if (arrangement == 1) {
      action.kind = kCutAcross;
    } else if (arrangement == 0) {
      action.kind = kJoinVertices;
    } else if (arrangement != 2 && arrangement != 3) {
      action.kind = kUnresolved;
    } else if (!VersionAtLeast(version_, kOwnFinsWinding)) {
      action.reversed = arrangement == 2;
      action.kind = other_loops ? kCutFlipSeparate : kCutSliver;
    } else {
      // chain_1 runs from after fin_b to fin_a and chain_2 from after fin_a to fin_b, so together
      // they hold each fin of the loop once. In a loop of fins 1 to 5 with fin_a = 2 and fin_b =
      // 5, chain_1 is 1, 2 and chain_2 is 3, 4, 5.
      std::vector<Tag> chain_1, chain_2;
      if (!FinsAfter(fin_b, fin_a, chain_1) || !FinsAfter(fin_a, fin_b, chain_2)) return false;
      int winding_1, winding_2;
      if (!Winding(chain_1, version_, winding_1) || !Winding(chain_2, version_, winding_2))
        return false;
      // Without a winding for both parts, the choice falls back on the arrangement, as it does
      // below the version gate.
      if (winding_1 == kLoopUndecided || winding_2 == kLoopUndecided) {
        action.reversed = arrangement == 2;
        action.kind = other_loops ? kCutFlipSeparate : kCutSliver;
      } else if (winding_1 != winding_2) {
        // The parts wind opposite ways, so the flag tells which is which: true when chain_1 is the
        // counter-clockwise one.
        action.reversed = winding_1 == kLoopCounterClockwise;
        action.kind = other_loops ? kCutFlipSeparate : kCutSliver;
      } else if (winding_1 == kLoopCounterClockwise) {
        action.kind = kCutSeparate;
        // Both parts wind counter-clockwise, so fin counts decide, and a tie sets the flag. With 2
        // fins in chain_1 and 3 in chain_2 it is false.
        action.reversed = chain_2.size() <= chain_1.size();
      } else {
        action.kind = kCutFlipSliver;
        action.reversed = arrangement != 2;
      }
      // Both parts wind alike here. Counter-clockwise parts are accepted when other_loops is true
      // and clockwise parts when it is false; the two crossed cases become unresolved.
      if ((action.kind == kCutSeparate || action.kind == kCutFlipSliver) &&
          (winding_2 == kLoopCounterClockwise) != other_loops)
        action.kind = kUnresolved;
    }
    return true;
  }
  return false;
}

// Rebuilds a break between two loops. Unlike RebuildBreak it looks at neither winding nor face
// loop kind, and a stretch whose ends disagree gets an "other" kind instead of failing.
bool QD_RepairBody::RebuildTwoLoopBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b,
                                        Vector3& position, LoopRepairAction& action) {
  BreakClass found;
  if (!ImprintAndClassify(position, fin_a, fin_b, vertex_a, vertex_b, false, found)) return false;
  int arrangement = found.arrangement;
  const int kind = found.kind;
  const Tag partner_a = found.partner_a, partner_b = found.partner_b;
  // Stored before any stretch walk, so these are the tags as imprinting left them; what the walk
  // leaves is kept in stretch.s.
  action.tag1 = fin_a;
  action.tag2 = fin_b;
  action.tag3 = vertex_a;
  action.tag4 = vertex_b;
  const auto stretch_kind = [](int arrangement) {
    return arrangement == 1                       ? kJoinLoopsStretches
           : arrangement == 0                     ? kTwoLoopStretchUnresolved
           : arrangement == 2 || arrangement == 3 ? kTwoLoopCrossing
                                                  : kTwoLoopStretchOther;
  };
  if (kind == kFourGroups || kind == kThreeGroupsAtOneVertex || kind == kTwoGroupsByVertex) {
    if (kind == kTwoGroupsByVertex) arrangement = kNoArrangement;
    action.kind = arrangement == 1                       ? kJoinLoops
                  : arrangement == 0                     ? kTwoLoopUnresolved
                  : arrangement == 2 || arrangement == 3 ? kTwoLoopCrossing
                                                         : kTwoLoopOther;
    return true;
  }
  BreakStretch stretch;
  if (kind == kThreeGroups) {
    if (!OnePartnerStretch(fin_a, fin_b, partner_a, partner_b, arrangement, stretch)) return false;
    // A break of arrangement 1 whose stretch ends in 0 becomes 4 here, and so
    // kTwoLoopStretchOther.
    if (!stretch.closes[0] && stretch.arrangements[0] != arrangement) arrangement = kNoArrangement;
  } else if (kind == kTwoGroupsOfTwo) {
    if (!TwoPartnerStretch(fin_a, fin_b, partner_a, partner_b, arrangement, stretch)) return false;
    if (!stretch.closes[0] && !stretch.closes[1] &&
        stretch.arrangements[0] != stretch.arrangements[1])
      arrangement = kNoArrangement;
  } else {
    return false;
  }
  action.kind = stretch_kind(arrangement);
  return FillStretch(stretch.s[0], stretch.s[1], stretch.s[2], stretch.s[3], stretch.gap, action);
}

// Rebuilds a break between neighbouring fins by trying repairs in turn: short edges, sliding a
// shared vertex, a stretch between fins that already meet, a small loop. Each of these returns
// before ImprintAndClassify, which may change the fins, so the order matters.
bool QD_RepairBody::RebuildAdjacentBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b,
                                         Vector3& position, LoopRepairAction& action) {
  Tag edge_a, edge_b, common_1, common_2;
  bool ring_a = false, ring_b = false;
  if (ToQKApi::Fin::AskEdge(fin_a, edge_a) != 0 || ToQKApi::Fin::AskEdge(fin_b, edge_b) != 0 ||
      ToQKApi::Fin::AskCommonVertices(fin_a, fin_b, common_1, common_2) != 0 ||
      ToQKApi::Edge::HasFirstTypeToken3652(edge_a, ring_a) != 0 ||
      ToQKApi::Edge::HasFirstTypeToken3652(edge_b, ring_b) != 0)
    return false;
  const bool both_known = vertex_a != kNullTag && vertex_b != kNullTag;

  if (both_known) {
    double precision_a, precision_b;
    if (ToQKApi::Edge::AskPrecision(edge_a, precision_a) != 0 ||
        ToQKApi::Edge::AskPrecision(edge_b, precision_b) != 0)
      return false;
    // An edge is short when its two different end vertices lie close within the edge's precision.
    // From the gated version its chord length must also be below repair_tolerance_, since an edge
    // can bulge far out and still come back near its start. A failed query counts as not short.
    const auto counts_short = [&](Tag fin, Tag edge, bool ring, double precision) {
      bool same_vertex = false, close = false;
      if (ring || ToQKApi::Fin::AreEndVerticesClose(fin, same_vertex, close, precision) != 0 ||
          same_vertex || !close)
        return false;
      if (!VersionAtLeast(version_, kShortByChords)) return true;
      double length = 0;
      return ApproxEdgeLengthByChords(edge, length, kShortEdgeChords) && length < repair_tolerance_;
    };
    const bool short_a = counts_short(fin_a, edge_a, ring_a, precision_a);
    const bool short_b = counts_short(fin_b, edge_b, ring_b, precision_b);
    if (short_a || short_b) {
      action.kind = kShortEdges;
      // A null tag marks the side that is not short, so at least one of the two is set.
      action.tag1 = short_a ? fin_a : kNullTag;
      action.tag2 = short_b ? fin_b : kNullTag;
      return true;
    }
  }

  // A vertex that the break is known to end at leaves no vertex to slide, unless both ends are it.
  const bool none_known = vertex_a == kNullTag && vertex_b == kNullTag;
  if (none_known || (both_known && vertex_a == vertex_b)) {
    if (common_1 == kNullTag) return false;
    const auto is_near = [&](Tag vertex) {
      Vector3 at;
      double precision, distance = 0;
      if (ToQKApi::Vertex::AskPositionAndPrecision(vertex, at, precision) != 0) return false;
      distance = VectorDistance(at, position);
      // The vertex must miss the position, but not by much. With precision 0.001 and distance
      // 0.003, the distance is within 4 x 0.001, and the excess of 0.002 must still fit in
      // tolerance_. At distance 0.0005 the position is already inside the precision and nothing
      // needs to slide.
      return precision < distance && distance <= kNearVertexFactor * precision &&
             distance - precision <= tolerance_;
    };
    const bool near_1 = is_near(common_1);
    const bool near_2 = common_2 != kNullTag && is_near(common_2);
    if (near_1 || near_2) {
      action.kind = kSlideVertex;
      action.tag1 = fin_a;
      action.tag2 = fin_b;
      // When both shared vertices qualify, the second is taken.
      action.tag3 = near_2 ? common_2 : common_1;
      action.tag4 = kNullTag;
      action.position = position;
      return true;
    }
  }

  // An open stretch takes its row by version: arrangement 1 gives kCutStretches from the gate on
  // and kCutBeforeBreak below it. The other closures are not affected.
  const auto record_stretch_kind = [&](Closure closure, int arrangement) {
    const Closure none =
        VersionAtLeast(version_, kStretchRows) ? Closure::kNone : Closure::kNoneOld;
    action.kind = KindFromArrangement(closure == Closure::kNone ? none : closure, arrangement);
  };
  if (both_known && vertex_a != vertex_b) {
    bool meet = false;
    if (FinsMeet(fin_a, fin_b, meet, 0) && meet) {
      // The walk gets copies, so fin_a and fin_b are still the fins passed in if this attempt
      // records nothing and the later ones run.
      Tag from = fin_b, to = fin_a, s1, s3;
      double gap = 0;
      bool closes = false;
      if (FindCoincidentStretch(from, to, s3, s1, gap, closes)) {
        bool recorded = false;
        if (closes) {
          int loop_kind;
          if (!FaceLoopKind(fin_a, loop_kind)) return false;
          action.kind = loop_kind == kOpenFace        ? kCloseLoopFace
                        : loop_kind == kNoArrangement ? kOptimiseLoop
                                                      : kZipLoop;
          recorded = true;
        } else {
          Tag end_vertex, start_vertex;
          int end_arrangement = kNoArrangement, kind = 0;
          bool usable = true;
          if (ToQKApi::Fin::AskEndVertex(s3, true, end_vertex) != 0 ||
              ToQKApi::Fin::AskEndVertex(s1, false, start_vertex) != 0 ||
              !ClassifyBreak(s3, s1, end_vertex, start_vertex, end_arrangement, kind, usable) ||
              (kind != kFourGroups && kind != kThreeGroups))
            return false;
          // An end with no arrangement records nothing, and control goes on to the small loop test
          // and the full classification.
          if (end_arrangement != kNoArrangement) {
            action.kind = KindFromArrangement(Closure::kWrap, end_arrangement);
            recorded = true;
          }
        }
        if (recorded) {
          action.tag1 = fin_a;
          action.tag2 = fin_b;
          action.tag3 = vertex_a;
          action.tag4 = vertex_b;
          // Same layout as in OnePartnerStretch, with fin_b as the partner and fin_a facing it.
          return FillStretch(s1, to, s3, from, gap, action);
        }
      }
    }
  }

  if (VersionAtLeast(version_, kSmallLoopUnslit) && both_known) {
    int loop_kind = 0;
    Vector3 centre_a, centre_b, centre;
    double radius_a, radius_b, radius, precision_a = 0, precision_b = 0;
    // A failure in this chain skips the small loop test instead of ending the rebuild.
    if (FaceLoopKind(fin_b, loop_kind) && loop_kind == kOpenFace &&
        EdgeSampleSphere(edge_a, centre_a, radius_a, kSphereSamples) &&
        EdgeSampleSphere(edge_b, centre_b, radius_b, kSphereSamples) &&
        SphereEnclosingTwoSpheres(centre_a, radius_a, centre_b, radius_b, centre, radius) &&
        ToQKApi::Vertex::AskPrecision(vertex_a, precision_a) == 0 &&
        ToQKApi::Vertex::AskPrecision(vertex_b, precision_b) == 0) {
      const double largest = std::max(precision_a, precision_b);
      // The sphere round both edges must be small against the tolerance and against the vertices.
      // With tolerance_ 0.01, largest 0.001 and radius 0.003, the sum 0.004 is below 0.005 and the
      // radius is below 5 x 0.001, so it passes. A radius of 0.0045 fails the first test, as
      // 0.0055 is over 0.005.
      if (largest + radius < kSmallLoopShare * tolerance_ && radius < kSmallLoopSpread * largest) {
        action.kind = kUnslitSmallLoop;
        action.tag1 = fin_a;
        action.tag2 = fin_b;
        return true;
      }
    }
  }

  bool other_loops = true;
  // Leaves with success and no kind set here, where RebuildBreak records kUnresolved for the same
  // failure.
  if (!CheckOtherLoops(fin_a, other_loops)) return true;
  BreakClass found;
  bool have_stretch = false;
  Closure closure = Closure::kNone;
  if (!ImprintAndClassify(position, fin_a, fin_b, vertex_a, vertex_b, true, found)) {
    // A failure with `usable` still true is final. When it is false, keeping wide vertices is
    // tried instead.
    if (found.usable) return false;
    // This flag hides the BreakClass of the same name until the end of the block.
    bool found = false;
    KeepWideVertices(fin_a, tolerance_, version_, vertex_a, vertex_b, found);
    if (!found) return false;
    action.kind = kWideVertices;
    action.tag3 = vertex_a;
    action.tag4 = vertex_b;
    return true;
  }
  int arrangement = found.arrangement;
  const int kind = found.kind;
  BreakStretch stretch;
  if (kind == kThreeGroups || kind == kTwoGroupsOfTwo) {
    int found_closure;
    if (!StretchOfBreak(fin_a, fin_b, found, static_cast<int>(Closure::kWrap), stretch,
                        found_closure, arrangement))
      return false;
    closure = static_cast<Closure>(found_closure);
    have_stretch = true;
  } else if (kind == kTwoGroupsByVertex) {
    arrangement = kNoArrangement;
  } else if (kind != kFourGroups && kind != kThreeGroupsAtOneVertex) {
    return false;
  }

  action.tag1 = fin_a;
  action.tag2 = fin_b;
  action.tag3 = vertex_a;
  action.tag4 = vertex_b;
  if (have_stretch) {
    // The tags above are stored after StretchOfBreak, so they include fins that its walk replaced.
    record_stretch_kind(closure, arrangement);
    return FillStretch(stretch.s[0], stretch.s[1], stretch.s[2], stretch.s[3], stretch.gap, action);
  }
  if (arrangement == 1) {
    action.kind = kCutBeforeBreak;
  } else if (arrangement == 0) {
    action.kind = kJoinAdjacentVertices;
  } else if (arrangement != 2 && arrangement != 3) {
    action.kind = kAdjacentUnresolved;
  } else {
    const auto by_arrangement = [&] {
      action.reversed = arrangement == 2;
      action.kind = other_loops ? kCutNextFlipSeparate : kCutNext;
    };
    std::vector<Tag> chain_2;
    // chain_1 is the two neighbours and chain_2 the rest, with fin_a left out so that no fin is in
    // both. With fins 1 to 5, fin_a = 2 and fin_b = 3, chain_2 is 4, 5, 1.
    const std::vector<Tag> chain_1 = {fin_a, fin_b};
    if (!VersionAtLeast(version_, kAdjacentWinding) || !FinsAfter(fin_b, fin_a, chain_2, false)) {
      by_arrangement();
      return true;
    }
    int winding_1 = kLoopUndecided, winding_2 = kLoopUndecided;
    // Here a winding that cannot be worked out falls back on the arrangement, whereas RebuildBreak
    // gives up. A loop of just these two fins comes this way, as chain_2 is empty.
    if (!Winding(chain_1, version_, winding_1) || !Winding(chain_2, version_, winding_2) ||
        winding_1 == kLoopUndecided || winding_2 == kLoopUndecided) {
      by_arrangement();
    } else if (winding_1 != winding_2) {
      // The flag follows the rest of the loop, chain_2, while RebuildBreak takes it from chain_1.
      action.reversed = winding_2 == kLoopCounterClockwise;
      action.kind = other_loops ? kCutNextFlipSeparate : kCutNext;
    } else {
      const bool forwards = winding_2 == kLoopCounterClockwise;
      action.kind = forwards ? kCutNextSeparate : kCutNextFlip;
      // Counter-clockwise parts set the flag whatever the arrangement; clockwise parts set it for
      // 3 and clear it for 2.
      action.reversed = forwards || arrangement != 2;
      // Counter-clockwise parts need other_loops true and clockwise parts need it false, the same
      // rule as in RebuildBreak.
      if (forwards != other_loops) action.kind = kAdjacentUnresolved;
    }
  }
  return true;
}

}  // namespace qmr
