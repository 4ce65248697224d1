#include "qdkernel/query/area_bound.h"

#include <bit>
#include <cstdint>

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/net.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

// How far a piece of a fin's curve may take the integral round a face's loops that gives its area
// from what the chord between the piece's ends gives.
struct PieceError {
  double chord = 0;               // what the chord adds, on a plane
  double u_turn = 0, v_turn = 0;  // or the step it makes, on a round surface
  double outright = 0;
  double per_length = 0;  // for each unit of the piece's length, which costs more to find
  bool fine = true;       // halving the piece would gain little
  bool known = true;      // the net says too little
};

// The integral round the loops of a plane face, which is the area that they enclose about its
// normal: the kernel traces each fin into the plane along that normal, which changes no such area,
// and joins ends that do not meet by straight gaps. A piece of curve strays from its chord by no
// more than its net, and the area between them is at most the piece's length times that distance,
// across the normal.
//
// Round the loops of a face on any other surface, the same about a unit `normal` is what they
// enclose seen along it: by Stokes' theorem the integral over the face of the dot product of its
// normal with this one. The kernel traces each fin onto that surface, which moves it by up to its
// reach, and the area seen by up to `drift` for each unit of its length.
class PlaneIntegral {
 public:
  PlaneIntegral(const Vec3& normal, const Vec3& origin, double drift = 0)
      : normal_(normal), origin_(origin), drift_(drift) {}

  double Drift() const { return drift_; }

  void StartLoop(const Vec3&) {}
  void Gap(const Vec3& from, const Vec3& to) { value_ += Chord(from, to); }
  void Take(const PieceError& piece) { value_ += piece.chord; }

  // Along a conic, from parameter `from` to `to`, the area swept about the origin is known.
  std::optional<PieceError> Exact(const Curve& curve, double from, double to) const {
    const Conic* conic = AsConic(curve);
    if (!conic) return std::nullopt;
    const Frame& frame = conic->frame();
    const Vec3 moved = curve.Position(to) - curve.Position(from);
    const double swept = conic->major_radius() * conic->minor_radius() * (to - from);
    return PieceError{.chord = (Dot(Cross(frame.location - origin_, moved), normal_) +
                                swept * Dot(frame.axis, normal_)) /
                               2};
  }

  PieceError Piece(const Curve&, const Vec3& from, const Vec3& to, const Net& net) const {
    constexpr double kStrayShare = 1.0 / 8;  // of the chord's length, for a fine piece
    const Vec3 chord = Rejection(to - from, normal_);
    const double length = Norm(chord);
    double farthest = 0;
    for (const Vec3& point : net.points) {
      const Vec3 off = Rejection(point - from, normal_);
      farthest = std::max(farthest, length > 0 ? Norm(Cross(off, chord)) / length : Norm(off));
    }
    farthest += net.margin;
    return {
        .chord = Chord(from, to), .per_length = farthest, .fine = farthest <= kStrayShare * length};
  }
  void EndLoop() {}
  std::optional<double> Total() const { return value_; }

 private:
  double Chord(const Vec3& from, const Vec3& to) const {
    return Dot(Cross(from - origin_, to - origin_), normal_) / 2;
  }

  Vec3 normal_, origin_;
  double drift_;
  double value_ = 0;
};

// The same on a cylinder, sphere or ring torus, where the area is minus the integral of F(v) du
// round the loops, in the direction that the face's sense gives, F' being the size of Su x Sv.
// The kernel traces a fin into the surface along the radius and the meridian's normal, which is
// what (u, v) are found from here, and joins ends that do not meet straight across the nearer way
// round. A piece turns about the axis by no more than its length over its least distance from
// the axis, or by what its ends say for a line, and its v stays within what a box round its net
// in the plane of the meridian allows.
class RoundIntegral {
 public:
  // Heights are taken from `origin`, which changes nothing once the loops wind round the axis as
  // often one way as the other.
  RoundIntegral(const RoundSurface& surface, double radius, double tube, bool sense,
                const Vec3& origin)
      : frame_(surface.frame()),
        radius_(radius),
        tube_(tube),
        sign_(sense ? -1 : 1),
        base_(tube > 0 ? 0 : Dot(origin - frame_.location, frame_.axis)) {}

