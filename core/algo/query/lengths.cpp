/*
 * Measures curves, edges and fins by the chords between sampled points, by the distance between
 * ends, or by the kernel's length of a curve over an interval. The chord functions for edges and
 * fins find a curve with its interval and pass both to the one for curves. GetFinLength turns to
 * GetEdgeLength for a fin without a curve, and FaceEdgeLengthSum adds up what GetEdgeLength gives.
 * Where a curve has no length to give, the edge's vertices supply one.
 */
#include "core/algo/query/lengths.h"

#include "core/algo/query/intervals.h"
#include "core/algo/sampling/curve_samples.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/math/geometry/polyline.h"
#include "core/math/model/edges.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// For an edge whose curve gives no length.
double LengthByVertices(Tag edge, Tag curve) {
  Tag start, end;
  Edge::AskVertexPair(edge, start, end);
  // A ring, with two null vertices, and an edge closed at one vertex both skip this branch, since
  // a distance between their ends would say nothing of their length.
  if (start != end) {
    double distance;
    return VertexDistance(start, end, distance) ? distance : 0;
  }
  bool closed;
  Curve::IsClosedAtBothEnds(curve, closed);
  // A closed curve with equal ends may be of any length, so it is reported as unmeasured. An open
  // one has shrunk to a point and gets a tiny length instead of 0.
  return closed ? kUnmeasuredLength : QK_EXACT_PRECISION;
}

double NominalLength(Tag edge) {
  constexpr double kUnmeasuredNominalLength = 10000.0;
  Tag curve;
  Interval range;
  Edge::AskNmnlCurveAndInterval(edge, curve, range);
  if (curve == kNullTag) return LengthByVertices(edge, curve);
  double length;
  return Curve::FindLength(curve, range, length) == 0 ? length : kUnmeasuredNominalLength;
}

}  // namespace

bool ApproxCurveLengthByChords(Tag curve, const Interval& range, double& length, int n) {
  length = 0;
  if (n < 2) return false;
  // Tested before the order of the ends, so that an interval reversed by less than the resolution
  // gives length 0 and success, not a refusal.
  if (std::abs(range.Length()) < kParamResolution) return true;
  if (range.low > range.high) return false;
  const std::vector<Vector3> points = EvenlySpacedPoints(curve, range, n);
  // More than half of the n points must have been evaluated: for n = 10, five are too few and six
  // are enough.
  if (2 * Count(points) <= n) return false;
  length = PolylineLength(points);
  return true;
}

bool ApproxEdgeLengthByChords(Tag edge, double& length, int n) {
  length = 0;
  DirectedCurve course;
  return FindEdgeCourse(edge, course) &&
         ApproxCurveLengthByChords(course.curve, course.range, length, n);
}

bool ApproxFinLengthByChords(Tag fin, double& length, int n) {
  length = 0;
  Tag curve;
  Interval range;
  bool is_open;
  // The order matters: the curve must be known before its interval can be widened, and is_open is
  // read only after the call that sets it has succeeded.
  return Fin::AskCurveInterval(fin, curve, range) == 0 && curve != kNullTag &&
         Fin::EdgeHasFirstTypeToken3650(fin, is_open) == 0 &&
         (is_open || WidenIfEmpty(curve, range)) &&
         ApproxCurveLengthByChords(curve, range, length, n);
}

// The gap stays 0 when a call fails, so only the returned code tells a closed curve from one that
// could not be evaluated.
int CurveEndGap(Tag curve, double& gap) {
  gap = 0;
  Interval range;
  Vector3 low, high;
  if (int code = Curve::AskInterval(curve, range)) return code;
  if (int code = EvalCurveEnds(curve, range, low, high)) return code;
  gap = VectorDistance(low, high);
  return QK_ERROR_none;
}

int EdgeVertexGap(Tag edge, double& distance) {
  constexpr int kVertexWithoutPoint = 1;
  Tag start, end;
  // Rings and closed edges are refused, so that a distance of 0 is not reported for an edge that
  // merely returns to its start.
  if (Edge::AskVertexPair(edge, start, end) != 0 || start == kNullTag || end == kNullTag ||
      start == end)
    return kFailed;
  return VertexDistance(start, end, distance) ? 0 : kVertexWithoutPoint;
}

double GetEdgeLength(Tag edge, bool use_nominal) {
  double length;
  if (TinyFeatureEdgeAttrib(edge).AskCachedLength(length) == 0) return length;

  Tag curve;
  AskEdgeCurveOrFinCurve(edge, curve);
  if (use_nominal && curve == kNullTag) return NominalLength(edge);
  Interval range;
  Edge::FindIntervalFromVertices(edge, range);
  const int code = Curve::FindLength(curve, range, length);
  // These two codes mean that the interval holds no curve to measure, so the vertices decide the
  // length.
  const bool collapsed = code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length;
  return collapsed ? LengthByVertices(edge, curve) : length;
}

int GetFinLength(Tag fin, double& length) {
  length = 0;
  Tag curve, edge;
  // A fin with a curve of its own is measured on that alone: an error there goes to the caller and
  // does not lead on to the edge.
  if (Fin::AskCurve(fin, curve) == 0 && curve != kNullTag) {
    Interval range;
    if (int code = Fin::FindInterval(fin, range)) return code;
    return Curve::FindLength(curve, range, length);
  }
  if (int code = Fin::AskEdge(fin, edge)) return code;
  if (edge == kNullTag) return kFailed;
  length = GetEdgeLength(edge);
  return QK_ERROR_none;
}

int FaceEdgeLengthSum(Tag face, double& total) {
  total = 0;
  std::vector<Tag> edges;
  const int code = Face::AskEdges(face, edges);
  for (Tag edge : edges) {
    // One unmeasured edge would swamp the sum: lengths of 2, 3 and 1e6 give 5.
    if (const double length = GetEdgeLength(edge); length < kUnmeasuredLength) total += length;
  }
  // GetEdgeLength has no code to pass on, so this one tells only whether the edges could be
  // listed.
  return code;
}

bool EdgeLengthFromVertices(Tag edge, Tag& curve, Interval& range, bool& same_sense, bool& periodic,
                            double& length) {
  // The first call also succeeds for an edge that has no curve, hence the test for null before
  // measuring.
  return EdgeCurveIntervalFromVertices(edge, curve, range, same_sense, periodic) &&
         curve != kNullTag && Curve::FindLength(curve, range, length) == 0;
}

bool EdgeFullCurveLength(Tag edge, Tag& curve, Interval& range, bool& same_sense, bool& periodic,
                         double& length) {
  curve = kNullTag;
  bool tolerant;
  if (Edge::IsTolerant(edge, tolerant) != 0) return false;
  const int code = tolerant ? Edge::AskNmnlCurveAndSense(edge, curve, same_sense)
                            : Edge::AskOrientedCurve(edge, curve, same_sense);
  // A zero code does not rule out a null curve, so both are tested. AskParamPeriodic fills the
  // range with the whole of the curve, whatever part of it the edge covers.
  return code == 0 && curve != kNullTag && Curve::AskParamPeriodic(curve, range, periodic) == 0 &&
         Curve::FindLength(curve, range, length) == 0;
}

bool FinCurveLength(Tag fin, Tag& curve, Interval& range, bool& same_sense, bool& periodic,
                    double& length) {
  return Fin::AskOrientedCurve(fin, curve, same_sense) == 0 && Fin::FindInterval(fin, range) == 0 &&
         Curve::IsPeriodic(curve, periodic) == 0 && Curve::FindLength(curve, range, length) == 0;
}

}  // namespace qmr
