#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/descent.h"
#include "qdkernel/geom/numeric/roots.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// Every chord of a patch is a blend of its two partials, so it cannot be zero while those keep
// apart.
bool IsOneToOne(const DirectionCone& du, const DirectionCone& dv) {
  return !du.MayBeParallelTo(dv);
}

// Adds a contact, as part of a known one whose regions it touches.
void Merge(std::vector<SurfaceSelfContact>& contacts, const SurfaceSelfContact& found) {
  for (SurfaceSelfContact& known : contacts) {
    if (!std::ranges::equal(known.regions, found.regions, &UvBox::Overlaps)) continue;
    for (size_t i = 0; i < known.regions.size(); ++i) known.regions[i].Include(found.regions[i]);
    return;
  }
  contacts.push_back(found);
}

// The most that `weight_a(i) / weight_b(i)` grows over i < n, as a fraction, with room for
// rounding.
template <class A, class B>
double RatioSpread(int n, const A& weight_a, const B& weight_b) {
  double least = kInfinity, most = 0;
  for (int i = 0; i < n; ++i) {
    const double ratio = weight_a(i) / weight_b(i);
    least = std::min(least, ratio);
    most = std::max(most, ratio);
  }
  return most / least - 1 + 8 * kEpsilon;
}

// Whether no two points of a rational Bezier patch make a contact, where the excursion between them
// is measured at points of the straight way between them in the parameters. `net` is the patch's
// homogeneous vertices, `columns` of them along v. The patch must be thin `across` one parameter
// and turn little along the other.
//
// Say S bounds the distance between two points of one line across (at one value s along), and the
// derivative along lies in a cone {d : d.e >= c |d|}. Take two points x and y, and z between them,
// and let l be the length from x's value of s to y's along the line through y. Then |z - y| <=
// S + l, going across and then along; and |x - y| >= c l - S, as the chord of that line is at
// least c l along e. A contact needs an excursion E > kLeastExcursion and a gap of at most
// k E (k = kSharpestCorner), so l > kLeastExcursion - S and c l - S <= k (l + S), which cannot
// both hold once S (1 + (1 + k) / (c - k)) <= kLeastExcursion.
//
// Both bounds come from the net. A line across is a rational Bezier curve with positive weights, so
// it lies in the hull of its vertices; those blend the vertices of the net's lines across, each
// with the same factors but for how the weights of one line differ from another's. So S is the
// widest line of the net across, plus that spread times the size of the net. The derivative along
// is a positive blend of the differences of the vertices of a line along, each of which blends the
// legs of the net along, again up to the spread of the weights; so a cone round the legs, with
// room for that spread, holds the derivatives. The margins cover rounding in the net and in the
// positions that the search compares, which are below `noise`.
bool MeetsNowhere(std::span<const Vec4> net, int columns, int across, double noise) {
  constexpr double kRoom = 1e-3;  // of the least leg along, for the spread of the weights
  const int along = 1 - across;
  const int rows = static_cast<int>(net.size()) / columns;
  const int lines = along == kU ? rows : columns;  // lines across, one for each vertex along
  const int steps = along == kU ? columns : rows;  // the vertices of each
  const auto vertex = [&](int line, int step) -> const Vec4& {
    return along == kU ? net[line * columns + step] : net[step * columns + line];
  };

  Box3 box;
  for (const Vec4& v : net) {
    if (!(v.w > 0)) return false;
    box.Include(v.point());
  }
  // The size of the net, also as the one that the rounding may make.
  const double size = box.diagonal() + 2 * noise;
  if (!std::isfinite(size)) return false;

  double widest = 0, across_spread = 0, along_spread = 0;
  for (int line = 0; line < lines; ++line) {
    Box3 across_box;
    for (int step = 0; step < steps; ++step) across_box.Include(vertex(line, step).point());
    widest = std::max(widest, across_box.diagonal());
  }
  for (int one = 0; one < steps; ++one) {
    for (int other = one + 1; other < steps; ++other) {
      across_spread = std::max(across_spread, RatioSpread(
                                                  lines, [&](int i) { return vertex(i, one).w; },
                                                  [&](int i) { return vertex(i, other).w; }));
    }
  }
  for (int one = 0; one < lines; ++one) {
    for (int other = one + 1; other < lines; ++other) {
      along_spread = std::max(along_spread, RatioSpread(
                                                steps, [&](int j) { return vertex(other, j).w; },
                                                [&](int j) { return vertex(one, j).w; }));
    }
  }

  const auto leg = [&](int line, int step) {
    return vertex(line + 1, step).point() - vertex(line, step).point();
  };
  Vec3 sum;
  for (int line = 0; line + 1 < lines; ++line) {
    for (int step = 0; step < steps; ++step) {
      const Vec3 l = leg(line, step);
      if (!(NormSquared(l) > 0)) return false;
      sum += Normalised(l);
    }
  }
  if (!(NormSquared(sum) > 0)) return false;
  const Vec3 axis = Normalised(sum);
  double least_leg = kInfinity, least_cosine = 1;
  for (int line = 0; line + 1 < lines; ++line) {
    for (int step = 0; step < steps; ++step) {
      const Vec3 l = leg(line, step);
      least_leg = std::min(least_leg, Dot(l, axis));
      least_cosine = std::min(least_cosine, Dot(l, axis) / Norm(l));
    }
  }
  const double blending = along_spread * size + 2 * noise;
  if (!(least_leg > 0) || !(kRoom * least_leg >= 2 * blending)) return false;
  const double cosine = least_cosine * (1 - kRoom);
  if (!(cosine > kSharpestCorner)) return false;

  const double thickness = widest + across_spread * size + 4 * noise;
  const double needed = thickness * (1 + (1 + kSharpestCorner) / (cosine - kSharpestCorner));
  return needed * (1 + 1e-6) <= kLeastExcursion;
}