  void StartLoop(const Vec3& start) {
    loop_ = {};
    v_ = RawV(start);
    loop_.v_start = v_;
  }
  void Gap(const Vec3& from, const Vec3& to) {
    Step(std::remainder(AngleOf(to) - AngleOf(from), 2 * kPi), VTurn(from, to));
  }

  void Take(const PieceError& piece) { Step(piece.u_turn, piece.v_turn); }

  // Round a circle about the axis, v stays as it is and u turns with the circle. One that is a
  // little off the axis or askew strays in v by no more than its offsets allow.
  std::optional<PieceError> Exact(const Curve& curve, double from, double to) const {
    const Circle* circle = curve.As<Circle>();
    if (!circle) return std::nullopt;
    const Frame& frame = circle->frame();
    const double tilt = Norm(Cross(frame.axis, frame_.axis));
    const double offset = Norm(Rejection(frame.location - frame_.location, frame_.axis));
    const double stray = offset + circle->radius() * tilt;
    if (tilt > kAngularResolution || offset > kLinearResolution) return std::nullopt;
    const Vec3 start = curve.Position(from);
    const double distance =
        tube_ > 0
            ? Distance(Vec2{Norm(Rejection(start - frame_.location, frame_.axis)), Height(start)},
                       Vec2{radius_, 0})
            : 1;
    if (!(distance > stray)) return std::nullopt;
    const double turn = (to - from) * (Dot(frame.axis, frame_.axis) > 0 ? 1 : -1);
    const double v_stray = tube_ > 0 ? stray / (distance - stray) : stray;
    const double most_f = tube_ > 0 ? tube_ * (radius_ + tube_) : radius_;
    return PieceError{.u_turn = turn,
                      .v_turn = VTurn(start, curve.Position(to)),
                      .outright = 2 * most_f * v_stray * std::abs(turn)};
  }

  PieceError Piece(const Curve& curve, const Vec3& from, const Vec3& to, const Net& net) const {
    constexpr double kSpanShare = 1.0 / 8;  // of the least distance from the axis, for a fine piece
    constexpr double kLineTurn = 1.0 / 16;  // radians about the axis, for a fine piece of a line
    const Vec3 side = Normalised(Rejection(Midpoint(from, to) - frame_.location, frame_.axis));
    Interval heights = Interval::Empty(), reach = Interval::Empty(), radii = Interval::Empty();
    for (const Vec3& point : net.points) {
      const Vec3 off = point - frame_.location;
      heights.Include(Dot(off, frame_.axis));
      reach.Include(Dot(off, side));
      radii.Include(Norm(Rejection(off, frame_.axis)));
    }
    heights = heights.Grown(net.margin);
    const double nearest = reach.low - net.margin;
    if (!(nearest > 0)) return {.fine = false, .known = false};
    const std::optional<Interval> vs = VSpan(heights, {nearest, radii.high + net.margin}, from);
    if (!vs) return {.fine = false, .known = false};
    const double v_from = v_;
    const auto angle = [&](const Vec3& point) {
      const Vec3 off = point - frame_.location;
      return std::atan2(Dot(off, Cross(frame_.axis, side)), Dot(off, side));
    };
    const double turn = angle(to) - angle(from);
    // F grows with v, so over the piece it stays within this of the middle of its range.
    const double spread = (F(v_from + vs->high) - F(v_from + vs->low)) / 2;
    PieceError error{.u_turn = turn,
                     .v_turn = VTurn(from, to),
                     .fine = vs->length() * LengthPerV() <= kSpanShare * nearest};
    // Seen from the axis a line turns one way only, so one that turns little is fine however long.
    if (curve.kind() == QK_CLASS_line) {
      error.outright = 2 * spread * std::abs(turn);
      error.fine = std::abs(turn) <= kLineTurn;
    } else {
      error.per_length = 2 * spread / nearest;
    }
    return error;
  }

  double Drift() const { return 0; }

  void EndLoop() {
    loop_.v_turns = static_cast<int>(std::lround((v_ - loop_.v_start) / (2 * kPi)));
    loop_.u_turns = static_cast<int>(std::lround(loop_.u_turned / (2 * kPi)));
    loops_.push_back(loop_);
  }

