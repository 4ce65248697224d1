// Whether a face is a sliver: its boundary is cut into straight pieces, and each piece must find a
// piece of another edge close by and facing it.
#include <algorithm>
#include <optional>
#include <vector>

#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/kernel/range_result.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/nearest.h"
#include "core/math/resolution.h"
#include "core/qd/line_segment.h"
#include "core/qd/qd_face.h"
#include "qk/classes.h"
#include "qk/curve.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using Segments = std::vector<LineSegment>;

// The boundary is cut into chords no higher than this share of the tolerance, turning by no more
// than this many radians, and no longer than this share of the edge.
constexpr double kChordHeightShare = 0.5;
constexpr double kChordAngle = 0.2;
constexpr double kChordLengthShare = 1.0 / 3;

// An edge is taken to be at least this long, so that its chords have a length limit.
constexpr double kLeastEdgeLength = 4e-8;

// When the kernel cannot cut the curve, the straight line between the ends is cut into as many
// pieces as these points make.
constexpr int kFallbackPoints = 10;

// The step from a piece to its partner must be at least about 45 degrees off the line: the cosine
// of the angle between them is at most this.
constexpr double kLeastCrossingCosine = 0.7071;

// What a segment's search for a partner reports when it found none.
constexpr double kNoPartnerDistance = 1000.0;

// The sliver test of releases from 15.0 accepts unpaired pieces up to a length, and looks at how
// paired pieces face each other.
bool SliverTestFrom15() { return BehaviourFrom(15, 0); }

struct EdgeSpan {
  Tag curve = kNullTag;
  Interval interval;
  Tag vertices[2] = {kNullTag, kNullTag};
};

// Appends the straight pieces of one edge, in the order in which its curve runs.
void AppendSegments(Tag edge, const EdgeSpan& span, double tolerance, Segments& segments) {
  Vector3 ends[2];
  double length = 0;
  if (span.vertices[0] == kNullTag || span.vertices[0] == span.vertices[1]) {
    Curve::FindLength(span.curve, span.interval, length);
    Curve::Eval(span.curve, span.interval.low, ends[0]);
    Curve::Eval(span.curve, span.interval.high, ends[1]);
  } else {
    Vertex::AskPosition(span.vertices[0], ends[0]);
    Vertex::AskPosition(span.vertices[1], ends[1]);
    length = VectorDistance(ends[0], ends[1]);
  }
  length = std::max(length, kLeastEdgeLength);

  KernelArray<QK_VECTOR_t> points;
  KernelArray<double> parameters;
  if (QK_CURVE_output_vectors(span.curve, span.interval, QK_LOGICAL_false,
                              tolerance * kChordHeightShare, kChordAngle,
                              length * kChordLengthShare, points.count_out(), points.out(),
                              parameters.out()) == QK_ERROR_none &&
      !points.empty()) {
    for (int i = 1; i < points.size(); ++i) segments.emplace_back(points[i - 1], points[i], edge);
    return;
  }
  const auto along = [&](int i) {
    return ends[0] + (ends[1] - ends[0]) * (static_cast<double>(i) / (kFallbackPoints - 1));
  };
  for (int i = 1; i < kFallbackPoints; ++i) segments.emplace_back(along(i - 1), along(i), edge);
}

// The three segments around the last partner, in the order in which they are tried.
std::vector<int> NeighboursOf(int last, int count) {
  return {last, last == 0 ? count - 1 : last - 1, last == count - 1 ? 0 : last + 1};
}

// Pairs each segment with one of another edge, trying the partner of the segment before and its
// neighbours first. `pairs` answers the distance of a pair, or nothing; `unpaired` whether the
// test survives a segment without partner.
bool PairAllSegments(const Segments& segments, double& width, const auto& pairs,
                     const auto& unpaired) {
  const int count = static_cast<int>(segments.size());
  std::optional<int> last;
  for (int i = 0; i < count; ++i) {
    if (segments[i].trimmed_line() == kNullTag) continue;
    const auto try_pair = [&](int j) {
      if (segments[j].trimmed_line() == kNullTag || j == i || segments[j].id() == segments[i].id())
        return false;
      const std::optional<double> distance = pairs(segments[i], segments[j]);
      if (!distance) return false;
      width = std::max(width, *distance);
      last = j;
      return true;
    };
    bool paired = false;
    if (last) {
      for (const int j : NeighboursOf(*last, count))
        if ((paired = try_pair(j))) break;
    }
    for (int j = 0; j < count && !paired; ++j) paired = try_pair(j);
    if (!paired && !unpaired(segments[i])) return false;
  }
  return true;
}

// The curve and interval of an edge as the test of 15.0 on asks them.
std::optional<EdgeSpan> SpanFrom15(Tag edge) {
  EdgeSpan span;
  if (Edge::AskCurveAndInterval(edge, span.curve, span.interval)) {
    if (Edge::AskCurveOrFinCurve(edge, span.curve)) return std::nullopt;
    if (Edge::FindInterval(edge, span.interval) && Curve::AskInterval(span.curve, span.interval))
      return std::nullopt;
  }
  if (Edge::AskVertices(edge, span.vertices)) return std::nullopt;
  return span;
}

