#include "core/simplify/surf_fit/face/grid_directions.h"

#include <algorithm>
#include <utility>

#include "core/algo/vertex/vertex_ball.h"
#include "core/kernel/forms.h"
#include "core/math/geometry/linear.h"
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/fit/plane_fit.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// A grid line within this radius has shrunk to a pole.
constexpr double kPoleRadius = 2e-8;

// In tolerances: how far a grid line may stray from its circle or line. In squared tolerances: how
// far a centre may stray from the axis, as a squared distance (ten tolerances, or five).
constexpr double kLineDeviation = 2;
constexpr double kCentreDeviationSquared = 100;
constexpr double kLegacyCentreDeviationSquared = 25;

constexpr double kAnglePerFineTolerance = 10;
constexpr int kMeridianStep = 2;

// Directions that are meant to be one, each within an angle of its own. Their senses count for
// nothing: a fit gives its direction either sense, as rounding falls.
class DirectionBundle {
 public:
  // False when it disagrees with one that came before. It is turned to the sense of those before
  // it first, not only when it is summed: two circles of one axis whose normals came out opposite
  // would otherwise lie half a turn apart, and every such surface would be taken for no rotation.
  // With `strictly`, one at just the allowed angle disagrees too.
  bool Add(Vector3 direction, double slack, bool strictly = false) {
    if (VectorDot(direction, sum_) < 0) direction = -direction;
    for (const Member& member : members_) {
      const double angle = VectorAngle(direction, member.direction);
      const double allowed = slack + member.slack;
      if (strictly ? angle >= allowed : angle > allowed) return false;
      spread_ = std::max(spread_, angle);
    }
    members_.push_back({direction, slack});
    sum_ += direction;
    return true;
  }

  bool empty() const { return members_.empty(); }
  Vector3 Mean() const { return VectorUnit(sum_); }
  // The largest angle between two of them.
  double spread() const { return spread_; }

 private:
  struct Member {
    Vector3 direction;
    double slack;
  };

  std::vector<Member> members_;
  Vector3 sum_;
  double spread_ = 0;
};

// What one family of lines says, and how far its lines differ.
template <class Value>
struct Finding {
  Value value;
  double spread;
};

// The cross lines win a tie.
template <class Value>
std::optional<Value> BetterOf(const std::optional<Finding<Value>>& cross_lines,
                              const std::optional<Finding<Value>>& runs) {
  if (runs && (!cross_lines || runs->spread < cross_lines->spread)) return runs->value;
  return cross_lines ? std::optional(cross_lines->value) : std::nullopt;
}

std::optional<Finding<RotationAxis>> FindAxis(const SurfFitOptions& options,
                                              std::span<const Vector3> grid, GridFamily family) {
  const int step = options.From(16, 1) ? 3 : 2;
  DirectionBundle normals;
  std::vector<Vector3> centres;
  for (const GridLine& line : GridLines(grid, options.grid_size, family, step)) {
    Vector3 centre, normal;
    double radius = 0, deviation = 0;
    if (!PointSetCentreAndRadius(line, centre, radius)) return std::nullopt;
    if (radius < kPoleRadius) continue;
    if (!FitSpaceCircle(line, centre, normal, radius, deviation) ||
        deviation > kLineDeviation * options.tolerance ||
        !normals.Add(normal, std::acos(std::max(0.0, 1 - options.tolerance / radius)))) {
      return std::nullopt;
    }
    centres.push_back(centre);
  }
  if (normals.empty()) return std::nullopt;

  const Vector3 direction = normals.Mean();
  const Vector3 middle = PointsCentroid(grid);
  std::vector<Vector3> feet;
  for (const Vector3& centre : centres)
    feet.push_back(ProjectPointToPlane(centre, middle, direction));
  const Vector3 location = PointsCentroid(feet);
  const double reach_squared =
      options.tolerance * options.tolerance *
      (options.From(16, 0) ? kCentreDeviationSquared : kLegacyCentreDeviationSquared);
  const auto is_on_axis = [&](const Vector3& centre) {
    return VectorLengthSquared(VectorAcross(centre - location, direction)) < reach_squared;
  };
  if (!std::ranges::all_of(centres, is_on_axis)) return std::nullopt;
  return {{{location, direction, family == GridFamily::kRuns}, normals.spread()}};
}

std::optional<Finding<Vector3>> FindRuling(const SurfFitOptions& options,
                                           std::span<const Vector3> grid, GridFamily family,
                                           double max_angle) {
  DirectionBundle rulings;
  for (const GridLine& line : GridLines(grid, options.grid_size, family, 1)) {
    Vector3 point, direction;
    double deviation = 0;
    if (!FitPrincipalLine(line, point, direction, &deviation, false) ||
        deviation > kLineDeviation * options.tolerance ||
        !rulings.Add(direction, max_angle / 2, true)) {
      return std::nullopt;
    }
  }
  if (rulings.empty()) return std::nullopt;
  return {{rulings.Mean(), rulings.spread()}};
}

}  // namespace

std::optional<RotationAxis> EstimateAxisFromGridCircles(const SurfFitOptions& options,
                                                        std::span<const Vector3> grid) {
  return BetterOf(FindAxis(options, grid, GridFamily::kCrossLines),
                  FindAxis(options, grid, GridFamily::kRuns));
}

std::optional<Vector3> EstimateExtrusionDirection(const SurfFitOptions& options,
                                                  std::span<const Vector3> grid) {
  const Vector3 corner{kModelSize, kModelSize, kModelSize};
  Box3 box(corner, -corner);
  for (const Vector3& p : grid) BoxAddPoint(box, p);
  const double diagonal = BoxDiagonal(box);
  if (diagonal == 0) return std::nullopt;
  const double max_angle = std::max(kLineDeviation * options.tolerance / diagonal,
                                    kAnglePerFineTolerance * options.fine_tolerance);
  return BetterOf(FindRuling(options, grid, GridFamily::kCrossLines, max_angle),
                  FindRuling(options, grid, GridFamily::kRuns, max_angle));
}

bool EnsureAxisEstimate(const SurfFitOptions& options, SurfSampleRecord& record) {
  if (std::exchange(record.axis_tried, true)) return true;
  RotationAxis own;
  own.from_spun = record.surf_class == QK_CLASS_spun &&
                  ToQKApi::AskSpunAxis(record.surf, own.location, own.direction) == QK_ERROR_none;
  record.axis = own.from_spun ? own : EstimateAxisFromGridCircles(options, record.fine_points);
  return record.axis.has_value();
}

std::vector<GridLine> MeridiansOf(const SurfFitOptions& options, const SurfSampleRecord& record) {
  const GridFamily across =
      record.axis->circles_along_runs ? GridFamily::kCrossLines : GridFamily::kRuns;
  return GridLines(record.fine_points, options.grid_size, across, kMeridianStep);
}

}  // namespace qmr
