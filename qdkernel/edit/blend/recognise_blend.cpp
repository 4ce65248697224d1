#include "qdkernel/edit/blend/recognise_blend.h"

#include "qdkernel/edit/blend/rolling_ball.h"
#include "qdkernel/geom/intersect/foot.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/blend.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/samples.h"

namespace qk {
namespace {

constexpr int kSamplesPerEdge = 6;
constexpr int kSamplesAcrossFace = 5;

// Faces that meet within this angle may be tangent; the fit of the ball has the last word.
constexpr double kSmoothAngle = 0.05;
// An edge of fewer tolerances than this has no direction to speak of.
constexpr double kLeastEdgeLength = 4;
// Along a cross edge the ball's centre travels less than this part of the edge's length. The
// second allows for a radius that is only a poor guess, but would mistake the rim of a tight bend.
constexpr std::array kStandingStill{0.08, 0.35};
// A ball cannot roll in a hollow whose curvature is more than this part of its own.
constexpr double kTightestSupport = 0.9;
// Most curvatures of a blend are within this part of their median.
constexpr double kCurvatureSpread = 0.5;
constexpr double kMostSamples = 0.7;
// How far, in radians, a point may lie round the ball beyond a contact.
constexpr double kArcOverrun = 0.1;
constexpr int kRadiusSteps = 6;
constexpr double kRadiusConverged = kLinearResolution / 100;

// A place on the face or its rim, with the face's normal.
struct Place {
  Vec3 point, normal;
};

struct RimPlace : Place {
  Vec3 tangent;  // of the fin
  Vec2 beyond;   // the parameters on the neighbour
};

struct SmoothFin {
  Fin fin;
  std::vector<RimPlace> places;
  int side = 0;

  Face neighbour() const { return fin.mate().face(); }
};

bool IsCurvedFace(Face face) { return face.surface() && !IsMeshFace(face); }
double Outwards(Face face) { return face.sense() ? 1 : -1; }

std::optional<SmoothFin> IfSmooth(Fin fin) {
  const Face face = fin.face(), neighbour = fin.mate().face();
  const std::optional<Course> course = CourseOf(fin);
  if (!course || neighbour == face || !IsCurvedFace(neighbour)) return std::nullopt;
  SmoothFin smooth{fin};
  std::optional<Vec2> here, beyond;
  for (int i = 0; i < kSamplesPerEdge; ++i) {
    const double t = course->At((i + 0.5) / kSamplesPerEdge);
    const Vec3 point = course->curve->Position(t);
    const auto own = FootOn(SurfaceOf(face), point, here);
    const auto other = FootOn(SurfaceOf(neighbour), point, beyond);
    const Vec3 normal = own.normal * Outwards(face);
    if (AngleBetween(normal, other.normal * Outwards(neighbour)) > kSmoothAngle)
      return std::nullopt;
    smooth.places.push_back({{point, normal}, course->Tangent(t), other.uv});
    here = own.uv;
    beyond = other.uv;
  }
  return smooth;
}

// Here a radius has a sign: it is how far the ball's centre lies along the face's normal.
Vec3 CentreOver(const Place& place, double radius) { return place.point + place.normal * radius; }

std::optional<double> RadiusByClass(Face face) {
  const Surface& surface = SurfaceOf(face);
  const double inwards = -Outwards(face);
  if (const auto* cylinder = surface.As<Cylinder>()) return inwards * cylinder->radius();
  if (const auto* sphere = surface.As<Sphere>()) return inwards * sphere->radius();
  if (const auto* torus = surface.As<Torus>()) return inwards * torus->minor_radius();
  const auto* blend = surface.As<Blend>();
  if (!blend) return std::nullopt;
  const Vec2 middle = surface.uv_box().mid();
  return std::copysign(blend->radius(),
                       Dot(surface.Evaluate(middle, 2).dvv, FaceNormal(face, middle)));
}

// Those of the two principal radii that are about the same all over the face, the tighter first.
std::vector<double> SteadyRadii(Face face, std::span<const FacePoint> points) {
  std::array<std::vector<double>, 2> curvatures;
  for (const FacePoint& point : points) {
    const Interval principal = PrincipalCurvatures(SurfaceOf(face).Evaluate(point.uv, 2));
    curvatures[0].push_back(principal.low);
    curvatures[1].push_back(principal.high);
  }
  std::vector<double> radii;
  for (std::vector<double>& values : curvatures) {
    std::ranges::sort(values);
    const double median = values[values.size() / 2];
    const auto is_near = [&](double value) {
      return std::abs(value - median) <= kCurvatureSpread * std::abs(median);
    };
    if (std::abs(median) * kSizeLimit > 1 &&
        std::ranges::count_if(values, is_near) >= kMostSamples * std::ssize(values)) {
      radii.push_back(Outwards(face) / median);
    }
  }
  std::ranges::sort(radii, {}, [](double radius) { return std::abs(radius); });
  return radii;
}

// The curvature of the face in a direction, positive where it bends towards its normal.
double CurvatureAlong(Face face, Vec2 uv, const Vec3& direction) {
  const SurfaceJet jet = SurfaceOf(face).Evaluate(uv, 2);
  const Vec2 step = jet.Pull(direction);
  const Vec3 bend =
      jet.duu * Square(step.u) + jet.duv * (2 * step.u * step.v) + jet.dvv * Square(step.v);
  return Dot(bend, FaceNormal(face, uv));
}

// Tries a face against a ball of roughly a given radius.
class BallTrial {
 public:
  BallTrial(Face face, std::span<const Place> inside, double radius, double tolerance)
      : face_(face), inside_(inside), radius_(radius), tolerance_(tolerance) {}

