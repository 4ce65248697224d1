/*
 * Builds the general surface algorithms on a class's parameter ranges and its Jet. Normals come
 * from first derivatives and fall back on limits where a partial vanishes or the two are parallel;
 * poles are then judged by those normals. Enclose samples the pieces between breaks into a net
 * with a margin, and Bounds refines such nets until they fit closely. Poles, breaks and the root
 * cell are made on first request and held in Derived for the life of the surface.
 */
#include "qdkernel/geom/surface.h"

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

// Partials that are closer to parallel than this span no tangent plane.
constexpr double kLeastSine = 1e-9;

// Compares squared sines, so the lengths of the partials do not matter and no root is taken. The
// strict sign makes a zero vector fail, as 0 > 0 is false.
bool SpansPlane(const Vec3& a, const Vec3& b) {
  return NormSquared(Cross(a, b)) > Square(kLeastSine) * NormSquared(a) * NormSquared(b);
}

// +1 or -1: the way from `t` into the piece that `side` asks for.
double Inward(Interval range, double t, Side side) {
  // At an end only one way leads inward, so `side` gives way there: on [0, 10], t = 10 yields -1
  // even for kAbove.
  if (side == Side::kAny || !range.Contains(t, -SideSlack(range))) return t < range.mid() ? 1 : -1;
  return side == Side::kAbove ? 1 : -1;
}

// Whether a partial is so short that its whole parameter line would be one point.
bool Vanishes(const Surface& surface, const SurfaceJet& jet, int direction) {
  return NormSquared(jet.d(direction)) * Square(surface.range(direction).interval.length()) <
         Square(kLinearResolution);
}

Vec3 LimitNormal(const Surface& surface, Vec2 uv, Sides sides) {
  constexpr double kDominance = 1e3;
  const UvBox box = surface.uv_box();
  // Scaled by the range, so that a fraction of `inward` is a fraction of the whole surface.
  const Vec2 inward{Inward(box.u, uv.u, sides.u) * box.u.length(),
                    Inward(box.v, uv.v, sides.v) * box.v.length()};
  const SurfaceJet jet = surface.Evaluate(uv, 2, sides);
  // A vanishing partial points the way it grows: off a pole, or else along its own line.
  const auto limit = [&](int direction) {
    if (!Vanishes(surface, jet, direction)) return jet.d(direction);
    // The first-order change of the partial over an inward step. On a unit sphere at v = pi/2, duv
    // is -e'(u) and the inward v step is -pi, so du grows as pi e'(u), the direction it has just
    // below the pole.
    const Vec3 across = jet.duv * inward[1 - direction];
    const Vec3 along = jet.dd(direction) * inward[direction];
    const Vec3 growth = NormSquared(across) > NormSquared(along) ? across : along;
    // A zero vector fails SpansPlane and so sends the search on to the samples below.
    if (Norm(growth) * box[direction].length() < kLinearResolution) return Vec3{};
    return Norm(growth) > kDominance * Norm(jet.d(direction)) ? growth : jet.d(direction);
  };
  const Vec3 du = limit(kU), dv = limit(kV);
  if (SpansPlane(du, dv)) return Normalised(Cross(du, dv));

  SurfaceJet near;
  // Goes from a ten-millionth to a tenth of the range, so the first usable sample is the closest
  // one tried. If none is usable, the last one stands.
  for (double fraction : {1e-7, 1e-5, 1e-3, 1e-1}) {
    near = surface.Evaluate(uv + inward * fraction, 1);
    const bool vanishes = Vanishes(surface, near, kU) || Vanishes(surface, near, kV);
    if (!vanishes && SpansPlane(near.du, near.dv)) break;
  }
  return Normalised(Cross(near.du, near.dv));
}

Pole MakePole(const Surface& surface, int direction, bool at_high_end) {
  constexpr int kProbes = 6;
  constexpr double kSharpAngle = 1e-3;
  const Interval range = surface.range(direction).interval;
  const Interval other = surface.range(1 - direction).interval;
  const double parameter = at_high_end ? range.high : range.low;
  const Vec2 middle = UvWith(direction, parameter, other.mid());
  const Vec3 normal = surface.Normal(middle);
  bool sharp = false;
  for (int i = 0; i < kProbes && !sharp; ++i) {
    // Probes lie at 1/12, 3/12, ... 11/12 of the side, clear of its ends. A sphere gives the same
    // normal at each, while a cone's normals turn with u and make the apex sharp.
    const Vec2 uv = UvWith(direction, parameter, other.At((i + 0.5) / kProbes));
    sharp = AngleBetween(surface.Normal(uv), normal) > kSharpAngle;
  }
  return {direction, parameter, at_high_end, surface.Position(middle), sharp};
}

