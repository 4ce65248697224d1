// Polylines whose chords stay within a tolerance of a curve, or of a chain of curves.
//
// `deviations` get an estimate for each segment. `thin` drops the points that the tolerance does
// not need. No curved span is left longer than `max_chord`. After a false result the lists mean
// nothing.
#pragma once

#include <span>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

inline constexpr double kAnyChordLength = kModelSize;
inline constexpr int kAnySpanCount = 0;

// With a budget of spans the worst is always split first, and a closed polyline does not repeat its
// first point. Without one this is SampleCurveByQuartersRecursive.
bool SampleCurveByChordTolerance(Tag curve, const Interval& range, double tolerance,
                                 std::vector<Vector3>& points,
                                 std::vector<double>* deviations = nullptr, bool thin = false,
                                 double max_chord = kAnyChordLength, int max_spans = kAnySpanCount);

// Halves each quarter of the range until it is flat. Both ends are among the points.
bool SampleCurveByQuartersRecursive(Tag curve, const Interval& range, double tolerance,
                                    std::vector<Vector3>& points,
                                    std::vector<double>* deviations = nullptr, bool thin = false,
                                    double max_chord = kAnyChordLength);

// A stretch of curve and the way in which it is walked.
struct DirectedCurve {
  Tag curve = kNullTag;
  Interval range;
  bool forward = true;
};

// One polyline through the curves in order, with each junction once. `equalize` also splits the
// spans that are much longer than most.
bool SampleCurveChainByChordTolerance(std::span<const DirectedCurve> chain, double tolerance,
                                      std::vector<Vector3>& points, int version,
                                      double max_chord = kAnyChordLength,
                                      int max_spans = kAnySpanCount, bool equalize = false);

// Drops points while the merged segments stay strictly within the tolerance. Returns true.
bool ThinPolylineWithinTolerance(std::vector<Vector3>& points, std::vector<double>& deviations,
                                 double tolerance);

}  // namespace qmr
