// The pieces into which chord_sampling.h cuts a curve. Each is judged by its end points and end
// derivatives alone, so that a split costs one evaluation.
#pragma once

#include <vector>

#include "core/algo/sampling/curve_samples.h"
#include "core/math/containers/tag_min_heap.h"

namespace qmr {

struct ChordSpan {
  enum class Kind { kFirst, kInner, kLast };  // Of its curve, by parameter.

  Kind kind = Kind::kInner;
  Tag curve = kNullTag;
  CurveSample start = {}, end = {};
  bool forward = true;    // Whether the polyline walks the curve with its parameter.
  double key_offset = 0;  // Puts the curves of a chain one after the other.

  // As EvaluateChordSpan last found them.
  double deviation = 0;
  bool degenerate = false;  // The chord has no length.

  // Rises along the polyline.
  double Key() const { return (forward ? start.t : -start.t) + key_offset; }
  double ChordSquared() const { return VectorDistanceSquared(start.point, end.point); }
};

// Whether the span strays too far from its chord, or is too unlike it to trust the estimate. Before
// 28.0.0 a chord of no length cannot be judged, and gives false.
bool EvaluateChordSpan(double tolerance, double max_chord, ChordSpan& span, bool& need_split);

// `second` comes as a copy of `first`. False, with neither changed, when there is no middle to
// take.
bool SplitChordSpan(ChordSpan& first, ChordSpan& second);

// Depth first. Appends the start of each piece, and its deviation.
bool RefineChordSpanRecursive(double tolerance, double max_chord, ChordSpan span,
                              std::vector<Vector3>& points, std::vector<double>* deviations);

// ---- In these, `in_order` holds the index of each span under its key. ----

// Worst first, until all pass or there are `max_spans`, unless that is 0.
bool RefineChordSpansByHeap(double tolerance, double max_chord, int max_spans, TagMinHeap& in_order,
                            std::vector<ChordSpan>& spans);

// Splits the spans that are three times as long as the shorter ones.
bool EqualizeChordSpans(TagMinHeap& in_order, int max_spans, std::vector<ChordSpan>& spans);

// Appends the polyline, and empties the heap.
bool EmitChordSpanPolyline(TagMinHeap& in_order, const std::vector<ChordSpan>& spans,
                           std::vector<Vector3>& points, std::vector<double>* deviations);

}  // namespace qmr