class SurfaceSearch {
 public:
  explicit SurfaceSearch(const Surface& surface) : surface_(surface), whole_(surface.uv_box()) {
    Within(surface.root_cell());
    // Round a fold every cell is near many others, and an even sample of those pairs shows it.
    const size_t stride = 1 + suspects_.size() / kMostTests;
    for (size_t i = 0; i < suspects_.size(); i += stride) Test(suspects_[i][0], suspects_[i][1]);
  }

  const std::vector<SurfaceSelfContact>& contacts() const { return contacts_; }

 private:
  static constexpr size_t kMostSuspects = 100000;
  static constexpr size_t kMostTests = 600;
  static constexpr int kSteps = 3;

  // A point of one cell, and where it lies against another.
  struct Probe {
    Vec2 uv;
    SurfacePoint foot;
    double height;
  };

  bool exhausted() const { return suspects_.size() >= kMostSuspects; }

  void Within(const SurfaceCell& cell) {
    if (exhausted() || cell.simple() || IsOneToOne(cell.tangents(kU), cell.tangents(kV))) return;
    Within(cell.child(0));
    Within(cell.child(1));
    ForEachSimplePair(
        cell.child(0), cell.child(1),
        [&](const SurfaceCell& a, const SurfaceCell& b) { return !exhausted() && MayMeet(a, b); },
        [&](const SurfaceCell& a, const SurfaceCell& b) {
          suspects_.push_back({a.part(), b.part()});
        });
  }

  bool MayMeet(const SurfaceCell& a, const SurfaceCell& b) const {
    if (!a.box().Overlaps(b.box(), kLinearResolution)) return false;
    if (Adjoin(a.part(), b.part()) &&
        IsOneToOne(a.tangents(kU).United(b.tangents(kU)), a.tangents(kV).United(b.tangents(kV)))) {
      return false;
    }
    for (const Pole& pole : surface_.poles()) {
      // Two sectors at a pole part if the lines out of it do.
      const int d = pole.direction;
      const DirectionCone &from_a = a.tangents(d), &from_b = b.tangents(d);
      if (a.part()[d].Contains(pole.parameter) && b.part()[d].Contains(pole.parameter) &&
          AngleBetween(from_a.axis, from_b.axis) > from_a.spread + from_b.spread) {
        return false;
      }
    }
    return a.tight_box().Separation(b.tight_box()) <= kLinearResolution;
  }

