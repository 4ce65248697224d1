// Spikes along a sheet's loop: two consecutive edges that run out and come back along each other.
#include <algorithm>
#include <cmath>

#include "core/algo/query/edge_queries.h"
#include "core/algo/query/intervals.h"
#include "core/algo/surface/surface_queries.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/sheet/boundary/loop_feature_remover.h"
#include "core/frame/errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/range_result.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/model/nearest.h"
#include "core/qd/qd_face.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/thread.h"

namespace qmr {

namespace {

// A spike's needle sits on a sliver face: the walk of the loop stops there.
constexpr int kSpikeOnSliver = 999;
// A loop of three fins or fewer is left alone. Taking a matched pair out of a loop of four still
// leaves two.
constexpr int kLeastSpikeFins = 4;
constexpr double kDeviationRatio = 25.0;
// Six samples make five equal steps, so both ends of the short side are tested as well.
constexpr int kSamples = 6;
// The short side may stray from the long one by at most the cosine of 10 degrees of its length.
constexpr double kMostStrayShare = 0.984807753;
constexpr double kWidestChordAngle = 0.8;
constexpr double kToleranceMargin = 4e-8;
constexpr double kLeastPrecision = 1e-8;
constexpr double kPrecisionMargin = 2e-8;
constexpr double kRepairTolerance = 1e-4;
constexpr double kCollapseOffCurveLimit = 1e-4;
// The tip must stand square on the far edge, and that edge must run along the long one.
constexpr double kLeastSquareCorner = 1.3089969389957472;  // 75 degrees.
constexpr double kMostSquareCorner = 1.832595714594046;    // 105 degrees.
constexpr double kMostSlant = 0.2617993877991494;          // 15 degrees.
constexpr double kLeastBackSlant = 2.8797932657906435;     // 165 degrees.

// Only the kMerged result counts as success, and the faults found on the way are dropped. The
// groups are filled for the caller, which can then ask AmongOriginals which edges the merge used
// up.
bool Merged(Tag a, Tag b, double tolerance, bool match_geometry, FeatureGroupRecords& groups) {
  std::vector<CheckRecord> faults;
  MergeChoices choices;
  choices.match_geometry = match_geometry;
  return MergeEdges(a, b, tolerance, groups, faults, choices) == kMerged;
}

bool AmongOriginals(const FeatureGroupRecords& groups, Tag edge) {
  return std::ranges::any_of(groups, [&](const FeatureGroupRecord& record) {
    return std::ranges::find(record.originals, edge) != record.originals.end();
  });
}

// Merges away the edge's first vertex when that has no other edge, else its second.
void CollapseEdge(Tag edge) {
  Tag ends[2] = {kNullTag, kNullTag};
  if (ToQKApi::Edge::AskVertices(edge, ends) != 0) return;
  int edges = 0;
  // A vertex whose only edge is this one can go without touching a neighbour. A failed count falls
  // to the second vertex, as does any other count.
  const Tag doomed =
      ToQKApi::Vertex::CountEdges(ends[0], edges) == 0 && edges == 1 ? ends[0] : ends[1];
  ToQKApi::Edge::MergeVertices(edge, doomed, false, false, 0.0);
}

}  // namespace

// Compares addresses, not tags: a wrapper that fins_ does not hold gives -1, even if another entry
// has the same fin.
int QIM_LoopFeatureRemover::IndexOf(const QIM_FinFeatureRemover* fin) const {
  for (int i = 0; i < size(); ++i) {
    if (fins_[i].get() == fin) return i;
  }
  return -1;
}

// Walks the pairs (0,1), (1,2) and so on, the last one wrapping round to fin 0. The size is read
// again on each turn because a removal shortens the list. True means that the walk was made, not
// that a spike was found.
bool QIM_LoopFeatureRemover::RemoveSpikes(double spike_tolerance) {
  if (size() < 2) return false;
  for (int i = 1; i <= size(); ++i) {
    const int n = size();
    Tag new_fin = kNullTag;
    QIM_FinFeatureRemover* a = fins_[i - 1].get();
    QIM_FinFeatureRemover* b = fins_[i % n].get();
    const int result = RemoveSpikePair(a, b, spike_tolerance, new_fin);
    if (result == kSpikeOnSliver) break;
    // Only 1 makes the walk step back. With i = 3 the pair is fins 2 and 3; after it goes, i
    // becomes 1 and then 2, so fin 1 is tried with whatever now follows it. Results of 0 and -1
    // just move on to the next pair.
    if (result == 1) {
      if (new_fin != kNullTag) {
        // The new fin takes the place of the removed pair. The clamp serves the wrapping pair: of
        // 5 fins at i = 5, fins 4 and 0 go, 3 stay, and position 4 is cut to 3, the end of the
        // list.
        const int at = std::clamp(i - 1, 0, size());
        fins_.insert(fins_.begin() + at, std::make_unique<QIM_FinFeatureRemover>(new_fin));
      }
      // Step back, so that the pair that the removal made is looked at too.
      i = std::max(i - 2, 0);
    }
  }
  return true;
}

// Tests from cheap to costly whether the pair is a spike, evens out the lengths of its sides, then
// hands it to RemoveSpike. The result is 1 after a removal, 0 or -1 when the walk should just go
// on, and kSpikeOnSliver to end it. `new_fin` is set when the rest of a split edge needs its own
// entry in the list.
int QIM_LoopFeatureRemover::RemoveSpikePair(QIM_FinFeatureRemover* a, QIM_FinFeatureRemover* b,
                                            double spike_tolerance, Tag& new_fin) {
  Tag loop = kNullTag;
  int fins = 0;
  if (ToQKApi::Fin::AskLoop(a->fin(), loop) != 0 || ToQKApi::Loop::CountFins(loop, fins) != 0 ||
      fins < kLeastSpikeFins)
    return 0;
  const Tag ea = a->edge(), eb = b->edge();
  double deviation = 0;
  // Two fins of the same edge have no second side to compare, so such a pair is refused before the
  // deviation is measured.
  if (ea == eb || ToQKApi::Edge::FindDeviation(ea, eb, deviation, true, kDeviationRatio) != 0 ||
      deviation > spike_tolerance)
    return 0;
  Tag ca = kNullTag, cb = kNullTag;
  Interval ia, ib;
  double la = 0, lb = 0;
  if (!AskFinCurveOrEdgeCurve(a->fin(), ca) || !AskFinCurveOrEdgeCurve(b->fin(), cb) || ca == cb ||
      !FindFinOrEdgeInterval(a->fin(), ia) || !FindFinOrEdgeInterval(b->fin(), ib) ||
      ToQKApi::Curve::FindLength(ca, ia, la) != 0 || ToQKApi::Curve::FindLength(cb, ib, lb) != 0)
    return 0;
  // On equal lengths b counts as the short side. Everything below is phrased by short and long,
  // and `b_short` maps it back to the order of the loop.
  const bool b_short = lb <= la;
  QIM_FinFeatureRemover* shorter = b_short ? b : a;
  QIM_FinFeatureRemover* longer = b_short ? a : b;
  const Tag short_curve = b_short ? cb : ca, long_curve = b_short ? ca : cb;
  const Interval short_range = b_short ? ib : ia, long_range = b_short ? ia : ib;
  const double short_length = b_short ? lb : la;

  // The short side must run along the long one, sampled on a trimmed copy of the long curve.
  Tag copy = kNullTag, trimmed = kNullTag;
  // The intervals are in the curve's own parameters while CRTRCU takes the converted ones, hence
  // the two conversions. The swap below keeps the lower bound first. Trimming matters: against the
  // untrimmed curve, a short side running past the end of the long edge could still measure as
  // close.
  double ends[2] = {0, 0};
  QK_ERROR_code_t failure = QK_ERROR_none;
  if (ToQKApi::CopyEntity(long_curve, copy) != 0 ||
      QK_CURVE_convert_parm_to_ki(copy, long_range.low, &ends[0]) != QK_ERROR_none ||
      QK_CURVE_convert_parm_to_ki(copy, long_range.high, &ends[1]) != QK_ERROR_none)
    return 0;
  if (ends[0] > ends[1]) std::swap(ends[0], ends[1]);
  CRTRCU(&copy, &ends[0], &ends[1], &trimmed, &failure);
  if (failure != QK_ERROR_none || trimmed == kNullTag) return 0;
  bool along = true;
  for (int k = 0; k < kSamples && along; ++k) {
    const double step = k * (short_range.high - short_range.low) / (kSamples - 1);
    // Both forms visit the same six parameters, from opposite ends. For a range of 0 to 1 these
    // are 0, 0.2, 0.4, 0.6, 0.8 and 1; the loop stops at the first that strays.
    const double t = b_short ? short_range.low + step : short_range.high - step;
    Vector3 point;
    QKRangeResult range;
    // The share of the length only bites when the short side is about as short as the tolerance or
    // shorter. With a tolerance of 1e-5 and a side of 5e-6 the bound is about 4.92e-6; without it,
    // so tiny a side could pass in whatever direction it ran.
    along = ToQKApi::Curve::Eval(short_curve, t, point) == 0 &&
            ToQKApi::Geom::RangeVector(trimmed, point, &range) == 0 &&
            range.distance <= spike_tolerance && range.distance <= kMostStrayShare * short_length;
  }
  ToQKApi::DeleteEntity(trimmed);
  if (!along) return 0;

  Tag face = kNullTag;
  // Asked only once the pair has proved to be a spike, because the answer ends the walk of the
  // whole loop and not just this pair.
  if (ToQKApi::Loop::AskFace(loop, face) == 0 && QD_Face(face).IsSliverAt(spike_tolerance)) {
    DebugTrace(1, "Spike is a part of Sliver face, Skip it.\n");
    return kSpikeOnSliver;
  }
  // Sides that nearly match need no split. With a tolerance of 1e-5, lengths of 1.000e-3 and
  // 1.015e-3 differ by 1.5e-5, under the 2e-5 allowed, and go straight to the collapse.
  if (std::abs(la - lb) < 2 * spike_tolerance) return RemoveSpike(a, b, spike_tolerance);

  // Split the long edge at the tip of the spike, so that the two sides match.
  Tag short_ends[2] = {kNullTag, kNullTag}, long_ends[2] = {kNullTag, kNullTag};
  ToQKApi::Edge::AskVertices(shorter->edge(), short_ends);
  ToQKApi::Edge::AskVertices(longer->edge(), long_ends);
  const auto on_long = [&](Tag v) { return v == long_ends[0] || v == long_ends[1]; };
  // `tip` is the short side's vertex that the long edge lacks, and `keep` is the one that the two
  // sides share.
  const Tag tip = on_long(short_ends[0]) ? short_ends[1] : short_ends[0];
  const Tag keep = tip == short_ends[0] ? short_ends[1] : short_ends[0];
  Vector3 tip_position;
  QKRangeResult foot;
  Tag point = kNullTag, new_vertex = kNullTag, new_edge = kNullTag;
  if (ToQKApi::Vertex::AskPosition(tip, tip_position) != 0 ||
      ToQKApi::Topol::RangeVector(longer->edge(), tip_position, &foot) != 0 ||
      ToQKApi::CreatePoint(foot.position, point) != 0)
    return 0;
  const int imprinted =
      ToQKApi::Edge::ImprintPointSplit(longer->edge(), point, new_vertex, new_edge);
  // The foot fell on a vertex the long edge already has, so there is nothing to split and the
  // point is not used. Only the short side is collapsed onto `keep`, provided that
  // CheckShortEdgeCollapse agrees before anything is changed.
  if (imprinted == QK_ERROR_at_vertex) {
    ToQKApi::DeleteEntity(point);
    double needed = 0;
    if (CheckShortEdgeCollapse(keep, tip, shorter->edge(), longer->edge(), needed) != 0) return 0;
    // The merge must come before Unlink, which frees the wrapper that `shorter` points to.
    ToQKApi::Edge::MergeVertices(shorter->edge(), tip, false, false, 0.0);
    Unlink(shorter);
    if (needed + kPrecisionMargin > kLeastPrecision)
      ToQKApi::Vertex::SetPrecisionOnly(keep, needed + kPrecisionMargin);
    RepairEntityGeometry(keep, kRepairTolerance, false, true);
    return 1;
  }
  if (imprinted != 0) ToQKApi::DeleteEntity(point);
  if (new_edge == kNullTag) return 0;

  Tag first_fin = kNullTag;
  std::vector<Tag> new_fins;
  if (ToQKApi::Edge::AskFins(new_edge, new_fins) != 0 || new_fins.empty()) return 0;
  first_fin = new_fins.front();
  bool positive = true;
  // The half that touches the shared vertex must go into the pair. The new edge is the half at the
  // end of the old edge's direction. If a is long and positive, it ends at the shared vertex, so
  // the new half stands in for a, whose entry stays for the rest. If a is negative, a itself has
  // the touching half and the new fin is the rest, returned for the list. With b long the cases
  // swap.
  ToQKApi::Fin::IsPositive(b_short ? a->fin() : b->fin(), positive);
  QIM_FinFeatureRemover made(first_fin);
  QIM_FinFeatureRemover* pair_a = a;
  QIM_FinFeatureRemover* pair_b = b;
  if (b_short) {
    if (positive)
      pair_a = &made;
    else
      new_fin = first_fin;
  } else {
    if (positive)
      new_fin = first_fin;
    else
      pair_b = &made;
  }
  const int result = RemoveSpike(pair_a, pair_b, spike_tolerance);
  if (b_short && result == 0) {
    // A result of 0 can also follow a merge inside RemoveSpike, which may have used up the vertex,
    // so it is asked whether it still lives.
    bool alive = false;
    if (ToQKApi::IsEntityBool(new_vertex, alive) == 0 && alive)
      ToQKApi::Topol::DeleteRedundantPlain(new_vertex);
  }
  return result;
}

// Takes one of two ways: sides that join the same two vertices are merged into one edge, others
// are collapsed and their outer vertices brought together midway. 1 means collapsed and -1 a
// failed step. Neither 0 nor -1 promises an untouched body, since merges may have been done by
// then.
int QIM_LoopFeatureRemover::RemoveSpike(QIM_FinFeatureRemover* a, QIM_FinFeatureRemover* b,
                                        double spike_tolerance) {
  const Tag ea = a->edge(), eb = b->edge();
  int faces = 0;
  if (ToQKApi::Edge::CountFaces(eb, faces) == 0 && faces == 2) {
    double angle = 0;
    FeatureGroupRecords groups;
    // An angle that cannot be measured does not refuse the pair; the merge is then left to decide.
    if (ChordAngleAtCommonVertex(ea, eb, angle) && angle > kWidestChordAngle) return -1;
    if (!Merged(ea, eb, spike_tolerance, true, groups)) return -1;
  }
  Tag a0 = kNullTag, a1 = kNullTag, b0 = kNullTag, b1 = kNullTag;
  a->AskOrientedVertices(a0, a1);
  b->AskOrientedVertices(b0, b1);
  if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0)) {
    FeatureGroupRecords groups;
    if (!Merged(ea, eb, spike_tolerance, false, groups)) return -1;
    // If the merge used up just one of the edges, the other is left standing as a needle and is
    // collapsed too. If both or neither are among the originals, no edge is collapsed.
    const bool a_gone = AmongOriginals(groups, ea), b_gone = AmongOriginals(groups, eb);
    if (a_gone && !b_gone) CollapseEdge(eb);
    if (b_gone && !a_gone) CollapseEdge(ea);
    Unlink(b);
    Unlink(a);
    return 0;
  }
  int edges = 0;
  // The shared vertex may carry only the two sides. A third edge there would be dragged along by
  // the collapse.
  if (ToQKApi::Vertex::CountEdges(a1, edges) != 0 || edges > 2) return 0;
  Vector3 pa0, pb1;
  Tag point = kNullTag;
  if (ToQKApi::Vertex::AskPosition(a0, pa0) != 0 || ToQKApi::Vertex::AskPosition(b1, pb1) != 0 ||
      ToQKApi::CreatePoint((pa0 + pb1) / 2, point) != 0)
    return 0;
  const Vector3 middle = (pa0 + pb1) / 2;
  // One vertex will serve the edges of both outer vertices, so it takes the larger deviation. For
  // 2e-6 and 3e-6, t is 3.04e-6.
  const double t =
      std::max(VertexMoveDeviation(a0, middle), VertexMoveDeviation(b1, middle)) + kToleranceMargin;
  // This is the last test before the body changes, so a refusal has only the new point to clear
  // away.
  if (!CheckNeighbourEdges(t, *a, *b)) {
    ToQKApi::DeleteEntity(point);
    return 0;
  }
  try {
    // Collapsing ea first leaves eb running from a0 to b1. Collapsing eb then leaves a0 alone,
    // which is moved to the midpoint.
    ToQKApi::Edge::MergeVertices(ea, a1, false, false, 0.0);
    ToQKApi::Edge::MergeVertices(eb, b1, false, false, 0.0);
    Unlink(b);
    Unlink(a);
    if (RelocateVertex(a0, point, t, true) != 0) return -1;
  } catch (const CQDException&) {
    QK_THREAD_tidy();
    return -1;
  }
  DebugTrace(1, "Removed a spike with vtx tol of %f\n", t);
  return 1;
}