  std::optional<BlendShape> Run(std::span<const SmoothFin> smooth, double standing_still,
                                bool may_adjust_radius) {
    for (const SmoothFin& fin : smooth) Classify(fin, standing_still);
    const bool supported = springs_.empty() ? FindCornerSides() : FindRollingSides();
    if (!supported || !FitsFace(may_adjust_radius)) return std::nullopt;
    for (BlendSide& side : sides_) SortUnique(side.unders);
    return BlendShape{std::abs(radius_), radius_ < 0, std::move(sides_), std::move(cross_edges_)};
  }

 private:
  void Classify(const SmoothFin& fin, double standing_still) {
    double length = 0, travel = 0;
    for (std::size_t i = 1; i < fin.places.size(); ++i) {
      const RimPlace &from = fin.places[i - 1], &to = fin.places[i];
      length += Distance(from.point, to.point);
      travel += Distance(CentreOver(from, radius_), CentreOver(to, radius_));
    }
    if (length < kLeastEdgeLength * tolerance_) return;
    if (travel < standing_still * length) {
      cross_edges_.push_back(fin.fin.edge());
    } else {
      springs_.push_back(fin);
    }
  }

  // The other half of a hole is tangent too, but the ball fills it rather than rolls on it.
  bool LeavesRoom(const SmoothFin& spring) const {
    const auto is_tight = [&](const RimPlace& place) {
      const Vec3 across = Cross(place.normal, place.tangent);
      return CurvatureAlong(spring.neighbour(), place.beyond, across) * radius_ > kTightestSupport;
    };
    return 2 * std::ranges::count_if(spring.places, is_tight) < std::ssize(spring.places);
  }

  struct Bearing {
    const SmoothFin* spring = nullptr;
    const RimPlace* place = nullptr;
    double distance = kInfinity;
  };

  // Of the springs on `side`, or on either, the place where the ball is nearest `centre`.
  Bearing BearingNear(const Vec3& centre, std::span<const SmoothFin> springs,
                      std::optional<int> side) const {
    Bearing best;
    for (const SmoothFin& spring : springs) {
      if (side && spring.side != *side) continue;
      for (const RimPlace& place : spring.places) {
        const double distance = Distance(CentreOver(place, radius_), centre);
        if (distance < best.distance) best = {&spring, &place, distance};
      }
    }
    return best;
  }

  // Going round the face, one runs up one side of the blend and down the other. The springs are
  // sorted onto sides nearest first, so that the way never turns far between two that are compared.
  void AssignSides() {
    for (std::size_t known = 1; known < springs_.size(); ++known) {
      Bearing best;
      std::size_t next = known;
      int side = 0;
      for (std::size_t i = known; i < springs_.size(); ++i) {
        for (const RimPlace& place : springs_[i].places) {
          const Bearing near =
              BearingNear(CentreOver(place, radius_), {springs_.data(), known}, {});
          if (near.distance >= best.distance) continue;
          best = near;
          next = i;
          side = Dot(near.place->tangent, place.tangent) > 0 ? near.spring->side
                                                             : 1 - near.spring->side;
        }
      }
      springs_[next].side = side;
      std::swap(springs_[known], springs_[next]);
    }
  }

  bool FindRollingSides() {
    const auto leaves_room = [&](const SmoothFin& spring) { return LeavesRoom(spring); };
    if (!std::ranges::all_of(springs_, leaves_room)) return false;
    AssignSides();
    sides_.resize(2);
    for (const SmoothFin& spring : springs_) {
      BlendSide& side = sides_[spring.side];
      side.unders.push_back(spring.neighbour());
      side.edges.push_back(spring.fin.edge());
      side.touched = spring.neighbour();
      side.uv = spring.places[kSamplesPerEdge / 2].beyond;
    }
    return !sides_[1].unders.empty();
  }

  // A ball in a corner touches its supports in single points, which are vertices of the patch.
  bool FindCornerSides() {
    std::vector<Face> beside{face_};
    for (const Edge edge : face_.edges()) Append(beside, edge.faces());
    for (const Vertex vertex : face_.vertices()) {
      if (!vertex.point()) return false;
      const Vec3 normal = FootOn(SurfaceOf(face_), vertex.position()).normal * Outwards(face_);
      BlendSide side;
      for (const Face other : vertex.faces()) {
        if (std::ranges::count(beside, other) > 0 || !IsCurvedFace(other)) continue;
        const Vec2 uv = FootOn(SurfaceOf(other), vertex.position()).uv;
        const Interval bends = PrincipalCurvatures(SurfaceOf(other).Evaluate(uv, 2));
        const double towards = radius_ * Outwards(other);
        if (AngleBetween(normal, FaceNormal(other, uv)) > kSmoothAngle ||
            std::max(bends.low * towards, bends.high * towards) > kTightestSupport) {
          continue;
        }
        side.unders.push_back(other);
        side.touched = other;
        side.uv = uv;
      }
      if (side.touched) sides_.push_back(std::move(side));
    }
    return sides_.size() > 2 && cross_edges_.size() > 2;
  }

