// Repairs that leave the face in place: a vertex moved onto the touch point, or two loops joined
// there.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/algo/surface/surface_queries.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/model/nearest.h"
#include "core/math/model/vertices.h"
#include "core/math/resolution.h"
#include "qk/euler.h"

namespace qmr {

namespace {

// Joins that report why they did not.
enum JoinStatus {
  kJoined = 0,
  // The refusals count up from here, so kSameLoop is 10002 and kPointTooFar 10007. They share one
  // int return with the kernel's own codes.
  kNotOneFin = 10001,
  kSameLoop,
  kBothEndsNear,
  kEdgesTooClose,
  kImprintFailed,
  kNoCurve,
  kPointTooFar,
};

// A curve's end is cut back to the touch point unless the point lies in the middle fifth of it.
constexpr double kCutShare = 0.4;
// The vertex's new precision is this times the distance to the farthest old curve end: an end
// 0.002 away gives 0.0022.
constexpr double kPrecisionMargin = 1.1;
constexpr double kLeastOptimisedPrecision = 0.1;
// Two edges of different loops are joined only when they lie farther apart than this many times
// their precisions, and an end is near the point within this many times its precision.
constexpr double kPrecisionsApart = 3.0;
constexpr double kCoincidentMargin = 1e-8;
constexpr double kRepairTolerance = 1e-4;

// One curve whose end is to be cut back to the touch point: an edge's, or a fin's.
struct CurveSlot {
  Tag owner = kNullTag;
  bool of_fin = false;
  Tag curve = kNullTag;
  Interval interval;
  Vector3 old_end;
};

// Appends to the list, so that two calls gather both edges. An edge that is not tolerant gives one
// slot for its curve; a tolerant one gives a slot for each of its first two fins, so a pair of
// edges yields at most four.
bool FillSlots(Tag edge, std::vector<CurveSlot>& slots) {
  bool tolerant = false;
  if (ToQKApi::Edge::IsTolerant(edge, tolerant) != 0) return false;
  if (!tolerant) {
    CurveSlot slot{edge, false};
    if (ToQKApi::Edge::AskCurveOrFinCurve(edge, slot.curve) != 0 ||
        ToQKApi::Edge::FindInterval(edge, slot.interval) != 0)
      return false;
    slots.push_back(slot);
    return true;
  }
  std::vector<Tag> fins;
  if (ToQKApi::Edge::AskFins(edge, fins) != 0) return false;
  for (size_t i = 0; i < fins.size() && i < 2; ++i) {
    CurveSlot slot{fins[i], true};
    if (ToQKApi::Fin::AskCurve(fins[i], slot.curve) != 0 ||
        ToQKApi::Fin::FindInterval(fins[i], slot.interval) != 0)
      return false;
    slots.push_back(slot);
  }
  return true;
}

// Trims the slot's curve back to the point at its nearer end, and notes where that end was.
bool CutToPoint(CurveSlot& slot, const Vector3& point) {
  std::vector<Vector3> nearest;
  std::vector<double> distances, parameters;
  if (ToQKApi::Geom::FindLocalRanges(slot.curve, point, nearest, distances, parameters) != 0 ||
      parameters.empty())
    return false;
  // The first parameter found decides which end is cut. On an interval of 0 to 10, a t of 2 lies 8
  // from the high end, which is at least 6, so the start is cut: low becomes 2 and the old end is
  // taken at 0. A t of 9 sets high to 9. A t of 5 falls in neither range, so the interval stays
  // whole and the high end is reported as the old one.
  const double t = parameters.front();
  const auto [t0, t1] = slot.interval;
  const double length = t1 - t0;
  Interval cut = slot.interval;
  double cut_end = t1;
  if (t1 - t <= kCutShare * length || t1 - t >= (1 - kCutShare) * length) {
    const bool cut_start = t1 - t > t - t0;
    cut_end = cut_start ? t0 : t1;
    // Of several parameters looked at, the tightest wins: a start rises to the greatest of them,
    // an end falls to the least.
    for (size_t i = 0; i < parameters.size(); i += 2) {
      if (cut_start) {
        cut.low = std::max(cut.low, parameters[i]);
      } else {
        cut.high = std::min(cut.high, parameters[i]);
      }
    }
  }
  // The cut interval goes to a fin only; an edge is given its curve with no interval. The old
  // geometry comes off first, and attaching is not tried if that fails.
  const int attached = slot.of_fin
                           ? (ToQKApi::Topol::DetachGeom(slot.owner, false) ||
                              ToQKApi::Fin::AttachCurve(slot.owner, slot.curve, cut, true))
                           : (ToQKApi::Topol::DetachGeom(slot.owner, false) ||
                              ToQKApi::Edge::AttachCurveWithSense(slot.owner, slot.curve, true));
  return attached == 0 && ToQKApi::Curve::Eval(slot.curve, cut_end, slot.old_end) == 0;
}

// The chosen vertex of an edge's ends near the point, or whether one must be made.
enum class EndKind { kOneNear, kNoneNear, kBothNear };

// With a vertex precision of 1e-5, an end 2e-5 from the point is near and one 4e-5 away is not. An
// edge that lacks either vertex counts as having none near, which makes JoinEdgesAtPoint split it.
EndKind ClassifyEnds(Tag edge, const Vector3& point, Tag& chosen) {
  chosen = kNullTag;
  Tag ends[2] = {kNullTag, kNullTag};
  ToQKApi::Edge::AskVertices(edge, ends);
  if (ends[0] == kNullTag || ends[1] == kNullTag) return EndKind::kNoneNear;
  bool near[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    double precision = 0, distance = 0;
    Tag end_point = kNullTag;
    ToQKApi::Vertex::AskPrecision(ends[i], precision);
    ToQKApi::Vertex::AskPoint(ends[i], end_point);
    if (RangePointToSurf(point, end_point, distance) != 0) distance = 0;
    near[i] = kPrecisionsApart * precision > distance;
  }
  if (ends[0] == ends[1]) return near[0] ? EndKind::kOneNear : EndKind::kNoneNear;
  if (near[0] && near[1]) return EndKind::kBothNear;
  if (!near[0] && !near[1]) return EndKind::kNoneNear;
  chosen = near[0] ? ends[0] : ends[1];
  return EndKind::kOneNear;
}

// Of the two edges at the vertex, the fin that ends there.
bool IncomingFin(Tag vertex, Tag& fin) {
  // Serves only a vertex where exactly two edges meet with at most one fin each, as on the
  // boundary of a sheet. The first fin is tested for ending at the vertex; otherwise the second is
  // handed back untested.
  std::vector<Tag> edges;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) != 0 || edges.size() != 2) return false;
  Tag fins[2] = {kNullTag, kNullTag};
  for (int i = 0; i < 2; ++i) {
    std::vector<Tag> edge_fins;
    if (ToQKApi::Edge::AskFins(edges[i], edge_fins) != 0 || edge_fins.size() > 1) return false;
    if (!edge_fins.empty()) fins[i] = edge_fins.front();
  }
  Tag ends[2] = {kNullTag, kNullTag};
  fin = AskFinEdgeVertices(fins[0], ends) && ends[1] == vertex ? fins[0] : fins[1];
  return true;
}

}  // namespace

