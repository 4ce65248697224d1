// The short fixers: fin curves that lie apart, a nominal curve apart from the fins, a ring edge
// that does not close smoothly, and knots too close together.
#include <map>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/query/edge_queries.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

// Repairs an edge by setting its precision again from its geometry, remaking fin curves, putting a
// trimmed curve's basis in its place, splitting a ring, or refitting a curve short of a crowding
// knot. FixFinCurves and FixEdgePrecision try the precision first and turn to curves or vertices
// only when that fails. The fixers find their target in fault_, and some write to it:
// FixEdgePrecision lends it to ReplaceTrimmedCurve for one call, while FixCloseKnots leaves the
// new curves in it. Where a curve is detached to make room for another, a ScopedMark brings it
// back if the other is refused.
inline constexpr int kPrecisionSamples = 15;
inline constexpr int kDeviationSamples = 10;
// The least precision a tolerant vertex is given when the edge's must be set again.
inline constexpr double kMinVertexPrecision = 5e-8;
// A refit stops this far short of a knot that crowds an end.
inline constexpr double kKnotClearance = 1.5e-11;

constexpr EdgePrecisionChoices kFromGeometry{.tolerant_only = true, .samples = kPrecisionSamples};

}  // namespace

bool RemoveEdgeErrors::FixFinCurves() {
  const Tag edge = fault_.entity_1;
  if (SetEdgePrecisionToGeometry(edge, tolerance_, kFromGeometry) == 0) return true;
  // The fin after the first round the edge is the one remade; the edge of a single fin, whose
  // next is that fin again, has no curves that can lie apart.
  Tag first = kNullTag, second = kNullTag;
  if (ToQKApi::Edge::AskFirstFin(edge, first) != 0 || !first ||
      ToQKApi::Fin::AskNextOfEdge(first, second) != 0 || !second || second == first)
    return false;
  if (!VersionFrom(34, 0, 4)) return RebuildFinSPCurveFromEdge(second, tolerance_, false);

  // The fin that lies farthest off the other faces is made again first.
  std::vector<Tag> fins;
  ToQKApi::Edge::AskFins(edge, fins);
  std::map<Tag, double> deviations;
  for (const Tag fin : fins) {
    double deviation = 0;
    // A fin that cannot be measured counts as 0, so it stays a candidate but ranks behind any fin
    // with a positive deviation.
    if (FinDeviationFromOtherFaceSurfs(fin, kDeviationSamples, deviation) != 0) deviation = 0;
    deviations[fin] = deviation;
  }
  Tag best = kNullTag, next_best = kNullTag;
  double best_deviation = -1, next_deviation = -1;
  for (const auto& [fin, deviation] : deviations) {
    // One pass keeps the two largest. For deviations 0.1, 0.5, 0.3 the first fin leads, the second
    // pushes it to next_best, and the third then takes next_best from it. Of equal fins the one
    // with the lower tag stays ahead.
    if (deviation > best_deviation) {
      next_best = best;
      next_deviation = best_deviation;
      best = fin;
      best_deviation = deviation;
    } else if (deviation > next_deviation) {
      next_best = fin;
      next_deviation = deviation;
    }
  }
  // With fewer than two fins in the map, the pair found by walking round the edge is used.
  if (!best || !next_best) {
    best = second;
    next_best = first;
  }
  return RebuildFinSPCurveFromEdge(best, tolerance_, false) ||
         RebuildFinSPCurveFromEdge(next_best, tolerance_, false);
}

bool RemoveEdgeErrors::FixEdgePrecision() {
  const Tag edge = fault_.entity_1;
  EdgePrecisionChoices choices = kFromGeometry;
  choices.report_unchanged = true;
  const int code = SetEdgePrecisionToGeometry(edge, tolerance_, choices);
  if (code == 0) return true;
  Tag trimmed = kNullTag;
  if (code == kFailed && CleansNominalGeometry() && FindTrimmedNominalOwner(edge, trimmed) &&
      trimmed) {
    // ReplaceTrimmedCurve takes the trimmed curve from fault_.entity_1, so the fault is pointed at
    // the nominal curve for this one call and put back whatever the result.
    const CheckRecord saved = fault_;
    fault_ = {QK_check_bad_geometry, trimmed, kNullTag};
    const bool replaced = ReplaceTrimmedCurve(1, edge);
    fault_ = saved;
    if (replaced) return true;
  }
  if (!VersionFrom(33, 1, 8)) return false;
  if (FindTrimmedNominalOwner(edge, trimmed) && trimmed) return false;

  Tag vertices[2] = {kNullTag, kNullTag};
  if (ToQKApi::Edge::AskVertices(edge, vertices) != 0) return false;
  bool changed = false;
  for (const Tag vertex : vertices) {
    double precision = 0;
    if (!vertex || ToQKApi::Vertex::AskPrecision(vertex, precision) != 0 ||
        precision <= edgefix::kExactPrecision)
      continue;
    // Only tolerant vertices get here. A precision of 3e-6 stays as it is, and one below 5e-8 is
    // raised to 5e-8, before the edge's precision is tried once more.
    ToQKApi::Vertex::SetPrecisionOnly(vertex, std::max(precision, kMinVertexPrecision));
    changed = true;
  }
  return changed && SetEdgePrecisionToGeometry(edge, tolerance_, kFromGeometry) == 0;
}

