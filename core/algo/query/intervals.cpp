#include "core/algo/query/intervals.h"

#include <algorithm>
#include <utility>

#include "core/algo/sampling/curve_samples.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"
#include "core/math/model/nearest.h"

namespace qmr {
namespace {

using namespace ToQKApi;

int ParamOfPosition(Tag curve, const Vector3& position, double& t) {
  double distance;
  return GeomRangeToPoint(position, curve, t, distance);
}

int ParamOfVertex(Tag curve, Tag vertex, double& t) {
  Vector3 position;
  if (int code = Vertex::AskPosition(vertex, position)) return code;
  return ParamOfPosition(curve, position, t);
}

// The ends need not ascend.
int ParamsOfVertices(Tag curve, Tag first, Tag second, Interval& ends) {
  if (int code = ParamOfVertex(curve, first, ends.low)) return code;
  return ParamOfVertex(curve, second, ends.high);
}

Interval Ascending(const Interval& ends) {
  return {std::min(ends.low, ends.high), std::max(ends.low, ends.high)};
}

// Of a ring, or of an edge that is closed at `vertex`.
int ClosedInterval(Tag curve, Tag vertex, Interval& range) {
  Interval whole;
  bool periodic;
  double t = 0;
  if (int code = Curve::AskParamPeriodic(curve, whole, periodic)) return code;
  if (int code = vertex == kNullTag ? 0 : ParamOfVertex(curve, vertex, t)) return code;
  range = periodic && vertex != kNullTag ? Interval(t, t + whole.Length()) : whole;
  return QK_ERROR_none;
}

int ParamOfEdgeMiddle(Tag curve, Tag edge, double& t) {
  Tag own_curve;
  Interval own_range;
  Vector3 middle;
  if (int code = Edge::AskCurveOrFinCurve(edge, own_curve)) return code;
  if (int code = Edge::FindInterval(edge, own_range)) return code;
  if (int code = Curve::Eval(own_curve, own_range.Middle(), middle)) return code;
  return ParamOfPosition(curve, middle, t);
}

// Zero unless the fin runs with a periodic curve of its own.
double PeriodOfFinCurve(Tag fin) {
  Tag curve;
  Interval whole;
  bool same_sense, periodic;
  const bool wraps = Fin::AskOrientedCurve(fin, curve, same_sense) == 0 && same_sense &&
                     Curve::AskParamPeriodic(curve, whole, periodic) == 0 && periodic;
  return wraps ? whole.Length() : 0;
}

bool IsAtCurveEnd(Tag vertex, double t, const Interval& whole) {
  constexpr double kRounding = 1.6e-14;
  double precision = QK_EXACT_PRECISION;
  Vertex::AskPrecision(vertex, precision);
  return std::min(std::abs(t - whole.low), std::abs(t - whole.high)) <= precision + kRounding;
}

// Whether a curve that is not periodic starts and ends at its nearest point to the position.
int IsClosedAt(Tag curve, const Interval& whole, const Vector3& position, double nearest_distance,
               bool& closed) {
  Vector3 low, high;
  if (int code = EvalCurveEnds(curve, whole, low, high)) return code;
  closed = std::max(VectorDistance(low, position), VectorDistance(high, position)) <=
           nearest_distance + kLinearResolution;
  return QK_ERROR_none;
}

}  // namespace

int FindEdgeIntervalOnCurve(Tag edge, Tag curve, Interval& range) {
  Tag start, end;
  if (int code = Edge::AskVertexPair(edge, start, end)) return code;
  if (start == end) return ClosedInterval(curve, start, range);

  Interval whole, ends;
  bool periodic;
  if (int code = Curve::AskParamPeriodic(curve, whole, periodic)) return code;
  if (int code = ParamsOfVertices(curve, start, end, ends)) return code;

  // On a curve that merely closes there are two ways round only if a vertex lies where it does.
  Interval against(ends.high, ends.low);
  for (Interval* way : {&ends, &against}) Curve::SettleEndsAtClosure(curve, *way);
  if (!periodic && Ascending(ends) == Ascending(against)) {
    range = Ascending(ends);
    return QK_ERROR_none;
  }

  double middle;
  if (int code = ParamOfEdgeMiddle(curve, edge, middle)) return code;
  for (double* t : {&ends.low, &ends.high}) {
    if (std::abs(*t - whole.high) < kParamResolution) *t = whole.low;
  }
  range = Ascending(ends);
  const bool holds_middle =
      range.low - middle < kParamResolution && middle - range.high < kParamResolution;
  if (!holds_middle) range = {range.high, range.low + whole.Length()};
  return QK_ERROR_none;
}

int FinIntervalOnCurve(Tag fin, Tag curve, Interval& range) {
  Tag start, end;
  if (int code = Fin::AskVertexPair(fin, start, end)) return code;
  if (start == kNullTag && end == kNullTag) return Curve::AskInterval(curve, range);
  if (start == end) return ClosedInterval(curve, start, range);

  if (int code = ParamsOfVertices(curve, start, end, range)) return code;
  // Where a closed curve that is not periodic meets itself the nearest parameter may be either
  // end; read the wrong one and the fin would seem to run backwards.
  Curve::SettleEndsAtClosure(curve, range);
  if (range.high > range.low) return QK_ERROR_none;
  const double period = PeriodOfFinCurve(fin);
  range = period > 0 ? Interval(range.low, range.high + period) : Ascending(range);
  return QK_ERROR_none;
}

bool FinCurveIntervalFromVertices(Tag fin, Tag curve, Interval& range) {
  range = {};
  Tag start, end;
  Interval whole;
  bool periodic;
  if (Fin::AskVertexPair(fin, start, end) != 0 ||
      Curve::AskParamPeriodic(curve, whole, periodic) != 0)
    return false;
  if (start == kNullTag || end == kNullTag) {
    if (periodic) range = whole;
    return periodic;
  }

  // An end that cannot be placed stays at 0.
  ParamOfVertex(curve, start, range.low);
  ParamOfVertex(curve, end, range.high);
  // A vertex where a closed curve that is not periodic meets itself has both end parameters, and
  // the nearest point may give either: the fin starts at the low one and ends at the high one.
  Curve::SettleEndsAtClosure(curve, range);
  if (start == end && IsAtCurveEnd(start, range.low, whole)) range = whole;
  // On a periodic curve the fin wraps round the seam only where it would otherwise run backwards
  // or not at all; adding a period whenever it ends short of the curve's high end would give
  // every other fin more than the whole curve.
  if (periodic && range.high <= range.low) range.high += whole.Length();
  return periodic || range.low < range.high;
}

bool FindFinOrEdgeInterval(Tag fin, Interval& range) {
  Tag edge;
  bool tolerant;
  if (Fin::AskEdge(fin, edge) != 0 || Edge::IsTolerant(edge, tolerant) != 0) return false;
  return (tolerant ? Fin::FindInterval(fin, range) : Edge::FindInterval(edge, range)) == 0;
}

int CurveIntervalBetweenPositions(Tag curve, const Vector3& from, const Vector3& to,
                                  Interval& range) {
  constexpr double kShortestInterval = 1e-8;
  Interval whole;
  bool periodic;
  double start, distance;
  if (int code = Curve::AskParamPeriodic(curve, whole, periodic)) return code;
  if (int code = GeomRangeToPoint(from, curve, start, distance)) return code;

  const bool apart = !PointsCoincide(from, to);
  Interval ends(start, start);
  if (apart) {
    if (int code = ParamOfPosition(curve, to, ends.high)) return code;
    // At the point where a closed curve that is not periodic meets itself the nearest parameter may
    // be either end; read the wrong one and a stretch to or from there seems to run backwards.
    Curve::SettleEndsAtClosure(curve, ends);
  }
  const bool ascends = ends.Length() > kShortestInterval;
  if (ascends || periodic) {
    range = {ends.low, ascends ? ends.high : ends.high + whole.Length()};
    return QK_ERROR_none;
  }

  bool closed = false;
  if (int code = apart ? 0 : IsClosedAt(curve, whole, from, distance, closed)) return code;
  if (!closed) return kNoIntervalBetween;
  range = whole;
  return QK_ERROR_none;
}

int CurveIntervalBetweenVertices(Tag curve, Tag from, Tag to, Interval& range) {
  Interval whole;
  bool periodic;
  if (int code = Curve::AskParamPeriodic(curve, whole, periodic)) return code;
  if (from == kNullTag && to == kNullTag) {
    range = whole;
    return QK_ERROR_none;
  }
  Vector3 from_position, to_position;
  if (int code = Vertex::AskPosition(from, from_position)) return code;
  if (int code = Vertex::AskPosition(to, to_position)) return code;
  return CurveIntervalBetweenPositions(curve, from_position, to_position, range);
}

int FinVertexIntervalOnCurve(Tag fin, Tag curve, bool forward, Interval& range) {
  Tag from, to;
  if (int code = Fin::AskVertexPair(fin, from, to)) return code;
  if (!forward) std::swap(from, to);
  return CurveIntervalBetweenVertices(curve, from, to, range);
}

bool EdgeCurveIntervalFromVertices(Tag edge, Tag& curve, Interval& range, bool& same_sense,
                                   bool& periodic) {
  curve = kNullTag;
  bool tolerant;
  if (Edge::IsTolerant(edge, tolerant) != 0) return false;
  if (tolerant) {
    Edge::AskNmnlGeometry(edge, curve, range, same_sense);
    return curve == kNullTag || Curve::IsPeriodic(curve, periodic) == 0;
  }
  if (Edge::AskOrientedCurve(edge, curve, same_sense) != 0 || curve == kNullTag) return true;

  Tag first, second;
  if (Edge::AskVertexPair(edge, first, second) != 0) return false;
  if (first == kNullTag) return Curve::AskInterval(curve, range) == 0;
  Vector3 ends[2];
  if (Vertex::AskPosition(first, ends[0]) != 0 || Vertex::AskPosition(second, ends[1]) != 0)
    return false;

  std::vector<Vector2> parameters;
  if (Geom::ParameterisePoints(curve, ends, parameters) != 0) return false;
  range = {parameters[0].u, parameters[1].u};
  if (!same_sense) std::swap(range.low, range.high);
  // At the point where a closed curve that is not periodic meets itself the nearest parameter may
  // be either end; read the wrong one and the edge would seem to run backwards.
  Curve::SettleEndsAtClosure(curve, range);
  if (range.low - range.high < kLinearResolution) return true;
  Interval whole;
  if (Curve::AskParamPeriodic(curve, whole, periodic) != 0) return false;
  range = periodic ? Interval(range.low, range.high + whole.Length()) : Ascending(range);
  return true;
}

}  // namespace qmr
