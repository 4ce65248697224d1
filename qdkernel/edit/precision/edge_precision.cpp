#include "qdkernel/edit/precision/edge_precision.h"

#include "qdkernel/check/edge_contact.h"
#include "qdkernel/check/tangent_breaks.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

using Outcome = PrecisionChange::Outcome;

// The parts of the precision that fitting may use up: at first, and when that leaves too little.
constexpr std::array kFitShares{0.2, 0.02};
constexpr double kFinestFit = kLinearResolution / 5;

// A curve that is smooth by its nature is traced this closely however large the precision. Any
// other gets its whole share, within which its flaws are smoothed away.
constexpr double kFitOfSmoothCurve = 1e-7;

// Where a precision would bring an edge into contact with others, ever narrower ones are tried,
// down to this part of it.
constexpr double kNarrowing = 0.5;
constexpr double kLeastNarrowing = 1.0 / 32;

// A closer fit is tried only if the first one missed the precision by less than this factor.
constexpr double kNearMiss = 2;

double FitTolerance(Edge edge, double share_of_precision) {
  const CurveEntity curve = CurveSlot(edge).curve();
  const bool smooth = curve && curve.kind() <= QK_CLASS_icurve;
  return std::clamp(share_of_precision, kFinestFit, smooth ? kFitOfSmoothCurve : kInfinity);
}

// Takes away the edge's own curve, provided that its fins can stand in for it.
void RetireOwnCurve(Edge edge) {
  const std::optional<Course> own = OwnCourse(edge);
  if (!own || !std::ranges::any_of(edge.fins(), HasCurveInFace)) return;
  if (edge.body().keeps_nominal_curves()) {
    AttachCurveOver(CurveSlot::Nominal(edge), own->entity, own->sense != own->backwards,
                    own->interval);
  }
  DiscardCurve(edge);
}

// Gives the edge the curves of a tolerant one and answers their gap, if that is within `ceiling`.
std::optional<double> TakeTolerantForm(Edge edge, double ceiling, Continuity level) {
  const bool needs_fitting = !std::ranges::all_of(edge.fins(), HasCurveInFace);
  for (const double share : kFitShares) {
    Transaction attempt;
    const std::optional<double> deviation =
        GiveFinsCurves(edge, FitTolerance(edge, share * ceiling), level);
    if (!deviation) break;
    RetireOwnCurve(edge);
    const double gap = EdgeGap(edge);
    const double worst = std::max(gap, *deviation);
    if (worst <= ceiling) {
      attempt.Keep();
      return gap;
    }
    if (!needs_fitting || worst > kNearMiss * ceiling) break;
  }
  return std::nullopt;
}

// Raises each vertex to `needed(end)`, which is nothing for one that cannot be served.
template <class Needed>
PrecisionChange GrowVertices(Edge edge, const Needed& needed) {
  Transaction growth;
  std::vector<Vertex> grown;
  for (const EdgeEnd end : {EdgeEnd{edge, false}, EdgeEnd{edge, true}}) {
    if (!end.vertex()) continue;
    const std::optional<double> precision = needed(end);
    if (!precision) return {Outcome::kVertexTooFar};
    if (*precision <= end.vertex().precision()) continue;
    end.vertex().set_precision(*precision);
    grown.push_back(end.vertex());
  }

  std::vector<Edge> blockers;
  for (const Vertex vertex : grown) {
    if (!vertex.point()) continue;
    std::ranges::copy(EdgesSwallowedBy(vertex, {vertex.position(), vertex.precision()}),
                      std::back_inserter(blockers));
  }
  SortUnique(blockers);
  if (!blockers.empty()) return {Outcome::kBlocked, blockers};
  growth.Keep();
  return {};
}

// `choose` gives the precision for the gap that the edge turns out to have.
template <class Choose>
PrecisionChange ChangePrecision(Edge edge, double ceiling, Continuity level, const Choose& choose) {
  Transaction change;
  // A vertex that missed the old curves is a fault of its own, which this change leaves as it is.
  const double old_miss = std::max(EndGap({edge, false}), EndGap({edge, true}));
  const std::optional<double> gap = TakeTolerantForm(edge, ceiling, level);
  if (!gap) return {Outcome::kGapTooLarge};
  edge.set_precision(choose(*gap));
  PrecisionChange result = GrowVerticesOf(edge, 2 * ceiling);
  if (result.outcome == Outcome::kVertexTooFar && old_miss > ceiling) {
    result = GrowVertices(edge, [&](EdgeEnd) { return edge.precision(); });
  }
  if (result) change.Keep();
  return result;
}

// The curves of the edge: its own and those of its fins in their faces.
std::vector<Strand> StrandsOf(Edge edge) {
  std::vector<Strand> strands;
  if (CourseOf(edge)) strands.emplace_back(edge);
  for (const Fin fin : edge.fins()) {
    if (fin.face() && fin.curve()) strands.emplace_back(fin);
  }
  return strands;
}

