// The curves of an edge, and the stretch of them that it uses.
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "qk/edge_measures.h"

namespace qmr::ToQKApi::Edge {

namespace {

int CollectCurves(const std::set<Tag>& edges, int (*ask)(Tag, Tag&), std::set<Tag>& curves) {
  curves.clear();
  const int code = AppendEach(curves, edges, ask);
  // Edges without a curve put a null tag in the set; one erase removes it, because a set keeps a
  // shared value once. This runs before the code is returned, so the caller sees no null even
  // after a failure.
  curves.erase(kNullTag);
  return code;
}

// The kernel answers for an exact edge with the edge's own curve, which is not a nominal one.
int DropUnlessNominal(Tag edge, Tag& curve) {
  if (curve == kNullTag) return QK_ERROR_none;
  Tag own_curve;
  const int code = AskCurve(edge, own_curve);
  // If the edge's own curve can't be asked for, the candidate can't be shown to be nominal, so it
  // is dropped as well and the failure is returned.
  if (code != QK_ERROR_none || curve == own_curve) curve = kNullTag;
  return code;
}

// Takes the first fin, among those ask_fins picks for the face, that has a curve and a known
// direction. The return is QK_ERROR_none even when a query fails or the edge is not tolerant, so
// callers must test curve for null; interval has meaning only when curve is set.
int AskTolerantFinCurve(Tag edge, Tag face, int (*ask_fins)(Tag, Tag, std::vector<Tag>&), Tag& fin,
                        Tag& curve, Interval& interval, bool& same_sense) {
  fin = curve = kNullTag;
  interval = {};
  same_sense = true;
  bool tolerant;
  std::vector<Tag> fins;
  if (IsTolerantOrFalse(edge, tolerant) || !tolerant || ask_fins(edge, face, fins))
    return QK_ERROR_none;
  for (Tag candidate : fins) {
    bool with_fin, positive;
    if (!Fin::AskGeometryWithInterval(candidate, curve, interval, with_fin) && curve != kNullTag &&
        !Fin::IsPositive(candidate, positive)) {
      fin = candidate;
      // The curve's sense is relative to the fin and the fin's is relative to the edge, so two
      // reversals cancel: with_fin false and positive false give true, while one false and one
      // true give false.
      same_sense = positive == with_fin;
      break;
    }
    // A rejected candidate may have left its curve behind; clearing it makes the result null if
    // the loop runs out of fins.
    curve = kNullTag;
  }
  return QK_ERROR_none;
}

bool IsTooShort(const Interval& interval) {
  // The absolute value lets an interval with its ends in falling order be judged by its size: 5 to
  // 2 counts as 3.
  return std::abs(interval.Length()) < kLinearResolution;
}

// The edge's curve or its first fin's, and whether it runs with the edge.
Tag AnyOrientedCurve(Tag edge, bool& same_sense) {
  Tag curve = kNullTag, fin;
  same_sense = true;
  if (!AskOrientedCurve(edge, curve, same_sense) && curve != kNullTag) return curve;
  bool with_fin, positive;
  // Each query returns zero on success, so the first failure ends the chain and leaves the sense
  // at true. Only when all three succeed does the comparison of the two senses decide.
  same_sense = AskFirstFin(edge, fin) || Fin::AskOrientedCurve(fin, curve, with_fin) ||
               Fin::IsPositive(fin, positive) || with_fin == positive;
  return curve;
}

bool FindIntervalBetween(Tag edge, const Vector3 positions[2], Interval& interval) {
  bool same_sense, periodic;
  Interval range;
  QKRangeResult start, end;
  const Tag curve = AnyOrientedCurve(edge, same_sense);
  if (Curve::AskParamPeriodic(curve, range, periodic) ||
      Geom::RangeVector(curve, positions[0], &start) ||
      Geom::RangeVector(curve, positions[1], &end))
    return false;
  interval = {start.parameters.u, end.parameters.u};
  // The positions come in edge order. If the curve runs against the edge, its parameters are
  // exchanged so that low is where the stretch starts along the curve.
  if (!same_sense) std::swap(interval.low, interval.high);
  // A vertex where a closed curve meets itself is given either end's parameter; ordering the two
  // without settling that first could bound the edge by the wrong side of the curve.
  Curve::SettleEndsAtClosure(curve, interval);
  // An open curve can't wrap round, so falling ends are simply put in order. After this only a
  // periodic curve can still have low above high.
  if (!periodic && interval.low > interval.high) std::swap(interval.low, interval.high);
  // The stretch crosses the seam, so the high end moves on by one period. With a range of 0 to 10,
  // ends of 8 and 2 become 8 to 12, not 2 to 8, which is the other part of the curve.
  if (interval.low > interval.high) interval.high += range.Length();
  return !IsTooShort(interval);
}

}  // namespace

int AskCurve(Tag edge, Tag& curve) { return AskValue(curve, QK_EDGE_ask_curve, edge); }

int AskOrientedCurve(Tag edge, Tag& curve, bool& same_sense) {
  bool sense;
  const int code = AskFlag(sense, QK_EDGE_ask_oriented_curve, edge, &curve);
  // Written only on success, so a default set by the caller survives a failed query.
  if (code == QK_ERROR_none) same_sense = sense;
  return code;
}

int AskCurveSet(const std::set<Tag>& edges, std::set<Tag>& curves) {
  return CollectCurves(edges, AskCurve, curves);
}

int AskCurveOrFinCurve(Tag edge, Tag& curve) {
  // The fin is consulted only when the edge query succeeds with a null curve; an error goes
  // straight back.
  if (int code = AskCurve(edge, curve); code || curve != kNullTag) return code;
  Tag fin;
  AskFirstFin(edge, fin);
  return QK_FIN_ask_curve(fin, &curve);
}

int AskCurvesOfEdges(std::span<const Tag> edges, std::vector<Tag>& curves) {
  // Results are gathered aside, so a failure on one edge leaves the caller's list as it was. Nulls
  // are not filtered out.
  std::vector<Tag> found;
  if (int code = AppendEach(found, edges, AskCurveOrFinCurve)) return code;
  curves = std::move(found);
  return QK_ERROR_none;
}

int AskCurveOrOffFaceFinCurve(Tag edge, Tag face, Tag& curve) {
  curve = kNullTag;
  bool same_sense;
  const int code = AskOrientedCurve(edge, curve, same_sense);
  if (code != QK_ERROR_none) curve = kNullTag;
  if (code != QK_ERROR_none || curve != kNullTag) return code;
  std::vector<Tag> fins;
  if (AskFinsNotOnFace(edge, face, fins) || fins.empty()) return code;
  bool with_fin, positive;
  // The fin's direction is asked for only as a condition: a curve whose fin has no known direction
  // is dropped. The code returned is still that of the edge query, so a failure here shows only as
  // a null curve.
  if (Fin::AskOrientedCurve(fins[0], curve, with_fin) || Fin::IsPositive(fins[0], positive))
    curve = kNullTag;
  return code;
}

int AskTolerantFinCurveOnFace(Tag edge, Tag face, Tag& fin, Tag& curve, Interval& interval,
                              bool& same_sense) {
  return AskTolerantFinCurve(edge, face, AskFinsOnFace, fin, curve, interval, same_sense);
}

int AskTolerantFinCurveOffFace(Tag edge, Tag face, Tag& fin, Tag& curve, Interval& interval,
                               bool& same_sense) {
  return AskTolerantFinCurve(edge, face, AskFinsNotOnFace, fin, curve, interval, same_sense);
}

int AskNmnlCurve(Tag edge, Tag& curve) {
  if (int code = AskNmnlCurveRaw(edge, curve)) return code;
  return DropUnlessNominal(edge, curve);
}

int AskNmnlCurveAndSense(Tag edge, Tag& curve, bool& same_sense) {
  Interval interval;
  return AskNmnlGeometry(edge, curve, interval, same_sense);
}

int AskNmnlCurveAndInterval(Tag edge, Tag& curve, Interval& interval) {
  bool same_sense;
  return AskNmnlGeometry(edge, curve, interval, same_sense);
}

int AskNmnlGeometry(Tag edge, Tag& curve, Interval& interval, bool& same_sense) {
  BoundedCurve nominal;
  int code = nominal.Ask(QK_EDGE_ask_geometry_nmnl, edge);
  if (code == QK_ERROR_none) {
    same_sense = nominal.same_sense;
    // The own-curve test may clear nominal.curve, so it must come before the outputs are filled;
    // the interval below is then emptied along with the curve.
    code = DropUnlessNominal(edge, nominal.curve);
  }
  curve = nominal.curve;
  interval = curve != kNullTag ? nominal.interval : Interval{};
  return code;
}

// The kernel's answer is passed on unfiltered, so for an exact edge this can be the edge's own
// curve. Use AskNmnlCurve where that must not count as nominal.
int AskNmnlCurveRaw(Tag edge, Tag& curve) { return AskValue(curve, QK_EDGE_ask_curve_nmnl, edge); }

int AskNmnlGeometryRaw(Tag edge, Tag& curve, Interval& interval) {
  BoundedCurve nominal;
  const int code = nominal.Ask(QK_EDGE_ask_geometry_nmnl, edge);
  curve = nominal.curve;
  interval = nominal.interval;
  return code;
}

int AskNmnlCurveSet(const std::set<Tag>& edges, std::set<Tag>& curves) {
  // The raw query is used, so the own curves of exact edges end up in the set too.
  return CollectCurves(edges, AskNmnlCurveRaw, curves);
}

// Appends the nominal curve and then those of the fins, without clearing what the list already
// holds. A fin whose query fails is skipped, and a curve reached twice is listed twice.
int AskAllCurves(Tag edge, std::vector<Tag>& curves) {
  Tag curve;
  if (int code = AskNmnlCurve(edge, curve)) return code;
  if (curve != kNullTag) curves.push_back(curve);
  std::set<Tag> fins;
  if (int code = AskFinSet(edge, fins)) return code;
  for (Tag fin : fins) {
    if (!Fin::AskCurve(fin, curve) && curve != kNullTag) curves.push_back(curve);
  }
  return QK_ERROR_none;
}

int AreAllCurvesDegenerate(Tag edge, bool& degenerate) {
  // An edge with no curves at all keeps this value and counts as degenerate. Otherwise the loop
  // stops at the first curve that is not.
  degenerate = true;
  std::vector<Tag> curves;
  if (int code = AskAllCurves(edge, curves)) return code;
  for (Tag curve : curves) {
    if (int code = Curve::IsWhollyDegenerate(curve, degenerate); code || !degenerate) return code;
  }
  return QK_ERROR_none;
}

// Looks in widening steps: the edge or its first fin, the nominal curve, then every fin. A failure
// in the first two steps does not end the search but leads on to the next.
int HasNoCurve(Tag edge, bool& no_curve) {
  no_curve = false;
  Tag curve;
  if (!AskCurveOrFinCurve(edge, curve) && curve != kNullTag) return QK_ERROR_none;
  bool same_sense;
  if (!AskNmnlCurveAndSense(edge, curve, same_sense) && curve != kNullTag) return QK_ERROR_none;
  std::vector<Tag> fins;
  int code = AskFins(edge, fins);
  // With no fins, none_of is true and the code is that of AskFins. Otherwise the code is that of
  // the last fin asked, since the search stops at the first curve.
  no_curve = std::ranges::none_of(fins, [&](Tag fin) {
    code = Fin::AskCurve(fin, curve);
    return curve != kNullTag;
  });
  return code;
}

int HasLineCircleOrEllipseCurve(Tag edge, bool& has_one) {
  has_one = false;
  Tag curve;
  if (int code = AskCurve(edge, curve); code || curve == kNullTag) return code;
  return Curve::IsLineCircleOrEllipse(curve, has_one);
}

int AskGeometryCurve(Tag edge, Tag& curve) {
  BoundedCurve geometry;
  const int code = geometry.Ask(QK_EDGE_ask_geometry, edge, /*want_interval=*/false);
  curve = geometry.curve;
  return code;
}

int AskCurveAndInterval(Tag edge, Tag& curve, Interval& interval) {
  bool same_sense;
  return AskCurveIntervalAndSense(edge, curve, interval, same_sense);
}

int AskCurveIntervalAndSense(Tag edge, Tag& curve, Interval& interval, bool& same_sense) {
  BoundedCurve geometry;
  const int code = geometry.Ask(QK_EDGE_ask_geometry, edge);
  curve = geometry.curve;
  interval = geometry.interval;
  if (code == QK_ERROR_none) same_sense = geometry.same_sense;
  return code;
}

int AskGeometry(Tag edge, Tag& curve, Interval& interval, Vector3 ends[2], bool& same_sense) {
  BoundedCurve geometry;
  const int code = geometry.Ask(QK_EDGE_ask_geometry, edge);
  curve = geometry.curve;
  interval = geometry.interval;
  std::ranges::copy(geometry.ends, ends);
  // Anything but an explicit false counts as running with the edge, and the flag is written even
  // on failure, unlike in AskCurveIntervalAndSense.
  same_sense = geometry.kernel_sense != QK_LOGICAL_false;
  return code;
}

int AskCurveEndsAndSense(Tag edge, Tag& curve, Vector3 ends[2], bool& same_sense) {
  Interval interval;
  return AskGeometry(edge, curve, interval, ends, same_sense);
}

int FindInterval(Tag edge, Interval& interval) {
  interval = {};
  Tag curve, fin;
  int code = AskCurve(edge, curve);
  if (curve != kNullTag) {
    code = AskValue(interval, QK_EDGE_find_interval, edge);
  } else if (!AskFirstFin(edge, fin)) {
    code = Fin::FindInterval(fin, interval);
  }
  // A stretch below the linear resolution outranks the query's own code, so callers get missing
  // geometry whichever step left it so short.
  return IsTooShort(interval) ? QK_ERROR_missing_geometry : code;
}

int FindIntervalFromVertices(Tag edge, Interval& interval) {
  interval = {};
  bool open, no_vertices;
  HasFirstTypeToken3650(edge, open);
  if (!open) return FindInterval(edge, interval);
  Vector3 positions[2];
  if (AskVertexPositions(edge, positions, no_vertices) || no_vertices)
    return QK_ERROR_missing_geometry;
  // Ends that coincide can't tell a full turn from no length at all, so the kernel's own interval
  // is used in that case.
  if (PointsCoincide(positions[0], positions[1])) return FindInterval(edge, interval);
  return FindIntervalBetween(edge, positions, interval) ? QK_ERROR_none : QK_ERROR_missing_geometry;
}

int AskEndPositionAndTangent(Tag edge, bool at_end, bool normalise, Vector3& position,
                             Vector3& tangent) {
  position = tangent = {};
  BoundedCurve geometry;
  if (int code = geometry.Ask(QK_EDGE_ask_geometry, edge)) return code;
  const int code = Curve::EvalWithTangent(geometry.curve, geometry.interval[geometry.EndAt(at_end)],
                                          position, tangent);
  if (normalise) VectorNormalise(tangent);
  // The tangent was evaluated along the curve; it is negated when the curve runs against the edge,
  // so the caller gets the edge's direction at either end.
  if (!geometry.same_sense) tangent = -tangent;
  return code;
}

int ContainsPosition(Tag edge, const Vector3& position, bool& contains) {
  Tag topol;
  const int code = AskValue(topol, QK_EDGE_contains_vector, edge, position);
  // The kernel answers with an entity, not a flag; a null one means that the position is not on
  // the edge.
  contains = topol != kNullTag;
  return code;
}

}  // namespace qmr::ToQKApi::Edge
