/*
 * Measures distances from geometry to other geometry or to positions, and hands back nearest
 * points, parameters or both. Single questions fill an options record, set limits where the caller
 * gave them, and go through AskRange or AskRangeAndStatus. Questions about many positions go
 * through ForEachRange, which makes one kernel call and then shows the results to a visitor in the
 * order of the positions. The visitors decide what is kept, so some output lists match the
 * positions index by index and others can be shorter.
 */
#include <algorithm>
#include <functional>

#include "core/kernel/conventions.h"
#include "core/kernel/memory.h"
#include "core/kernel/geom.h"

namespace qmr::ToQKApi::Geom {
namespace {

// The result has two ends, one on either geometry, hence the explicit QK_range_2_r_t. `range_type`
// picks between the nearest and the minimum kind of range.
int RangeBetween(Tag geom_1, Tag geom_2, int range_type, QKRangeResult& range) {
  QK_GEOM_range_o_t options = QK_GEOM_range_o_default();
  options.range_type = range_type;
  return AskRange<QK_range_2_r_t>(range, QK_GEOM_range, geom_1, geom_2, &options);
}

int DistanceBetween(Tag geom_1, Tag geom_2, int range_type, double& distance) {
  QKRangeResult range;
  const int code = RangeBetween(geom_1, geom_2, range_type, range);
  // The distance is copied whatever the code says, so a caller has to look at the code before
  // using it.
  distance = range.distance;
  return code;
}

// Ranges all the positions in one call, and shows `visit` each result with its status.
int ForEachRange(Tag geom, std::span<const Vector3> positions, auto visit,
                 const QK_range_guess_t* guesses = nullptr) {
  QK_GEOM_range_vector_many_o_t options = QK_GEOM_range_vector_many_o_default();
  // The guesses are borrowed, so their array must live until the kernel call has returned. A null
  // pointer means that the caller offers none.
  options.guesses = guesses;
  KernelArray<int> statuses;
  KernelArray<QK_range_1_r_t> ranges;
  if (int code = statuses.Allocate(Count(positions))) return code;
  if (int code = ranges.Allocate(Count(positions))) return code;
  if (int code = CallOn(QK_GEOM_range_vector_many, geom, Count(positions),
                        AsKernel(positions.data()), &options, statuses.data(), ranges.data())) {
    return code;
  }
  // This is reached only after the whole call has succeeded, so a failure leaves the visitor
  // uncalled and the caller's output as it was prepared. Results are shown whatever their status;
  // a visitor that cares must test it.
  for (int i = 0; i < ranges.size(); ++i) visit(QKRangeResult(ranges[i]), statuses[i]);
  return QK_ERROR_none;
}

}  // namespace

int IsCoincident(Tag geom_1, Tag geom_2, bool& coincident) {
  QK_LOGICAL_t logical;
  const int code = AskValue(logical, QK_GEOM_is_coincident, geom_1, geom_2);
  // Any logical but false counts as coincident.
  coincident = logical != QK_LOGICAL_false;
  return code;
}

int FindRange(Tag geom_1, Tag geom_2, double& distance) {
  return DistanceBetween(geom_1, geom_2, QK_range_type_nearest, distance);
}

// Asks for the minimum range, where FindRange asks for the nearest one. FindRangeResult uses the
// same kind as this method but returns the whole result.
int FindRangeDefault(Tag geom_1, Tag geom_2, double& distance) {
  return DistanceBetween(geom_1, geom_2, QK_range_type_minimum, distance);
}

// `result` is dereferenced without a test, so it must not be null.
int FindRangeResult(Tag geom_1, Tag geom_2, QKRangeResult* result) {
  return RangeBetween(geom_1, geom_2, QK_range_type_minimum, *result);
}

int RangeVector(Tag geom, const Vector3& position, QKRangeResult* result) {
  const QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  return AskRange(*result, QK_GEOM_range_vector, geom, position, &options);
}

// The nearest position is computed along with the distance and thrown away here.
int RangeVectorDistance(Tag geom, const Vector3& position, double& distance) {
  Vector3 nearest;
  return RangeVectorNearest(geom, position, nearest, distance);
}

int RangeVectorNearest(Tag geom, const Vector3& position, Vector3& nearest, double& distance) {
  QKRangeResult range;
  const int code = RangeVector(geom, position, &range);
  nearest = range.position;
  distance = range.distance;
  return code;
}

int RangeVectorWithin(Tag geom, const Vector3& position, double accuracy, QKRangeResult* result) {
  QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  // The accuracy is given together with the flag that says it is present.
  options.limits.have_accuracy = true;
  options.limits.accuracy = accuracy;
  return AskRange(*result, QK_GEOM_range_vector, geom, position, &options);
}

int RangeVectorBounded(Tag geom, const Vector3& position, double upper, QKRangeResult* result) {
  QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  SetUpperLimit(options.limits, upper);
  return AskRange(*result, QK_GEOM_range_vector, geom, position, &options);
}

// Takes a lower limit, whereas RangeVectorBounded takes an upper one. Both are plain doubles in
// the same place, so the two calls are easy to confuse.
int RangeVectorDistanceBounded(Tag geom, const Vector3& position, double lower, double& distance) {
  QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  SetLowerLimit(options.limits, lower);
  QKRangeResult range;
  const int code = AskRange(range, QK_GEOM_range_vector, geom, position, &options);
  distance = range.distance;
  return code;
}

// The status of the range goes to `status`, apart from the returned code, so a caller can tell how
// the limited search ended. Both pointers must be valid.
int RangeVectorBoundedTwice(Tag geom, const Vector3& position, double lower, double upper,
                            int* status, QKRangeResult* result) {
  QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  SetLowerLimit(options.limits, lower);
  SetUpperLimit(options.limits, upper);
  return AskRangeAndStatus(*status, *result, QK_GEOM_range_vector, geom, position, &options);
}

int RangeArrayVectorDistance(int count, const Tag* geoms, const Vector3& position,
                             double& distance) {
  const QK_GEOM_range_array_vector_o_t options = QK_GEOM_range_array_vector_o_default();
  QKRangeResult range;
  // The kernel call starts with the count, which AskRange has no place for, so bind_front fixes it
  // in front of the array. `geoms` must hold at least `count` tags.
  const int code = AskRange(range, std::bind_front(QK_GEOM_range_array_vector, count), geoms,
                            position, &options);
  distance = range.distance;
  return code;
}

int RangeArrayVectorBounded(int count, const Tag* geoms, const Vector3& position, double lower,
                            int* status, QKRangeResult* result) {
  QK_GEOM_range_array_vector_o_t options = QK_GEOM_range_array_vector_o_default();
  SetLowerLimit(options.limits, lower);
  return AskRangeAndStatus(*status, *result, std::bind_front(QK_GEOM_range_array_vector, count),
                           geoms, position, &options);
}

int FindLocalRanges(Tag geom, const Vector3& position, std::vector<Vector3>& nearest,
                    std::vector<double>& distances, std::vector<double>& parameters) {
  nearest.clear();
  distances.clear();
  parameters.clear();
  const QK_GEOM_range_local_vector_o_t options = QK_GEOM_range_local_vector_o_default();
  std::vector<QK_range_1_r_t> ranges;
  const int code = AskList(ranges, QK_GEOM_range_local_vector, geom, position, &options);
  // One entry goes to `nearest` and one to `distances` for each range, while all parameters of its
  // end are laid flat. Index i therefore matches in the first two lists, but `parameters` has to
  // be read in runs.
  for (const auto& [distance, end] : ranges) {
    nearest.push_back(end.position);
    distances.push_back(distance);
    parameters.insert(parameters.end(), std::begin(end.parameters), std::end(end.parameters));
  }
  return code;
}

int FindMaxDistanceToPoints(Tag geom, std::span<const Vector3> positions, double& max_distance,
                            double* mean) {
  std::vector<double> distances;
  const int code = DistancesToPoints(geom, positions, distances);
  // The maximum of an empty list is undefined, so no distances give 0. `mean` is then left
  // untouched, and the caller must have set it beforehand. Distances 1, 2 and 6 give a maximum of
  // 6 and a mean of 3.
  max_distance = distances.empty() ? 0 : std::ranges::max(distances);
  if (mean && !distances.empty()) *mean = ValuesMean(distances);
  return code;
}

// Keeps a point for each position, whatever the status, so on success `nearest` matches
// `positions` by index. No positions leave the maximum at 0.
int NearestPointsAndMaxDistance(Tag geom, std::span<const Vector3> positions,
                                std::vector<Vector3>& nearest, double& max_distance) {
  nearest.clear();
  max_distance = 0;
  return ForEachRange(geom, positions, [&](const QKRangeResult& range, int) {
    nearest.push_back(range.position);
    max_distance = std::max(max_distance, range.distance);
  });
}

int DistancesToPoints(Tag geom, std::span<const Vector3> positions,
                      std::vector<double>& distances) {
  distances.clear();
  return ForEachRange(geom, positions, [&](const QKRangeResult& range, int) {
    distances.push_back(range.distance);
  });
}

int ParameterisePoints(Tag geom, std::span<const Vector3> positions,
                       std::vector<Vector2>& parameters) {
  parameters.clear();
  return ForEachRange(geom, positions, [&](const QKRangeResult& range, int) {
    parameters.push_back(range.parameters);
  });
}

int ProjectPoints(Tag geom, std::span<const Vector3> positions, std::vector<Vector3>& nearest,
                  bool append, double max_distance) {
  if (!append) nearest.clear();
  return ForEachRange(geom, positions, [&](const QKRangeResult& range, int) {
    // A negative limit means no limit. The comparison is strict: with a limit of 0.5, distances
    // 0.2 and 0.5 keep just the first point, and a limit of 0 keeps none. With a limit the list
    // can therefore lose its match with the positions.
    if (max_distance < 0 || range.distance < max_distance) nearest.push_back(range.position);
  });
}

int ParamsAndMaxDistance(Tag geom, std::span<const Vector3> positions, double& max_distance,
                         std::vector<Vector2>& parameters) {
  parameters.clear();
  max_distance = 0;
  return ForEachRange(geom, positions, [&](const QKRangeResult& range, int status) {
    // A position without a found range adds neither parameters nor distance, so `parameters` can
    // be shorter than `positions` and the indices may shift.
    if (status != QK_range_found) return;
    parameters.push_back(range.parameters);
    max_distance = std::max(max_distance, range.distance);
  });
}

int ParameterisePointsFromGuesses(Tag geom, std::span<const Vector3> positions,
                                  std::span<const Vector2> guesses, std::vector<double>& distances,
                                  std::vector<Vector2>& parameters) {
  // Both lists are cleared before the guesses are counted, so a refusal leaves them empty.
  distances.clear();
  parameters.clear();
  // The kernel reads a guess for every position; a shorter list would be read past its end.
  if (guesses.size() < positions.size()) return QK_ERROR_bad_value;
  KernelArray<QK_range_guess_t> starts;
  if (int code = starts.Allocate(Count(positions))) return code;
  // Goes by the number of positions, so surplus guesses are ignored: with 5 guesses for 3
  // positions, the first 3 are used.
  for (int i = 0; i < starts.size(); ++i) {
    starts[i].form = QK_range_guess_params;
    starts[i].parameters[0] = guesses[i].u;
    starts[i].parameters[1] = guesses[i].v;
  }
  const auto keep = [&](const QKRangeResult& range, int) {
    distances.push_back(range.distance);
    parameters.push_back(range.parameters);
  };
  return ForEachRange(geom, positions, keep, starts.data());
}

}  // namespace qmr::ToQKApi::Geom