  Support SupportOn(Face under, Vec2 uv) const {
    return {&SurfaceOf(under), std::copysign(1, radius_) * Outwards(under), uv};
  }

  std::optional<RestingBall> BallAt(const Place& place) const {
    const Vec3 guess = CentreOver(place, radius_);
    std::vector<Support> supports;
    for (int i = 0; i < std::ssize(sides_); ++i) {
      const Bearing near = BearingNear(guess, springs_, i);
      supports.push_back(near.spring ? SupportOn(near.spring->neighbour(), near.place->beyond)
                                     : SupportOn(sides_[i].touched, sides_[i].uv));
    }
    return RestBall(supports, std::abs(radius_), guess);
  }

  // Between the contacts the short way round: the rest of the ball would be a boss or a keyhole.
  bool IsOnArc(const RestingBall& ball, const Vec3& spoke) const {
    return springs_.empty() ||
           AngleBetween(ball.spokes[0], spoke) + AngleBetween(spoke, ball.spokes[1]) <=
               AngleBetween(ball.spokes[0], ball.spokes[1]) + 2 * kArcOverrun;
  }

  struct Misfit {
    double worst = 0;
    double better_size = 0;  // the least-squares radius, without its sign
  };

  std::optional<Misfit> Measure() const {
    Misfit misfit;
    double slope_by_error = 0, slope_squared = 0;
    int measured = 0;
    for (const Place& place : inside_) {
      const std::optional<RestingBall> ball = BallAt(place);
      if (!ball) continue;
      const Vec3 spoke = place.point - ball->centre;
      if (!IsOnArc(*ball, spoke)) return std::nullopt;
      const double error = Norm(spoke) - std::abs(radius_);
      const double slope = -Dot(Normalised(spoke), ball->drift) - 1;
      misfit.worst = std::max(misfit.worst, std::abs(error));
      slope_by_error += slope * error;
      slope_squared += Square(slope);
      ++measured;
    }
    // A blend may taper to a point, where its supports are tangent and hold no ball.
    if (measured < kMostSamples * std::ssize(inside_) || !(slope_squared > 0)) return std::nullopt;
    misfit.better_size = std::abs(radius_) - slope_by_error / slope_squared;
    return misfit;
  }

  bool FitsFace(bool may_adjust_radius) {
    const double first_size = std::abs(radius_);
    for (int step = 1;; ++step) {
      const std::optional<Misfit> misfit = Measure();
      if (!misfit) return false;
      const bool converged = std::abs(misfit->better_size - std::abs(radius_)) <= kRadiusConverged;
      if (!may_adjust_radius || converged || step == kRadiusSteps) {
        return misfit->worst <= tolerance_;
      }
      if (std::abs(misfit->better_size - first_size) > kCurvatureSpread * first_size) return false;
      radius_ = std::copysign(misfit->better_size, radius_);
    }
  }

  Face face_;
  std::span<const Place> inside_;
  double radius_, tolerance_;
  std::vector<SmoothFin> springs_;  // the fins along which the ball rolls
  std::vector<Edge> cross_edges_;
  std::vector<BlendSide> sides_;
};

}  // namespace

std::optional<BlendShape> RecogniseBlend(Face face, double tolerance,
                                         std::optional<double> radius) {
  if (!IsCurvedFace(face)) return std::nullopt;
  const std::optional<double> by_class = RadiusByClass(face);
  if (!by_class && IsAnalytic(SurfaceOf(face))) return std::nullopt;

  std::vector<SmoothFin> smooth;
  for (const Fin fin : face.fins()) {
    if (std::optional<SmoothFin> found = IfSmooth(fin)) smooth.push_back(*std::move(found));
  }
  if (smooth.size() < 2) return std::nullopt;

  const std::vector<FacePoint> points = PointsInside(face, kSamplesAcrossFace);
  if (points.empty()) return std::nullopt;
  std::vector<Place> inside;
  for (const FacePoint& point : points)
    inside.push_back({point.position, FaceNormal(face, point.uv)});

  for (const double guess : by_class ? std::vector{*by_class} : SteadyRadii(face, points)) {
    for (const double standing_still : kStandingStill) {
      BallTrial trial(face, inside, radius ? std::copysign(*radius, guess) : guess, tolerance);
      if (auto shape = trial.Run(smooth, standing_still, !by_class && !radius)) return shape;
      if (by_class) break;
    }
  }
  return std::nullopt;
}

}  // namespace qk