// And as older releases ask them, checking less.
EdgeSpan SpanBefore15(Tag edge) {
  EdgeSpan span;
  Edge::AskCurveOrFinCurve(edge, span.curve);
  Edge::AskVertices(edge, span.vertices);
  Interval own;
  if (Edge::FindInterval(edge, span.interval) ||
      span.interval.high - span.interval.low < kLinearResolution) {
    if (Curve::AskInterval(span.curve, own) == QK_ERROR_none) span.interval = own;
  }
  if (span.interval.low - span.interval.high > kLinearResolution)
    std::swap(span.interval.low, span.interval.high);
  return span;
}

}  // namespace

bool QD_Face::IsSliver(double tolerance, double& width) const {
  width = 0;
  return SliverTestFrom15() ? IsSliverFrom15(tolerance, width) : IsSliverBefore15(tolerance, width);
}

bool QD_Face::IsSliverAt(double tolerance) const {
  double width;
  return IsSliver(tolerance, width);
}

bool QD_Face::IsSliverFrom15(double tolerance, double& width) const {
  std::vector<Tag> edges;
  if (Face::AskEdgesByLoops(working_tag_, edges) || edges.empty()) return false;

  // A quick look first: the middle of the last edge must be near another edge.
  Tag curve;
  Interval interval;
  Vector3 middle, derivative;
  QKRangeResult near;
  if (Edge::AskCurveAndInterval(edges.back(), curve, interval) ||
      Curve::EvalWithDerivative(curve, (interval.low + interval.high) / 2, middle, derivative) ||
      Topol::RangeArrayVectorWithin(static_cast<int>(edges.size()) - 1, edges.data(), middle,
                                    tolerance, &near))
    return false;

  Segments segments;
  for (const Tag edge : edges) {
    const std::optional<EdgeSpan> span = SpanFrom15(edge);
    if (!span) return false;
    AppendSegments(edge, *span, tolerance, segments);
  }

  // Pieces that find no partner, such as the rounded ends of a slot, are allowed for as long as
  // their run since the last pairing stays within the tolerance.
  double unpaired_length = 0;
  const auto pairs = [&](const LineSegment& a, const LineSegment& b) -> std::optional<double> {
    double distance;
    if (!AreSegmentsFacing(a, b, tolerance, distance)) return std::nullopt;
    unpaired_length = 0;
    return distance;
  };
  const auto unpaired = [&](const LineSegment& segment) {
    unpaired_length += segment.length();
    return unpaired_length - tolerance < kLinearResolution;
  };
  return PairAllSegments(segments, width, pairs, unpaired);
}

bool QD_Face::IsSliverBefore15(double tolerance, double& width) const {
  std::vector<Tag> edges;
  if (Face::AskEdges(working_tag_, edges) || edges.empty()) return false;

  Tag curve = kNullTag;
  Interval interval;
  Edge::AskCurveOrFinCurve(edges.front(), curve);
  if (curve == kNullTag) return false;
  Edge::FindInterval(edges.front(), interval);
  Vector3 middle;
  Curve::Eval(curve, (interval.low + interval.high) / 2, middle);
  const auto near_middle = [&](Tag edge) {
    Tag other = kNullTag;
    double distance;
    return Edge::AskCurveOrFinCurve(edge, other) == QK_ERROR_none && other != kNullTag &&
           Geom::RangeVectorDistance(other, middle, distance) == QK_ERROR_none &&
           distance < tolerance;
  };
  if (std::none_of(edges.begin() + 1, edges.end(), near_middle)) return false;

  Segments segments;
  for (const Tag edge : edges) AppendSegments(edge, SpanBefore15(edge), tolerance, segments);

  const auto pairs = [&](const LineSegment& a, const LineSegment& b) -> std::optional<double> {
    double distance;
    if (Geom::RangeVectorDistance(b.trimmed_line(), a.mid(), distance) || distance >= tolerance)
      return std::nullopt;
    return distance;
  };
  const auto unpaired = [](const LineSegment&) { return false; };
  return PairAllSegments(segments, width, pairs, unpaired);
}

bool QD_Face::AreSegmentsFacing(const LineSegment& a, const LineSegment& b, double tolerance,
                                double& distance) {
  distance = kNoPartnerDistance;
  QKRangeResult there, back;
  if (Geom::RangeVectorBounded(b.trimmed_line(), a.mid(), tolerance, &there) ||
      Geom::RangeVectorBounded(a.trimmed_line(), there.position, tolerance, &back))
    return false;

  // Two pieces that meet only end to end, as at a corner, must face each other across the gap.
  const auto at_end = [](Tag line, const Vector3& position) {
    bool at_end = true;
    return IsTRCurveEndAt(line, position, at_end) != QK_ERROR_none || at_end;
  };
  if (SliverTestFrom15() && at_end(b.trimmed_line(), there.position) &&
      at_end(a.trimmed_line(), back.position) &&
      !(IsAcrossLine(a.trimmed_line(), a.mid(), there.position) &&
        IsAcrossLine(b.trimmed_line(), there.position, back.position)))
    return false;

  distance = std::max(there.distance, back.distance);
  return true;
}

bool QD_Face::IsAcrossLine(Tag trimmed_line, const Vector3& p, const Vector3& q) {
  const double step = VectorDistance(p, q);
  if (step < kLinearResolution) return true;
  Tag basis;
  Interval interval;
  if (AskTRCurve(trimmed_line, basis, interval) || basis == kNullTag) return false;
  QK_CLASS_t kind;
  if (AskClass(basis, kind) || kind != QK_CLASS_line) return false;
  Vector3 foot;
  if (!ProjectPointToLineGeom(q, basis, foot)) return false;
  return VectorDistance(p, foot) / step - kLeastCrossingCosine <= kLinearResolution;
}

}  // namespace qmr