  // None where the loops wind round as the kernel lays out otherwise: round the tube, or round the
  // axis more one way than the other, or round the axis of a sphere.
  //
  // On a ring torus each loop's v is taken from where it starts, within one turn round the tube, so
  // what a loop round the axis adds is known only up to whole turns of it, each of which changes
  // the total by the area of the torus. The face is a band between such loops, which is one of the
  // two areas that the total leaves within that, whichever way the kernel stacks the loops; the
  // smaller bounds both, and moves no further than the total does.
  std::optional<double> Total() const {
    double total = 0;
    int u_turns = 0, rails = 0;
    for (const Loop& loop : loops_) {
      if (loop.v_turns != 0) return std::nullopt;
      total += loop.value;
      u_turns += loop.u_turns;
      rails += loop.u_turns != 0;
    }
    if (u_turns != 0) return std::nullopt;
    if (tube_ <= 0 || rails == 0) return sign_ * total;
    if (!(radius_ > 0)) return std::nullopt;
    const double whole = 4 * kPi * kPi * radius_ * tube_;
    const double share = sign_ * total - whole * std::floor(sign_ * total / whole);
    return std::min(share, whole - share);
  }

 private:
  struct Loop {
    double value = 0, u_turned = 0, v_start = 0;
    int u_turns = 0, v_turns = 0;
  };

  void Step(double u_turn, double v_turn) {
    const double v_from = v_;
    v_ += v_turn;
    loop_.value += (F(v_from) + F(v_)) / 2 * u_turn;
    loop_.u_turned += u_turn;
  }

  double AngleOf(const Vec3& point) const {
    const Vec3 off = point - frame_.location;
    return std::atan2(Dot(off, frame_.y()), Dot(off, frame_.ref));
  }
  double Height(const Vec3& point) const { return Dot(point - frame_.location, frame_.axis); }
  // Across the tube, the angle about the meridian's centre; along a cylinder, the height.
  double RawV(const Vec3& point) const {
    const double height = Height(point);
    if (tube_ <= 0) return height - base_;
    return std::atan2(height, Norm(Rejection(point - frame_.location, frame_.axis)) - radius_);
  }
  double VTurn(const Vec3& from, const Vec3& to) const {
    const double turn = RawV(to) - RawV(from);
    return tube_ > 0 ? std::remainder(turn, 2 * kPi) : turn;
  }
  // The values of v over the box of heights and distances from the axis, less v at `from`; none
  // where the box holds the meridian's centre.
  std::optional<Interval> VSpan(Interval heights, Interval radii, const Vec3& from) const {
    if (tube_ <= 0) return Interval{heights.low - Height(from), heights.high - Height(from)};
    if (heights.Contains(0) && radii.Contains(radius_)) return std::nullopt;
    Interval span = Interval::Empty();
    for (const double height : {heights.low, heights.high}) {
      for (const double distance : {radii.low, radii.high}) {
        span.Include(std::remainder(std::atan2(height, distance - radius_) - RawV(from), 2 * kPi));
      }
    }
    return span;
  }
  double F(double v) const {
    return tube_ > 0 ? tube_ * (radius_ * v + tube_ * std::sin(v)) : radius_ * v;
  }
  double LengthPerV() const { return tube_ > 0 ? tube_ : 1; }

  Frame frame_;
  double radius_, tube_;
  int sign_;
  double base_;
  double v_ = 0;
  Loop loop_;
  std::vector<Loop> loops_;
};

// A lower bound of the integral round the face's loops, or 0. A piece that is not fine is halved,
// so many times at most. Each fin is followed from its start to its end.
// Length(curve, part), or the same taken from what is known of it already.
double LengthOf(const Curve& curve, Interval part, std::span<const KnownLength> known) {
  const auto same = [](double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  };
  for (const KnownLength& length : known) {
    if (length.curve == &curve && same(length.interval.low, part.low) &&
        same(length.interval.high, part.high)) {
      return length.length;
    }
  }
  return Length(curve, part);
}

