#include "qdkernel/geom/basis/spline_range.h"
#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/descent.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qk/classes.h"

namespace qk {
namespace {

// The longest step of a local search, as a fraction of the range.
constexpr double kLocalReach = 0.125;

SurfacePoint At(const Surface& surface, Vec2 uv, const Vec3& point) {
  const Vec3 position = surface.Position(uv);
  return {uv, position, Distance(position, point)};
}

Vec2 Lengths(const UvBox& box) { return {box.u.length(), box.v.length()}; }

bool IsMesh(const Surface& surface) { return surface.kind() == QK_CLASS_mesh; }

void KeepNearer(SurfacePoint& best, const SurfacePoint& other) {
  if (other.distance < best.distance) best = other;
}

// Whether `uv` is on a side of `inner` that is not also a side of `outer`.
bool OnInnerSide(Vec2 uv, const UvBox& inner, const UvBox& outer) {
  const auto on = [&](int d) {
    return (uv[d] == inner[d].low && uv[d] > outer[d].low) ||
           (uv[d] == inner[d].high && uv[d] < outer[d].high);
  };
  return on(kU) || on(kV);
}

// Descends from each point of a small grid that is nearer than its neighbours.
void TryGrid(const Surface& surface, const Vec3& point, const UvBox& part, SurfacePoint& best) {
  constexpr int kSize = 3;
  const auto place = [&](int i, int j) { return part.At(i / (kSize - 1.0), j / (kSize - 1.0)); };
  std::array<std::array<double, kSize>, kSize> distances;
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) distances[i][j] = At(surface, place(i, j), point).distance;
  }
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const auto beaten_by = [&](int k, int l) {
        return k >= 0 && k < kSize && l >= 0 && l < kSize && distances[k][l] < distances[i][j];
      };
      if (beaten_by(i - 1, j) || beaten_by(i + 1, j) || beaten_by(i, j - 1) ||
          beaten_by(i, j + 1)) {
        continue;
      }
      KeepNearer(best, Descend(surface, point, place(i, j), part, Lengths(part) / 2).end);
    }
  }
}

SurfacePoint NearestInCell(const SurfaceCell& cell, const Vec3& point, const UvBox& part,
                           double box_distance, Vec2 seed) {
  const Surface& surface = cell.surface();
  SurfacePoint best;
  if (!MayBeAmbiguous(cell, box_distance)) {
    const Descent descent = Descend(surface, point, seed, part, Lengths(part));
    best = descent.end;
    if (descent.converged && !MayBeAmbiguous(cell, best.distance)) return best;
  }
  TryGrid(surface, point, part, best);
  return best;
}

// Improves on `best`, whose distance is the limit of the search.
void SearchCells(const SurfaceCell& root, const Vec3& point, const UvBox& part,
                 SurfacePoint& best) {
  const double noise = Noise(point);
  std::optional<UvBox> best_cell;
  VisitNearestFirst(
      root, point, [&](const SurfaceCell& cell) { return cell.part().Overlaps(part); },
      [&] { return best.distance - noise; },
      [&](const SurfaceCell& cell, double box_distance) {
        const UvBox common = cell.part().Intersection(part);
        // In a cell next to the best so far, the answer is most likely just across the border.
        const Vec2 beside = common.Clamp(best.uv);
        const bool neighbour = best_cell && best_cell->Overlaps(common) &&
                               cell.tangents(kU).spread + cell.tangents(kV).spread < kSimpleSpread;
        const SurfacePoint found =
            NearestInCell(cell, point, common, box_distance, neighbour ? beside : common.mid());
        if (!(found.distance < best.distance)) return;
        best = found;
        best_cell = common;
      });
  // The true foot may be just over the cell's side, nearer by less than rounding shows.
  if (best_cell && best.distance > noise && OnInnerSide(best.uv, *best_cell, part)) {
    best = Descend(root.surface(), point, best.uv, part, Lengths(*best_cell)).end;
  }
}

// The nearest point over `part` if it is nearer than `limit`; else one at that distance.
SurfacePoint Search(const Surface& surface, const Vec3& point, const UvBox& part, double limit) {
  SurfacePoint best{part.mid(), {}, limit};
  if (Overruns(surface.range(kU), part.u) || Overruns(surface.range(kV), part.v)) {
    SearchCells(SurfaceCell(surface, part), point, part, best);
    return best;
  }
  for (const auto& u : BaseStretches(surface.range(kU), part.u)) {
    for (const auto& v : BaseStretches(surface.range(kV), part.v)) {
      SurfacePoint found = best;
      SearchCells(surface.root_cell(), point, {u.base, v.base}, found);
      found.uv = part.Clamp(found.uv + Vec2{u.shift, v.shift});
      KeepNearer(best, found);
    }
  }
  return best;
}

