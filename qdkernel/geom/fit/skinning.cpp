/*
 * Builds a position function over the unit square from curves and hands it to FitFunction, which
 * turns it into a surface. Both entry points first wrap their curves in a CurveFamily, which puts
 * them on one shared parameter and remembers the points it has computed. A skin then runs a spline
 * across the sections at a given u and adds the bulges of its rails, while a Coons patch blends
 * two opposite pairs. The stations must be known before the rails are matched, because a rail is
 * splined over them.
 */
#include "qdkernel/geom/fit/skinning.h"

#include <map>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/fit/arc_length.h"
#include "qdkernel/geom/fit/points/point_fit.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

constexpr Interval kUnit{0, 1};
constexpr int kProbesPerPiece = 2;
constexpr int kSpacingSamples = 16;
// Where the curves have more probes between them than this spacing gives, even ones do.
constexpr double kProbeSpacing = 1e-3;

// Curves that run side by side, on one parameter in [0, 1] that is kept unless it is unsteady.
class CurveFamily {
 public:
  explicit CurveFamily(std::span<const BCurveData> curves) {
    for (const BCurveData& data : curves) {
      curves_.push_back(std::make_shared<BCurve>(Rescaled(data, kUnit)));
      probes_ = Merged(probes_, ProbeParameters(*curves_.back(), kUnit, kProbesPerPiece));
    }
    // Summing the speeds gives one map for the whole family, so equal s still means matching
    // points on the curves. A section that is a point adds nothing, and the others set the pace.
    const SpeedFunction speed = [curves = curves_](double t, Side side) {
      double sum = 0;
      for (const BCurvePtr& curve : curves) sum += Norm(curve->Evaluate(t, 1, side).d1);
      return sum;
    };
    if (!IsSteady(speed, probes_)) map_ = ArcLengthMap(speed, probes_);
    probes_ = map_.ToEven(probes_);
    if (probes_.size() * kProbeSpacing > 1) {
      probes_ = Subdivided(std::array{0.0, 1.0}, 1 / kProbeSpacing);
    }
  }

  const std::vector<double>& probes() const { return probes_; }

  // The point of each curve.
  const std::vector<Vec3>& At(double s) const {
    auto [entry, is_new] = known_.try_emplace(s);
    if (!is_new) return entry->second;
    const double t = map_.FromEven(s);
    for (const BCurvePtr& curve : curves_) entry->second.push_back(curve->Position(t));
    return entry->second;
  }

  bool IsSmoothRing() const {
    return std::ranges::all_of(curves_, [](const BCurvePtr& curve) {
      return Distance(curve->Position(0), curve->Position(1)) <= kLinearResolution &&
             AngleBetween(curve->Tangent(0), curve->Tangent(1, Side::kBelow)) < kSmoothSeamAngle;
    });
  }

 private:
  std::vector<BCurvePtr> curves_;
  std::vector<double> probes_;
  ArcLengthMap map_;
  // Filled by At although that is const, so threads must not share a family without a lock. Map
  // nodes stay put, so references that At returned outlive later insertions.
  mutable std::map<double, std::vector<Vec3>> known_;
};

// The parameters of the sections, by the mean distance between them. Empty if two coincide.
std::vector<double> Stations(const CurveFamily& sections) {
  std::vector<double> stations(sections.At(0).size());
  for (int i = 0; i <= kSpacingSamples; ++i) {
    const std::vector<double> chords = ChordParameters(sections.At(double(i) / kSpacingSamples));
    // The 17 samples weighted by 1/16 sum to 17/16 of the mean; dividing by the last station below
    // cancels that. Three sections 3 and then 1 apart end up at 0, 0.75 and 1.
    for (size_t k = 0; k < chords.size(); ++k) stations[k] += chords[k] / kSpacingSamples;
  }
  const auto coincide = [](double a, double b) { return b - a <= kLinearResolution; };
  if (std::ranges::adjacent_find(stations, coincide) != stations.end()) return {};
  const double length = stations.back();
  for (double& station : stations) station /= length;
  return stations;
}

BCurveData Through(std::vector<Vec3> points, const std::vector<double>& stations) {
  const std::optional<CurveFit> fit = FitPoints({std::move(points), stations, false, {}}, 0);
  Require(fit.has_value(), QK_ERROR_no_surface_made);
  return fit->data;
}

