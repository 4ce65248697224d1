#include "qdkernel/geom/intersect/search.h"

#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/intersect/intersection_curve.h"
#include "qdkernel/geom/intersect/march.h"
#include "qdkernel/geom/intersect/seeds.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/iso_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Two findings of one place differ by up to this much where the surfaces cross steeply, and by up
// to that much where they touch.
constexpr double kSameCrossing = 10 * kLinearResolution;
constexpr double kSameTangency = 1e-5;

constexpr int kMarchAttempts = 3;
constexpr double kMarchRefinement = 40;

// In parts of a seed's scale.
constexpr double kFirstStep = 0.1;
constexpr double kCoincidenceRadius = 0.2;
constexpr int kCoincidenceProbes = 8;

std::optional<CurvePoint> PointWithin(const Branch& branch, const Vec3& point, double reach) {
  if (branch.interval == branch.curve->interval())
    return NearestWithin(*branch.curve, point, reach);
  const CurvePoint foot = Nearest(*branch.curve, point, branch.interval);
  return foot.distance <= reach ? std::optional(foot) : std::nullopt;
}

// The sides at which a surface ends.
std::vector<CurvePtr> BordersOf(const Surface& surface) {
  std::vector<CurvePtr> borders;
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface.range(direction);
    for (const auto& [bound, value] :
         {std::pair(range.low, range.interval.low), {range.high, range.interval.high}}) {
      if (bound != Bound::kExtendable) continue;
      if (CurvePtr side = MakeIsoCurve(surface, direction, value).curve) borders.push_back(side);
    }
  }
  return borders;
}

// Traces a branch from each seed that lies on none found before.
class Tracer {
 public:
  Tracer(const SurfacePair& pair, SurfaceIntersection& result) : pair_(pair), result_(result) {}

  void Search(const IntersectionLimits& limits) {
    const std::vector<Seed> ends = FollowSides(limits.box.value_or(Box3::Around({}, kSizeLimit)));
    std::vector<Seed> seeds = FindSeeds(pair_, limits);
    seeds.insert(seeds.end(), ends.begin(), ends.end());
    for (const Seed& seed : seeds) {
      Visit(seed);
      if (result_.coincident) return;
    }
    NoteTouchingPoles();
    // A contact that looked isolated may have turned out to lie on a branch.
    std::erase_if(result_.points,
                  [&](const Vec3& point) { return IsOnBranch(point, kSameTangency); });
  }

 private:
  // Patches that abut smoothly, and blends on their supports, touch along a side. Their curvatures
  // need not differ there, so a march would have nothing to go by. Answers where the sides merely
  // cross the other surface, which is where branches end.
  std::vector<Seed> FollowSides(const Box3& box) {
    std::vector<Seed> crossings;
    for (const int side : {0, 1}) {
      for (const CurvePtr& border : BordersOf(pair_[side])) {
        for (const SurfaceContact& contact :
             IntersectCurveSurface(*border, border->interval(), pair_[1 - side], kOnSurface)) {
          const Vec3& point = contact.closest.point;
          if (contact.kind == ContactKind::kOverlap) {
            FollowIfTangent(*border, {contact.first.t, contact.last.t});
          } else if (const Meeting end = pair_.Measure(point);
                     box.Contains(point) && !end.grazing()) {
            crossings.push_back({end, FeatureSize(pair_[side]) * kFirstStep});
          }
        }
      }
    }
    return crossings;
  }

  // No search is drawn to a pole that only touches the other surface.
  void NoteTouchingPoles() {
    for (const int side : {0, 1}) {
      for (const Pole& pole : pair_[side].poles()) {
        const Meeting meeting = pair_.Measure(pole.position);
        if (meeting.on_both() && !IsKnown(meeting, kSameTangency))
          result_.points.push_back(pole.position);
      }
    }
  }

  void Visit(const Seed& seed) {
    const Meeting& meeting = seed.meeting;
    if (meeting.on_both() && meeting.grazing() && SharesArea(seed)) {
      result_ = {.coincident = true};
      return;
    }
    if (meeting.on_both() && IsKnown(meeting, seed.scale)) return;
    if ((!meeting.on_both() || meeting.grazing()) && VisitTangency(seed)) return;
    const double sine = Norm(meeting.crossing());
    if (meeting.on_both() && sine > kLeastMarchingSine) {
      Trace({meeting, meeting.crossing() / sine}, false, seed.scale);
    }
  }

  bool IsOnBranch(const Vec3& point, double reach) const {
    return std::ranges::any_of(result_.branches, [&](const Branch& branch) {
      return PointWithin(branch, point, reach).has_value();
    });
  }