  bool Adjoin(const UvBox& a, const UvBox& b) const {
    const auto adjoin = [&](int d) {
      Interval both = a[d];
      both.Include(b[d]);
      return a[d].Overlaps(b[d]) || (surface_.range(d).closed() && both == whole_[d]);
    };
    return adjoin(kU) && adjoin(kV);
  }

  void Test(const UvBox& a, const UvBox& b) {
    PollAbort();
    if (MeetNowhere(a, b)) return;
    std::optional<Vec3> position = Pierces(a, b);
    if (!position) position = Pierces(b, a);
    if (position) Merge(contacts_, {{a, b}, *position});
  }

  // Whether neither cell can find a contact on the other. Every place that Pierces compares lies
  // in the box round both, where it is a patch that MeetsNowhere: the probes of a cell lie in it,
  // their feet in the other, and the excursion is measured between those.
  bool MeetNowhere(const UvBox& a, const UvBox& b) const {
    const BSurface* spline = surface_.As<BSurface>();
    if (!spline || !ProbesStayWithin(a) || !ProbesStayWithin(b)) return false;
    UvBox both = a;
    both.u.Include(b.u);
    both.v.Include(b.v);
    // Inside the range Excursion's wrapping leaves every place as it is.
    if (!whole_.Contains(both.At(0, 0)) || !whole_.Contains(both.At(1, 1))) return false;
    // A probe on a side of the box may be evaluated on the polynomial beyond it, which has the
    // same value there unless the surface breaks off.
    for (int d : {kU, kV}) {
      const KnotVector& knots = spline->knots(d);
      for (double end : {both[d].low, both[d].high}) {
        if (knots.Multiplicity(end) > knots.degree && end != whole_[d].low && end != whole_[d].high)
          return false;
      }
    }
    const std::optional<std::vector<Vec4>> net = spline->BezierNet(both);
    if (!net) return false;
    const int columns = spline->knots(kV).degree + 1;
    const double noise = RoundingOf(*spline);
    return MeetsNowhere(*net, columns, kV, noise) || MeetsNowhere(*net, columns, kU, noise);
  }

  // Far more than the rounding in a position on the surface, or in its Bezier nets: those blend
  // the vertices with factors that sum to one, a few hundred at most. The factors are positive
  // only where the weights are: a weight that is not can cancel the others, so that a net whose
  // own weights are positive still rounds without bound, and then no rounding is promised.
  double RoundingOf(const BSurface& spline) const {
    if (!rounding_) {
      Vec3 farthest;
      for (const Vec4& v : spline.data().vertices) {
        if (!(v.w > 0)) return *(rounding_ = kInfinity);
        const Vec3 p = v.point();
        farthest = {std::max(farthest.x, std::abs(p.x)), std::max(farthest.y, std::abs(p.y)),
                    std::max(farthest.z, std::abs(p.z))};
      }
      rounding_ = 1024 * Noise(farthest);
    }
    return *rounding_;
  }

  // Whether the places that Pierces probes in `cell` lie in it. A place between two neighbours of
  // the grid is a + (b - a) s for some s in [0, 1], which rounds to no farther from a than
  // a + (b - a) does; so they do where that gives b exactly, and the grid itself does.
  static bool ProbesStayWithin(const UvBox& cell) {
    for (int d : {kU, kV}) {
      for (int i = 0; i < kSteps; ++i) {
        const double from = cell[d].At(1.0 * i / kSteps), to = cell[d].At(1.0 * (i + 1) / kSteps);
        if (from + (to - from) != to || to + (from - to) != from) return false;
      }
    }
    return true;
  }