// Measures how far `keep` lies from the curves of the two edges that will meet there, and compares
// that with the edges' lengths. `tolerance` is written only once those measurements have
// succeeded.
int CheckShortEdgeCollapse(Tag keep, Tag tip, Tag short_edge, Tag long_edge, double& tolerance) {
  const auto other_edge = [&](Tag vertex, Tag& other) {
    std::vector<Tag> edges;
    // Exactly two edges at each end means that just one neighbour per vertex is affected by the
    // collapse.
    if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) != 0 || edges.size() != 2) return false;
    other = edges[0] == short_edge ? edges[1] : edges[0];
    return true;
  };
  Tag ek = kNullTag, et = kNullTag, ck = kNullTag, ct = kNullTag;
  if (!other_edge(keep, ek) || !other_edge(tip, et)) return kCollapseNotTwoEdges;
  if (!AskEdgeCurveOrFinCurve(ek, ck) || !AskEdgeCurveOrFinCurve(et, ct)) return kCollapseNoCurve;
  Vector3 p;
  double dk = 0, dt = 0;
  if (ToQKApi::Vertex::AskPosition(keep, p) != 0) return kCollapseOffCurve;
  const int ranged_k = RangePointToSurf(p, ck, dk), ranged_t = RangePointToSurf(p, ct, dt);
  if (dk > kCollapseOffCurveLimit || dt > kCollapseOffCurveLimit) {
    DebugTrace(1, "Error %d in computing edge length\n", ranged_k ? ranged_k : ranged_t);
    return kCollapseOffCurve;
  }
  Interval ik, it;
  double lk = 0, lt = 0;
  int code = FindEdgeIntervalOnCurve(ek, ck, ik);
  if (code == 0) code = FindEdgeIntervalOnCurve(et, ct, it);
  if (code == 0) code = ToQKApi::Curve::FindLength(ck, ik, lk);
  if (code == 0) code = ToQKApi::Curve::FindLength(ct, it, lt);
  if (code != 0) {
    DebugTrace(1, "Error %d in computing edge length\n", code);
    return kCollapseRefused;
  }
  tolerance = std::max({0.0, dk, dt});
  // The tolerance may reach at most half of either edge's length. With lk = 1e-3, lt = 1e-5 and a
  // tolerance of 8e-6, the first limit of 5e-4 holds but the second of 5e-6 does not, so the
  // angles below decide.
  if (tolerance > lk / 2) return kCollapseRefused;
  if (tolerance <= lt / 2) {
    double precision = 0;
    // The precision read is not used; the kernel's code for the question is the answer.
    return ToQKApi::Vertex::AskPrecision(keep, precision);
  }
  // Else the tip must stand square on a far edge that runs along the long one.
  Tag far_ends[2] = {kNullTag, kNullTag};
  // An edge without two distinct vertices gives no direction to measure the angles with.
  if (ToQKApi::Edge::AskVertices(et, far_ends) != 0 || far_ends[0] == kNullTag ||
      far_ends[1] == kNullTag || far_ends[0] == far_ends[1])
    return kCollapseRefused;
  const Tag far = far_ends[0] == tip ? far_ends[1] : far_ends[0];
  Vector3 tip_position, far_position, tangent, on_long;
  Tag long_curve = kNullTag;
  double t = 0, corner = 0, slant = 0;
  if (ToQKApi::Vertex::AskPosition(tip, tip_position) != 0 ||
      ToQKApi::Vertex::AskPosition(far, far_position) != 0)
    return kCollapseRefused;
  if (!AskEdgeCurveOrFinCurve(long_edge, long_curve)) return kCollapseNoCurve;
  if (CurveParamOfPoint(long_curve, p, t) != 0 ||
      ToQKApi::Curve::EvalWithTangent(long_curve, t, on_long, tangent) != 0)
    return kCollapseRefused;
  AngleBetweenVectors(p - tip_position, far_position - tip_position, corner);
  AngleBetweenVectors(tangent, far_position - tip_position, slant);
  const bool square = corner > kLeastSquareCorner && corner < kMostSquareCorner;
  // The tangent follows the curve's parameter, which may run either way along the far edge, so
  // angles near 0 and near 180 degrees both count. A corner of 90 and a slant of 170 degrees pass;
  // a corner of 60 does not.
  const bool along = slant < kMostSlant || slant > kLeastBackSlant;
  return square && along ? 0 : kCollapseRefused;
}

}  // namespace qmr
