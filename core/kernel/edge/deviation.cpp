// How far two edges lie apart where they run alongside.
#include "core/algo/query/lengths.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/vertex.h"
#include "core/math/periodic.h"
#include "core/math/sorting.h"
#include "qk/edge_measures.h"

namespace qmr::ToQKApi::Edge {

namespace {

// Measures how far apart two edges run by taking the widest gap over the stretches where they
// overlap, of which it accepts at most two. FindDeviation hands over to FindDeviationByPoints when
// BehaviourFrom(16, 1) is false, and that route works from loose sample points alone. Otherwise
// FindDeviationPortions fills one OverlapPortion per stretch with ranges, end samples, a deviation
// and, if asked, a length on each edge. The lengths then decide whether a stretch is too short for
// its gap, and the end samples decide which vertices are reached.
constexpr int kMaxPortions = 2;
constexpr double kLeastRatioTolerance = 1e-11;
// Counting stops here because MeasureLength only has to tell exactly two distinct places from
// fewer or more.
constexpr int kMaxSpread = 3;
constexpr int kChordPointsPerSample = 3;
// By how much a length along the curve and one along its samples may differ.
constexpr double kMaxLengthRatio = 1.5;

// Of the kernel's older call: the widest place alone, or enough places to show an extent.
constexpr int kWidestSample = 1;
constexpr int kSpreadSamples = 3;

// With one distinct place, or three and more, the summed gaps between samples stand as the length.
// With exactly two, the curve's own length overwrites that sum, so a failure there leaves no
// polyline length to fall back on.
bool MeasureLength(Tag edge, const Interval& range, std::span<const Vector3> samples,
                   double& length) {
  int spread;
  PolylineLengthAndSpread(samples, length, spread);
  // Two distinct places say nothing of the way between them.
  return spread != 2 || !BehaviourFrom(27, 1) ||
         CurveLengthAlongSamples(edge, range, samples, length);
}

// Returns false when a length could not be measured.
bool ReadPortion(const QK_EDGE_overlap_t& overlap, std::array<Tag, 2> edges, bool measure_lengths,
                 OverlapPortion& portion) {
  portion.ranges[0] = overlap.interval_1;
  portion.ranges[1] = overlap.interval_2;
  // An overlap without samples still counts as read, and the rest of the portion keeps its
  // starting values. The maximum and the front and back samples below need at least one sample.
  if (overlap.n_samples < 1) return true;
  portion.deviation = std::ranges::max(ArrayOf(overlap.n_samples, overlap.distances));
  // A failed length is remembered but does not stop the loop, so the starts and ends are filled
  // for both edges either way.
  bool measured = true;
  for (int side : {0, 1}) {
    const QK_VECTOR_t* positions = side == 0 ? overlap.positions_1 : overlap.positions_2;
    const std::vector<Vector3> samples(positions, positions + overlap.n_samples);
    portion.starts[side] = samples.front();
    portion.ends[side] = samples.back();
    if (measure_lengths)
      measured &= MeasureLength(edges[side], portion.ranges[side], samples, portion.lengths[side]);
  }
  return measured;
}

// Compares the gap, taken as no less than kLinearResolution, with a share of the shorter length.
// Lengths of 10 and 12 with a tolerance of 0.01 allow 0.1, so a deviation of 0.2 fails. A zero
// length fails at any finite tolerance, which is how a length that CurveLengthAlongSamples rejects
// tells against its portion.
bool IsTooShortForItsGap(const OverlapPortion& portion, double ratio_tolerance) {
  const double length = std::min(portion.lengths[0], portion.lengths[1]);
  return std::max(kLinearResolution, portion.deviation) >
         std::abs(length * std::max(ratio_tolerance, kLeastRatioTolerance));
}

// Whether an end of a portion lies at the vertex, within its precision or half the gap there.
bool ReachesVertex(std::span<const OverlapPortion> portions, int side, Tag vertex) {
  Vector3 position;
  double precision;
  if (Vertex::AskPositionAndPrecision(vertex, position, precision)) return false;
  const auto is_at_vertex = [&](const Vector3(&facing)[2]) {
    // `facing` holds the samples of both edges at the same end of a portion. With a precision of
    // 0.01 and a gap of 0.1 the reach is 0.05, so a vertex midway between the edges counts as
    // reached by both.
    const double reach = std::max(precision, VectorDistance(facing[0], facing[1]) / 2);
    return VectorDistanceSquared(position, facing[side]) <= Square(reach);
  };
  return std::ranges::any_of(portions, [&](const OverlapPortion& portion) {
    return is_at_vertex(portion.starts) || is_at_vertex(portion.ends);
  });
}

void FindReachedEnds(std::span<const OverlapPortion> portions, int side, Tag edge,
                     bool reached[2]) {
  Tag vertices[2];
  // On failure `reached` is left alone, so it keeps the false values that FindDeviation filled in.
  if (AskVertices(edge, vertices)) return;
  for (int end : {0, 1}) reached[end] = ReachesVertex(portions, side, vertices[end]);
}

bool HasExtent(std::span<const Vector3> positions) {
  return std::ranges::any_of(positions, [&](const Vector3& a) {
    return std::ranges::any_of(positions, [&](const Vector3& b) { return !PointsCoincide(a, b); });
  });
}

// The parameters of samples that lie in `range`, with no jump at the seam of a closed curve.
bool ParameteriseSamples(Tag curve, const Interval& range, std::span<const Vector3> samples,
                         std::vector<double>& parameters) {
  Interval whole;
  bool closed;
  if (Curve::AskParamClosed(curve, whole, closed)) return false;
  for (const Vector3& sample : samples) {
    if (Curve::ParameteriseVector(curve, sample, parameters.emplace_back())) return false;
  }
  if (!closed) return true;
  // A range as long as the whole curve starts and ends at the same place, so wrapping could put a
  // sample there at either end. A shorter range has no such doubt: with a period of 1 and a range
  // from 0.9 to 1.2, a parameter of 0.1 has to become 1.1.
  if (std::abs(range.Length() - whole.Length()) < kParamResolution) {
    Interval covered;
    PeriodicValuesRange(parameters, whole.low, whole.high, covered.low, covered.high,
                        /*unwrap=*/true);
  } else {
    for (double& t : parameters) WrapIntoRange(t, range.low, range.high, whole.Length());
  }
  return true;
}

}  // namespace

int FindDeviation(Tag edge_1, Tag edge_2, double& deviation, bool check_overlap,
                  double ratio_tolerance, double* overlap_lengths, bool* reaches_ends) {
  // The outputs get values before any call can fail. `overlap_lengths` needs room for two values
  // and `reaches_ends` for four, the first two of them for edge_1.
  deviation = kModelSize;
  if (overlap_lengths) std::fill_n(overlap_lengths, 2, 0.0);
  if (reaches_ends) std::fill_n(reaches_ends, 4, false);
  if (!BehaviourFrom(16, 1)) return FindDeviationByPoints(edge_1, edge_2, deviation, check_overlap);

  OverlapPortion found[kMaxPortions];
  int count;
  // Lengths are measured only when `check_overlap` is set, so a caller who wants `overlap_lengths`
  // has to ask for the check as well.
  if (int code = FindDeviationPortions(edge_1, edge_2, count, found, check_overlap)) return code;
  const std::span<const OverlapPortion> portions = ArrayOf(count, found);
  if (overlap_lengths) {
    // Both entries can be read even when only one portion was found, because FindDeviationPortions
    // resets the whole array first.
    for (int side : {0, 1}) overlap_lengths[side] = found[0].lengths[side] + found[1].lengths[side];
  }
  if (reaches_ends) {
    FindReachedEnds(portions, 0, edge_1, reaches_ends);
    FindReachedEnds(portions, 1, edge_2, reaches_ends + 2);
  }

  // A portion that fails the check counts only when all do.
  const auto fails = [&](const OverlapPortion& portion) {
    return check_overlap && IsTooShortForItsGap(portion, ratio_tolerance);
  };
  // If a portion with deviation 0.3 fails and one with 0.1 passes, the answer is 0.1 without an
  // error. If both fail, the answer is 0.3 together with QK_ERROR_not_alongside, so the deviation
  // is usable even then.
  const bool all_fail = std::ranges::all_of(portions, fails);
  deviation = 0;
  for (const OverlapPortion& portion : portions) {
    if (all_fail || !fails(portion)) deviation = std::max(deviation, portion.deviation);
  }
  return all_fail ? QK_ERROR_not_alongside : QK_ERROR_none;
}

int FindDeviationPortions(Tag edge_1, Tag edge_2, int& count, OverlapPortion portions[2],
                          bool measure_lengths) {
  count = 0;
  std::fill_n(portions, kMaxPortions, OverlapPortion{});
  const QK_EDGE_find_deviation_o_t options = QK_EDGE_find_deviation_o_default();
  KernelResult<QK_EDGE_find_deviation_r_t, QK_EDGE_find_deviation_r_f> result;
  if (int code = CallOn(QK_EDGE_find_deviation_2, edge_1, edge_2, &options, &result)) return code;
  if (result.n_overlaps < 1) return QK_ERROR_not_alongside;
  // More portions than the caller's array can hold are refused rather than cut short, since a
  // dropped one might be the widest.
  if (result.n_overlaps > kMaxPortions) return QK_ERROR_not_applicable;
  count = result.n_overlaps;
  bool measured = true;
  for (int i = 0; i < count; ++i)
    measured &= ReadPortion(result.overlaps[i], {edge_1, edge_2}, measure_lengths, portions[i]);
  return measured ? QK_ERROR_none : QK_ERROR_not_applicable;
}

int FindDeviationByPoints(Tag edge_1, Tag edge_2, double& deviation, bool check_overlap) {
  deviation = kModelSize;
  std::vector<double> distances;
  std::vector<Vector3> on_1, on_2;
  if (int code = FindDeviationSamples(edge_1, edge_2, kWidestSample, distances, on_1, on_2))
    return code;
  if (distances.empty()) return QK_ERROR_cannot_measure;
  deviation = 0;
  for (double distance : distances) {
    // Only a rise of more than kLinearResolution counts, so a gap within that resolution is
    // reported as 0.
    if (distance - deviation > kLinearResolution) deviation = distance;
  }
  // A single sample cannot tell a touch at one point from a stretch, so more samples are asked for
  // and both edges must show extent. The deviation from the first call stands.
  if (!check_overlap || distances.size() != 1) return QK_ERROR_none;
  if (int code = FindDeviationSamples(edge_1, edge_2, kSpreadSamples, distances, on_1, on_2))
    return code;
  return HasExtent(on_1) && HasExtent(on_2) ? QK_ERROR_none : QK_ERROR_not_alongside;
}

int FindDeviationSamples(Tag edge_1, Tag edge_2, int n_wanted, std::vector<double>& deviations,
                         std::vector<Vector3>& positions_1, std::vector<Vector3>& positions_2) {
  KernelArray<double> distances;
  KernelArray<QK_VECTOR_t> on_1, on_2;
  const int code = CallOn(QK_EDGE_find_deviation, edge_1, edge_2, n_wanted, distances.count_out(),
                          distances.out(), on_1.out(), on_2.out());
  // Only the distances carry a count, and it is used for both position arrays as well. The outputs
  // are replaced before the code is returned, even after a failure.
  deviations.assign(distances.begin(), distances.end());
  positions_1.assign(on_1.data(), on_1.data() + distances.size());
  positions_2.assign(on_2.data(), on_2.data() + distances.size());
  return code;
}

void PolylineLengthAndSpread(std::span<const Vector3> samples, double& length, int& spread) {
  length = 0;
  std::vector<Vector3> distinct;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i > 0) length += VectorDistance(samples[i - 1], samples[i]);
    const auto is_this_sample = [&](const Vector3& seen) {
      return PointsCoincide(seen, samples[i]);
    };
    if (Count(distinct) < kMaxSpread && std::ranges::none_of(distinct, is_this_sample))
      distinct.push_back(samples[i]);
  }
  // No samples at all are reported as one place, with a length of 0.
  spread = std::max(1, Count(distinct));
}