  // Where a line of a grid over `a` meets the surface over `b`.
  std::optional<Vec3> Pierces(const UvBox& a, const UvBox& b) const {
    // Every probe sets off from the middle of `b`, so the surface there is evaluated once.
    const SurfaceJet start = StartOfDescent(surface_, b.mid(), b);
    const auto probe = [&](Vec2 uv) {
      const Vec3 point = surface_.Position(uv);
      const SurfacePoint foot =
          Descend(surface_, point, b.mid(), b, {b.u.length(), b.v.length()}, &start).end;
      return Probe{uv, foot,
                   Dot(point - foot.position, surface_.Normal(foot.uv, SidesWithin(b, foot.uv)))};
    };
    const auto crossing = [&](const Probe& from, const Probe& to) -> std::optional<Vec3> {
      if (!(from.height * to.height < 0)) return std::nullopt;
      // The root is mostly the place probed last, and a probe is a function of its place alone.
      std::optional<Probe> newest;
      double newest_at = 0;
      const auto height = [&](double s) {
        newest_at = s;
        return newest.emplace(probe(Lerp(from.uv, to.uv, s))).height;
      };
      const double s = FindRoot(height, {0, 1}, from.height, to.height, kParameterResolution);
      const bool probed =
          newest && std::bit_cast<uint64_t>(newest_at) == std::bit_cast<uint64_t>(s);
      return ContactAt(probed ? *newest : probe(Lerp(from.uv, to.uv, s)));
    };
    std::array<std::array<Probe, kSteps + 1>, kSteps + 1> grid;
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; j <= kSteps; ++j) {
        grid[i][j] = probe(a.At(1.0 * i / kSteps, 1.0 * j / kSteps));
        std::optional<Vec3> found = ContactAt(grid[i][j]);
        if (!found && i > 0) found = crossing(grid[i - 1][j], grid[i][j]);
        if (!found && j > 0) found = crossing(grid[i][j - 1], grid[i][j]);
        if (found) return found;
      }
    }
    return std::nullopt;
  }

  std::optional<Vec3> ContactAt(const Probe& probe) const {
    const SurfacePoint& foot = probe.foot;
    if (foot.distance > kLinearResolution) return std::nullopt;
    // The way from one place to the other may lead over a seam, whether or not that is declared.
    // An image that is the foot itself, bit for bit, would only give the same excursion again.
    std::array<int, 2> images;
    Vec2 over_seam;
    for (int d : {kU, kV}) {
      over_seam[d] = NearestImage(foot.uv[d], probe.uv[d], whole_[d].length());
      images[d] =
          std::bit_cast<uint64_t>(over_seam[d]) == std::bit_cast<uint64_t>(foot.uv[d]) ? 1 : 2;
    }
    double excursion = kInfinity;
    for (int i = 0; i < images[kU]; ++i) {
      for (int j = 0; j < images[kV]; ++j) {
        const Vec2 image{i == 0 ? foot.uv.u : over_seam.u, j == 0 ? foot.uv.v : over_seam.v};
        excursion = std::min(excursion, Excursion(probe.uv, image, foot.position));
      }
    }
    return IsSelfContact(foot.distance, excursion) ? std::optional(foot.position) : std::nullopt;
  }

  double Excursion(Vec2 from, Vec2 to, const Vec3& position) const {
    double farthest = 0;
    for (double fraction : {0.21, 0.5, 0.67}) {
      const Vec2 uv = Lerp(from, to, fraction);
      const Vec3 there = surface_.Position({whole_.u.Wrap(uv.u), whole_.v.Wrap(uv.v)});
      farthest = std::max(farthest, Distance(there, position));
    }
    return farthest;
  }

  const Surface& surface_;
  UvBox whole_;
  std::vector<std::array<UvBox, 2>> suspects_;
  std::vector<SurfaceSelfContact> contacts_;
  mutable std::optional<double> rounding_;
};