// Cuts the curves of both edges first, then gives the vertex a new point, then widens its
// precision to cover the old curve ends. That last step depends on the ends that the cuts note
// down.
bool SheetFaceCleaner::MoveVertexToTouchPoint(const Tag edges[2], Tag vertex,
                                              const Vector3& point) {
  std::vector<CurveSlot> slots;
  if (!FillSlots(edges[0], slots) || !FillSlots(edges[1], slots)) return false;
  // Released whichever way the move ends, with any thread exclusion that arose under it.
  ScopedMark mark({.clear_exclusion = true});
  const auto moved = [&] {
    for (CurveSlot& slot : slots) {
      if (slot.curve != kNullTag && !CutToPoint(slot, point)) return false;
    }
    Tag body = kNullTag, new_point = kNullTag;
    double precision = 0;
    if (ToQKApi::Face::AskBody(face(), body) != 0 || ToQKApi::Body::ShareGeom(body, false) != 0 ||
        ToQKApi::Topol::DetachGeom(vertex, false) != 0 ||
        ToQKApi::MakePoint(point, new_point) != 0 ||
        ToQKApi::Vertex::AttachPoint(vertex, new_point) != 0 ||
        ToQKApi::Vertex::AskPrecision(vertex, precision) != 0)
      return false;
    // A squared distance, so it is set against the squared precision below and rooted only when
    // the precision is written.
    double reach = 0;
    for (const CurveSlot& slot : slots) {
      // A slot without a curve was not cut and has no old end.
      if (slot.curve == kNullTag) continue;
      const double squared = VectorDistanceSquared(point, slot.old_end);
      if (squared - reach > kLinearResolutionSquared) reach = squared;
    }
    if (reach - precision * precision <= kLinearResolutionSquared) return true;
    // The optimiser runs only if the precision cannot be set, and the move fails here only if both
    // do.
    return ToQKApi::Vertex::SetPrecisionOnly(vertex, kPrecisionMargin * std::sqrt(reach)) == 0 ||
           OptimiseVertex(vertex, kLeastOptimisedPrecision) == 0;
  };
  if (!moved()) {
    // Some curves may already be cut when a later step fails, so the whole move is undone
    // together.
    mark.RollBack();
    return false;
  }
  mark.Keep();
  return true;
}

