/*
 * Finds where a curve stands still or a surface loses a partial derivative. Control nets come
 * first, since a net whose legs all advance rules a standstill out cheaply; just what is left is
 * searched numerically. Finds that touch are merged, so that one fault is not reported once for
 * each span or patch. Swept and spun surfaces take their faults from the profile, and offsets from
 * the base, while other surfaces that are not B-surfaces give none.
 */
#include "qdkernel/geom/fault/degeneracy.h"

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/descent.h"
#include "qdkernel/geom/numeric/minimise.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// A derivative vanishes where vertices this close would explain it. That is well below the
// resolution, so that moving two vertices apart by the resolution is a cure.
constexpr double kCoincidentVertices = kLinearResolution / 10;
// It must also be this small beside the usual one, or every very short span would count.
constexpr double kCrawlRatio = 1e-3;
// The longest side that is meant to be a pole.
constexpr double kNearlyCollapsed = 1e-5;

// The derivative of a span is its degree over its length times a leg between vertices. For degree
// 3 and length 0.5, legs of kCoincidentVertices thus give 6 times that as speed. At a usual speed
// of 1 the result is capped at 0.001.
double StandstillSpeed(Interval span, int degree, double usual_speed) {
  return std::min(kCoincidentVertices * degree / span.length(), kCrawlRatio * usual_speed);
}

// Whether every leg of the net in `direction` advances along their mean by more than `least`: the
// derivative, a blend of those legs, then cannot vanish.
bool Advances(const Net& net, int direction, double least) {
  // The points are stored row by row, so a step in u skips a whole row. In v the step from the end
  // of one row to the start of the next is no leg: with 4 columns, that from point 3 to point 4 is
  // left out.
  const int stride = direction == kU ? net.columns : 1;
  const auto for_each_leg = [&](const auto& visit) {
    for (size_t i = 0; i + stride < net.points.size(); ++i) {
      if (direction == kU || (i + 1) % net.columns != 0)
        visit(net.points[i + stride] - net.points[i]);
    }
  };
  Vec3 mean;
  // Legs are normalised first, so that a long one does not outweigh the rest in the mean
  // direction.
  for_each_leg([&](const Vec3& leg) { mean += Normalised(leg); });
  mean = Normalised(mean);
  bool advances = true;
  for_each_leg([&](const Vec3& leg) { advances &= Dot(leg, mean) > least; });
  return advances;
}

// The parts of one span at which the curve is at rest.
void AddStandstills(const BCurve& curve, Interval span, double usual_speed,
                    std::vector<Interval>& parts) {
  constexpr int kProbesPerPiece = 4;
  const Net net = curve.Enclose(span);
  if (Advances(net, kU, 2 * kCoincidentVertices)) return;
  const double standstill = StandstillSpeed(span, curve.degree(), usual_speed);
  // The whole net is so small that the span rests throughout, so it is reported as one part rather
  // than probed.
  if (net.Bounds().diagonal() <= standstill * span.length()) return parts.push_back(span);

  const auto speed_squared = [&](double t) {
    // The derivative may jump at a knot, so at the ends of the span it is taken from the inside.
    return NormSquared(curve.Evaluate(t, 1, SideWithin(span, t)).d1);
  };
  const auto add_if_at_rest = [&](Minimum slowest) {
    if (slowest.value <= Square(standstill)) parts.push_back({slowest.at, slowest.at});
    return slowest.value <= Square(standstill);
  };
  // The parts are added in ascending order, on which the merging in Standstills relies. The inside
  // is searched just when neither end is at rest, since the least speed could otherwise lead back
  // to that end.
  const bool low_at_rest = add_if_at_rest({span.low, speed_squared(span.low)});
  if (!low_at_rest && speed_squared(span.high) > Square(standstill)) {
    add_if_at_rest(
        MinimiseOver(speed_squared, ProbeParameters(curve, span, kProbesPerPiece), kEpsilon));
  }
  add_if_at_rest({span.high, speed_squared(span.high)});
}

std::vector<Interval> Standstills(const BCurve& curve) {
  const std::vector<double> pieces = curve.Pieces(curve.interval());
  // A box 10 across over an interval of length 2 gives a usual speed of 5, and so a crawl below
  // 0.005.
  const double usual_speed =
      curve.Enclose(curve.interval()).Bounds().diagonal() / curve.interval().length();
  std::vector<Interval> parts, merged;
  for (size_t i = 1; i < pieces.size(); ++i) {
    AddStandstills(curve, {pieces[i - 1], pieces[i]}, usual_speed, parts);
  }
  for (Interval part : parts) {
    // Adjoining spans both report a knot at which the curve rests: 1 from the span 0 to 1 and 1
    // from the span 1 to 2 become one part.
    if (merged.empty() || !merged.back().Overlaps(part, kParameterResolution))
      merged.push_back(part);
    merged.back().Include(part);
  }
  return merged;
}