std::vector<double> Subdivided(const std::vector<double>& pieces) {
  // One piece gets 6 steps, two to six pieces get 4 each, more get 2 each. Two is the least that
  // leaves every piece an inner value, which Enclose needs to measure sag. {0, 1, 2} gives nine
  // values, the shared end 1 only once.
  const int steps = pieces.size() == 2 ? 6 : pieces.size() < 8 ? 4 : 2;
  std::vector<double> values{pieces.front()};
  for (size_t i = 1; i < pieces.size(); ++i) {
    const Interval piece{pieces[i - 1], pieces[i]};
    for (int k = 1; k <= steps; ++k) values.push_back(piece.At(1.0 * k / steps));
  }
  return values;
}

// As for curves: splits wherever the net sticks out of the box of the points seen so far.
void GrowBounds(const Surface& surface, const UvBox& part, int depth, Box3& inner, Box3& outer) {
  constexpr double kSlack = 0.01;
  for (double s : {0.0, 0.5, 1.0}) {
    for (double t : {0.0, 0.5, 1.0}) inner.Include(surface.Position(part.At(s, t)));
  }
  const Box3 box = surface.Enclose(part).Bounds();
  // `inner` holds true surface points and is shared by the whole recursion, so what one quarter
  // adds can let later ones stop sooner. `outer` takes whole enclosures only, even when the depth
  // runs out, so stopping early costs tightness and not cover.
  const double slack = kSlack * inner.diagonal();
  if (depth == 0 || (inner.Contains(box.min, slack) && inner.Contains(box.max, slack))) {
    outer.Include(box);
    return;
  }
  for (int i = 0; i < 4; ++i) GrowBounds(surface, Quarter(part, i), depth - 1, inner, outer);
}

}  // namespace

std::unique_ptr<PlacedJets> Surface::JetsAt(int, int) const { return nullptr; }

Vec2 SurfaceJet::Pull(const Vec3& offset) const {
  constexpr double kLeastRatio = 1e-12;
  const Vec3 normal = Cross(du, dv);
  const double uu = NormSquared(du), vv = NormSquared(dv), area_squared = NormSquared(normal);
  // Solves offset = du s + dv t by cross products; the part of `offset` along the normal drops
  // out. The test is relative to the longer partial, so it does not depend on the model's scale.
  if (area_squared > Square(kLeastRatio * std::max(uu, vv))) {
    return Vec2{Dot(Cross(offset, dv), normal), Dot(Cross(du, offset), normal)} / area_squared;
  }
  if (uu == 0 && vv == 0) return {};
  // Projects on the longer partial alone: du = (2, 0, 0), dv = 0 and offset (1, 0, 0) give the
  // step {0.5, 0}.
  return uu > vv ? Vec2{Dot(offset, du) / uu, 0} : Vec2{0, Dot(offset, dv) / vv};
}

// An empty optional means not yet computed, which differs from a computed list that is empty, as
// for a surface without breaks.
struct Surface::Derived {
  std::optional<std::vector<Pole>> poles;
  std::array<std::optional<std::vector<double>>, 2> breaks;
  std::unique_ptr<SurfaceCell> root_cell;
};

Surface::Surface(const ParameterRange& u, const ParameterRange& v) : ranges_{u, v} {}
Surface::Surface(const std::array<ParameterRange, 2>& ranges) : ranges_(ranges) {}
Surface::Surface(const Surface& other) : Geometry(other), ranges_(other.ranges_) {}
// Defined here because deleting Derived and SurfaceCell needs their complete types.
Surface::~Surface() = default;

Surface::Derived& Surface::derived() const {
  // Made once and never replaced, so references into it that poles(), breaks() and root_cell()
  // return stay good as long as the surface.
  if (!derived_) derived_ = std::make_unique<Derived>();
  return *derived_;
}

Vec3 Surface::Normal(Vec2 uv, Sides sides) const {
  const SurfaceJet jet = Jet(uv, 1, sides);
  // The second derivatives that the limit needs are evaluated only for these singular places.
  if (Vanishes(*this, jet, kU) || Vanishes(*this, jet, kV) || !SpansPlane(jet.du, jet.dv)) {
    return LimitNormal(*this, uv, sides);
  }
  return Normalised(Cross(jet.du, jet.dv));
}

const std::vector<Pole>& Surface::poles() const {
  std::optional<std::vector<Pole>>& known = derived().poles;
  if (known) return *known;
  std::vector<Pole> poles;
  for (int direction : {kU, kV}) {
    const ParameterRange& range = ranges_[direction];
    if (range.low == Bound::kCollapsed) poles.push_back(MakePole(*this, direction, false));
    if (range.high == Bound::kCollapsed) poles.push_back(MakePole(*this, direction, true));
  }
  // Stored only once all poles are made. MakePole calls the virtual Normal meanwhile, so no
  // override of Normal may ask for poles(): it would recurse without end.
  return known.emplace(std::move(poles));
}

