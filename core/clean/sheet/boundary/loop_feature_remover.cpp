/*
 * Removes short edges from a loop by merging their vertices and moving the one that remains to the
 * middle, with a tolerance wide enough to cover the move. A loop remover holds one wrapper for
 * each fin, in loop order. It classifies the fins by length, marks lone short edges and pairs of
 * them, then removes the lone ones first and the pairs after. Wrappers of merged edges must leave
 * the list, since their fins no longer exist. The free functions below measure what a move would
 * cost and carry it out.
 */
#include "core/clean/sheet/boundary/loop_feature_remover.h"

#include <algorithm>
#include <numbers>

#include "core/algo/query/intervals.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/attrib_snapshot.h"
#include "core/frame/errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/resolution.h"
#include "core/qd/qd_face.h"
#include "qk/thread.h"

namespace qmr {

namespace {

// A moved vertex is given this much more than the deviation it has to cover.
constexpr double kToleranceMargin = 4e-8;
// Two consecutive short edges are merged only where they meet at no more than this angle.
constexpr double kWidestPairAngle = 2 * std::numbers::pi / 3;
// Neighbouring edges must be this many times as long as the tolerance of the moved vertex.
constexpr double kNeighbourLengths = 1.97;
// For the repair that follows a move. The repair tolerance given by the caller limits the move
// itself instead.
constexpr double kRepairTolerance = 1e-4;

bool IsAlive(Tag entity) {
  bool alive = false;
  return entity != kNullTag && ToQKApi::IsEntityBool(entity, alive) == 0 && alive;
}

// Prefers the fin's own curve and falls back on the edge's, so tolerant edges can be measured too.
// Answers -1 where no curve or interval is found.
int CurveLengthOfFin(Tag fin, double& length) {
  Tag curve = kNullTag;
  Interval interval;
  if (!AskFinCurveOrEdgeCurve(fin, curve) || !FindFinOrEdgeInterval(fin, interval)) return -1;
  return ToQKApi::Curve::FindLength(curve, interval, length);
}

bool Midpoint(Tag a, Tag b, Vector3& middle) {
  Vector3 pa, pb;
  if (ToQKApi::Vertex::AskPosition(a, pa) != 0 || ToQKApi::Vertex::AskPosition(b, pb) != 0)
    return false;
  middle = (pa + pb) / 2;
  return true;
}

}  // namespace

QIM_FinFeatureRemover::QIM_FinFeatureRemover(Tag fin) : fin_(fin) {
  ToQKApi::Fin::AskEdge(fin, edge_);
}

// Puts the fin in one of four kinds: unusable, without a curve, short or long. Starts from zero,
// so a second call wipes the marks that MarkShortPairs has set. The answer is true in all cases;
// the result is in the kind.
bool QIM_FinFeatureRemover::Classify(double min_length) {
  kind_ = 0;
  std::vector<CheckRecord> faults;
  if (!IsAlive(fin_) || !IsAlive(edge_)) return kind_ = kUnusable, true;
  ToQKApi::Edge::CheckFaults(edge_, faults);
  // Vertices that touch are to be expected on a very short edge, and merging them cures it, so
  // this fault by itself does not rule the edge out.
  const bool only_close_vertices =
      faults.size() == 1 && faults.front().state == QK_check_vertices_touch;
  if (!faults.empty() && !only_close_vertices) return kind_ = kUnusable, true;

  Tag curve = kNullTag;
  Interval interval;
  if (ToQKApi::Fin::AskCurve(fin_, curve) == 0 && curve != kNullTag) {
    if (ToQKApi::Fin::FindInterval(fin_, interval) != 0) return kind_ = kUnusable, true;
  } else if (ToQKApi::Edge::AskCurve(edge_, curve) == 0 && curve != kNullTag) {
    if (ToQKApi::Edge::FindInterval(edge_, interval) != 0) return kind_ = kUnusable, true;
  } else {
    return kind_ = kNoCurve, true;
  }
  double length = 0;
  if (ToQKApi::Curve::FindLength(curve, interval, length) != 0) return kind_ = kUnusable, true;
  length_ = length;
  // An edge exactly as long as the limit is long.
  kind_ = min_length > length ? kShort : kLong;
  return true;
}

bool QIM_FinFeatureRemover::AskLength(double& length) const {
  length = length_;
  // -1.0 stands for a length that was not measured.
  return length_ != -1.0;
}

// Gives the vertices in the direction of the fin, not of the edge, so that the end of one fin is
// the start of the next in the loop. The pair code relies on this. False when there is no vertex
// at all, as on a ring edge.
bool QIM_FinFeatureRemover::AskOrientedVertices(Tag& start, Tag& end) {
  Tag ends[2] = {kNullTag, kNullTag};
  ToQKApi::Edge::AskVertices(edge_, ends);
  bool positive = true;
  if (ToQKApi::Fin::IsPositive(fin_, positive) != 0 || !positive) std::swap(ends[0], ends[1]);
  start_ = start = ends[0];
  end_ = end = ends[1];
  return start != kNullTag || end != kNullTag;
}

// Hands out the tags of the points under the vertices, not the vertices or their coordinates.
bool QIM_FinFeatureRemover::AskVertexPoints(Tag& start, Tag& end) {
  Tag from = kNullTag, to = kNullTag;
  if (!AskOrientedVertices(from, to)) return false;
  ToQKApi::Vertex::AskPoint(from, start_point_);
  ToQKApi::Vertex::AskPoint(to, end_point_);
  start = start_point_;
  end = end_point_;
  return true;
}

QIM_LoopFeatureRemover::QIM_LoopFeatureRemover(Tag loop) {
  std::vector<Tag> fins;
  // The order of the fins must be kept, as the passes take neighbouring places in the list for
  // neighbours in the loop.
  ToQKApi::Loop::AskFins(loop, fins);
  for (Tag fin : fins) fins_.push_back(std::make_unique<QIM_FinFeatureRemover>(fin));
}

void QIM_LoopFeatureRemover::Unlink(const QIM_FinFeatureRemover* fin) {
  // The list owns the wrappers, so this destroys the one it finds; references to it must not be
  // used afterwards.
  std::erase_if(fins_, [&](const auto& held) { return held.get() == fin; });
}

// Finds the two longest edges while it classifies. True means that the removal was tried, not that
// an edge went.
bool QIM_LoopFeatureRemover::RemoveShortEdges(double min_length, double repair_tolerance) {
  if (fins_.size() < 2) return false;
  for (const auto& fin : fins_) {
    fin->Classify(min_length);
    double length = 0;
    if (!fin->AskLength(length)) continue;
    // With `>=`, two edges of equal greatest length fill both places.
    if (length >= longest_) {
      second_longest_ = longest_;
      longest_ = length;
    } else if (length > second_longest_) {
      second_longest_ = length;
    }
  }
  // At least two edges must reach the limit, or the loop could collapse. With a limit of 1,
  // lengths 5, 3 and 0.2 go on, while 5, 0.2 and 0.3 stop here.
  if (min_length > second_longest_) return false;
  MarkShortPairs();
  RemoveShortEdgesMarked(min_length, repair_tolerance);
  return true;
}

// Looks at each short fin b between its neighbours a and c, where c wraps round to the first fin.
// Long, short, long marks an isolated edge. In long, short, short, short, long the first two short
// ones become a pair and the third stays unmarked, since one neighbour is short and the other
// long.
void QIM_LoopFeatureRemover::MarkShortPairs() {
  const int n = size();
  using F = QIM_FinFeatureRemover;
  for (int i = 0; i + 1 < n; ++i) {
    F &a = at(i), &b = at(i + 1), &c = at((i + 2) % n);
    const auto usable = [](const F& f) { return (f.kind() & (F::kUnusable | F::kNoCurve)) == 0; };
    // The second fin of a pair is not tried again as a first one, so pairs do not overlap in that
    // way.
    if (!b.Has(F::kShort) || b.Has(F::kPairSecond) || !usable(a) || !usable(c)) continue;
    if (a.Has(F::kLong) && c.Has(F::kLong)) {
      b.Mark(F::kIsolated);
    } else if (c.Has(F::kShort) && !c.Has(F::kPairFirst)) {
      b.Mark(F::kPairFirst);
      c.Mark(F::kPairSecond);
      Tag b0 = kNullTag, b1 = kNullTag, c0 = kNullTag, c1 = kNullTag;
      b.AskOrientedVertices(b0, b1);
      c.AskOrientedVertices(c0, c1);
      // A pair that returns goes out to a vertex and back to where it began; an open one joins two
      // different outer vertices.
      const int shape = b0 == c1 && b1 == c0 ? F::kPairReturns : F::kPairOpen;
      b.Mark(shape);
      c.Mark(shape);
    }
  }
}

void QIM_LoopFeatureRemover::RemoveShortEdgesMarked(double min_length, double repair_tolerance) {
  using F = QIM_FinFeatureRemover;
  for (int i = 0; i < size(); ++i) {
    F& fin = at(i);
    if (!fin.Has(F::kIsolated)) continue;
    std::vector<Tag> faces;
    ToQKApi::Edge::AskFaces(fin.edge(), faces);
    // Taking an edge from a face with two edges or fewer would leave it one at most.
    const bool two_edged = std::ranges::any_of(faces, [](Tag face) {
      int edges = 0;
      return ToQKApi::Face::CountEdges(face, edges) == 0 && edges <= 2;
    });
    if (two_edged) continue;
    if (std::ranges::any_of(faces,
                            [&](Tag face) { return QD_Face(face).IsSliverAt(min_length); })) {
      DebugTrace(1, "Small edge is a part of Sliver face, Skip it.\n");
      continue;
    }
    RemoveIsolatedShortEdge(fin, repair_tolerance);
  }
  // The merged fins are unlinked after the loop, because erasing them inside it would shift the
  // places that `i` counts.
  for (const F* fin : consumed_) Unlink(fin);
  consumed_.clear();

  for (int i = 1; i <= size();) {
    // The size is read again in each round, since a removed pair takes two wrappers out of the
    // list. With five fins and no removal, the places tried are 1-2, 2-3, 3-4, 4-0 and 0-1.
    const int n = size();
    F& a = at(i % n);
    F& b = at((i + 1) % n);
    ++i;
    if (a.Has(F::kPairFirst | F::kPairOpen)) RemoveShortPair(a, b, repair_tolerance);
  }
}

void QIM_LoopFeatureRemover::RemoveIsolatedShortEdge(QIM_FinFeatureRemover& fin,
                                                     double repair_tolerance) {
  Tag start = kNullTag, end = kNullTag, point = kNullTag;
  Vector3 middle;
  if (!fin.AskOrientedVertices(start, end) || !Midpoint(start, end, middle) ||
      ToQKApi::CreatePoint(middle, point) != 0)
    return;
  // Covers the worse of the two ends. Deviations of 1e-5 and 6e-6 give 1.004e-5 with the margin.
  const double t = std::max(VertexMoveDeviation(start, middle), VertexMoveDeviation(end, middle)) +
                   kToleranceMargin;
  Tag previous = kNullTag, next = kNullTag;
  double before = 0, after = 0;
  // The tolerance must stay below the length of both neighbours, or the widened vertex could
  // swallow one of them.
  const bool fits = t <= repair_tolerance &&
                    ToQKApi::Fin::AskPreviousInLoop(fin.fin(), previous) == 0 &&
                    ToQKApi::Fin::AskNextInLoop(fin.fin(), next) == 0 &&
                    CurveLengthOfFin(previous, before) == 0 && CurveLengthOfFin(next, after) == 0 &&
                    t < before && t < after;
  if (!fits) {
    ToQKApi::DeleteEntity(point);
    return;
  }
  try {
    // Merges `end` into `start`, which is the vertex moved below.
    ToQKApi::Edge::MergeVertices(fin.edge(), end, false, false, 0.0);
    // Noted before the move, because the edge is gone by now even if the move throws.
    consumed_.push_back(&fin);
    RelocateVertex(start, point, t, t > kLinearResolution);
  } catch (const CQDException&) {
    QK_THREAD_tidy();
  }
}

// Replaces two edges that meet at a sharp tip by one vertex halfway between their outer ends. The
// list changes only after both merges have gone through.
bool QIM_LoopFeatureRemover::RemoveShortPair(QIM_FinFeatureRemover& a, QIM_FinFeatureRemover& b,
                                             double repair_tolerance) {
  double la = 0, lb = 0;
  if (!a.AskLength(la) || !b.AskLength(lb)) return false;
  Tag a0 = kNullTag, a1 = kNullTag, b0 = kNullTag, b1 = kNullTag, point = kNullTag;
  Vector3 pa0, pa1, pb0, pb1;
  if (!a.AskOrientedVertices(a0, a1) || !b.AskOrientedVertices(b0, b1) ||
      ToQKApi::Vertex::AskPosition(a0, pa0) != 0 || ToQKApi::Vertex::AskPosition(a1, pa1) != 0 ||
      ToQKApi::Vertex::AskPosition(b0, pb0) != 0 || ToQKApi::Vertex::AskPosition(b1, pb1) != 0 ||
      ToQKApi::CreatePoint((pa0 + pb1) / 2, point) != 0)
    return false;
  const Vector3 middle = (pa0 + pb1) / 2;
  double angle = 0;
  // Both vectors point away from the shared vertex, so a spike folded on itself gives 0 and a
  // straight run gives pi. A right angle passes the limit of 2 pi / 3; a straight run is refused.
  AngleBetweenVectors(pa0 - pa1, pb1 - pb0, angle);
  // The tip vertex is not measured, as it disappears with the merge.
  const double t =
      std::max(VertexMoveDeviation(a0, middle), VertexMoveDeviation(b1, middle)) + kToleranceMargin;
  if (angle > kWidestPairAngle || t > repair_tolerance || !CheckNeighbourEdges(t, a, b)) {
    ToQKApi::DeleteEntity(point);
    return false;
  }
  try {
    // The first merge drops the tip and the second the far end, so a0 is left to be moved.
    ToQKApi::Edge::MergeVertices(a.edge(), a1, false, false, 0.0);
    ToQKApi::Edge::MergeVertices(b.edge(), b1, false, false, 0.0);
    // `a` and `b` are destroyed here. What follows uses the tags and numbers copied before.
    Unlink(&b);
    Unlink(&a);
    bool repaired = false;
    RelocateVertex(a0, point, t, true, &repaired);
    if (repaired) DebugTrace(1, "Removed a short spike with vtx tol of %f\n", t);
  } catch (const CQDException&) {
    QK_THREAD_tidy();
    return false;
  }
  return true;
}

// Finds how far the point lies from the curves and surfaces that meet at the vertex, and keeps the
// greatest distance. Curves are measured whole, not just between the edge's ends, so the lengths
// of neighbouring edges need a check of their own. Geometry that cannot be measured adds nothing.
double VertexMoveDeviation(Tag vertex, const Vector3& point) {
  double deviation = 0;
  const auto reach = [&](Tag geom) {
    double distance = 0;
    if (geom != kNullTag && ToQKApi::Geom::RangeVectorDistance(geom, point, distance) == 0)
      deviation = std::max(deviation, distance);
  };
  std::vector<Tag> edges;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  for (Tag edge : edges) {
    Tag curve = kNullTag;
    if (ToQKApi::Edge::AskCurve(edge, curve) == 0 && curve != kNullTag) {
      reach(curve);
    } else {
      std::vector<Tag> fins;
      ToQKApi::Edge::AskFins(edge, fins);
      for (size_t i = 0; i < fins.size() && i < 2; ++i) {
        Tag fin_curve = kNullTag;
        ToQKApi::Fin::AskCurve(fins[i], fin_curve);
        reach(fin_curve);
      }
    }
    double precision = 0;
    // The result is not less than the precision of an edge at the vertex. A curve at 2e-6, a
    // surface at 3e-6 and an edge precision of 1e-5 give 1e-5.
    if (ToQKApi::Edge::AskPrecision(edge, precision) == 0)
      deviation = std::max(deviation, precision);
  }
  std::vector<Tag> faces;
  ToQKApi::Vertex::AskFaces(vertex, faces);
  for (Tag face : faces) {
    Tag surf = kNullTag;
    if (ToQKApi::Face::AskSurf(face, surf) == 0) reach(surf);
  }
  return deviation;
}

// Tests the edges at the two outer vertices of a pair. A failed inquiry counts as a refusal, so
// the pair is then left alone.
bool CheckNeighbourEdges(double t, QIM_FinFeatureRemover& a, QIM_FinFeatureRemover& b) {
  Tag a0 = kNullTag, a1 = kNullTag, b0 = kNullTag, b1 = kNullTag;
  a.AskOrientedVertices(a0, a1);
  b.AskOrientedVertices(b0, b1);
  try {
    const Tag outer[2] = {a0, b1};
    for (int k = 0; k < 2; ++k) {
      // The edge at place k of the kernel's order is left out. That need not be the short edge
      // the removal takes, which may then be measured itself.
      const auto edges = QKOrThrow::Vertex::AskOrientedEdges(outer[k]);
      for (int i = 0; i < edges.size(); ++i) {
        if (i == k) continue;
        // For a tolerance of 1e-5 an edge must be at least 1.97e-5 long.
        if (QKOrThrow::Edge::FindLength(edges[i]) < kNeighbourLengths * t) return false;
      }
    }
  } catch (const qmr_unexpected&) {
    return false;
  }
  return true;
}

// Takes over `point`: it ends up on the vertex or is deleted. The code returned is that of setting
// the precision, and 0 when none is set.
int RelocateVertex(Tag vertex, Tag point, double tolerance, bool set_precision, bool* repaired) {
  Tag old_point = kNullTag;
  ToQKApi::Vertex::AskPoint(vertex, old_point);
  SavedAttribs saved;
  // Must come before the new point is attached, since the old point's attributes are to be carried
  // over to it.
  SaveGeometryAttribsAndDetach(vertex, saved);
  if (ToQKApi::Vertex::AttachPoint(vertex, point) == 0) {
    if (old_point != kNullTag) ToQKApi::DeleteEntity(old_point);
    RestoreAttribsFromList(point, saved);
  } else {
    ToQKApi::DeleteEntity(point);
    // The point was taken off to make room for the new one: a refused move leaves the vertex on it.
    if (old_point != kNullTag) ToQKApi::Vertex::AttachPoint(vertex, old_point);
  }
  ClearAttribRecordList(saved);
  int code = QK_ERROR_none;
  // The precision is set before the repair, so that the repair works on the vertex with its new
  // tolerance.
  if (set_precision) code = ToQKApi::Vertex::SetPrecisionOnly(vertex, tolerance);
  const bool fixed = RepairEntityGeometry(vertex, kRepairTolerance, false, true);
  if (repaired) *repaired = fixed;
  return code;
}

}  // namespace qmr
