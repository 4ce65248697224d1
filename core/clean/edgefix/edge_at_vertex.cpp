// The repair of one edge at a vertex that is off its curves: curves that miss the balls in which
// the neighbouring edges place the vertices are rebuilt from one that fits, fin curves that
// disagree are dropped, and an exact edge that strays from its faces is made again.
#include <algorithm>

#include "core/algo/edge/edge_curves.h"
#include "core/algo/edge/edge_repair.h"
#include "core/algo/query/edge_queries.h"
#include "core/algo/query/intervals.h"
#include "core/algo/query/lengths.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/math/resolution.h"
#include "qk/precision.h"

namespace qmr {
namespace {

// An exact edge that strays from its faces by more than this many tolerances is made again from
// them; by less, the kernel repairs it.
inline constexpr double kRebuildDeviationFactor = 10.0;
// This leaves a quarter of headroom above the measured deviation: 0.04 asks RepairEdgeAndVertices
// for 0.05.
inline constexpr double kRepairPrecisionFactor = 1.25;
// A curve may be this much of its length shorter than its vertices are apart.
inline constexpr double kGapFractionOfLength = 0.2;
inline constexpr int kFaceSamples = 50;

// A measured stretch of curve. SpanFits compares `length` with the vertices' distance, or
// evaluates the ends of `range`.
struct Span {
  Tag curve = kNullTag;
  Interval range;
  bool same_sense = true, periodic = false;
  double length = 0;
};

// Whether the curve spans the gap between the balls, and by how much it falls short.
bool SpanFits(const Span& span, const std::vector<Vector3>& centres, double tolerance,
              double& gap) {
  // With two vertices, the straight distance between the centres is set against the curve's
  // length. A curve longer than that distance has a negative gap and passes at once.
  if (centres.size() >= 2) {
    gap = VectorDistance(centres[0], centres[1]) - span.length;
    if (gap < kLinearResolution) return true;
    if (gap > 2 * tolerance) return false;
    // A shortfall within twice the tolerance must also be small beside the curve. With a tolerance
    // of 0.01, a gap of 0.015 passes on a length of 1, where a fifth is 0.2, but not on a length
    // of 0.05, where a fifth is 0.01.
    return kGapFractionOfLength * span.length - gap >= kLinearResolution;
  }
  if (centres.empty() && span.periodic) {
    gap = 0;
    return true;
  }
  // One vertex, or none on a curve that is not periodic, asks that the two ends of the range meet.
  // If an end cannot be evaluated the span does not fit, and `gap` keeps the value it came with.
  Vector3 start, end;
  if (ToQKApi::Curve::Eval(span.curve, span.range.low, start) != 0 ||
      ToQKApi::Curve::Eval(span.curve, span.range.high, end) != 0)
    return false;
  gap = VectorDistance(start, end);
  return 2 * tolerance - gap >= kLinearResolution &&
         kGapFractionOfLength * span.length - gap >= kLinearResolution;
}

// The call can succeed with another status, so the status must read done as well. `preset` is what
// it holds going in.
bool ResetPrecisionTo(Tag edge, int preset) {
  int status = preset;
  return ToQKApi::Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, false) ==
             0 &&
         status == QK_reset_done;
}

}  // namespace

// Tries the curves against the vertex balls first, then a tolerant edge's fins against each other
// or an exact edge against its faces. `give_up` needs both halves to come to nothing; if one of
// them had a repair to try and it failed, the answer is a plain false.
bool RemoveEdgeErrors::RepairEdgeAtVertex(Tag edge, bool& give_up) {
  give_up = false;
  bool curves_give_up = false;
  if (RepairEdgeCurvesAtVertices(edge, curves_give_up)) return true;
  bool tolerant = false;
  if (ToQKApi::Edge::IsTolerant(edge, tolerant) != 0) return false;

  bool stuck = false;
  if (tolerant) {
    bool repaired = false, fins_give_up = false;
    if (!RepairTolerantEdgeFinCurves(edge, repaired, fins_give_up) || fins_give_up) {
      stuck = true;
    } else if (repaired) {
      return true;
    }
  } else {
    double deviation = 0;
    if (!EdgeCurveDeviatesFromFaces(edge, deviation)) {
      stuck = true;
    } else {
      if (deviation > kRebuildDeviationFactor * tolerance_ &&
          RebuildDeviatingEdgeCurve(edge, deviation))
        return true;
      double precision = kRepairPrecisionFactor * deviation;
      // The deviation is above the tolerance here, so from 28.0 the cap decides: with a tolerance
      // of 0.01, a deviation of 0.04 asks for 0.01, and below 28.0 for 0.05.
      if (VersionFrom(28, 0)) precision = std::min(precision, tolerance_);
      if (RepairEdgeAndVertices(edge, true, precision) == 0) return true;
    }
  }
  give_up = stuck && curves_give_up;
  return false;
}

