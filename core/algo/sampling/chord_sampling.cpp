/*
 * Turns curves into polylines by cutting each range into quarters and halving the pieces that
 * stray from their chords. Without a budget of spans a single curve is refined depth first, and
 * points come out as the recursion goes. With a budget, and for chains, the spans gather in one
 * list, are refined through a heap and are emitted in the order of their keys. A running total
 * gives each curve of a chain its key offset, so curves must be taken in chain order.
 */
#include "core/algo/sampling/chord_sampling.h"

#include <algorithm>
#include <utility>

#include "core/algo/sampling/chord_spans.h"
#include "core/frame/version.h"

namespace qmr {
namespace {

// The chord of a whole closed curve says nothing, so refinement starts from quarters.
constexpr int kQuarters = 4;

// Each quarter starts with the sample that ended the one before, so four spans cost five
// evaluations. The kinds go by parameter even for a curve walked backwards: a range of 0 to 8 has
// kFirst at 0 to 2 and kLast at 6 to 8 either way.
bool AppendQuarters(const DirectedCurve& course, double key_offset, std::vector<ChordSpan>& spans) {
  using enum ChordSpan::Kind;
  ChordSpan span{.curve = course.curve, .forward = course.forward, .key_offset = key_offset};
  if (!EvalSample(course.curve, course.range.low, span.end)) return false;
  for (ChordSpan::Kind kind : {kFirst, kInner, kInner, kLast}) {
    span.kind = kind;
    span.start = span.end;
    if (!EvalSample(course.curve, span.start.t + course.range.Length() / kQuarters, span.end))
      return false;
    spans.push_back(span);
  }
  return true;
}

// The offset that puts the keys of a curve behind those that `used` accounts for.
double NextKeyOffset(const DirectedCurve& course, int version, double& used) {
  const Interval& range = course.range;
  if (VersionAtLeast330101(version)) {
    constexpr double kGapBetweenCurves = 1;
    // The keys of a curve start at `used`, wherever its range lies. A forward range of 2 to 5 with
    // nothing used gets offset -2, and `used` becomes 4. A backward range of 0 to 2 then gets
    // offset 6, and its keys, 6 less the start parameter, stay above 4.
    const double first_key = std::exchange(used, used + range.Length() + kGapBetweenCurves);
    return first_key + (course.forward ? -range.low : range.high);
  }
  // Here the keys keep the parameter itself, and a backward curve takes the width twice. A range
  // of 1 to 3 walked backwards from 0 has width 3 and offset 3, and leaves `used` at 6.
  const double width = std::max(0.0, range.low) + range.Length();
  if (!course.forward) used += width;
  return std::exchange(used, used + width);
}

bool SampleDepthFirst(Tag curve, const Interval& range, double tolerance, double max_chord,
                      std::vector<Vector3>& points, std::vector<double>* deviations) {
  ChordSpan span{.curve = curve};
  if (!EvalSample(curve, range.low, span.start)) return false;
  double t = range.low;
  for (int quarter = 0; quarter < kQuarters; ++quarter) {
    if (!EvalSample(curve, t += range.Length() / kQuarters, span.end)) return false;
    // A quarter with no chord is skipped with the start kept, so the next span reaches over both
    // quarters.
    if (PointsCoincide(span.start.point, span.end.point)) continue;
    if (!RefineChordSpanRecursive(tolerance, max_chord, span, points, deviations)) return false;
    span.start = span.end;
  }
  // The recursion appends starts alone, so the far end is still owed. This leaves one deviation
  // fewer than points.
  points.push_back(span.end.point);
  return true;
}

bool SampleWorstFirst(Tag curve, const Interval& range, double tolerance, double max_chord,
                      int max_spans, std::vector<Vector3>& points,
                      std::vector<double>* deviations) {
  std::vector<ChordSpan> spans;
  TagMinHeap in_order;
  return AppendQuarters({curve, range}, 0, spans) &&
         RefineChordSpansByHeap(tolerance, max_chord, max_spans, in_order, spans) &&
         EmitChordSpanPolyline(in_order, spans, points, deviations);
}

// One pass, which never drops two neighbours. Returns whether it dropped any point.
bool ThinOnce(std::vector<Vector3>& points, std::vector<double>& deviations, double tolerance) {
  const std::vector<Vector3> old_points = std::exchange(points, {points.front()});
  const std::vector<double> old_deviations = std::exchange(deviations, {});
  for (size_t i = 1; i < old_points.size(); ++i) {
    double deviation = old_deviations[i - 1];
    if (i + 1 < old_points.size()) {
      const Vector3 along = VectorUnit(old_points[i + 1] - old_points[i - 1]);
      // The point's distance from the new chord is added to the worse of the two old deviations,
      // so the error accumulates over passes. With deviations of 0.01 and 0.02 and a point 0.03
      // off, the merged segment counts 0.05.
      const double merged = VectorLength(VectorCross(along, old_points[i] - old_points[i - 1])) +
                            std::max(deviation, old_deviations[i]);
      if (merged < tolerance) {
        deviation = merged;
        ++i;
      }
    }
    deviations.push_back(deviation);
    points.push_back(old_points[i]);
  }
  return points.size() < old_points.size();
}

}  // namespace

bool SampleCurveByChordTolerance(Tag curve, const Interval& range, double tolerance,
                                 std::vector<Vector3>& points, std::vector<double>* deviations,
                                 bool thin, double max_chord, int max_spans) {
  std::vector<double> own_deviations;
  // Thinning needs the deviations even when the caller does not ask for them.
  if (thin && !deviations) deviations = &own_deviations;
  points.clear();
  if (deviations) deviations->clear();
  if (range.Length() < kParamResolution) return false;

  const bool sampled =
      max_spans == kAnySpanCount
          ? SampleDepthFirst(curve, range, tolerance, max_chord, points, deviations)
          : SampleWorstFirst(curve, range, tolerance, max_chord, max_spans, points, deviations);
  if (sampled && thin) ThinPolylineWithinTolerance(points, *deviations, tolerance);
  return sampled;
}

bool SampleCurveByQuartersRecursive(Tag curve, const Interval& range, double tolerance,
                                    std::vector<Vector3>& points, std::vector<double>* deviations,
                                    bool thin, double max_chord) {
  return SampleCurveByChordTolerance(curve, range, tolerance, points, deviations, thin, max_chord,
                                     kAnySpanCount);
}

bool SampleCurveChainByChordTolerance(std::span<const DirectedCurve> chain, double tolerance,
                                      std::vector<Vector3>& points, int version, double max_chord,
                                      int max_spans, bool equalize) {
  points.clear();
  std::vector<ChordSpan> spans;
  double keys_used = 0;
  for (const DirectedCurve& course : chain) {
    if (course.range.Length() < kParamResolution) continue;
    if (!AppendQuarters(course, NextKeyOffset(course, version, keys_used), spans)) return false;
  }
  TagMinHeap in_order;
  return RefineChordSpansByHeap(tolerance, max_chord, max_spans, in_order, spans) &&
         (!equalize || EqualizeChordSpans(in_order, max_spans, spans)) &&
         EmitChordSpanPolyline(in_order, spans, points, nullptr);
}

bool ThinPolylineWithinTolerance(std::vector<Vector3>& points, std::vector<double>& deviations,
                                 double tolerance) {
  // Each segment is weighed by its deviation, so a polyline with fewer deviations than segments
  // is left as it is rather than read past them. A closed polyline has a deviation for its
  // closing segment too, which takes no part.
  const bool every_segment_measured = deviations.size() + 1 >= points.size();
  // One pass can open the way for another: nine points may become five, then three, then two.
  while (every_segment_measured && points.size() >= 3 && ThinOnce(points, deviations, tolerance)) {
  }
  return true;
}

}  // namespace qmr
