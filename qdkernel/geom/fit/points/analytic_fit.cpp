/*
 * Fits lines, circles, ellipses and simple surfaces to points, and recognises such shapes in other
 * curves and surfaces. Circles, ellipses and spheres each take one linear solve, while cylinders,
 * cones and tori come from improving an axis step by step, with the points turned into a
 * half-plane about it. Simpler shapes are tried first, and one counts only if every point is
 * within the tolerance. Recognition fits samples of its source and then checks the whole part
 * against the result.
 */
#include "qdkernel/geom/fit/points/analytic_fit.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/numeric/linear_algebra.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"

namespace qk {
namespace {

using Points = std::span<const Vec3>;

constexpr int kCurveProbes = 8;
constexpr int kGridSteps = 9;
constexpr int kAxisIterations = 12;
constexpr double kDifferenceStep = 1e-6;
// Keeps the axis of a cylinder, along which it can slide, in its place.
constexpr double kSlideDamping = 1e-6;
// The axis is improved only while each step takes at least this share off the error.
constexpr double kProgress = 0.9;

// Summing offsets from the first point keeps digits when the points lie far from the origin. There
// must be at least one point.
Vec3 Centroid(Points points) {
  Vec3 sum;
  for (const Vec3& point : points) sum += point - points.front();
  return points.front() + sum / points.size();
}

// The least distance from `centre` within which all points lie.
double Reach(Points points, const Vec3& centre) {
  double reach = 0;
  for (const Vec3& point : points) reach = std::max(reach, Distance(point, centre));
  return reach;
}

// The directions of least, middle and greatest extent of vectors from the origin.
std::array<Vec3, 3> PrincipalDirections(Points vectors) {
  std::array<double, 9> moments{};
  for (const Vec3& vector : vectors) {
    for (int i = 0; i < 9; ++i) moments[i] += vector[i / 3] * vector[i % 3];
  }
  std::array<Vec3, 3> directions;
  for (int i = 0; const Eigenpair& pair : SymmetricEigenpairs(moments, 3)) {
    directions[i++] = {pair.vector[0], pair.vector[1], pair.vector[2]};
  }
  return directions;
}

template <class Shape>
std::shared_ptr<const Shape> IfThrough(std::shared_ptr<const Shape> shape, Points points,
                                       double tolerance) {
  const auto is_near = [&](const Vec3& p) { return Nearest(*shape, p).distance <= tolerance; };
  // The null test comes first because `is_near` dereferences the shape.
  return shape && std::ranges::all_of(points, is_near) ? shape : nullptr;
}

struct Round {
  Vec3 centre;
  double radius;