// Rebuilds the curves that miss from the one that fits best. With no such reference it works
// through fallbacks: the iso curve of a surface side, a rebuild of the edge's curve and, from
// 31.1, a refit through the vertices.
bool RemoveEdgeErrors::RepairEdgeCurvesAtVertices(Tag edge, bool& give_up) {
  give_up = false;
  double half = PlainTolerance() / 2;
  if (VersionFrom(33, 1)) half = std::max(half, kLinearResolution);

  bool found = false;
  Tag reference = kNullTag;
  double largest_gap = 0;
  std::vector<Tag> off;
  if (!FindCurvesOffVertexBalls(edge, found, reference, largest_gap, off) || !found) {
    give_up = true;
    return false;
  }

  if (reference) {
    const QK_CLASS_t reference_class = edgefix::ClassOr(reference);
    // Every curve that misses is made again, also after one that could not be.
    bool all = true;
    if (reference_class == QK_CLASS_edge) {
      // The rebuild stands left of `&&`, so it runs even when `all` is already false. The edge
      // fits if it is the reference, so `off` holds just fins.
      for (const Tag fin : off) all = RebuildFinSPCurveFromEdgeCurve(fin, half, false) && all;
      return all;
    }
    if (reference_class != QK_CLASS_fin) return false;
    for (const Tag entity : off) {
      QK_CLASS_t entity_class = QK_CLASS_null;
      // The edge itself may be in `off` when a fin is the reference. It is passed over, as is an
      // entity whose class cannot be read, and neither lowers `all`.
      if (entity == reference || ToQKApi::AskClass(entity, entity_class) != 0 ||
          entity_class == QK_CLASS_edge)
        continue;
      all = RebuildFinSPCurveFromFin(entity, reference, half, false) && all;
    }
    return all;
  }

  // No curve fits: one along a side of a face's parameter box may be the iso curve there.
  int side = 0;
  double param = 0;
  Tag fin = kNullTag;
  if (FindSurfBoundarySideFin(edge, PlainTolerance() / 2, side, param, fin) && fin) {
    Tag surf = kNullTag;
    // The fins take SP-curves made from the iso curve, which then goes unless the edge kept it.
    GeomTagGuard side_curve;
    bool face_sense = true, positive = true;
    Interval range;
    if (ToQKApi::Fin::AskOrientedSurf(fin, surf, face_sense) == 0 && surf &&
        ToQKApi::Fin::IsPositive(fin, positive) == 0 &&
        ToQKApi::Surf::MakeSideCurve(surf, side, side_curve.out()) == 0 && side_curve &&
        FinIntervalOnCurve(fin, side_curve.tag(), range) == 0) {
      bool with_edge = true;
      // The direction depends on the side and on both senses. With both senses true, sides 1 and 4
      // give false and sides 2 and 3 give true; flipping one sense swaps the results, flipping
      // both changes nothing.
      if (side == 1 || side == 4) with_edge = face_sense != positive;
      if (side == 2 || side == 3) with_edge = face_sense == positive;
      double tolerance = PlainTolerance() / 2;
      if (VersionFrom(31, 0, 10)) tolerance = std::max(tolerance, kLinearResolution);
      if (ReplaceEdgeCurveByFinSPCurves(edge, side_curve.tag(), range, with_edge, tolerance,
                                        false))
        return true;
    }
  }

  bool smooth = true, laminar = false;
  if (ToQKApi::Edge::IsSmoothWithinHalfDegree(edge, smooth) == 0 &&
      ToQKApi::Edge::HasTypeToken(edge, laminar) == 0 && !laminar) {
    Tag rebuilt = edge;
    // `||` binds tighter than `?:`, so the precision reset belongs to the branch that is not
    // smooth and runs when RebuildEdgeCurve fails there.
    if (smooth ? RebuildSmoothEdgeCurve(rebuilt)
               : RebuildEdgeCurve(rebuilt, tolerance_, -1) || ResetPrecisionTo(edge, QK_reset_done))
      return true;
  }
  return VersionFrom(31, 1) && RefitEdgeCurveThroughVertices(edge, half);
}