SurfacePoint SearchAll(const Surface& surface, const Vec3& point, const UvBox& part) {
  const SurfacePoint best = Search(surface, point, part, kInfinity);
  return best.distance < kInfinity ? best : At(surface, part.mid(), point);
}

// The pole that `found` is at, if any.
const Pole* PoleAt(const Surface& surface, const SurfacePoint& found) {
  constexpr double kAtPole = kLinearResolution / 1000;
  for (const Pole& pole : surface.poles()) {
    const double offset = found.uv[pole.direction] - pole.parameter;
    if (offset == 0 || DistanceSquared(found.position, pole.position) <= Square(kAtPole))
      return &pole;
  }
  return nullptr;
}

// The pieces of the surface that hold `uv` or adjoin the one that does.
UvBox Neighbourhood(const Surface& surface, Vec2 uv, const UvBox& part) {
  UvBox box;
  for (int d : {kU, kV}) {
    const std::vector<double> pieces = surface.Pieces(d, part[d]);
    const auto above = std::ranges::upper_bound(pieces, uv[d]) - pieces.begin();
    box[d] = {pieces[std::max<ptrdiff_t>(above - 2, 0)],
              pieces[std::min(above + 1, std::ssize(pieces) - 1)]};
  }
  return box;
}

// Follows a crease, or whatever else stopped Newton's method, by searching the cells round it.
SurfacePoint Crawl(const Surface& surface, const Vec3& point, SurfacePoint best,
                   const UvBox& part) {
  constexpr int kMaxMoves = 50;
  for (int i = 0; i < kMaxMoves; ++i) {
    const UvBox around = Neighbourhood(surface, best.uv, part);
    const SurfacePoint found = Search(surface, point, around, best.distance);
    if (!(found.distance < best.distance)) break;
    const Vec2 image = surface.Near(found.uv, best.uv);
    best = {around.Contains(image) ? image : found.uv, found.position, found.distance};
    if (!OnInnerSide(best.uv, around, part)) break;
  }
  return best;
}

SurfacePoint DescendFrom(const Surface& surface, const Vec3& point, Vec2 start, const UvBox& part) {
  const Descent descent =
      Descend(surface, point, start, part, Lengths(surface.uv_box()) * kLocalReach);
  return descent.converged ? descent.end : Crawl(surface, point, descent.end, part);
}

// A pole stops a descent although another line out of it may lead further down.
SurfacePoint LeavePole(const Surface& surface, const Vec3& point, const Pole& pole,
                       SurfacePoint best, const UvBox& part) {
  constexpr int kLines = 8;
  const int free = 1 - pole.direction;
  const Interval lines =
      surface.range(free).periodic && part[free].length() > surface.periods()[free]
          ? Interval{best.uv[free], best.uv[free]}.Grown(surface.periods()[free] / 2)
          : part[free];
  std::optional<Vec2> way_down;
  double steepest = 100 * Noise(point);
  for (int i = 0; i <= kLines; ++i) {
    const Vec2 uv = part.Clamp(UvWith(pole.direction, pole.parameter, lines.At(1.0 * i / kLines)));
    const Vec3 along = Normalised(surface.Evaluate(uv, 1).d(pole.direction));
    const double descent = Dot(point - pole.position, pole.at_high_end ? -along : along);
    if (descent <= steepest) continue;
    steepest = descent;
    way_down = uv;
  }
  if (way_down) KeepNearer(best, DescendFrom(surface, point, *way_down, part));
  return best;
}

// At a pole, gives the free parameter the value that it has in `guess`.
SurfacePoint KeepingFreeParameter(const Surface& surface, SurfacePoint found, Vec2 guess) {
  if (const Pole* pole = PoleAt(surface, found)) {
    found.uv[1 - pole->direction] = guess[1 - pole->direction];
  }
  return found;
}