  // Both comparisons are false for NaN, so the root of a negative number is refused here too.
  bool plausible() const { return radius > kLinearResolution && radius < kSizeLimit; }
};

// The sphere through the points or, with `dimension` 2, the circle through points of z = 0.
Round FitRound(Points points, int dimension) {
  // |p|^2 = 2 c . p + k is linear in the centre c and in k = r^2 - |c|^2, so one solve finds both.
  // Centring and scaling keep the columns of like size.
  const Vec3 origin = Centroid(points);
  const double scale = Reach(points, origin);
  if (scale == 0) return {origin, 0};
  std::vector<double> matrix, sides;
  for (const Vec3& point : points) {
    const Vec3 p = (point - origin) / scale;
    for (int i = 0; i < dimension; ++i) matrix.push_back(2 * p[i]);
    matrix.push_back(1);
    sides.push_back(NormSquared(p));
  }
  const std::vector<double> x = SolveLeastSquares(matrix, sides);
  const Vec3 centre{x[0], x[1], dimension > 2 ? x[2] : 0};
  // The constant k is last for either dimension. A centre of (0.5, 0) with k = 0.75 gives
  // sqrt(0.75 + 0.25) = 1, times the scale.
  return {origin + centre * scale, scale * std::sqrt(x.back() + NormSquared(centre))};
}

std::vector<Vec3> InPlaneOf(const Frame& frame, Points points) {
  std::vector<Vec3> flat;
  // FitRound squares whole vectors, so the height above the plane has to be dropped here.
  for (const Vec3& point : points) flat.push_back(InSpace(InPlane(frame.ToLocal(point))));
  return flat;
}

CurvePtr FitCircle(const Frame& plane, Points points) {
  const Round round = FitRound(InPlaneOf(plane, points), 2);
  if (!round.plausible()) return nullptr;
  const Vec3 centre = plane.ToWorld(round.centre);
  const Vec3 to_start = Normalised(Rejection(points.front() - centre, plane.axis));
  return std::make_shared<Circle>(Frame{centre, plane.axis, to_start}, round.radius);
}

// The conic (1 + a) x^2 + 2 b x y + (1 - a) y^2 = 2 c x + 2 d y + e.
CurvePtr FitEllipse(const Frame& plane, Points points) {
  const double scale = Reach(points, plane.location);
  std::vector<double> matrix, sides;
  for (const Vec3& point : InPlaneOf(plane, points)) {
    const auto [x, y] = InPlane(point / scale);
    // Fixing the sum of the two square coefficients at 2 rules out the solution of all zeros and
    // leaves x^2 + y^2 as the known side.
    matrix.insert(matrix.end(), {y * y - x * x, -2 * x * y, 2 * x, 2 * y, 1});
    sides.push_back(x * x + y * y);
  }
  const std::vector<double> conic = SolveLeastSquares(matrix, sides);
  const double a = conic[0], b = conic[1], spread = std::hypot(a, b);
  const Vec2 linear{conic[2], conic[3]};
  const Vec2 centre = Vec2{(1 - a) * linear.u - b * linear.v, (1 + a) * linear.v - b * linear.u} /
                      (1 - Square(spread));
  // Seen from the centre, the quadratic form equals `level` on the curve, and over unit directions
  // it ranges from 1 - spread to 1 + spread. For x^2 / 4 + y^2 = 1 at a scale of 1, a = -0.6, b =
  // 0 and e = 1.6, so the half-axes are sqrt(1.6 / 0.4) = 2 and sqrt(1.6 / 1.6) = 1.
  const double level = conic[4] + Dot(centre, linear);
  const double major = scale * std::sqrt(level / (1 - spread));
  const double minor = scale * std::sqrt(level / (1 + spread));
  // A spread of 1 or more means a parabola or hyperbola. The negated test also refuses NaN from
  // the roots above.
  if (!(spread < 1 && minor > kLinearResolution && major < kSizeLimit)) return nullptr;
  // At angle t the quadratic form is 1 + a cos 2t + b sin 2t. It is least, and the ellipse
  // longest, where 2t points opposite to (a, b).
  const Frame frame{plane.ToWorld(InSpace(centre * scale)), plane.axis,
                    plane.Radial(std::atan2(-b, -a) / 2)};
  return std::make_shared<Ellipse>(frame, major, minor);
}

// The section that is spun: a line parallel to the axis gives a cylinder, a slanted line a cone
// and a circle a torus.
enum class Profile { kParallel, kSlanted, kRound };

// The points turned into one half-plane about an axis, as (radius, height, 0), and the line or
// circle that fits them there.
class Meridian {
 public:
  Meridian(Points points, const Axis& axis, Profile profile) : axis_(axis), profile_(profile) {
    for (const Vec3& point : points) {
      const Vec3 offset = point - axis.location;
      section_.push_back({Norm(Rejection(offset, axis.direction)), Dot(offset, axis.direction), 0});
    }
    round_ = profile == Profile::kRound ? FitRound(section_, 2) : Round{Centroid(section_), 0};
    if (profile == Profile::kSlanted) {
      along_ = PrincipalFrame(section_).ref;
      // With the line pointing up the axis, the sign of its x alone tells whether the radius grows
      // with height.
      if (along_.y < 0) along_ = -along_;
    }
  }

  const Axis& axis() const { return axis_; }