template <class Integral>
double LeastIntegral(const std::vector<std::vector<Course>>& loops, Integral integral,
                     std::span<const KnownLength> lengths) {
  constexpr int kMaxHalvings = 4;
  constexpr double kLengthSlack = 1 + 1e-6;  // over the length, found to about ten digits
  double error = 0;
  bool known = true;
  const auto add = [&](const auto& self, const Curve& curve, Interval piece, bool forward,
                       int halvings, double& per_length) -> void {
    if (const std::optional<PieceError> exact =
            forward ? integral.Exact(curve, piece.low, piece.high)
                    : integral.Exact(curve, piece.high, piece.low)) {
      integral.Take(*exact);
      error += exact->outright;
      return;
    }
    const Vec3 low = curve.Position(piece.low), high = curve.Position(piece.high);
    const Net net = curve.Enclose(piece);
    const PieceError measured =
        forward ? integral.Piece(curve, low, high, net) : integral.Piece(curve, high, low, net);
    if (!measured.fine && halvings > 0) {
      const Interval lower{piece.low, piece.mid()}, upper{piece.mid(), piece.high};
      self(self, curve, forward ? lower : upper, forward, halvings - 1, per_length);
      self(self, curve, forward ? upper : lower, forward, halvings - 1, per_length);
      return;
    }
    integral.Take(measured);
    known = known && measured.known;
    error += measured.outright;
    per_length = std::max(per_length, measured.per_length);
  };
  for (const std::vector<Course>& courses : loops) {
    integral.StartLoop(courses.front().start());
    for (size_t i = 0; i < courses.size() && known; ++i) {
      const Course& course = courses[i];
      const Curve& curve = *course.curve;
      std::vector<double> pieces = curve.Pieces(course.interval);
      if (!course.sense) std::ranges::reverse(pieces);
      double per_length = 0;
      for (size_t k = 1; k < pieces.size(); ++k) {
        add(add, curve, Interval::Spanning(pieces[k - 1], pieces[k]), course.sense, kMaxHalvings,
            per_length);
      }
      per_length += integral.Drift();
      if (per_length > 0)
        error += per_length * LengthOf(curve, course.interval, lengths) * kLengthSlack;
      integral.Gap(course.end(), courses[(i + 1) % courses.size()].start());
    }
    integral.EndLoop();
  }
  const std::optional<double> total = integral.Total();
  return known && total ? *total - error : 0;
}

// The vectors x - s t, for x in the hull of `points`, s in that of `positions` and t in `rates`:
// what a derivative of a rational patch is times the weight, x being that of its homogeneous form
// and s a place on it. On a polynomial patch there are no positions, and the hull is that of the
// points alone.
struct DerivativeHull {
  static constexpr double kRoundingSlack = 1e-9;  // over the sizes of x and s t

  std::vector<Vec3> points, positions;
  Interval rates;

  // The values of their dot products with `direction`.
  [[gnu::always_inline]] Interval Along(const Vec3& direction) const {
    const Interval taken = Spread(points, direction);
    if (positions.empty()) return taken;
    const Interval moved = Product(Spread(positions, direction), rates);
    const double size = std::max({-taken.low, taken.high, -moved.low, moved.high});
    return Interval{taken.low - moved.high, taken.high - moved.low}.Grown(kRoundingSlack * size);
  }
  double Largest() const {
    if (positions.empty()) return LargestOf(points);
    return LargestOf(points) + LargestOf(positions) * std::max(-rates.low, rates.high);
  }
  // One vector of the hull, or near it.
  Vec3 Middle() const {
    if (positions.empty()) return MeanOf(points);
    return MeanOf(points) - MeanOf(positions) * rates.mid();
  }

  static Interval Product(Interval x, Interval y) {
    const double corners[] = {x.low * y.low, x.low * y.high, x.high * y.low, x.high * y.high};
    return Interval{std::ranges::min(corners), std::ranges::max(corners)};
  }

 private:
  static Interval Spread(const std::vector<Vec3>& points, const Vec3& direction) {
    Interval taken = Interval::Empty();
    for (const Vec3& point : points) taken.Include(Dot(point, direction));
    return taken;
  }
  static double LargestOf(const std::vector<Vec3>& points) {
    double most = 0;
    for (const Vec3& point : points) most = std::max(most, Norm(point));
    return most;
  }
  static Vec3 MeanOf(const std::vector<Vec3>& points) {
    Vec3 sum;
    for (const Vec3& point : points) sum += point;
    return sum / static_cast<double>(points.size());
  }
};

