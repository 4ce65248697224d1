/*
 * Judges, halves and emits the spans of curves. A span is judged by how far the cubic through its
 * end samples bulges from the chord and by how evenly it runs along it, and is cut at its middle
 * parameter. The recursion emits pieces as they pass. The heap version keeps all spans in one
 * growing list and their indices in heaps, which works because a split leaves existing spans at
 * their index. The order is refine, equalize if wanted, then emit, which drains the heap of keys.
 */
#include "core/algo/sampling/chord_spans.h"

#include <algorithm>
#include <optional>

#include "core/algo/sampling/chord_sampling.h"
#include "core/frame/version.h"
#include "core/kernel/memory.h"

namespace qmr {
namespace {

using Kind = ChordSpan::Kind;

// The estimate of the deviation holds only for a span that runs fairly evenly along its chord.
bool FollowsChord(const ChordSpan& span, double chord) {
  // For a chord of 10 the deviation may be up to 2.5, and the speed at each end times the width
  // must lie between 4 and 25. A derivative that points back along the chord fails too.
  constexpr double kGreatestBulge = 0.25, kSlowest = 0.4, kFastest = 2.5;
  const Vector3 along = (span.end.point - span.start.point) / chord;
  const auto keeps_pace = [&](const Vector3& derivative) {
    const double travel = VectorLength(derivative) * (span.end.t - span.start.t);
    return VectorDot(derivative, along) >= -kAngularResolution && travel > kSlowest * chord &&
           travel < kFastest * chord;
  };
  return span.deviation <= kGreatestBulge * chord && keeps_pace(span.start.derivative) &&
         keeps_pace(span.end.derivative);
}

// The larger distance of the two inner control points of the cubic span from its chord line.
double BulgeFromChord(const ChordSpan& span, double chord) {
  const Vector3 along = (span.end.point - span.start.point) / chord;
  const double handle = (span.end.t - span.start.t) / 3;
  // The inner control points lie a third of the width along the end derivatives, and the cross
  // product leaves the part square to the chord. With width 3 and a derivative of (1, 0.5, 0) on a
  // chord along x, that end counts 0.5.
  return std::sqrt(std::max(VectorLengthSquared(VectorCross(handle * span.start.derivative, along)),
                            VectorLengthSquared(VectorCross(handle * span.end.derivative, along))));
}

// The new half goes to the end of the list.
bool SplitInList(std::vector<ChordSpan>& spans, int index) {
  ChordSpan second = spans[index];
  if (!SplitChordSpan(spans[index], second)) return false;
  spans.push_back(second);
  return true;
}

std::vector<int> Drain(TagMinHeap& heap) {
  std::vector<int> indices;
  for (int index; heap.Pop(index);) indices.push_back(index);
  return indices;
}

// The mean chord of a third of the spans: the shortest, but for an eighth that may be slivers.
std::optional<double> TypicalShortChord(const std::vector<ChordSpan>& spans) {
  std::vector<double> squares;
  squares.reserve(spans.size());
  for (const ChordSpan& span : spans) squares.push_back(span.ChordSquared());
  std::ranges::sort(squares);
  // Of 24 spans the three shortest are passed over and the next eight averaged. With one span or
  // none there is nothing left to average, hence no value.
  const int first = (Count(spans) + 7) / 8;
  const int last = std::min(first + (Count(spans) + 2) / 3, Count(spans));
  if (first >= last) return std::nullopt;
  double sum = 0;
  for (int i = first; i < last; ++i) sum += std::sqrt(squares[i]);
  return sum / (last - first);
}

// Each span brings the end with the lower parameter, and the last of a curve both. Where curves
// meet, or the polyline closes, the point comes once.
void EmitSpan(const ChordSpan& span, bool ends_polyline, std::vector<Vector3>& points) {
  const auto open_curve = [&](const Vector3& point) {
    if (points.empty() || !PointsCoincide(points.back(), point)) points.push_back(point);
  };
  const auto close_curve = [&](const Vector3& point) {
    const bool closes = ends_polyline && !points.empty() && PointsCoincide(points.front(), point);
    if (!closes || !BehaviourFrom(33, 1, 1)) points.push_back(point);
  };
  const Vector3 &low = span.start.point, &high = span.end.point;

  // A backward curve starts at its kLast span. Four spans with ends A, B, C, D, E give A to E when
  // walked forwards. Backwards, kLast gives E and D, the inner ones C and B, and kFirst closes
  // with A.
  if (span.kind == Kind::kFirst) return span.forward ? open_curve(low) : close_curve(low);
  if (span.kind == Kind::kLast && !span.forward) open_curve(high);
  points.push_back(low);
  if (span.kind == Kind::kLast && span.forward) close_curve(high);
}

// A curve too short for any chord still has two ends.
bool EmitEndsOnly(const std::vector<ChordSpan>& spans, std::vector<Vector3>& points,
                  std::vector<double>* deviations) {
  const auto first = std::ranges::find(spans, Kind::kFirst, &ChordSpan::kind);
  const auto last = std::ranges::find(spans, Kind::kLast, &ChordSpan::kind);
  if (first == spans.end() || last == spans.end()) return false;
  points.push_back(first->forward ? first->start.point : first->end.point);
  points.push_back(last->forward ? last->end.point : last->start.point);
  // Two points make one segment, hence one deviation.
  if (deviations && BehaviourFrom(30, 0, 8)) deviations->push_back(0);
  return true;
}

}  // namespace

bool EvaluateChordSpan(double tolerance, double max_chord, ChordSpan& span, bool& need_split) {
  need_split = false;
  const double chord = std::sqrt(span.ChordSquared());
  if (chord >= kLinearResolution) {
    span.degenerate = false;
    span.deviation = BulgeFromChord(span, chord);
    // From 26.0 a span this flat passes whatever its length or speed, so `max_chord` limits curved
    // spans alone.
    if (span.deviation < kLinearResolution && BehaviourFrom(26, 0)) return true;
    need_split = span.deviation > tolerance || !FollowsChord(span, chord) || chord > max_chord;
    return true;
  }
  if (!BehaviourFrom(28, 0)) return false;

  // The curve may have gone round and come back, which only its speed betrays.
  const double width = span.end.t - span.start.t;
  const double start_speed = VectorLength(span.start.derivative);
  const double end_speed = VectorLength(span.end.derivative);
  span.degenerate = true;
  const double handle = width / 3;
  span.deviation = std::sqrt(std::max(VectorLengthSquared(handle * span.start.derivative),
                                      VectorLengthSquared(handle * span.end.derivative)));
  // The mean speed times the width approximates the way travelled. A unit circle taken as one span
  // by its angle has no chord, yet travels 6.28, so a tolerance of 0.1 splits it.
  need_split = span.deviation > tolerance || (start_speed + end_speed) * width / 2 > tolerance;
  return true;
}

bool SplitChordSpan(ChordSpan& first, ChordSpan& second) {
  CurveSample middle;
  // The width limit also ends the halving of a curve that does not get flat, as a failure. The
  // middle is evaluated before anything is written.
  if (std::abs(first.end.t - first.start.t) < kParamResolution ||
      !EvalSample(first.curve, (first.start.t + first.end.t) / 2, middle))
    return false;
  first.end = second.start = middle;
  // The lower half stays the kFirst of its curve, while kLast passes to the upper half, which
  // already has it from the copy.
  if (first.kind == Kind::kFirst) second.kind = Kind::kInner;
  if (first.kind == Kind::kLast) first.kind = Kind::kInner;
  return true;
}

bool RefineChordSpanRecursive(double tolerance, double max_chord, ChordSpan span,
                              std::vector<Vector3>& points, std::vector<double>* deviations) {
  bool need_split;
  if (!EvaluateChordSpan(tolerance, max_chord, span, need_split)) return false;
  if (need_split) {
    ChordSpan second = span;
    return SplitChordSpan(span, second) &&
           RefineChordSpanRecursive(tolerance, max_chord, span, points, deviations) &&
           RefineChordSpanRecursive(tolerance, max_chord, second, points, deviations);
  }
  // The start of a piece with no chord would repeat a neighbouring point, so nothing is added.
  if (span.degenerate) return true;
  points.push_back(span.start.point);
  if (deviations) deviations->push_back(span.deviation);
  return true;
}

bool RefineChordSpansByHeap(double tolerance, double max_chord, int max_spans, TagMinHeap& in_order,
                            std::vector<ChordSpan>& spans) {
  TagMinHeap worst_first;
  const auto judge = [&](int index) {
    ChordSpan& span = spans[index];
    bool need_split;
    if (!EvaluateChordSpan(tolerance, max_chord, span, need_split)) return false;
    // A judged span waits in one of the two heaps. The negated deviation puts the worst on top of
    // a min-heap.
    return need_split ? worst_first.Push(index, -span.deviation) : in_order.Push(index, span.Key());
  };
  for (int i = 0; i < Count(spans); ++i) {
    if (!judge(i)) return false;
  }
  // The budget stops further splits but does not cut down the spans given: three curves bring 12
  // quarters even when `max_spans` is 10.
  const auto within_budget = [&] { return max_spans == kAnySpanCount || Count(spans) < max_spans; };
  for (int worst; within_budget() && worst_first.Pop(worst);) {
    if (!SplitInList(spans, worst) || !judge(worst) || !judge(Count(spans) - 1)) return false;
  }
  // Spans left when the budget ran out have not passed, but without them the polyline would have
  // gaps.
  for (int index : Drain(worst_first)) in_order.Push(index, spans[index].Key());
  return true;
}

bool EqualizeChordSpans(TagMinHeap& in_order, int max_spans, std::vector<ChordSpan>& spans) {
  constexpr int kGreatestGrowth = 10;
  constexpr double kLongChordRatioSquared = 9;
  const std::optional<double> typical = TypicalShortChord(spans);
  if (!typical) return true;
  int limit = kGreatestGrowth * Count(spans);
  if (max_spans != kAnySpanCount) limit = std::min(limit, max_spans);

  TagMinHeap longest_first;
  const auto enter = [&](int index) { longest_first.Push(index, -spans[index].ChordSquared()); };
  const int initial = Count(spans);
  for (int i = 0; i < initial; ++i) enter(i);
  for (int longest; Count(spans) < limit && longest_first.Pop(longest);) {
    // The ratio is squared like the chords: with a typical chord of 2, those of 6 or more are
    // split. The longest comes first, so one that is short enough ends the loop.
    if (spans[longest].ChordSquared() < kLongChordRatioSquared * Square(*typical)) break;
    // The halves are not judged again and keep the deviation of the span they came from.
    if (!SplitInList(spans, longest)) return false;
    enter(longest);
    enter(Count(spans) - 1);
  }
  if (Count(spans) == initial) return true;
  // The new halves have no entry yet, and without emptying the heap the other spans would be
  // entered twice.
  in_order = {};
  for (int i = 0; i < Count(spans); ++i) in_order.Push(i, spans[i].Key());
  return true;
}

bool EmitChordSpanPolyline(TagMinHeap& in_order, const std::vector<ChordSpan>& spans,
                           std::vector<Vector3>& points, std::vector<double>* deviations) {
  // The whole order is needed before the first span is emitted, to know which one ends the
  // polyline and may close it.
  const std::vector<int> order = Drain(in_order);
  for (int index : order) {
    const ChordSpan& span = spans[index];
    if (span.degenerate) continue;
    EmitSpan(span, index == order.back(), points);
    if (deviations) deviations->push_back(span.deviation);
  }
  return !points.empty() || !BehaviourFrom(30, 0) || EmitEndsOnly(spans, points, deviations);
}

}  // namespace qmr