  // Signed, and in the order of the points, because FitAboutAxis subtracts the misses of two axes
  // point by point; unsigned distances would have a kink at zero.
  std::vector<double> Misses() const {
    std::vector<double> misses;
    for (const Vec3& point : section_) {
      misses.push_back(profile_ == Profile::kRound ? Distance(point, round_.centre) - round_.radius
                                                   : Cross(point - round_.centre, along_).z);
    }
    return misses;
  }

  double Error() const {
    double sum = 0;
    for (const double miss : Misses()) sum += Square(miss);
    return std::sqrt(sum);
  }

  // `middle` is a point to keep the seam away from.
  SurfacePtr Spin(const Vec3& middle) const {
    const double radius = round_.centre.x;
    // A cone has to widen along its axis, so an axis along which the radius shrinks is turned
    // round. The other profiles have x = 0 and keep theirs.
    const Vec3 up = along_.x < 0 ? -axis_.direction : axis_.direction;
    Frame frame = Frame::About(axis_.location + axis_.direction * round_.centre.y, up);
    // This leads from the middle to the axis, so the seam ends up on the far side. A middle on the
    // axis gives no such direction, and the frame keeps its own.
    const Vec3 away = Rejection(axis_.location - middle, up);
    if (Norm(away) > kLinearResolution) frame.ref = Normalised(Rejection(away, up));
    if (!(std::abs(radius) < kSizeLimit)) return nullptr;

    if (profile_ == Profile::kRound) {
      // The circle's centre may fall across the axis, which makes `radius` negative. At -2, a tube
      // of radius 5 still reaches out to 3 on the side of the points, but one of radius 1 stops
      // short of the axis.
      if (!round_.plausible() || radius + round_.radius < kLinearResolution) return nullptr;
      return std::make_shared<Torus>(frame, radius, round_.radius);
    }
    if (radius < kLinearResolution) return nullptr;
    if (profile_ == Profile::kParallel) return std::make_shared<Cylinder>(frame, radius);
    const double half_angle = std::atan2(std::abs(along_.x), along_.y);
    if (half_angle < kLinearResolution || half_angle > kHalfPi - kLinearResolution) return nullptr;
    return std::make_shared<Cone>(frame, radius, half_angle);
  }