// Puts the basis of the trimmed curve in fault_.entity_1 where the trimmed curve was. The entity
// is an edge for modes 0 and 1 and a fin for mode 2. Nothing is done unless edge_ is open and
// fault_.entity_1 is a trimmed curve.
bool RemoveEdgeErrors::ReplaceTrimmedCurve(int mode, Tag entity) {
  bool open = false;
  if (ToQKApi::Edge::HasFirstTypeToken3650(edge_, open) != 0 || !open) return false;
  Tag basis = kNullTag;
  Interval trimmed_range;
  if (ToQKApi::AskTRCurve(fault_.entity_1, basis, trimmed_range) != 0) return false;

  enum { kOnEdge = 0, kAsNominal = 1, kOnFin = 2 };
  switch (mode) {
    case kOnFin: {
      Interval range;
      if (FinIntervalOnCurve(entity, basis, range) != 0) return false;
      // Both ends of the fin fall on one parameter of the basis, which leaves no interval to
      // attach. The precision of the edge's vertices is optimised, which may part the ends, and
      // the interval is measured once more.
      if (std::abs(range.low - range.high) < kLinearResolution) {
        Tag vertices[2] = {kNullTag, kNullTag};
        ToQKApi::Edge::AskVertices(edge_, vertices);
        for (const Tag vertex : vertices) ToQKApi::Vertex::OptimisePrecision(vertex, false, false);
        if (FinIntervalOnCurve(entity, basis, range) != 0 ||
            std::abs(range.low - range.high) < kLinearResolution)
          return false;
      }
      // Without the mark a refused attachment would leave the fin with no curve at all.
      ScopedMark mark;
      return mark.KeepIf(ToQKApi::Topol::DetachGeom(entity, false) == 0 &&
                         ToQKApi::Fin::AttachCurve(entity, basis, range, true) == 0);
    }
    case kOnEdge: {
      ScopedGeometryChecksOff checks_off;
      ScopedMark mark;
      return mark.KeepIf(ToQKApi::Topol::DetachGeom(entity, false) == 0 &&
                         ToQKApi::Edge::AttachCurveWithSense(entity, basis, true) == 0);
    }
    case kAsNominal: {
      ScopedGeometryChecksOff checks_off;
      // Likewise for the nominal curve: were both attachments refused, the edge would keep none,
      // and lose the curve from which its fin curves are made again.
      ScopedMark mark;
      if (ToQKApi::Edge::DetachNmnlCurve(entity, false) != 0) return false;
      if (ToQKApi::Edge::AttachNmnlCurve(entity, basis, true) == 0) return mark.KeepIf(true);
      Tag reversed = kNullTag;
      bool attached = false;
      // The basis was refused as it runs, so a reversed copy is tried; if that is refused too, the
      // mark restores the old nominal curve.
      if (ToQKApi::Curve::MakeReversed(basis, reversed) == 0 && reversed) {
        attached = ToQKApi::Edge::AttachNmnlCurve(entity, reversed, true) == 0;
        if (!attached) ToQKApi::Geom::DeleteIfOrphan(reversed);
      }
      ToQKApi::Geom::DeleteIfOrphan(basis);
      return mark.KeepIf(attached);
    }
    default:
      return false;
  }
}

bool RemoveEdgeErrors::SplitOrRebuildEdge() {
  Tag edge = fault_.entity_1;
  bool ring = false;
  ToQKApi::Edge::HasFirstTypeToken3652(edge, ring);
  if (ring) {
    // A ring gains a vertex where its curve starts, and so closes there.
    Tag curve = kNullTag, point = kNullTag;
    Interval range;
    Vector3 start;
    if (ToQKApi::Edge::AskCurveOrFinCurve(edge, curve) == 0 && curve &&
        ToQKApi::Curve::AskInterval(curve, range) == 0 &&
        ToQKApi::Curve::Eval(curve, range.low, start) == 0 &&
        ToQKApi::CreatePoint(start, point) == 0 && point) {
      Tag new_vertex = kNullTag, new_edge = kNullTag;
      if (ToQKApi::Edge::ImprintPointSplit(edge, point, new_vertex, new_edge) == 0) {
        RepairEntityGeometry(new_vertex, tolerance_, false, true, false);
        return true;
      }
      // The point was made for the split alone and would be left over after a refused one.
      ToQKApi::DeleteEntities(std::span(&point, 1));
    }
  }
  int fins = 0;
  ToQKApi::Edge::CountFins(edge, fins);
  // RebuildEdgeCurve intersects the surfaces of two faces, so an edge with a single fin has
  // nothing to be rebuilt from.
  if (fins <= 1) return false;
  ScopedMark mark;
  Tag curve = kNullTag;
  ToQKApi::Edge::AskCurve(edge, curve);
  if (curve) ToQKApi::Topol::DetachGeom(edge, true);
  // Mode -1 is neither of the hint modes, so the surfaces are intersected without a hint point. If
  // no curve results, the mark returns the one detached above.
  return mark.KeepIf(RebuildEdgeCurve(edge, tolerance_, -1));
}