// An offset folds where it reaches a centre of curvature of its base.
std::vector<SurfaceSelfContact> FindFolds(const Offset& offset) {
  constexpr int kProbesPerPiece = 4;
  const Surface& base = *offset.base();
  const std::vector<double> us = ProbeParameters(base, kU, base.uv_box(), kProbesPerPiece);
  const std::vector<double> vs = ProbeParameters(base, kV, base.uv_box(), kProbesPerPiece);
  std::vector<SurfaceSelfContact> folds;
  for (size_t i = 1; i < us.size(); ++i) {
    for (size_t j = 1; j < vs.size(); ++j) {
      const UvBox tile{{us[i - 1], us[i]}, {vs[j - 1], vs[j]}};
      const Interval curvatures = PrincipalCurvatures(base.Evaluate(tile.mid(), 2));
      if (std::max(curvatures.low * offset.distance(), curvatures.high * offset.distance()) < 1)
        continue;
      Merge(folds, {{tile}, offset.Position(tile.mid())});
    }
  }
  return folds;
}

// Whether a spun profile cannot make the surface touch itself. Say the profile's net lies within
// `eta` of a half-plane on the axis, so that moving each point of the profile by `eta` at most
// gives a curve Q in it. A spun point of radius r, turned by an angle, is 2 r sin(angle / 2) from
// where it was; two spun points of Q at radii r1, r2, turned theta <= pi apart, are at least as
// far apart as their profile points and as 2 sqrt(r1 r2) theta / pi, while |r1 - r2| is no more
// than their gap, so max(r1, r2) theta <= 2 pi times the gap. The excursion that the search
// measures goes along the straight way in the parameters from one point to the other (or to its
// image over the seam, so that the turn between them is at most pi), and so stays within the arc
// of the profile between them plus r2 theta of the other point. The legs of the net lie within an
// angle whose cosine is c of one direction, and so do the tangents, which makes the arc at most
// the chord over c. So with a gap g the excursion is at most K g + C eta, with K = 1 / c + 2 pi
// and C = 4 / c + 5 pi, and with rounding `noise` in each no contact is possible once
// ((K + 1) noise + C eta) / (1 - K kSharpestCorner) <= kLeastExcursion.
bool SpunProfileMeetsNowhere(const Spun& spun) {
  const std::optional<ProfilePlane> plane = ProfilePlaneOf(spun);
  if (!plane) return false;
  const Net& net = plane->net;
  const double eta = plane->slack, noise = plane->noise;
  Vec3 sum;
  for (size_t i = 1; i < net.points.size(); ++i) {
    const Vec3 leg = net.points[i] - net.points[i - 1];
    if (NormSquared(leg) > 0) sum += Normalised(leg);
  }
  if (!(NormSquared(sum) > 0)) return false;
  const Vec3 along = Normalised(sum);
  double cosine = 1;
  for (size_t i = 1; i < net.points.size(); ++i) {
    // Zero legs are the joins of Bezier pieces.
    const Vec3 leg = net.points[i] - net.points[i - 1];
    if (NormSquared(leg) > 0)
      cosine = std::min(cosine, (Dot(leg, along) - 2 * noise) / (Norm(leg) + 2 * noise));
  }
  if (!(cosine > 0)) return false;
  const double most = (1 + 1e-6) / cosine + 2 * kPi;
  const double spread = (1 + 1e-6) * 4 / cosine + 5 * kPi;
  const double shrink = 1 - most * kSharpestCorner;
  if (!(shrink > 0)) return false;
  return ((most + 1) * noise + spread * eta) / shrink <= kLeastExcursion;
}

// How much longer an arc of a circle may be than its chord, where it is a whole turn or less and
// the way to it the shorter one: a circle is the centre plus cos t A + sin t B, whose speed is at
// most the greatest singular value of (A B), and whose chord over an angle d <= pi is 2 sin(d / 2)
// times a vector of that pair, at least the least one times 2 d / pi. None where the frame is far
// from square.
std::optional<double> ArcPerChord(const Circle& circle) {
  const Frame& frame = circle.frame();
  const Vec3 a = frame.ref * circle.radius(), b = frame.y() * circle.radius();
  const double aa = NormSquared(a), bb = NormSquared(b), ab = Dot(a, b);
  const double mean = (aa + bb) / 2, reach = std::hypot((aa - bb) / 2, ab);
  const double least = mean - reach, most = mean + reach;
  if (!(least > most / 4) || !std::isfinite(most)) return std::nullopt;
  return (1 + 1e-6) * kHalfPi * std::sqrt(most / least);
}