 private:
  Axis axis_;
  Profile profile_;
  std::vector<Vec3> section_;
  Round round_;  // of a line, only a point on it
  Vec3 along_{0, 1, 0};
};

// The axis shifted by the first two of `move`, in units of `size`, and tilted by the last two.
Axis Moved(const Axis& axis, std::span<const double> move, double size) {
  const Frame frame = Frame::About(axis.location, axis.direction);
  return {frame.ToWorld(Vec3{move[0], move[1], 0} * size),
          Normalised(axis.direction + frame.ref * move[2] + frame.y() * move[3])};
}

// Gauss-Newton on the four freedoms of the axis; the meridian is fitted afresh for each.
SurfacePtr FitAboutAxis(Points points, Axis axis, Profile profile) {
  constexpr size_t kFreedoms = 4;
  const Vec3 middle = Centroid(points);
  const double size = Reach(points, middle);
  // Slides the location level with the middle of the points, so that a tilt turns about that
  // middle and hardly shifts the axis there.
  axis.location += axis.direction * Dot(middle - axis.location, axis.direction);
  Meridian best(points, axis, profile);
  for (int iteration = 0; iteration < kAxisIterations; ++iteration) {
    const std::vector<double> misses = best.Misses();
    std::vector<double> slopes(kFreedoms * misses.size());
    for (size_t freedom = 0; freedom < kFreedoms; ++freedom) {
      std::array<double, kFreedoms> move{};
      move[freedom] = kDifferenceStep;
      const auto moved = Meridian(points, Moved(best.axis(), move, size), profile).Misses();
      for (size_t i = 0; i < misses.size(); ++i) {
        // The sign is reversed so that solving slopes * move = misses gives the move that cancels
        // the misses. If a miss of 0.2 falls by 1e-6 under the small step, its slope is 1 and it
        // asks for a move of 0.2.
        slopes[i * kFreedoms + freedom] = (misses[i] - moved[i]) / kDifferenceStep;
      }
    }
    Meridian trial(points, Moved(best.axis(), SolveLeastSquares(slopes, misses), size), profile);
    // A trial that gains too little or yields NaN is dropped, and the best so far stays. An error
    // of 0 ends the loop too.
    if (!(trial.Error() < kProgress * best.Error())) break;
    best = std::move(trial);
  }
  return best.Spin(middle);
}

SurfacePtr FitSphere(Points points, const Vec3& axis) {
  const Round round = FitRound(points, 3);
  if (!round.plausible()) return nullptr;
  return std::make_shared<Sphere>(Frame::About(round.centre, axis), round.radius);
}

// The sphere with its poles where those of `source` are, or else well away from the part.
SurfacePtr AlignedSphere(const Sphere& sphere, const Surface& source, const UvBox& part) {
  const Vec3& centre = sphere.frame().location;
  const SurfaceJet middle = source.Evaluate(part.mid(), 1);
  const Vec3 outwards = Normalised(middle.p - centre);
  const bool longer_in_u = Norm(middle.du) * part.u.length() > Norm(middle.dv) * part.v.length();
  // Without a pole to copy, the axis is square to the longer direction, so that the part stretches
  // along the equator and not towards a pole. With its middle towards x and its length along y,
  // the axis is z and the seam faces -x.
  const Vec3 axis =
      Normalised(source.poles().empty() ? Cross(outwards, longer_in_u ? middle.du : middle.dv)
                                        : source.poles().front().position - centre);
  const Vec3 away = Rejection(-outwards, axis);
  // A part whose middle is at a pole has no opposite side for the seam, so the sphere stays as it
  // is.
  if (NormSquared(axis) == 0 || Norm(away) < kDifferenceStep) return Share(sphere);
  return std::make_shared<Sphere>(Frame{centre, axis, Normalised(away)}, sphere.radius());
}

}  // namespace

Frame PrincipalFrame(Points points) {
  const Vec3 centroid = Centroid(points);
  std::vector<Vec3> offsets;
  for (const Vec3& point : points) offsets.push_back(point - centroid);
  const std::array<Vec3, 3> directions = PrincipalDirections(offsets);
  // The moments of a long, narrow set drown its least two; without the greatest they are clear.
  const Vec3 ref = directions[2];
  for (Vec3& offset : offsets) offset = Rejection(offset, ref);
  const Vec3 axis = Cross(ref, PrincipalDirections(offsets)[2]);
  // The length is near 1 unless the points are in line. Then only noise is left, which may run
  // along `ref`, and any perpendicular will do.
  return {centroid, Norm(axis) > 0.5 ? Normalised(axis) : AnyPerpendicular(ref), ref};
}

CurvePtr FitAnalyticCurve(Points points, double tolerance) {
  Frame plane = PrincipalFrame(points);
  const Vec3 chord = points.back() - points.front();
  if (Norm(chord) > tolerance) {
    CurvePtr line = std::make_shared<Line>(points.front(), Normalised(chord));
    if (IfThrough(line, points, tolerance)) return line;
  }
  double turning = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    // Adds twice the signed area swept about the centroid: going from (1, 0) to (0, 1) adds 1. A
    // negative sum means that the points run clockwise, and the axis is reversed to run with them.
    turning += Dot(Cross(points[i - 1] - plane.location, points[i] - plane.location), plane.axis);
  }
  if (turning < 0) plane.axis = -plane.axis;
  if (CurvePtr circle = IfThrough(FitCircle(plane, points), points, tolerance)) return circle;
  return IfThrough(FitEllipse(plane, points), points, tolerance);
}

