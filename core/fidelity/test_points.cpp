/*
 * Hands a request to the sampler for the class of its topology, and holds the arithmetic for
 * bounds, refinement and thinning that the samplers can share. Input, result and the ratio of the
 * last refinement all travel in the request.
 */
#include "core/fidelity/test_points.h"

#include <algorithm>

#include "core/kernel/general.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

// Leaves room for the two parameters of each point.
constexpr double kLargestCount = 1 << 29;

// Against a maximum of 100, a count of 115 is accepted and one of 130 asks for a coarser round.
constexpr double kToleratedExcess = 0.2;
constexpr double kLargestScaleToCoarsen = 20000.0;
constexpr double kRatioSlack = 0.001;

int GenerateVertexTestPoint(TestPointRequest& request) {
  Vector3 position;
  if (int code = ToQKApi::Vertex::AskPosition(request.topology, position)) return code;
  request.points = {position};
  return QK_ERROR_none;
}

}  // namespace

int GenerateTestPoints(TestPointRequest& request) {
  QK_CLASS_t kind;
  ToQKApi::AskClass(request.topology, kind);
  switch (kind) {
    case QK_CLASS_vertex:
      return GenerateVertexTestPoint(request);
    case QK_CLASS_edge:
      return GenerateEdgeTestPoints(request);
    case QK_CLASS_face:
      return GenerateFaceTestPoints(request);
    default:
      return QK_ERROR_wrong_class;
  }
}

int CountAtLeast(double amount) {
  // The limit is applied before the cast, since converting a double beyond the range of int is
  // undefined. 2.1 gives 3, and infinity gives the limit.
  return static_cast<int>(std::ceil(std::fmin(amount, kLargestCount)));
}

void CompleteBounds(TestPointRequest& request, double fallback) {
  if (request.minimum == 0) request.minimum = request.maximum;
  if (request.minimum == 0) request.minimum = CountAtLeast(fallback);
  if (request.maximum == 0) request.maximum = request.minimum;
}

void CompleteMinimum(TestPointRequest& request, int natural_count) {
  if (request.minimum == 0)
    request.minimum =
        request.maximum == 0 ? natural_count : std::min(natural_count, request.maximum);
}

std::optional<double> NextRefinement(TestPointRequest& request, int count, double excess,
                                     double scale, bool trace_skips) {
  const bool too_few = count < request.minimum;
  const bool too_many = scale <= kLargestScaleToCoarsen && excess > kToleratedExcess;
  if (!too_few && !too_many) return std::nullopt;

  const double ratio = static_cast<double>(too_few ? request.minimum : request.maximum) / count;
  const double previous = request.previous_ratio;
  const bool is_closer = std::abs(1 - previous) > std::abs(1 - ratio);
  if (!is_closer) return std::nullopt;
  // After a ratio of 1.25, a new one of 1.1 stops here, as 1 - 0.88 is 0.12. After 0.5, a new one
  // of 0.8 goes on, as 1 - 1.6 is negative.
  if (previous != 0 && 1 - std::abs(ratio / previous) >= kRatioSlack) {
    if (!too_few && trace_skips) DebugTrace(0, "Skipping points to prevent recuriosn\n ");
    return std::nullopt;
  }
  return request.previous_ratio = ratio;
}

// Needs a count above the maximum. For 120 against 100 the stride is 6, which drops 20 and leaves
// 100; for 130 it is 5, which leaves 104.
int ThinningStride(int count, int maximum) {
  return CountAtLeast(static_cast<double>(count) / (count - maximum));
}

}  // namespace qmr