// Bounds of the size of a x b, where a lies in the hull `as` and b in `bs`. Being linear in each,
// a x b lies in the hull of their products; its size is at least its component along any one
// normal, which the products' parts in two tangent directions bound, and at most the largest sizes
// of the two multiplied.
Interval CrossSizes(const DerivativeHull& as, const DerivativeHull& bs) {
  constexpr double kRoundingSlack = 1e-9;
  const double most = as.Largest() * bs.Largest() * (1 + kRoundingSlack);
  const Vec3 along = as.Middle(), normal = Cross(along, bs.Middle());
  if (!(Norm(normal) > 0)) return {0, most};
  const Vec3 first = Normalised(along), second = Cross(Normalised(normal), first);
  // The component along the normal is a1 b2 - a2 b1, in the tangent directions chosen.
  const Interval across = DerivativeHull::Product(as.Along(first), bs.Along(second));
  const Interval against = DerivativeHull::Product(as.Along(second), bs.Along(first));
  const double least = std::max(0.0, (across.low - against.high) * (1 - kRoundingSlack));
  return {std::min(least, most), most};
}

// Bounds of the density of area, the size of Su x Sv, over a cell of a B-surface that is not
// rational and lies within one span each way. There the surface is one polynomial patch, whose
// Bezier net Enclose gives; its derivative each way is a patch too, of the differences of
// neighbouring points of the net, scaled, with basis functions that are not negative and add up
// to 1, so it lies in their hull. None where the net is not such a patch.
std::optional<Interval> DensityOver(const BSurface& surface, const UvBox& cell) {
  const int u_degree = surface.knots(kU).degree, v_degree = surface.knots(kV).degree;
  const Net net = surface.Enclose(cell);
  if (net.margin != 0 || net.columns != v_degree + 1 || net.rows() != u_degree + 1 ||
      !(cell.u.length() > 0) || !(cell.v.length() > 0)) {
    return {};
  }
  std::array<DerivativeHull, 2> hulls;
  for (int i = 0; i <= u_degree; ++i) {
    for (int j = 0; j <= v_degree; ++j) {
      if (i < u_degree)
        hulls[kU].points.push_back((net.at(i + 1, j) - net.at(i, j)) *
                                   (u_degree / cell.u.length()));
      if (j < v_degree)
        hulls[kV].points.push_back((net.at(i, j + 1) - net.at(i, j)) *
                                   (v_degree / cell.v.length()));
    }
  }
  return CrossSizes(hulls[kU], hulls[kV]);
}

// The same over a cell of a rational B-surface, within one span each way. There S = X / w for one
// polynomial patch (X, w), whose homogeneous Bezier net BezierNet gives, and Su = (Xu - S wu) / w:
// Xu and wu lie in the hulls of the net's differences, scaled, as on a polynomial patch, S in the
// hull of the net's places, its weights being positive, and w between the least and greatest of
// them. The same holds of Sv, and of their cross product over w squared. Measured from a corner of
// the net, which changes neither, the places stay as small as the patch.
std::optional<Interval> RationalDensityOver(const BSurface& surface, const UvBox& cell) {
  constexpr double kRoundingSlack = 1e-9;
  const int u_degree = surface.knots(kU).degree, v_degree = surface.knots(kV).degree;
  if (!(cell.u.length() > 0) || !(cell.v.length() > 0)) return {};
  const std::optional<std::vector<Vec4>> net = surface.BezierNet(cell);
  if (!net) return {};
  Interval weights = Interval::Empty();
  for (const Vec4& vertex : *net) {
    if (!(vertex.w > 0)) return {};
    weights.Include(vertex.w);
  }
  const Vec3 corner = net->front().point();
  const auto at = [&](int i, int j) {
    const Vec4& vertex = (*net)[i * (v_degree + 1) + j];
    return Vec4{vertex.xyz - corner * vertex.w, vertex.w};
  };
  std::array<DerivativeHull, 2> hulls;
  for (DerivativeHull& hull : hulls) hull.rates = Interval::Empty();
  const auto take = [&](int direction, const Vec4& difference) {
    hulls[direction].points.push_back(difference.xyz);
    hulls[direction].rates.Include(difference.w);
  };
  for (int i = 0; i <= u_degree; ++i) {
    for (int j = 0; j <= v_degree; ++j) {
      const Vec4 here = at(i, j);
      for (DerivativeHull& hull : hulls) hull.positions.push_back(here.point());
      if (i < u_degree) take(kU, (at(i + 1, j) - here) * (u_degree / cell.u.length()));
      if (j < v_degree) take(kV, (at(i, j + 1) - here) * (v_degree / cell.v.length()));
    }
  }
  const Interval sizes = CrossSizes(hulls[kU], hulls[kV]);
  return Interval{sizes.low / Square(weights.high) * (1 - kRoundingSlack),
                  sizes.high / Square(weights.low) * (1 + kRoundingSlack)};
}