// Whether a point comes within `reach` of a spun surface, where that is clear from the profile.
// Turned into the half-plane that the profile keeps near, a point is as far from the surface as
// from the profile, but for twice the profile's slack; so only a distance to the profile within
// that (and rounding) of `reach` leaves the answer open.
std::optional<bool> SpunComesWithin(const Spun& spun, const Vec3& point, double reach) {
  const std::optional<ProfilePlane>& plane = ProfilePlaneOf(spun);
  if (!plane) return std::nullopt;
  const Vec3 arm = point - spun.location();
  const Vec3 along = spun.axis() * Dot(arm, spun.axis());
  const Vec3 turned = spun.location() + along + plane->outward * Norm(arm - along);
  const double distance = Nearest(*spun.profile(), turned, spun.uv_box().u).distance;
  const double doubt = 2 * plane->slack + plane->noise + 64 * Noise(point);
  if (distance + doubt <= reach) return true;
  if (distance - doubt > reach + 4 * Noise(point)) return false;
  return std::nullopt;
}

// Every turn of a point of the surface about the axis lies on the surface too, so a point is no
// farther from the surface than its turn into the profile's half-plane is from the profile. A
// circle about the axis turns into that half-plane as one point, but for its tilt and its offset
// from the axis; those spread its turned points by no more than `spread` from the one found.
bool CircleAboutAxisStaysWithin(const Spun& spun, const ProfilePlane& plane, const Circle& circle,
                                double reach) {
  const Frame& frame = circle.frame();
  const Vec3& axis = spun.axis();
  const double radius = circle.radius();
  // Along the axis a point of the circle moves by at most twice the radius times the sine of the
  // tilt; away from it by the radius times one less the cosine (below the sine) and twice the
  // offset.
  const double tilt = Norm(Cross(frame.axis, axis));
  const double offset = Norm(Rejection(frame.location - spun.location(), axis));
  const double spread = std::hypot(2 * radius * tilt, radius * tilt + 2 * offset);
  const Vec3 point = circle.Position(0);
  const Vec3 arm = point - spun.location();
  const Vec3 along = axis * Dot(arm, axis);
  const Vec3 turned = spun.location() + along + plane.outward * Norm(arm - along);
  const double distance = Nearest(*spun.profile(), turned, spun.uv_box().u).distance;
  const double doubt = plane.noise + 64 * Noise(point);
  return distance + spread + doubt <= reach;
}

// How far a spline strays from a circle in space, told from its Bezier vertices, which hold it:
// off the circle's plane, and off the cylinder round the circle's axis through it.
class SplineAgainstCircle {
 public:
  SplineAgainstCircle(const Frame& frame, double radius) : frame_(frame), radius_(radius) {}

  // Takes in one Bezier piece; false where a vertex has no positive weight or, given `facing`, a
  // unit direction in the circle's plane, does not lie on the side of the centre that it points to.
  bool Add(std::span<const Vec4> bezier, const std::optional<Vec3>& facing = std::nullopt) {
    const int degree = static_cast<int>(bezier.size()) - 1;
    radials_.clear();
    double least_weight = kInfinity;
    for (const Vec4& vertex : bezier) {
      if (!(vertex.w > 0)) return false;
      const Vec3 offset = vertex.point() - frame_.location;
      if (facing && !(Dot(offset, *facing) > 0)) return false;
      off_plane_ = std::max(off_plane_, std::abs(Dot(offset, frame_.axis)));
      radials_.push_back(Rejection(vertex.xyz - frame_.location * vertex.w, frame_.axis));
      least_weight = std::min(least_weight, vertex.w);
    }
    if (std::ssize(binomials_) != degree + 1) {
      binomials_ = BinomialsOf(degree);
      twice_binomials_ = BinomialsOf(2 * degree);
    }
    // w² (r² - R²) over the piece, r being the distance from the axis, is a polynomial of twice
    // the degree; its Bernstein coefficients bound it.
    const double least_square = Square(least_weight);
    for (int k = 0; k <= 2 * degree; ++k) {
      double coefficient = 0;
      for (int i = std::max(0, k - degree); i <= std::min(k, degree); ++i) {
        const int j = k - i;
        const double term =
            Dot(radials_[i], radials_[j]) - Square(radius_) * bezier[i].w * bezier[j].w;
        coefficient += binomials_[i] * binomials_[j] * term;
      }
      most_squares_ =
          std::max(most_squares_, std::abs(coefficient) / (twice_binomials_[k] * least_square));
    }
    return true;
  }

  // The most that a point of the spline lies off the cylinder, and off the plane.
  double off_cylinder() const { return most_squares_ / radius_; }
  double off_plane() const { return off_plane_; }

 private:
  static std::vector<double> BinomialsOf(int n) {
    std::vector<double> row{1};
    for (int k = 1; k <= n; ++k) row.push_back(row.back() * (n - k + 1) / k);
    return row;
  }