  // Whether the meeting is a known one. Grazing surfaces lie together over a whole band, any point
  // of which stands for the same contact.
  bool IsKnown(const Meeting& meeting, double scale) const {
    const auto joins = [&](const Vec3& known) {
      const auto lie_together = [&](double fraction) {
        const Meeting between = pair_.Measure(Lerp(meeting.point, known, fraction), meeting);
        return FootOn(pair_[1], between.feet[0].position, between.feet[1].uv).distance <=
               2 * kLinearResolution;
      };
      const double distance = Distance(meeting.point, known);
      return distance <= kSameCrossing ||
             (distance <= scale && std::ranges::all_of(std::array{0.5, 0.25, 0.75}, lie_together));
    };
    const double reach = meeting.grazing() ? scale : kLinearResolution / kGrazingSine;
    const auto passes = [&](const Branch& branch) {
      const std::optional<CurvePoint> foot = PointWithin(branch, meeting.point, reach);
      return foot && joins(foot->position);
    };
    return std::ranges::any_of(result_.branches, passes) ||
           std::ranges::any_of(result_.points, joins);
  }

  void FollowIfTangent(const Curve& border, Interval part) {
    const auto grazes = [&](double fraction) {
      return pair_.Measure(border.Position(part.At(fraction))).grazing();
    };
    if (!std::ranges::all_of(std::array{0.1, 0.5, 0.9}, grazes) ||
        IsOnBranch(border.Position(part.mid()), kSameTangency)) {
      return;
    }
    const Guide guide{border, part, kSameCrossing, false, true};
    if (const GuidedBranch found = IntersectAlong(pair_[0], pair_[1], guide)) {
      result_.branches.push_back(found.branch);
    }
  }

  // True if the seed belongs to a place where the surfaces touch.
  bool VisitTangency(const Seed& seed) {
    const std::optional<Tangency> tangency = pair_.SettleTangent(seed.meeting, 2 * seed.scale);
    if (!tangency || !tangency->meeting.on_both()) return false;
    const Vec3& point = tangency->meeting.point;
    // The branches of a saddle have seeds of their own, unless they part too slowly for that.
    if (tangency->shape == Tangency::Shape::kSaddle) {
      return Distance(point, seed.meeting.point) < kFirstStep * seed.scale;
    }
    if (IsKnown(tangency->meeting, seed.scale)) return true;
    if (tangency->shape == Tangency::Shape::kIsolated) result_.points.push_back(point);
    if (tangency->shape == Tangency::Shape::kValley) {
      Trace({tangency->meeting, tangency->direction}, true, seed.scale);
    }
    return true;
  }

  bool SharesArea(const Seed& seed) const {
    const Frame plane = Frame::About(seed.meeting.point, seed.meeting.feet[0].normal);
    int shared = 0;
    for (int i = 0; i < kCoincidenceProbes; ++i) {
      const Vec3 spoke = plane.Radial(kTwoPi * i / kCoincidenceProbes);
      const Meeting probe =
          pair_.Measure(plane.location + spoke * (kCoincidenceRadius * seed.scale), seed.meeting);
      const auto& [a, b] = probe.feet;
      if (!a.square() || !b.square()) continue;
      if (FootOn(pair_[1], a.position, b.uv).distance > kLinearResolution) return false;
      ++shared;
    }
    return 2 * shared > kCoincidenceProbes;
  }

  // A long step can pass over a short stretch where the branch leaves a surface. No curve then
  // fits, and the march is repeated in shorter steps.
  void Trace(const Station& seed, bool touching, double scale) {
    double max_step = kSizeLimit;
    for (int attempt = 1; attempt <= kMarchAttempts; ++attempt) {
      const std::vector<Station> stations =
          March(pair_, seed, touching, {kFirstStep * scale, max_step});
      Box3 extent;
      for (const Station& station : stations) extent.Include(station.point());
      if (extent.diagonal() < kSameCrossing) {
        result_.points.push_back(seed.point());
        return;
      }
      if (const std::optional<Branch> branch = BranchThrough(stations)) {
        result_.branches.push_back({branch->curve, branch->interval, touching});
        return;
      }
      max_step = extent.diagonal() / std::pow(kMarchRefinement, attempt);
    }
    Refuse(QK_ERROR_tolerance_not_met);
  }

  std::optional<Branch> BranchThrough(std::span<const Station> stations) const {
    if (IsAnalytic(pair_[0]) && IsAnalytic(pair_[1])) {
      std::vector<Vec3> points;
      for (const Station& station : stations) points.push_back(station.point());
      if (auto simple = RecogniseSimpleCurve(pair_, points, kSameTangency)) return simple;
    }
    const BCurvePtr chart = FitChart(pair_, stations, kSameTangency);
    if (!chart) return std::nullopt;
    return Branch{std::make_shared<IntersectionCurve>(Share(pair_[0]), Share(pair_[1]), chart),
                  chart->interval()};
  }

  const SurfacePair& pair_;
  SurfaceIntersection& result_;
};

}  // namespace

void SearchForBranches(const SurfacePair& pair, const IntersectionLimits& limits,
                       SurfaceIntersection& found) {
  Tracer(pair, found).Search(limits);
}

}  // namespace qk