int SheetFaceCleaner::JoinEdgesAtPoint(Tag edge_a, Tag edge_b, const Vector3& point) {
  double deviation = 0, precision_a = 0, precision_b = 0;
  ToQKApi::Edge::FindDeviation(edge_a, edge_b, deviation, false, 1.0);
  ToQKApi::Edge::AskPrecision(edge_a, precision_a);
  ToQKApi::Edge::AskPrecision(edge_b, precision_b);
  const double precisions = precision_a + precision_b;
  // With precisions of 1e-5 each, the bound is 6e-5, so edges that deviate by 5e-5 are refused.
  if (kPrecisionsApart * precisions > deviation) return kEdgesTooClose;

  std::vector<Tag> fins_a, fins_b;
  if (ToQKApi::Edge::AskFins(edge_a, fins_a) != 0 || fins_a.size() != 1 ||
      ToQKApi::Edge::AskFins(edge_b, fins_b) != 0 || fins_b.size() != 1)
    return kNotOneFin;
  Tag loop_a = kNullTag, loop_b = kNullTag;
  ToQKApi::Fin::AskLoop(fins_a.front(), loop_a);
  ToQKApi::Fin::AskLoop(fins_b.front(), loop_b);
  if (loop_a == loop_b) return kSameLoop;

  const Tag edges[2] = {edge_a, edge_b};
  Tag chosen[2] = {kNullTag, kNullTag};
  EndKind kinds[2];
  // Both edges are classified before either is split, so a refusal here leaves them as they were.
  for (int i = 0; i < 2; ++i) {
    kinds[i] = ClassifyEnds(edges[i], point, chosen[i]);
    if (kinds[i] == EndKind::kBothNear) return kBothEndsNear;
  }
  Tag curves[2] = {kNullTag, kNullTag};
  if (!AskEdgeCurveOrFinCurve(edge_a, curves[0]) || !AskEdgeCurveOrFinCurve(edge_b, curves[1]))
    return kNoCurve;
  for (int i = 0; i < 2; ++i) {
    if (kinds[i] != EndKind::kNoneNear) continue;
    double t = 0, distance = 0;
    Vector3 nearest;
    CurveParamOrNearest(point, curves[i], t, distance, nearest);
    if (distance > precisions) return kPointTooFar;
    Tag new_point = kNullTag, new_edge = kNullTag;
    // The new point lies on the curve and not at the touch point itself, from which it may be as
    // far as the two precisions together. Merging the vertices later closes what gap remains.
    if (ToQKApi::CreatePoint(nearest, new_point) != 0) return kImprintFailed;
    if (ToQKApi::Edge::ImprintPointSplit(edges[i], new_point, chosen[i], new_edge) != 0 ||
        chosen[i] == kNullTag) {
      ToQKApi::DeleteEntity(new_point);
      return kImprintFailed;
    }
  }
  return JoinLoopsAtVertices(chosen[0], chosen[1]);
}

int SheetFaceCleaner::JoinLoopsAtVertices(Tag vertex_a, Tag vertex_b) {
  Tag fin_a = kNullTag, fin_b = kNullTag;
  if (!IncomingFin(vertex_a, fin_a) || !IncomingFin(vertex_b, fin_b)) return kJoined;
  Tag loop_a = kNullTag, loop_b = kNullTag;
  ToQKApi::Fin::AskLoop(fin_a, loop_a);
  const int code = ToQKApi::Fin::AskLoop(fin_b, loop_b);
  Tag new_edge = kNullTag;
  QK_LOOP_euler_delete_make_edge(loop_a, fin_a, loop_b, fin_b, &new_edge);
  Tag ends[2] = {kNullTag, kNullTag};
  // The new edge is only a bridge: merging its ends closes it up and leaves one vertex for both
  // loops. The vertex passed, ends[0], is the one given up, so the repair goes to ends[1].
  if (ToQKApi::Edge::AskVertices(new_edge, ends) == 0) {
    ToQKApi::Edge::MergeVertices(new_edge, ends[0], false, false, 0.0);
    RepairEntityGeometry(ends[1], kRepairTolerance, false, true, false);
  }
  return code;
}

bool SheetFaceCleaner::JoinCoincidentLoopVertices() {
  std::vector<Tag> loops;
  if (ToQKApi::Face::AskLoops(face(), loops) != 0 || loops.size() != 2) return false;
  std::vector<Tag> firsts, seconds;
  if (ToQKApi::Loop::AskVertices(loops[0], firsts) != 0 ||
      ToQKApi::Loop::AskVertices(loops[1], seconds) != 0)
    return false;
  // The one pair that coincides; none when there are more, or a precision cannot be had.
  const auto coinciding_pair = [&]() -> std::optional<std::pair<Tag, Tag>> {
    std::optional<std::pair<Tag, Tag>> found;
    for (Tag u : firsts) {
      for (Tag w : seconds) {
        double pu = 0, pw = 0, distance = 0;
        if (ToQKApi::Vertex::AskPrecision(u, pu) != 0 || ToQKApi::Vertex::AskPrecision(w, pw) != 0)
          return found;
        // Vertices coincide when the gap left after both precisions is under the margin. With
        // precisions of 1e-5 each, a distance of 2e-5 passes and one of 2.1e-5 does not. A pair
        // whose distance cannot be found is passed over.
        if (!VertexDistance(u, w, distance) || distance - (pu + pw) >= kCoincidentMargin) continue;
        // A second pair ends the search with nothing, so loops that touch in two places are left
        // alone.
        if (found) return std::nullopt;
        found.emplace(u, w);
      }
    }
    return found;
  };
  const auto pair = coinciding_pair();
  return pair && JoinLoopsAtVertices(pair->first, pair->second) == 0;
}

}  // namespace qmr