// The same on a surface spun from a B-curve that is not rational, over a cell within one span of
// it. Turning about the axis changes no size, so Su x Sv is as large as c' x (axis x (c -
// location)) for the profile c at u: c' lies in the hull of the differences of the span's Bezier
// polygon, scaled, and axis x (c - location), linear in c, in the hull of the same for the
// polygon's points.
std::optional<Interval> DensityOver(const Spun& surface, const BCurve& profile, Interval part) {
  const int degree = profile.degree();
  const Net net = profile.Enclose(part);
  if (net.margin != 0 || std::ssize(net.points) != degree + 1 || !(part.length() > 0)) return {};
  DerivativeHull tangents, arms;
  for (int i = 0; i <= degree; ++i) {
    if (i < degree)
      tangents.points.push_back((net.points[i + 1] - net.points[i]) * (degree / part.length()));
    arms.points.push_back(Cross(surface.axis(), net.points[i] - surface.location()));
  }
  return CrossSizes(tangents, arms);
}

// On a B-surface that is not closed, Area's integral taken with bounds of the density over the
// cells between its stops, for the places where it is taken, in place of the density itself: the
// boundary is traced, but the surface is not evaluated inside the face.
double BSurfaceAreaAtLeast(Face face) {
  const BSurface* surface = DomainOf(face)->surface().As<BSurface>();
  if (!surface || surface->range(kU).closed() || surface->range(kV).closed()) return 0;
  const bool rational = surface->data().rational;
  const std::optional<double> least = AreaAtLeastByCells(
      face,
      [&](const UvBox& cell) {
        return rational ? RationalDensityOver(*surface, cell) : DensityOver(*surface, cell);
      },
      [&](int direction) -> const std::vector<double>& { return surface->breaks(direction); });
  return least ? std::max(0.0, *least) : 0;
}

// The same on a surface spun from a B-curve that is neither rational nor periodic. The density
// does not change round the axis, so the turn needs no bound, and one that closes none.
double SpunAreaAtLeast(Face face) {
  const Spun* surface = DomainOf(face)->surface().As<Spun>();
  const BCurve* profile = surface ? surface->profile()->As<BCurve>() : nullptr;
  if (!profile || profile->data().rational || profile->periodic() || surface->range(kU).closed()) {
    return 0;
  }
  const std::vector<double> none;
  const std::optional<double> least = AreaAtLeastByCells(
      face, [&](const UvBox& cell) { return DensityOver(*surface, *profile, cell[kU]); },
      [&](int direction) -> const std::vector<double>& {
        return direction == kU ? profile->breaks() : none;
      });
  return least ? std::max(0.0, *least) : 0;
}

// The courses of the face's loops, and the box of their starts; none where a fin has no curve.
std::optional<std::vector<std::vector<Course>>> LoopCourses(Face face, Box3& box) {
  std::vector<std::vector<Course>> loops;
  for (const Loop loop : face.loops()) {
    std::vector<Course>& courses = loops.emplace_back();
    for (const Fin fin : loop.fins()) {
      std::optional<Course> course = CourseOf(fin);
      if (!course) return std::nullopt;
      box.Include(course->start());
      courses.push_back(std::move(*course));
    }
    if (courses.empty()) loops.pop_back();
  }
  return loops;
}