bool RemoveEdgeErrors::FixCloseKnots() {
  bool saved = false;
  ToQKApi::AskCloseKnots(saved);
  ToQKApi::SetCloseKnots(QK_LOGICAL_true);
  // Restores the setting on each way out. The recursive calls below save and restore the value
  // already switched on, so only the outermost call brings back the caller's setting.
  const Cleanup restore(
      [saved] { ToQKApi::SetCloseKnots(saved ? QK_LOGICAL_true : QK_LOGICAL_false); });

  const QK_CLASS_t first_class = edgefix::ClassOr(fault_.entity_1, QK_CLASS_null);
  const QK_CLASS_t second_class = edgefix::ClassOr(fault_.entity_2, QK_CLASS_null);
  if (first_class == QK_CLASS_trcurve) {
    Tag basis = kNullTag;
    Interval range;
    if (ToQKApi::AskTRCurve(fault_.entity_1, basis, range) != 0 || !basis) return false;
    fault_.entity_1 = basis;
    return FixCloseKnots();
  }
  if (first_class != QK_CLASS_bcurve) return false;
  if (second_class == QK_CLASS_trcurve) {
    Tag basis = kNullTag;
    Interval range;
    // The second entity is unwrapped only when an spcurve lies beneath. Any other trimmed curve
    // stays, and the replacement below then goes by the first entity.
    if (ToQKApi::AskTRCurve(fault_.entity_2, basis, range) == 0 && basis &&
        edgefix::ClassOr(basis) == QK_CLASS_spcurve) {
      fault_.entity_2 = basis;
      return FixCloseKnots();
    }
  }

  const Tag trimmed =
      TrimBCurveAtCloseKnot(fault_.entity_1, fault_.entity_2, fault_.position.x, tolerance_);
  if (!trimmed) return false;
  Tag trimmed_model = trimmed;
  RepairOutcome outcome;
  // The refitted curve is only the parameter curve here, so it must be wrapped on the same surface
  // before it can take the spcurve's place.
  if (second_class == QK_CLASS_spcurve) {
    Tag surf = kNullTag;
    ToQKApi::AskSPCurveSurf(fault_.entity_2, surf);
    if (ToQKApi::CreateSpcurveOnSurf(trimmed, surf, trimmed_model, true) != 0 || !trimmed_model) {
      ToQKApi::Geom::DeleteIfOrphan(trimmed);
      return false;
    }
    outcome = ReplaceCurveOnTopology(fault_.entity_2, trimmed_model, tolerance_, true, true, false);
  } else {
    outcome = ReplaceCurveOnTopology(fault_.entity_1, trimmed, tolerance_, true, true, false);
  }
  if (!Succeeded(outcome)) return false;
  fault_.entity_1 = trimmed;
  fault_.entity_2 = trimmed_model;
  return true;
}

Tag RemoveEdgeErrors::TrimBCurveAtCloseKnot(Tag bcurve, Tag reference, double t, double distance) {
  Interval range;
  bool clamped = false, near_start = false, near_end = false;
  // The interval and the test for nearness come from reference, yet the fit is made on bcurve, so
  // both must share one parametrisation. A knot near neither end, or near both, is refused, since
  // there is no telling which side to keep.
  if (ToQKApi::Curve::AskInterval(reference, range) != 0 ||
      ToQKApi::IsBCurveClamped(bcurve, clamped) != 0 || !clamped ||
      ToQKApi::Curve::PositionNearIntervalEnds(reference, range, t, distance, near_start,
                                               near_end) != 0 ||
      near_start == near_end)
    return kNullTag;
  // The knot crowds one end: refit the rest of the curve, short of it.
  const Interval kept =
      near_end ? Interval(range.low, t - kKnotClearance) : Interval(t + kKnotClearance, range.high);
  // On [0, 1], a knot at 0.9999 that crowds the end leaves [0, 0.9999 - 1.5e-11] to fit; one at
  // 0.0001 that crowds the start leaves [0.0001 + 1.5e-11, 1].
  Tag fitted = kNullTag;
  if (ToQKApi::FitBCurve(bcurve, kept, fitted) != 0) return kNullTag;
  return fitted;
}

}  // namespace qmr