  Frame frame_;
  double radius_;
  double off_plane_ = 0, most_squares_ = 0;
  std::vector<Vec3> radials_;  // of the homogeneous vertices, from the axis
  std::vector<double> binomials_, twice_binomials_;
};

// Calls `take` with the Bezier vertices of each piece of the spline over `part`, in order. Gives
// the widest gap that rounding leaves between the ends of neighbouring pieces, or nothing where
// `take` refuses a piece.
template <class Take>
std::optional<double> ForEachBezierPiece(const BCurve& spline, Interval part, const Take& take) {
  std::vector<Vec4> bezier;
  double widest_joint = 0;
  std::optional<Vec3> last_end;
  for (const auto& [span, stretch] : SpanParts(spline.knots(), spline.Pieces(part))) {
    const std::vector<Vec4>& vertices = spline.data().vertices;
    bezier.assign(vertices.begin() + span - spline.degree(), vertices.begin() + span + 1);
    ToBezier(spline.knots(), span, stretch, bezier);
    if (!take(std::span<const Vec4>(bezier))) return std::nullopt;
    if (last_end) {
      widest_joint = std::max(widest_joint, Distance(*last_end, bezier.front().point()));
    }
    last_end = bezier.back().point();
  }
  return widest_joint;
}

// A point lies as far from a cylinder as it lies off the radius about the axis.
bool SplineOnCylinderStaysWithin(const Cylinder& cylinder, const BCurve& spline, Interval part,
                                 double reach) {
  if (!(cylinder.radius() > 0) || spline.is_2d()) return false;
  SplineAgainstCircle stray(cylinder.frame(), cylinder.radius());
  const auto take = [&](std::span<const Vec4> bezier) { return stray.Add(bezier); };
  if (!ForEachBezierPiece(spline, part, take)) return false;
  const double doubt = 64 * (Noise(cylinder.frame().location) + Noise(spline.Position(part.mid())));
  return stray.off_cylinder() + doubt <= reach;
}

// A circle in a plane through the axis turns into the profile's plane whole. Where a spline
// profile follows the turned circle, each point of the stretch has a point of the profile at its
// angle about the circle's centre, no farther off than the profile strays from the circle; beyond
// the profile's ends, the stretch runs on along the circle.
bool MeridianStretchStaysWithin(const Spun& spun, const ProfilePlane& plane, const Circle& circle,
                                Interval part, double reach) {
  const BCurve* profile = spun.profile()->As<BCurve>();
  if (!profile || !(part.length() < kPi)) return false;
  const Vec3& axis = spun.axis();
  const Vec3 middle = circle.Position(part.mid());
  const Vec3 radial = Rejection(middle - spun.location(), axis);
  if (!(Norm(radial) > 0)) return false;
  const Vec3 unit = Normalised(radial);
  const Vec2 turn =
      Normalised(Vec2{Dot(unit, plane.outward), Dot(Cross(axis, unit), plane.outward)});
  const Frame& frame = circle.frame();
  const Frame turned{spun.location() + Turned(frame.location - spun.location(), axis, turn),
                     Turned(frame.axis, axis, turn), Turned(frame.ref, axis, turn)};
  const double radius = circle.radius();
  const Vec3 facing = turned.Radial(part.mid()), aside = Cross(turned.axis, facing);

  SplineAgainstCircle stray(turned, radius);
  const Interval range = spun.uv_box().u;
  const auto take = [&](std::span<const Vec4> bezier) { return stray.Add(bezier, facing); };
  // The pieces meet but for rounding, which a point near a joint may have to bridge.
  const std::optional<double> widest_joint = ForEachBezierPiece(*profile, range, take);
  if (!widest_joint) return false;
  // Every vertex lies on the side that `facing` points to, so the angles stay within a quarter
  // turn of the middle, and between its ends the profile passes every angle.
  const auto angle_of = [&](double u) {
    const Vec3 offset = profile->Position(u) - turned.location;
    return part.mid() + std::atan2(Dot(offset, aside), Dot(offset, facing));
  };
  const Interval angles = Interval::Spanning(angle_of(range.low), angle_of(range.high));
  const double beyond = std::max({0.0, angles.low - part.low, part.high - angles.high});
  const double doubt = plane.noise + 64 * Noise(middle) + 2 * *widest_joint;
  return stray.off_plane() + stray.off_cylinder() + radius * beyond + doubt <= reach;
}

}  // namespace