const std::vector<double>& Surface::breaks(int direction) const {
  std::optional<std::vector<double>>& breaks = derived().breaks[direction];
  if (!breaks) breaks = FindBreaks(direction);
  return *breaks;
}

std::vector<double> Surface::Pieces(int direction, Interval part) const {
  return PiecesBetween(breaks(direction), ranges_[direction], part);
}

// A grid of positions. The margin is their sag at twice the step, so some four times what is
// needed.
Net Surface::Enclose(const UvBox& part) const {
  const std::vector<double> us = Subdivided(Pieces(kU, part.u)),
                            vs = Subdivided(Pieces(kV, part.v));
  Net net;
  net.columns = static_cast<int>(vs.size());
  for (double u : us) {
    // On the edge of `part` the side within it is taken, so that a break there does not bring in
    // the neighbouring piece.
    for (double v : vs) net.points.push_back(Jet({u, v}, 0, SidesWithin(part, {u, v})).p);
  }
  Vec2 sag;
  for (int i = 0; i < net.rows(); ++i) {
    for (int j = 0; j < net.columns; ++j) {
      if (i > 0 && i + 1 < net.rows()) {
        sag.u =
            std::max(sag.u, DistanceToSegment(net.at(i - 1, j), net.at(i + 1, j), net.at(i, j)));
      }
      if (j > 0 && j + 1 < net.columns) {
        sag.v =
            std::max(sag.v, DistanceToSegment(net.at(i, j - 1), net.at(i, j + 1), net.at(i, j)));
      }
    }
  }
  // The sags of the two directions can add up at one point, so the margin is their sum and not the
  // greater.
  net.margin = sag.u + sag.v;
  return net;
}

Box3 Surface::Bounds(const UvBox& part) const {
  constexpr int kMaxDepth = 4;
  Box3 inner, outer;
  GrowBounds(*this, part, kMaxDepth, inner, outer);
  return outer;
}

const SurfaceCell& Surface::root_cell() const {
  std::unique_ptr<SurfaceCell>& root_cell = derived().root_cell;
  if (!root_cell) root_cell = std::make_unique<SurfaceCell>(*this, uv_box());
  return *root_cell;
}

std::optional<Vec2> Surface::Invert(const Vec3&) const { return std::nullopt; }

std::vector<double> Surface::FindBreaks(int) const { return {}; }

CurveJet Compose(const SurfaceJet& s, const CurveJet& uv, int order) {
  const auto second = [&](Vec2 a, Vec2 b) {
    return s.duu * (a.u * b.u) + s.duv * (a.u * b.v + a.v * b.u) + s.dvv * (a.v * b.v);
  };
  // `s` must have been evaluated at the curve's point uv.p, to at least `order`; nothing here
  // checks it. The curve's third coordinate is dropped.
  const Vec2 a = InPlane(uv.d1), b = InPlane(uv.d2);
  CurveJet jet;
  jet.p = s.p;
  if (order >= 1) jet.d1 = s.Push(a);
  if (order >= 2) jet.d2 = s.Push(b) + second(a, a);
  if (order >= 3) {
    // The chain rule's third order: 3 S''(c', c'') and the cubic form, whose mixed terms duuv and
    // duvv each count three times.
    jet.d3 = s.Push(InPlane(uv.d3)) + second(a, b) * 3 +
             (s.duuu * a.u + s.duuv * (3 * a.v)) * Square(a.u) +
             (s.dvvv * a.v + s.duvv * (3 * a.u)) * Square(a.v);
  }
  return jet;
}

Interval PrincipalCurvatures(const SurfaceJet& jet) {
  if (!SpansPlane(jet.du, jet.dv)) return {};
  // The second fundamental form on an orthonormal pair of tangents is symmetric, so its
  // eigenvalues come without cancellation.
  const Vec3 normal = Normalised(Cross(jet.du, jet.dv)), x = Normalised(jet.du);
  // The parameter steps that move the point by one unit along x and along the tangent square to
  // it. On a cylinder of radius 2, du has length 2, so a = {1/2, 0} and b = {0, 1}.
  const Vec2 a = jet.Pull(x), b = jet.Pull(Cross(normal, x));
  const double l = Dot(jet.duu, normal), m = Dot(jet.duv, normal), n = Dot(jet.dvv, normal);
  const auto form = [&](Vec2 p, Vec2 q) {
    return l * p.u * q.u + m * (p.u * q.v + p.v * q.u) + n * p.v * q.v;
  };
  const double mean = (form(a, a) + form(b, b)) / 2;
  // Half the difference of the diagonal entries, joined with the off-diagonal one. For that
  // cylinder l = -2, so form(a, a) = -1/2 and form(b, b) = 0; mean -1/4 and spread 1/4 give [-1/2,
  // 0].
  const double spread = std::hypot(form(a, a) - mean, form(a, b));
  return {mean - spread, mean + spread};
}

}  // namespace qk
