#include "qdkernel/edit/precision/edge_repair.h"

#include "qdkernel/check/edge_fit.h"
#include "qdkernel/edit/precision/exact_edge.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

using Outcome = PrecisionChange::Outcome;

// Whether the vertex is as large as the edge needs.
bool Serves(EdgeEnd end) {
  const Vertex vertex = end.vertex();
  return !vertex ||
         (vertex.precision() >= end.edge.precision() && EndGap(end) <= ReachOf(vertex.precision()));
}

bool IsSoundTolerantEdge(Edge edge) {
  const auto is_served = [](Fin fin) { return !fin.face().surface() || HasCurveInFace(fin); };
  return edge.is_tolerant() && (edge.is_wire() || !edge.curve()) &&
         std::ranges::all_of(edge.fins(), is_served) && Serves({edge, false}) &&
         Serves({edge, true}) && CoversItsGap(edge);
}

// Turns a curve that runs against its vertices, and moves stored bounds to where the vertices are.
void Retrim(CurveSlot slot) {
  const std::optional<Course> stored = OwnCourse(slot);
  const Vertex start = slot.vertex(false), end = slot.vertex(true);
  if (!stored || start == end || !start.point() || !end.point()) return;
  if (!stored->backwards && BallOf(start).Contains(stored->start()) &&
      BallOf(end).Contains(stored->end()))
    return;

  const Course course = TrueToVertices(slot, *stored);
  const auto foot = [&](bool at_end) {
    return NearestFrom(*course.curve, slot.vertex(at_end).position(), course.Parameter(at_end)).t;
  };
  const Interval bounds{foot(!course.sense), foot(course.sense)};
  if (bounds.length() > 0) AttachCurveOver(slot, course.entity, course.sense, bounds);
}

// For an edge whose own curve lies in its faces, so that only its trimmings are at fault.
bool KeepExact(Edge edge) {
  if (edge.is_tolerant() || !edge.curve()) return false;
  Transaction attempt;
  for (const CurveSlot slot : SlotsOf(edge)) {
    if (slot.role() != Role::kEdgeCurve) DiscardCurve(slot);
  }
  if (!CoversItsGap(edge)) return false;
  attempt.Keep();
  return true;
}

// Never lowers the precision, which the caller may have raised on purpose.
PrecisionChange Widen(Edge edge, double tolerance) {
  const double present = edge.precision();
  PrecisionChange result = MakeEdgeTolerant(edge, std::max(tolerance, present));
  return result && edge.precision() < present ? SetEdgePrecision(edge, present) : result;
}

// Drops all fin curves but the one that the others are remade from.
PrecisionChange RemakeFinCurves(Edge edge, Fin source, double tolerance) {
  Transaction attempt;
  for (const Fin fin : edge.fins()) {
    if (fin != source) DiscardCurve(fin);
  }
  PrecisionChange result = Widen(edge, tolerance);
  if (result) attempt.Keep();
  return result;
}

PrecisionChange MendCurves(Edge edge, double tolerance, bool may_discard_curve) {
  // Beside a mesh an exact curve is a fault however well it lies, so the edge goes tolerant.
  const bool may_be_exact = !JoinsMeshToOrdinaryFace(edge);
  if (may_be_exact && KeepExact(edge)) return {};
  const auto intersect = [&] {
    return may_be_exact && may_discard_curve &&
           MakeEdgeExact(edge, {tolerance}) == ResetOutcome::kDone;
  };
  if (CoursesAlong(edge).empty()) {
    const bool done = MakeEdgeExact(edge, {tolerance}) == ResetOutcome::kDone;
    if (!done || may_be_exact) return {done ? Outcome::kDone : Outcome::kGapTooLarge};
  }

  const bool tolerant = edge.is_tolerant();
  if (!tolerant && intersect()) return {};
  if (std::max(tolerance, edge.precision()) <= kExactPrecision) return {Outcome::kGapTooLarge};
  PrecisionChange result = Widen(edge, tolerance);
  if (result || !tolerant) return result;
  if (intersect()) return {};
  if (result.outcome != Outcome::kGapTooLarge) return result;
  if (edge.nominal() && RemakeFinCurves(edge, Fin(), tolerance)) return {};
  for (const Fin fin : edge.fins()) {
    if (fin.curve() && RemakeFinCurves(edge, fin, tolerance)) return {};
  }
  return result;
}

}  // namespace

EdgeRepair RepairEdge(Edge edge, double tolerance, bool may_discard_curve) {
  const bool sound_exact = IsSoundExactEdge(edge) && !JoinsMeshToOrdinaryFace(edge);
  if (sound_exact || IsSoundTolerantEdge(edge)) return {};
  Transaction repair;
  const auto limit_at = [&](bool at_end) {
    return ReachOf(std::max(tolerance, edge.is_ring() ? 0 : edge.vertex(at_end).precision()));
  };
  const std::array limits{limit_at(false), limit_at(true)};

  for (const CurveSlot slot : SlotsOf(edge)) Retrim(slot);
  PrecisionChange result = MendCurves(edge, tolerance, may_discard_curve);
  if (!result) return {result};
  for (const bool at_end : {false, true}) {
    if (EndGap({edge, at_end}) > limits[at_end]) return {{Outcome::kVertexTooFar}};
  }
  result = GrowVerticesOf(edge, tolerance);
  if (!result) return {result};
  repair.Keep();
  return {{}, true};
}

}  // namespace qk