bool CurveLengthAlongSamples(Tag edge, const Interval& range, std::span<const Vector3> samples,
                             double& length) {
  length = 0;
  if (samples.size() < 2) return true;
  Tag curve;
  std::vector<double> parameters;
  if (AskCurveOrFinCurve(edge, curve) || !ParameteriseSamples(curve, range, samples, parameters))
    return false;
  // Samples need not come in order along the curve, so their indices are sorted with the
  // parameters: 0.5, 0.1, 0.3 become 0.1, 0.3, 0.5 with the order 1, 2, 0. The chords then follow
  // the curve.
  std::vector<int> order = IndexRange(samples.size());
  SortValuesWithTags(parameters, order);
  double chords = 0;
  for (size_t i = 1; i < order.size(); ++i)
    chords += VectorDistance(samples[order[i - 1]], samples[order[i]]);
  if (!ApproxCurveLengthByChords(curve, {parameters.front(), parameters.back()}, length,
                                 kChordPointsPerSample * Count(samples)))
    return false;
  const double shorter = std::min(length, chords), longer = std::max(length, chords);
  // Lengths that disagree too much give 0 but still return true. A curve length of 4 against
  // chords of 2 is dropped, as 4 exceeds 1.5 times 2, while 2.8 would stand. Lengths that are both
  // below kLinearResolution are not compared.
  if (longer >= kLinearResolution && longer > kMaxLengthRatio * shorter) length = 0;
  return true;
}

}  // namespace qmr::ToQKApi::Edge