// How far a rail departs from the spline through its points at the sections: nothing at each
// section, so that adding it to a side of the skin keeps those.
class RailBulge {
 public:
  // Nothing unless the rail passes within `reach` of `corners` in order.
  static std::optional<RailBulge> Of(BCurveData data, std::span<const Vec3> corners,
                                     const std::vector<double>& stations, double reach) {
    const BCurve given(data);
    // The first two corners alone decide the direction; the loop below then holds the others to
    // it.
    if (Nearest(given, corners[0]).t > Nearest(given, corners[1]).t) data = Reversed(data);
    const auto rail = std::make_shared<BCurve>(std::move(data));
    std::vector<Vec3> parameters, points;
    Interval ahead = rail->interval();
    for (const Vec3& corner : corners) {
      const CurvePoint met = Nearest(*rail, corner, ahead);
      if (met.distance > reach) return std::nullopt;
      // The parameter travels in x so that Through can spline it like a point; At reads it back
      // from there.
      parameters.push_back({met.t, 0, 0});
      points.push_back(met.position);
      // The next search starts just past this hit, so the parameters cannot run backwards along
      // the rail. The clamp keeps the interval valid when the hit is at the rail's end.
      ahead.low = std::min(met.t + kParameterResolution, ahead.high);
    }
    return RailBulge(rail, Through(parameters, stations), Through(points, stations));
  }

  Vec3 At(double v) const {
    return rail_->Position(HomogeneousAt(parameter_, v).xyz.x) - HomogeneousAt(plain_, v).xyz;
  }

 private:
  RailBulge(BCurvePtr rail, BCurveData parameter, BCurveData plain)
      : rail_(std::move(rail)), parameter_(std::move(parameter)), plain_(std::move(plain)) {}

  BCurvePtr rail_;
  BCurveData parameter_, plain_;
};

}  // namespace

std::optional<SurfaceFit> FitSkin(std::span<const BCurveData> sections,
                                  std::span<const BCurveData> rails, double reach,
                                  double tolerance) {
  const CurveFamily family(sections);
  const std::vector<double> stations = Stations(family);
  // Catches both coinciding sections, which leave no stations, and a single section, which leaves
  // one.
  if (stations.size() < 2) return std::nullopt;

  std::array<std::optional<RailBulge>, 2> bulges;
  for (const BCurveData& rail : rails) {
    const auto follows = [&](int side) {
      // A side takes one rail, and side 0 is tried first. A rail that finds its side taken or out
      // of reach makes the whole skin fail, as a third rail must.
      return !bulges[side] &&
             (bulges[side] = RailBulge::Of(rail, family.At(side), stations, reach));
    };
    if (!follows(0) && !follows(1)) return std::nullopt;
  }
  // The two sides of a closed skin must move alike.
  const bool periodic = family.IsSmoothRing();
  if (bulges[0] &&
      std::ranges::all_of(sections, [](const BCurveData& s) { return s.knots.closed; })) {
    // With equal bulges the weights 1 - u and u add up to 1, so the whole ring shifts by the same
    // amount at a given v.
    bulges[1] = bulges[0];
  }

  // Keeps one cross spline per exact u, so further v on the same column cost no new fit.
  std::map<double, BCurveData> columns;
  const auto position = [&](Vec2 uv) {
    const auto [column, is_new] = columns.try_emplace(uv.u);
    if (is_new) column->second = Through(family.At(uv.u), stations);
    Vec3 point = HomogeneousAt(column->second, uv.v).xyz;
    // The bulge fades linearly towards the other side: at u = 0.25 the skin takes three quarters
    // of the first and a quarter of the second.
    if (bulges[0]) point += bulges[0]->At(uv.v) * (1 - uv.u);
    if (bulges[1]) point += bulges[1]->At(uv.v) * uv.u;
    return point;
  };
  const std::array directions{FitDirection{family.probes(), kCubic, periodic},
                              FitDirection{Subdivided(stations, 2 * kProbesPerPiece)}};
  return FitFunction(position, directions, tolerance);
}

SurfaceFit FitCoonsPatch(const std::array<BCurveData, 4>& sides, double tolerance) {
  // The sides run round the patch, so the third and fourth are reversed to run with u and v like
  // their opposites.
  const CurveFamily along_u(std::array{sides[0], Reversed(sides[2])});
  const CurveFamily along_v(std::array{Reversed(sides[3]), sides[1]});
  const auto ruled = [](const CurveFamily& pair, double along, double across) {
    const std::vector<Vec3>& ends = pair.At(along);
    return Lerp(ends[0], ends[1], across);
  };
  const auto position = [&](Vec2 uv) {
    const Vec3 corners = Lerp(ruled(along_u, 0, uv.v), ruled(along_u, 1, uv.v), uv.u);
    // Both ruled surfaces contain the bilinear one through the corners, so it is taken off once.
    // At u = 0 the two along_u terms cancel and the left side remains.
    return ruled(along_u, uv.u, uv.v) + ruled(along_v, uv.v, uv.u) - corners;
  };
  return FitFunction(position, {FitDirection{along_u.probes()}, FitDirection{along_v.probes()}},
                     tolerance);
}

}  // namespace qk