// One partial of a surface, as a surface: it vanishes where this one passes through the origin.
class Hodograph final : public AuxiliarySurface {
 public:
  Hodograph(const Surface& surface, int direction)
      : AuxiliarySurface(surface.range(kU), surface.range(kV)),
        surface_(surface),
        direction_(direction) {}

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override {
    // Each derivative of the partial is one order higher on the surface itself, hence the extra
    // order and the shifted terms below.
    const SurfaceJet s = surface_.Evaluate(uv, order + 1, sides);
    if (direction_ == kU) return {s.du, s.duu, s.duv, s.duuu, s.duuv, s.duvv};
    return {s.dv, s.duv, s.dvv, s.duuv, s.duvv, s.dvvv};
  }

  const Surface& surface_;
  int direction_;
};

// The diagonal of the box round the line on which `direction` is `value`.
double LineExtent(const Surface& surface, int direction, double value) {
  constexpr int kSteps = 12;
  const Interval along = surface.range(1 - direction).interval;
  Box3 box;
  for (int i = 0; i <= kSteps; ++i) {
    box.Include(surface.Position(UvWith(direction, value, along.At(1.0 * i / kSteps))));
  }
  return box.diagonal();
}

// Taking the widest of several lines keeps a side that has shrunk to a point from hiding the true
// size.
double WidestLine(const Surface& surface, int direction) {
  double widest = 0;
  for (double fraction : {0.0, 0.3, 0.7, 1.0}) {
    const double value = surface.range(direction).interval.At(fraction);
    widest = std::max(widest, LineExtent(surface, direction, value));
  }
  return widest;
}

// Looks for zeros of one partial of a B-surface, patch by patch.
class StandstillSearch {
 public:
  StandstillSearch(const BSurface& surface, int direction)
      : surface_(surface),
        direction_(direction),
        usual_speed_(WidestLine(surface, 1 - direction) / surface.uv_box()[direction].length()) {}

  // Quarters a patch up to twice, so at most 16 parts reach Solve. A part whose net advances is
  // dropped at once, and the first zero found ends the search of the patch.
  std::optional<Vec2> Find(const UvBox& patch) const { return Find(patch, patch, kMaxDepth); }

 private:
  static constexpr int kMaxDepth = 2;

  std::optional<Vec2> Find(const UvBox& patch, const UvBox& part, int depth) const {
    if (Advances(surface_.Enclose(part), direction_, 2 * kCoincidentVertices)) return std::nullopt;
    if (depth == 0) return Solve(patch, part);
    for (int i = 0; i < 4; ++i) {
      if (const std::optional<Vec2> found = Find(patch, Quarter(part, i), depth - 1)) return found;
    }
    return std::nullopt;
  }

  std::optional<Vec2> Solve(const UvBox& patch, const UvBox& part) const {
    constexpr double kNearPole = 0.05;  // of the patch
    // The distance from the hodograph to the origin is the size of the partial, so the nearest
    // point is the slowest one.
    const SurfacePoint slowest = Descend(Hodograph(surface_, direction_), {}, part.mid(), part,
                                         {part.u.length(), part.v.length()})
                                     .end;
    const int degree = surface_.knots(direction_).degree;
    // The length is that of the patch and not of the part, as it is the patch that is one
    // polynomial span.
    if (slowest.distance > StandstillSpeed(patch[direction_], degree, usual_speed_))
      return std::nullopt;
    // One partial vanishes at a pole by nature, so a zero close by is no fault. For a patch 2 long
    // across the pole, close means within 0.1.
    for (const Pole& pole : surface_.poles()) {
      const double offset = std::abs(slowest.uv[pole.direction] - pole.parameter);
      if (offset <= kNearPole * patch[pole.direction].length()) return std::nullopt;
    }
    return slowest.uv;
  }

  const BSurface& surface_;
  int direction_;
  double usual_speed_;
};

// Finds in patches that touch are one fault.
class DegeneracyList {
 public:
  void Add(const UvBox& surroundings, const SurfaceDegeneracy& found) {
    for (size_t i = 0; i < found_.size(); ++i) {
      // The surroundings are compared rather than the finds, which may be single points that
      // differ a little between neighbouring patches. The first position is kept.
      if (!surroundings_[i].Overlaps(surroundings)) continue;
      surroundings_[i].Include(surroundings);
      found_[i].part.Include(found.part);
      return;
    }
    surroundings_.push_back(surroundings);
    found_.push_back(found);
  }

  const std::vector<SurfaceDegeneracy>& found() const { return found_; }

 private:
  // The two lists run in step: entry i here holds the patches or sides behind entry i of found_.
  std::vector<UvBox> surroundings_;
  std::vector<SurfaceDegeneracy> found_;
};