// Sorts the edge's curves into fits and misses. `found` says that `off` is not empty, and an edge
// reported as a ring is turned down before anything is measured.
bool RemoveEdgeErrors::FindCurvesOffVertexBalls(Tag edge, bool& found, Tag& reference,
                                                double& largest_gap, std::vector<Tag>& off) {
  found = false;
  reference = kNullTag;
  largest_gap = 0;
  off.clear();

  bool ring = true;
  std::vector<Tag> vertices;
  std::vector<Vector3> centres;
  std::vector<double> radii;
  Tag curve = kNullTag;
  if (ToQKApi::Edge::HasFirstTypeToken3652(edge, ring) != 0 || ring ||
      ToQKApi::Edge::AskVertexList(edge, vertices) != 0 ||
      !ComputeVertexBalls(vertices, edge, centres, radii, false) ||
      ToQKApi::Edge::AskNmnlCurveRaw(edge, curve) != 0)
    return false;

  double best_gap = edgefix::kNoDistance;
  if (curve) {
    Span full, between;
    double gap = 0;
    const bool have_full = EdgeFullCurveLength(edge, full.curve, full.range, full.same_sense,
                                               full.periodic, full.length);
    const bool have_between = EdgeLengthFromVertices(
        edge, between.curve, between.range, between.same_sense, between.periodic, between.length);
    if (!have_full && !have_between) return false;
    // The edge's curve is measured in two ways, and each measure that could be had must fit. `gap`
    // comes from the last check made.
    if ((have_full && !SpanFits(full, centres, tolerance_, gap)) ||
        (have_between && !SpanFits(between, centres, tolerance_, gap))) {
      off.push_back(edge);
      largest_gap = gap;
    } else {
      reference = edge;
      best_gap = gap;
    }
  }

  bool tolerant = false;
  std::vector<Tag> fins;
  bool answer = true;
  if (ToQKApi::Edge::IsTolerant(edge, tolerant) != 0) return false;
  if (tolerant) {
    if (ToQKApi::Edge::AskFins(edge, fins) != 0) return false;
    for (const Tag fin : fins) {
      Span span;
      double gap = 0;
      if (!FinCurveLength(fin, span.curve, span.range, span.same_sense, span.periodic,
                          span.length)) {
        // One fin that cannot be measured makes the whole answer false, on which
        // RepairEdgeCurvesAtVertices gives up, though the other fins are still sorted.
        answer = false;
        continue;
      }
      if (SpanFits(span, centres, tolerance_, gap)) {
        // `best_gap` is the edge's own gap if that curve fits, else kNoDistance. A fin must win by
        // more than the resolution, so a near tie keeps the earlier choice.
        if (best_gap - gap > kLinearResolution) {
          reference = fin;
          best_gap = gap;
        }
      } else {
        off.push_back(fin);
        if (gap - largest_gap > kLinearResolution) largest_gap = gap;
      }
    }
  }
  found = !off.empty();
  return answer;
}

// False means that a query failed, not that nothing was repaired. Fin curves that agree set
// `give_up`, as there is then nothing to drop.
bool RemoveEdgeErrors::RepairTolerantEdgeFinCurves(Tag edge, bool& repaired, bool& give_up) {
  repaired = give_up = false;
  std::vector<Tag> fins, curves;
  std::vector<Interval> intervals;
  if (!CollectFinCurvesWithIntervals(edge, fins, curves, intervals, true)) return false;

  bool disagree = false;
  if (!fins.empty() && !curves.empty()) {
    double precision = 0;
    if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) return false;
    disagree = !curves[0];
    for (size_t i = 1; i < curves.size() && !disagree; ++i) {
      // Apart from the first by more than both the precision and the tolerance.
      disagree = !curves[i] ||
                 SampledDeviationFromGeom(curves[0], intervals[0], curves[i],
                                          edgefix::kFewSamples) > std::max(precision, tolerance_);
    }
  }

  if (disagree) {
    int index = -1;
    if (!ChooseReferenceFinCurve(edge, fins, curves, intervals, tolerance_, index)) return false;
    if (index >= 0 && fins.size() > 1) {
      // RaiseEdgePrecision turns down an edge with no curve missing, so the detachments are what
      // give it work. If it fails, the mark restores the curves before the reset below is tried.
      ScopedMark mark;
      for (size_t i = 0; i < fins.size(); ++i) {
        if (static_cast<int>(i) == index) continue;
        if (curves[i] && SampledDeviationFromGeom(curves[index], intervals[index], curves[i],
                                                  edgefix::kFewSamples) > tolerance_)
          ToQKApi::Topol::DetachGeom(fins[i], true);
      }
      Tag raised = edge;
      repaired = mark.KeepIf(RaiseEdgePrecision(raised));
    }
  } else {
    give_up = true;
  }

  if (!repaired && !give_up) {
    int status = QK_reset_out_of_reach;
    if (ToQKApi::Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, false) != 0)
      return false;
    Tag vertices[2] = {kNullTag, kNullTag};
    if (status == QK_reset_done && ToQKApi::Edge::AskVertices(edge, vertices) == 0) {
      if (vertices[0]) OptimiseVertex(vertices[0], tolerance_);
      // A closed edge has one vertex at both ends, which is optimised once.
      if (vertices[1] && vertices[1] != vertices[0]) OptimiseVertex(vertices[1], tolerance_);
      repaired = true;
    }
  }
  return true;
}