// The other edges of the body that the edge's curves come within reach of where no vertex that
// they share explains it. Every curve of either is tried, in both orders, as the checker may try
// them: a curve that clings to the other near a vertex that they share is excused, and the other
// need not cling to it.
std::vector<Edge> EdgesTouched(Edge edge) {
  const std::vector<Strand> strands = StrandsOf(edge);
  std::vector<Edge> touched;
  if (strands.empty()) return touched;
  const Box3 box = BoxOf(edge);
  for (const Edge other : edge.body().edges()) {
    if (other == edge || !box.Overlaps(BoxOf(other))) continue;
    const std::vector<Strand> others = StrandsOf(other);
    const auto touches = [&](const Strand& strand) {
      return std::ranges::any_of(others, [&](const Strand& other_strand) {
        return FindContact(strand, other_strand) || FindContact(other_strand, strand);
      });
    };
    if (std::ranges::any_of(strands, touches)) touched.push_back(other);
  }
  SortUnique(touched);
  return touched;
}

}  // namespace

PrecisionChange SetEdgePrecision(Edge edge, double precision, Continuity level) {
  return ChangePrecision(edge, precision, level, [&](double) { return precision; });
}

PrecisionChange SetClearEdgePrecision(Edge edge, double precision, Continuity level) {
  const auto exactly = [](double trial) { return [trial](double) { return trial; }; };
  const double present = edge.precision();
  if (precision <= present) return ChangePrecision(edge, precision, level, exactly(precision));

  // Fin curves traced over a creased surface take its crease, which the edge's own curve smoothed
  // over; no precision helps against that.
  const size_t kinks_before = TangentBreaks(edge).size();
  // A wider edge may come to touch its neighbours across a feature narrower than its precision.
  // A precision is a bound, so a narrower one that keeps clear of them serves as well.
  const std::vector<Edge> touched_before = EdgesTouched(edge);
  const auto newly_touched = [&] {
    std::vector<Edge> touched = EdgesTouched(edge);
    std::erase_if(touched,
                  [&](Edge other) { return std::ranges::binary_search(touched_before, other); });
    return touched;
  };
  const double least = std::max(present, kLeastNarrowing * precision);
  PrecisionChange refusal;
  for (double trial = precision; trial >= least; trial *= kNarrowing) {
    Transaction change;
    PrecisionChange result = ChangePrecision(edge, trial, level, exactly(trial));
    if (!result) return trial == precision ? result : refusal;
    if (TangentBreaks(edge).size() > kinks_before) return {Outcome::kGapTooLarge};
    std::vector<Edge> touched = newly_touched();
    if (touched.empty()) {
      change.Keep();
      return result;
    }
    if (trial == precision) refusal = {Outcome::kTouches, std::move(touched)};
  }
  return refusal;
}

PrecisionChange MakeEdgeTolerant(Edge edge, double ceiling) {
  return ChangePrecision(edge, ceiling, Continuity::kG1,
                         [&](double gap) { return PrecisionCovering(gap, ceiling); });
}

PrecisionChange GrowVerticesOf(Edge edge, double allowance) {
  const auto holding_ends = [&](EdgeEnd end) -> std::optional<double> {
    const double gap = EndGap(end), present = end.vertex().precision();
    if (gap <= ReachOf(std::max(present, edge.precision()))) return edge.precision();
    if (gap > present + allowance) return std::nullopt;
    return std::max(edge.precision(), PrecisionCovering(gap, present + allowance));
  };
  const auto holding_crossings = [&](EdgeEnd end) {
    const Vertex vertex = end.vertex();
    double precision = vertex.precision();
    if (!vertex.is_tolerant() || !vertex.point()) return precision;
    for (const CornerCrossing& crossing : CrossingsAt(vertex, allowance)) {
      const double distance = Distance(crossing.point, vertex.position());
      if (distance > precision && crossing.PersistsFrom(vertex.position())) {
        precision = PrecisionCovering(distance, allowance);
      }
    }
    return precision;
  };
  PrecisionChange result = GrowVertices(edge, holding_ends);
  // Covering a crossing is worth having, but not worth failing for.
  if (result) GrowVertices(edge, holding_crossings);
  return result;
}

EdgeOptimum OptimiseEdge(Edge edge, double ceiling) {
  if (!edge.is_tolerant()) return {edge.precision(), true};
  const double precision = PrecisionCovering(EdgeGap(edge), ceiling);
  if (precision > ceiling) return {precision, false};
  if (precision > edge.precision()) {
    return {precision, static_cast<bool>(SetEdgePrecision(edge, precision))};
  }
  if (precision < edge.precision()) edge.set_precision(precision);
  return {precision, true};
}

}  // namespace qk