// A turn about the axis moves no point along its normal: c . (p x n) + m . n = 0, where c is the
// direction of the axis and m its moment.
Axis AxisOfNormals(Points points, Points normals) {
  const Vec3 origin = Centroid(points);
  const double scale = Reach(points, origin);
  std::vector<double> matrix;
  std::vector<Vec3> moments;
  for (size_t i = 0; i < points.size(); ++i) {
    matrix.insert(matrix.end(), {normals[i].x, normals[i].y, normals[i].z});
    moments.push_back(Cross((points[i] - origin) / scale, normals[i]));
  }
  matrix.insert(matrix.end(), {kSlideDamping, 0, 0, 0, kSlideDamping, 0, 0, 0, kSlideDamping});

  // The best moment is linear in the direction, so it can be eliminated.
  std::array<Vec3, 3> moment_for;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> sides(points.size() + 3);
    // Finds the moment that best suits an axis along coordinate k. The last three sides stay 0 to
    // match the damping rows.
    for (size_t i = 0; i < points.size(); ++i) sides[i] = -moments[i][k];
    const std::vector<double> x = SolveLeastSquares(matrix, sides);
    moment_for[k] = {x[0], x[1], x[2]};
    for (size_t i = 0; i < points.size(); ++i) moments[i][k] += Dot(moment_for[k], normals[i]);
  }
  // The moments now hold what the best moment leaves over, so the direction in which they extend
  // least is the axis with the least error.
  const Vec3 direction = PrincipalDirections(moments)[0];
  const Vec3 moment =
      moment_for[0] * direction.x + moment_for[1] * direction.y + moment_for[2] * direction.z;
  // The axis passes through q where c x q + m = 0, which q = c x m solves. For c = z and m = -y
  // that is q = x.
  return {origin + Cross(direction, moment) * scale, direction};
}

SurfacePtr FitAnalyticSurface(Points points, std::span<const Axis> guesses, double tolerance) {
  const Frame principal = PrincipalFrame(points);
  const auto if_through = [&](SurfacePtr surface) {
    return IfThrough(std::move(surface), points, tolerance);
  };
  const auto about_guesses = [&](Profile profile) -> SurfacePtr {
    for (const Axis& guess : guesses) {
      if (SurfacePtr surface = if_through(FitAboutAxis(points, guess, profile))) return surface;
    }
    return nullptr;
  };
  SurfacePtr surface = if_through(std::make_shared<Plane>(principal));
  if (!surface) surface = about_guesses(Profile::kParallel);
  if (!surface) surface = about_guesses(Profile::kSlanted);
  if (!surface) {
    surface = if_through(FitSphere(points, guesses.empty() ? principal.y() : guesses[0].direction));
  }
  // The torus comes last because one of radius 0 would also pass through the points of a sphere.
  return surface ? surface : about_guesses(Profile::kRound);
}

CurvePtr RecogniseCurve(const Curve& curve, Interval part, double tolerance) {
  std::vector<Vec3> points;
  for (const double t : ProbeParameters(curve, part, kCurveProbes))
    points.push_back(curve.Position(t));
  const CurvePtr analytic = FitAnalyticCurve(points, tolerance);
  // The samples can miss a bump between them, so the whole part is checked.
  return analytic && LiesOn(curve, part, *analytic, tolerance) ? analytic : nullptr;
}

SurfacePtr RecogniseSurface(const Surface& surface, const UvBox& part, double tolerance) {
  std::vector<Vec3> points, normals;
  for (int i = 0; i <= kGridSteps; ++i) {
    for (int j = 0; j <= kGridSteps; ++j) {
      const Vec2 uv = part.At(double(i) / kGridSteps, double(j) / kGridSteps);
      points.push_back(surface.Position(uv));
      normals.push_back(surface.Normal(uv));
    }
  }
  // A part no larger than the tolerance would fit almost anything, and points that coincide would
  // leave AxisOfNormals no scale to divide by.
  if (!(Reach(points, points.front()) > tolerance)) return nullptr;
  const SurfacePtr analytic =
      FitAnalyticSurface(points, std::array{AxisOfNormals(points, normals)}, tolerance);
  if (!analytic || !LiesOn(surface, part, *analytic, tolerance)) return nullptr;
  const auto* sphere = analytic->As<Sphere>();
  return sphere ? AlignedSphere(*sphere, surface, part) : analytic;
}

}  // namespace qk
