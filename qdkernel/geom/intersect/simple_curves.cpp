/*
 * Turns a row of points along the intersection of two surfaces into an exact line, circle or
 * ellipse where one fits. The suggestions are made from the points alone and may be poor or not
 * even finite. FollowPoints then decides: the points must lie near the curve, and the curve,
 * sampled between their ends, must keep to both surfaces. The first suggestion to pass wins.
 */
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/intersect/chart.h"

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/numeric/linear_algebra.h"
#include "qdkernel/geom/spline/reverse.h"

namespace qk {
namespace {

// One more than fixes an ellipse, so that a fit says something.
constexpr size_t kLeastPointsForEllipse = 6;

// The parameters of the first point and, continuously from there, of the last.
std::optional<std::array<double, 2>> EndParameters(const Curve& curve, std::span<const Vec3> points,
                                                   double stray) {
  std::array<double, 2> ends{};
  for (const Vec3& point : points) {
    const CurvePoint foot = Nearest(curve, point);
    // Written so that a distance that is not a number fails too.
    if (!(foot.distance <= stray)) return std::nullopt;
    if (&point == points.data()) ends = {foot.t, foot.t};
    // Takes the turn nearest to the previous parameter. Round a circle, feet at 0, 2, 4, 6 and 0
    // again end at 2 pi, not at 0, so neighbouring points must be less than half a period apart.
    ends[1] = curve.range().Near(foot.t, ends[1]);
  }
  return ends;
}

bool LiesOnBoth(const SurfacePair& pair, const Branch& branch) {
  // A closed branch has the same feet at both ends, which would tell Holds nothing of the pieces
  // between. Four stretches of at least five checks each avoid that.
  constexpr int kStretches = 4;
  Meeting from = pair.Measure(branch.curve->Position(branch.interval.low));
  for (int i = 0; i < kStretches && from.on_both(); ++i) {
    const auto path = [&](double fraction) {
      return branch.curve->Position(branch.interval.At((i + fraction) / kStretches));
    };
    const Meeting to = pair.Measure(path(1));
    if (!pair.Holds(path, from, to, kOnSurface)) return false;
    from = to;
  }
  return from.on_both();
}

// Three of the points, spread along them.
std::array<Vec3, 3> SpreadPoints(std::span<const Vec3> points) {
  const Vec3& first = points.front();
  const auto from_first = [&](const Vec3& p) { return DistanceSquared(p, first); };
  // The last point will not do here, since on a closed branch it is the first again.
  const Vec3 farthest = std::ranges::max(points, {}, from_first);
  const auto area = [&](const Vec3& p) { return NormSquared(Cross(p - first, farthest - first)); };
  return {first, std::ranges::max(points, {}, area), farthest};
}

CurvePtr LineThrough(std::span<const Vec3> points) {
  if (points.front() == points.back()) return nullptr;
  return std::make_shared<Line>(points.front(), Normalised(points.back() - points.front()));
}

CurvePtr CircleThrough(std::span<const Vec3> points) {
  const auto [first, second, third] = SpreadPoints(points);
  const Vec3 p = second - first, q = third - first, normal = Cross(p, q);
  // The circumcentre, seen from the first point. With p = (1, 1, 0) and q = (2, 0, 0) it is (1, 0,
  // 0), and the radius 1.
  const Vec3 to_centre =
      Cross(q * NormSquared(p) - p * NormSquared(q), normal) / (2 * NormSquared(normal));
  const double radius = Norm(to_centre);
  // Points in a line give a vast radius or none that is a number, and both fail this test.
  if (!(radius < kSizeLimit)) return nullptr;
  const Vec3 axis = Normalised(normal);
  return std::make_shared<Circle>(
      Frame{first + to_centre, axis, Normalised(Rejection(-to_centre, axis))}, radius);
}

CurvePtr EllipseThrough(std::span<const Vec3> points) {
  if (points.size() < kLeastPointsForEllipse) return nullptr;
  const auto [first, second, third] = SpreadPoints(points);
  const Vec3 normal = Normalised(Cross(second - first, third - first));
  if (Norm(normal) == 0) return nullptr;

  // About a point inside it, an ellipse is a x^2 + b x y + c y^2 + d x + e y = 1.
  const Frame plane = Frame::About((first + second + third) / 3, normal);
  // Brings the coordinates to about one, so that squares and linear terms weigh alike in the fit.
  const double scale = Distance(first, third);
  std::vector<double> rows;
  for (const Vec3& point : points) {
    const Vec3 p = plane.ToLocal(point) / scale;
    rows.insert(rows.end(), {p.x * p.x, p.x * p.y, p.y * p.y, p.x, p.y});
  }
  const std::vector<double> fit = SolveLeastSquares(rows, std::vector<double>(points.size(), 1));
  const double a = fit[0], b = fit[1], c = fit[2], d = fit[3], e = fit[4];
  // Where the gradient vanishes. For a = c = 4/3, d = -4/3 and b = e = 0, the centre is (0.5, 0),
  // the level 4/3 and both half-axes are one scale long.
  const Vec2 centre = Vec2{b * e - 2 * c * d, b * d - 2 * a * e} / (4 * a * c - b * b);
  const double level = 1 - (d * centre.u + e * centre.v) / 2;
  const double mean = (a + c) / 2, spread = std::hypot(a - c, b) / 2;
  const double major = scale * std::sqrt(level / (mean - spread));
  const double minor = scale * std::sqrt(level / (mean + spread));
  // A hyperbola makes one of the roots not a number, and a parabola has no finite major axis, so
  // neither passes.
  if (!(major < kSizeLimit && minor > kLinearResolution)) return nullptr;
  const Frame frame{plane.ToWorld(InSpace(centre * scale)), normal,
                    plane.Radial(std::atan2(-b, c - a) / 2)};
  return std::make_shared<Ellipse>(frame, major, minor);
}

}  // namespace

std::optional<Branch> FollowPoints(const SurfacePair& pair, const CurvePtr& curve,
                                   std::span<const Vec3> points, double stray) {
  const std::optional<std::array<double, 2>> ends = EndParameters(*curve, points, stray);
  if (!ends) return std::nullopt;
  const auto [start, end] = *ends;
  if (start == end) return std::nullopt;

  Branch branch{curve, {start, end}};
  // The branch must run the way the points do, with a rising interval.
  if (end < start) {
    branch = {Reversed(*curve), ReversedPart(*curve, {end, start})};
  }
  if (curve->periodic()) {
    // Rounding may carry a closed row slightly past a full turn, hence the cap at one period.
    const double low = branch.curve->range().Wrap(branch.interval.low);
    branch.interval = {low, low + std::min(branch.interval.length(), curve->period())};
  }
  return LiesOnBoth(pair, branch) ? std::optional(branch) : std::nullopt;
}

std::optional<Branch> RecogniseSimpleCurve(const SurfacePair& pair, std::span<const Vec3> points,
                                           double stray) {
  for (const auto suggest : {LineThrough, CircleThrough, EllipseThrough}) {
    const CurvePtr curve = suggest(points);
    if (!curve) continue;
    if (std::optional<Branch> branch = FollowPoints(pair, curve, points, stray)) return branch;
  }
  return std::nullopt;
}

}  // namespace qk