// Judges each fin's curve against the surfaces of the other fins, not its own. `index` stays -1,
// with a true return, when no curve qualifies.
bool RemoveEdgeErrors::ChooseReferenceFinCurve(Tag edge, const std::vector<Tag>& fins,
                                               const std::vector<Tag>& curves,
                                               const std::vector<Interval>& intervals,
                                               double tolerance, int& index) {
  index = -1;
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) return false;
  std::vector<Tag> surfs(fins.size(), kNullTag);
  for (size_t i = 0; i < fins.size(); ++i) ToQKApi::Fin::AskSurf(fins[i], surfs[i]);

  double best = edgefix::kNoDistance;
  for (size_t i = 0; i < fins.size(); ++i) {
    if (!curves[i]) continue;
    bool rejected = false, compared = false;
    double worst = 0;
    for (size_t j = 0; j < fins.size() && !rejected; ++j) {
      if (j == i || !surfs[j]) continue;
      compared = true;
      const double deviation =
          SampledDeviationWithDistances(curves[i], intervals[i], surfs[j], edgefix::kFewSamples);
      if (deviation > tolerance) rejected = true;
      worst = std::max(worst, deviation);
    }
    if (rejected || !compared) continue;
    // A curve within the edge's present precision is taken at once; otherwise the least excess
    // wins. With a precision of 0.002 and a tolerance of 0.01, worst deviations of 0.012, 0.006
    // and 0.004 reject the first and choose index 2.
    if (worst <= precision) {
      index = static_cast<int>(i);
      break;
    }
    if (worst - precision < best) {
      best = worst - precision;
      index = static_cast<int>(i);
    }
  }
  return true;
}

// False covers both a curve within the tolerance and a failed query. RepairEdgeAtVertex treats the
// two alike, as an edge it is stuck on.
bool RemoveEdgeErrors::EdgeCurveDeviatesFromFaces(Tag edge, double& deviation) {
  deviation = 0;
  Span span;
  std::vector<Tag> faces;
  if (!EdgeLengthFromVertices(edge, span.curve, span.range, span.same_sense, span.periodic,
                              span.length) ||
      ToQKApi::Edge::AskFaces(edge, faces) != 0)
    return false;
  for (const Tag face : faces) {
    Tag surf = kNullTag;
    if (ToQKApi::Face::AskSurf(face, surf) != 0 || !surf) continue;
    const double distance =
        SampledDeviationWithDistances(span.curve, span.range, surf, kFaceSamples);
    if (distance - deviation > kLinearResolution) deviation = distance;
  }
  return deviation - tolerance_ > kLinearResolution;
}

// The caller passes a deviation above ten tolerances, so the tolerance is the tighter bound on the
// radii: with 0.01 and a deviation of 0.2, a radius must be below 0.01, not merely 0.02.
bool RemoveEdgeErrors::RebuildDeviatingEdgeCurve(Tag edge, double deviation) {
  std::vector<Tag> vertices;
  std::vector<Vector3> centres;
  std::vector<double> radii;
  if (ToQKApi::Edge::AskVertexList(edge, vertices) != 0 ||
      !ComputeVertexBalls(vertices, edge, centres, radii, false))
    return false;
  // The vertices themselves must be sound for the faces' intersection to end at them.
  if (!std::ranges::all_of(
          radii, [&](double radius) { return radius < tolerance_ && radius < 0.1 * deviation; }))
    return false;
  Tag rebuilt = edge;
  if (!RebuildEdgeCurve(rebuilt, VersionFrom(32, 0, 7) ? deviation : tolerance_, -1)) return false;
  return std::ranges::all_of(vertices, [&](Tag vertex) {
    return RepairEntityGeometry(vertex, tolerance_, true, true, false);
  });
}

}  // namespace qmr