std::vector<SurfaceDegeneracy> SplineDegeneracies(const BSurface& surface) {
  const UvBox whole = surface.uv_box();
  DegeneracyList list;
  for (int direction : {kU, kV}) {
    for (bool high : {false, true}) {
      // Collapsed sides are listed before the patches, so zeros found in the patches along them
      // join them instead of becoming faults of their own.
      if (!IsNearlyCollapsed(surface, direction, high)) continue;
      UvBox side = whole;
      side[direction].low = side[direction].high = whole[direction].At(high ? 1 : 0);
      list.Add(side, {side, surface.Position(side.mid())});
    }
  }
  const std::vector<double> us = surface.Pieces(kU, whole.u), vs = surface.Pieces(kV, whole.v);
  const Net whole_net = surface.Enclose(whole);
  // A surface no larger than a point, or below one with no extent in a direction, is a single
  // fault, which replaces whatever was listed so far.
  if (whole_net.Bounds().diagonal() <= kLinearResolution)
    return {{whole, whole_net.points.front()}};
  for (int direction : {kU, kV}) {
    if (Advances(whole_net, direction, 2 * kCoincidentVertices)) continue;
    if (WidestLine(surface, 1 - direction) <= kLinearResolution) {
      return {{whole, surface.Position(whole.mid())}};
    }
    const StandstillSearch search(surface, direction);
    for (size_t i = 1; i < us.size(); ++i) {
      PollAbort();
      for (size_t j = 1; j < vs.size(); ++j) {
        const UvBox patch{{us[i - 1], us[i]}, {vs[j - 1], vs[j]}};
        const std::optional<Vec2> uv = search.Find(patch);
        if (uv) list.Add(patch, {{{uv->u, uv->u}, {uv->v, uv->v}}, surface.Position(*uv)});
      }
    }
  }
  return list.found();
}

std::vector<SurfaceDegeneracy> ProfileDegeneracies(const Surface& surface, const Curve& profile) {
  const UvBox whole = surface.uv_box();
  std::vector<SurfaceDegeneracy> found;
  // Where the profile rests, so does the surface, for all v: each find becomes a strip across the
  // whole surface. Those outside its u range are dropped.
  for (const CurveDegeneracy& on_profile : FindDegeneracies(profile)) {
    if (on_profile.part.Overlaps(whole.u))
      found.push_back({{on_profile.part, whole.v}, on_profile.position});
  }
  return found;
}

}  // namespace

std::vector<CurveDegeneracy> FindDegeneracies(const Curve& curve) {
  const Curve& basis = Untrimmed(curve);
  const Interval whole = curve.interval();
  const SpCurve* sp_curve = basis.As<SpCurve>();
  const BCurve* spline = sp_curve ? sp_curve->uv_curve().get() : basis.As<BCurve>();
  if (!spline) return {};
  // A curve that is all one point is reported whole, without a search for slow spots in it.
  if (curve.root_cell().box().diagonal() <= kLinearResolution) {
    return {{whole, curve.Position(whole.mid())}};
  }
  std::vector<CurveDegeneracy> found;
  // The spline is searched over its full interval, so finds are clipped to the trim: a rest from 2
  // to 5 on a curve from 3 to 8 is reported from 3 to 5.
  for (Interval part : Standstills(*spline)) {
    if (part.Overlaps(whole))
      found.push_back({part.Intersection(whole), curve.Position(part.mid())});
  }
  return found;
}

std::vector<SurfaceDegeneracy> FindDegeneracies(const Surface& surface) {
  if (const BSurface* spline = surface.As<BSurface>()) return SplineDegeneracies(*spline);
  if (const Swept* swept = surface.As<Swept>())
    return ProfileDegeneracies(surface, *swept->profile());
  if (const Spun* spun = surface.As<Spun>()) return ProfileDegeneracies(surface, *spun->profile());
  const Offset* offset = surface.As<Offset>();
  if (!offset) return {};
  std::vector<SurfaceDegeneracy> found = FindDegeneracies(*offset->base());
  for (SurfaceDegeneracy& moved : found) {
    // The base reports points of its own, so each is traced to its parameters within the faulty
    // part and evaluated again on the offset.
    moved.position = surface.Position(Nearest(*offset->base(), moved.position, moved.part).uv);
  }
  return found;
}

bool IsNearlyCollapsed(const Surface& surface, int direction, bool high_end) {
  const ParameterRange& range = surface.range(direction);
  if ((high_end ? range.high : range.low) != Bound::kExtendable) return false;
  const double extent = LineExtent(surface, direction, range.interval.At(high_end ? 1 : 0));
  // Short in itself is not enough, or small surfaces would count: a side 5e-6 long also needs a
  // line more than 5e-3 long elsewhere in the same direction.
  return extent < kNearlyCollapsed && extent < kCrawlRatio * WidestLine(surface, direction);
}

}  // namespace qk