// Whether a whole circle spun about an axis beside it cannot make the surface touch itself. Say its
// net lies within `eta` across the plane of a half-plane on the axis and wholly on the half-plane's
// side. A point of the circle at radius r is then off that plane by r sin(phi) <= eta for an angle
// phi under a right angle, so turning it into the half-plane moves it by r phi <= pi eta / 2: the
// circle goes to a curve Q in the half-plane, and the surface to the one that spins Q, within
// pi eta / 2 of it at the same parameters. Both parameters go round a whole turn, and the search
// measures the excursion from one point to the other also along the way to the nearest image of
// the other, which turns about the axis by theta <= pi and round the circle by an angle d <= pi.
// On it the first point stays within the circle's arc over d plus r2 theta of the second. With a
// gap g, the points of the spun Q are at most g + pi eta apart; that is at least the distance of
// their profile points in the half-plane, and at least 2 sqrt(r1 r2) theta / pi, which with
// |r1 - r2| below it puts r2 theta under 2 pi (g + pi eta). The circle's own points are at most
// pi eta farther apart than Q's, so its arc is at most A (g + 2 pi eta), A being ArcPerChord. So
// the excursion is at most K g + C eta, with K = A + 2 pi and C = 2 pi A + 2 pi^2, and with
// rounding `noise` in each position no contact is possible once
// (2 (K + 1) noise + C eta) / (1 - K kSharpestCorner) <= kLeastExcursion.
bool SpunCircleMeetsNowhere(const Spun& spun) {
  const Circle* circle = spun.profile()->As<Circle>();
  const UvBox whole = spun.uv_box();
  if (!circle || !spun.range(kU).periodic || whole.u.length() != kTwoPi ||
      whole.v.length() != kTwoPi) {
    return false;
  }
  const std::optional<double> arc_per_chord = ArcPerChord(*circle);
  const std::optional<ProfilePlane> plane = ProfilePlaneOf(spun);
  if (!arc_per_chord || !plane) return false;
  const Net& net = plane->net;
  double nearest = kInfinity;
  for (const Vec3& point : net.points)
    nearest = std::min(nearest, Dot(point - spun.location(), plane->outward));
  if (!(nearest - net.margin - plane->noise > 0)) return false;
  const double most = *arc_per_chord + (1 + 1e-6) * kTwoPi;
  const double spread = (1 + 1e-6) * (kTwoPi * *arc_per_chord + 2 * kPi * kPi);
  const double shrink = 1 - most * kSharpestCorner;
  if (!(shrink > 0)) return false;
  return (2 * (most + 1) * plane->noise + spread * plane->slack) / shrink <= kLeastExcursion;
}

std::vector<SurfaceSelfContact> ProfileContacts(const Swept& swept) {
  const Interval v = swept.uv_box().v;
  std::vector<SurfaceSelfContact> contacts;
  for (const auto& [loop, position] : FindSelfContacts(*swept.profile())) {
    contacts.push_back({{{{loop.low, loop.low}, v}, {{loop.high, loop.high}, v}}, position});
  }
  return contacts;
}

}  // namespace

std::vector<SurfaceSelfContact> FindSelfContacts(const Surface& surface) {
  if (const Swept* swept = surface.As<Swept>()) return ProfileContacts(*swept);
  if (const Offset* offset = surface.As<Offset>()) {
    // An inward offset of a cone always folds at the tip, which no face need come near.
    if (offset->base()->As<Cone>()) return {};
    std::vector<SurfaceSelfContact> folds = FindFolds(*offset);
    if (!folds.empty() || IsAnalytic(*offset->base())) return folds;
  } else if (surface.kind() != QK_CLASS_bsurf && surface.kind() != QK_CLASS_spun) {
    return {};
  }
  if (const Spun* spun = surface.As<Spun>()) {
    if (SpunProfileMeetsNowhere(*spun) || SpunCircleMeetsNowhere(*spun)) return {};
  }
  return SurfaceSearch(surface).contacts();
}

}  // namespace qk