bool StaysWithin(const Surface& surface, const Curve& curve, Interval part, double reach) {
  const Curve& basis = Untrimmed(curve);
  const Cylinder* cylinder = surface.As<Cylinder>();
  const BCurve* spline = basis.As<BCurve>();
  if (cylinder && spline) return SplineOnCylinderStaysWithin(*cylinder, *spline, part, reach);
  const Spun* spun = surface.As<Spun>();
  const Circle* circle = basis.As<Circle>();
  if (!spun || !circle) return false;
  const std::optional<ProfilePlane>& plane = ProfilePlaneOf(*spun);
  return plane && (CircleAboutAxisStaysWithin(*spun, *plane, *circle, reach) ||
                   MeridianStretchStaysWithin(*spun, *plane, *circle, part, reach));
}

bool ComesWithin(const Surface& surface, const Vec3& point, double reach) {
  if (const Spun* spun = surface.As<Spun>()) {
    if (const std::optional<bool> within = SpunComesWithin(*spun, point, reach)) return *within;
  }
  return NearestWithin(surface, point, reach).has_value();
}

SurfacePoint Nearest(const Surface& surface, const Vec3& point) {
  if (const std::optional<Vec2> foot = surface.Invert(point)) return At(surface, *foot, point);
  return SearchAll(surface, point, surface.uv_box());
}

SurfacePoint Nearest(const Surface& surface, const Vec3& point, const UvBox& part) {
  if (const std::optional<Vec2> foot = surface.Invert(point)) {
    if (part.Contains(*foot) || IsMesh(surface)) return At(surface, *foot, point);
    const Vec2 image = surface.Near(*foot, part.mid());
    // On a plane and a cylinder the two parameters do not affect each other.
    const bool separable = surface.kind() == QK_CLASS_plane || surface.kind() == QK_CLASS_cyl;
    if (separable || part.Contains(image)) return At(surface, part.Clamp(image), point);
  }
  return SearchAll(surface, point, part);
}

std::optional<SurfacePoint> NearestWithin(const Surface& surface, const Vec3& point, double reach) {
  const std::optional<Vec2> foot = surface.Invert(point);
  const SurfacePoint best =
      foot ? At(surface, *foot, point)
           : Search(surface, point, surface.uv_box(), reach + 4 * Noise(point));
  return best.distance <= reach ? std::optional(best) : std::nullopt;
}

SurfacePoint NearestFrom(const Surface& surface, const Vec3& point, Vec2 guess) {
  if (const std::optional<Vec2> foot = surface.Invert(point)) {
    return KeepingFreeParameter(surface, At(surface, surface.Near(*foot, guess), point), guess);
  }
  UvBox part = surface.uv_box();
  for (int d : {kU, kV}) {
    if (surface.range(d).periodic)
      part[d] = Interval{guess[d], guess[d]}.Grown(surface.periods()[d]);
  }
  return NearestFrom(surface, point, guess, part);
}

SurfacePoint NearestFrom(const Surface& surface, const Vec3& point, Vec2 guess, const UvBox& part) {
  guess = part.Clamp(guess);
  if (const std::optional<Vec2> foot = surface.Invert(point)) {
    const SurfacePoint found =
        KeepingFreeParameter(surface, At(surface, surface.Near(*foot, guess), point), guess);
    if (part.Contains(found.uv) || IsMesh(surface)) return found;
  }
  SurfacePoint best = DescendFrom(surface, point, guess, part);
  if (const Pole* pole = PoleAt(surface, best)) best = LeavePole(surface, point, *pole, best, part);
  return KeepingFreeParameter(surface, best, guess);
}

std::vector<SurfacePoint> LocalNearest(const Surface& surface, const Vec3& point) {
  constexpr double kSameMinimum = 100 * kLinearResolution;
  std::vector<SurfacePoint> minima{Nearest(surface, point)};
  if (surface.Invert(point)) return minima;
  ForEachSimpleCell(
      surface.root_cell(), [](const SurfaceCell&) { return true; },
      [&](const SurfaceCell& cell) {
        const UvBox& part = cell.part();
        const SurfacePoint in_cell = NearestInCell(cell, point, part, 0, part.mid());
        SurfacePoint found = NearestFrom(surface, point, in_cell.uv);
        if (Distance(found.position, in_cell.position) > kSameMinimum) return;
        found.uv = surface.Wrap(found.uv);
        const auto same = [&](const SurfacePoint& known) {
          return Distance(known.position, found.position) <= kSameMinimum;
        };
        if (std::ranges::none_of(minima, same)) minima.push_back(found);
      });
  std::ranges::stable_sort(minima, {}, &SurfacePoint::distance);
  return minima;
}

}  // namespace qk