// For rounding in the chords, and for the error of the integral that Area finds.
double Settled(double least, const Box3& box) {
  constexpr double kRoundingSlack = 1e-9, kIntegralSlack = 1e-6;
  const double rounding = kRoundingSlack * NormSquared(box.max - box.min);
  return std::max(0.0, (least - rounding) * (1 - kIntegralSlack));
}

// What the face's loops enclose seen along the way that they face most, which is never more than
// its area, on whatever surface. The way is that of the polygon through the fins' curves at their
// starts and thirds, which makes a triangle of a loop of one fin. Each fin's reach is that of its
// edge, or of the vertices where it ends, and moving a loop that far changes the area seen by at
// most twice that for each unit of its length.
double SeenAreaAtLeast(Face face, std::span<const KnownLength> known) {
  if (IsMeshFace(face)) return 0;
  Box3 box;
  const std::optional<std::vector<std::vector<Course>>> loops = LoopCourses(face, box);
  if (!loops || loops->empty()) return 0;
  const Vec3 centre = box.centre();
  Vec3 facing;
  double reach = kLinearResolution;
  for (const std::vector<Course>& courses : *loops) {
    std::vector<Vec3> corners;
    for (const Course& course : courses) {
      for (const double fraction : {0.0, 1.0 / 3, 2.0 / 3}) {
        corners.push_back(course.Position(fraction));
      }
    }
    for (std::size_t i = 0; i < corners.size(); ++i) {
      facing += Cross(corners[i] - centre, corners[(i + 1) % corners.size()] - centre) / 2;
    }
  }
  for (const Edge edge : face.edges()) {
    reach = std::max(reach, edge.precision());
    for (const Vertex vertex : {edge.start(), edge.end()}) {
      if (vertex) reach = std::max(reach, vertex.precision());
    }
  }
  if (!(Norm(facing) > 0)) return 0;
  return Settled(LeastIntegral(*loops, PlaneIntegral(Normalised(facing), centre, 2 * reach), known),
                 box);
}

// The bound that the face's surface allows, or 0.
double AreaAtLeastOnSurface(Face face, std::span<const KnownLength> known) {
  const Surface& surface = SurfaceOf(face);
  if (surface.As<BSurface>()) return BSurfaceAreaAtLeast(face);
  if (surface.As<Spun>()) return SpunAreaAtLeast(face);
  const Plane* plane = surface.As<Plane>();
  const RoundSurface* round = surface.As<Cone>() ? nullptr : AsRound(surface);
  // On a torus whose tube reaches the axis the kernel would not trace along the meridian's normal.
  double radius = 0, tube = 0;
  if (const Cylinder* cylinder = surface.As<Cylinder>()) radius = cylinder->radius();
  if (const Sphere* sphere = surface.As<Sphere>()) tube = sphere->radius();
  if (const Torus* torus = surface.As<Torus>()) {
    radius = torus->major_radius();
    tube = torus->minor_radius();
    if (!(radius > tube)) round = nullptr;
  }
  if (!plane && !round) return 0;
  Box3 box;
  const std::optional<std::vector<std::vector<Course>>> loops = LoopCourses(face, box);
  if (!loops || loops->empty()) return 0;

  const Vec3 normal = plane ? plane->frame().axis * (face.sense() ? 1 : -1) : Vec3{};
  const double least =
      plane ? LeastIntegral(*loops, PlaneIntegral(normal, box.centre()), known)
            : LeastIntegral(*loops, RoundIntegral(*round, radius, tube, face.sense(), box.centre()),
                            known);
  return Settled(least, box);
}

}  // namespace

double AreaAtLeast(Face face) { return AreaAtLeast(face, {}); }

double AreaAtLeast(Face face, std::span<const KnownLength> known, double enough) {
  // The bounds on splines and spun surfaces are integrals over the face's domain, which cost far
  // more than following its loops.
  const Surface& surface = SurfaceOf(face);
  std::optional<double> seen;
  if (enough < kInfinity && (surface.As<BSurface>() || surface.As<Spun>())) {
    seen = SeenAreaAtLeast(face, known);
    if (*seen >= enough) return *seen;
  }
  const double least = AreaAtLeastOnSurface(face, known);
  if (least > 0) return least;
  return seen ? *seen : SeenAreaAtLeast(face, known);
}

}  // namespace qk
