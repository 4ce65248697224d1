#include "qdkernel/geom/intersect/march.h"

#include "qdkernel/geom/numeric/roots.h"
#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

// What one step may do: turn the curve, turn a surface's normal, and miss the curve at its middle.
constexpr double kMaxTurn = 0.2;
constexpr double kLeastNormalCosine = 0.95;
constexpr double kMaxSagPerLength = 1e-3;

constexpr double kGrowth = 1.5;
// A branch that runs into a tangency is followed down to this angle.
constexpr double kLeastEndingSine = 1e-6;

constexpr double kLeap = 2.5;
constexpr double kLeastStep = kLinearResolution / 4;
constexpr int kMaxAttempts = 100000;

// A step that passes the start this closely, for its length, is looked at for closing the branch.
constexpr double kClosingRatio = 0.1;
constexpr double kClosedRatio = 1e-3;

class Marcher {
 public:
  Marcher(const SurfacePair& pair, bool touching, double max_step)
      : pair_(pair),
        touching_(touching),
        max_step_(std::min({FeatureSize(pair[0]), FeatureSize(pair[1]), max_step})) {}

  // Extends the stations forwards until the branch ends; true if it comes back to the first.
  bool Extend(std::vector<Station>& stations, double step) const {
    const Box3 size_box = Box3::Around({}, kSizeLimit);
    bool just_failed = false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      PollAbort();
      const Station& last = stations.back();
      step = std::min(step, max_step_);
      if (step < kLeastStep || !size_box.Contains(last.point())) return false;
      std::optional<Station> next = Step(last, step);
      // A branch can be followed through a point where the surfaces touch, but hardly from one.
      if (next && IsLost(*next)) {
        const std::optional<Station> beyond = Step(last, kLeap * step);
        if (beyond && !IsLost(*beyond)) next = beyond;
      }
      if (!next) {
        step /= 2;
      } else if (stations.size() > 2 && Passes(last, *next, stations.front())) {
        stations.push_back(stations.front());
        return true;
      } else {
        stations.push_back(*next);
        if (!just_failed) step *= kGrowth;
      }
      just_failed = !next;
    }
    Refuse(QK_ERROR_tolerance_not_met);
  }

 private:
  bool IsLost(const Station& station) const {
    return !touching_ && Norm(station.meeting.crossing()) < kLeastMarchingSine;
  }

  std::optional<Station> StationNear(const Vec3& point, const Station& from, double reach) const {
    const Meeting start = pair_.Measure(point, from.meeting);
    if (!touching_) {
      const Meeting meeting = pair_.Settle(start, reach, 0);
      if (!meeting.on_both() || Norm(meeting.crossing()) < kLeastEndingSine) return std::nullopt;
      const Vec3 direction = Normalised(meeting.crossing());
      return Station{meeting, Dot(direction, from.tangent) < 0 ? -direction : direction};
    }
    const std::optional<Tangency> tangency = pair_.SettleTangent(start, reach);
    if (!tangency || tangency->shape != Tangency::Shape::kValley || !tangency->meeting.on_both()) {
      return std::nullopt;
    }
    const Vec3& direction = tangency->direction;
    return Station{tangency->meeting, Dot(direction, from.tangent) < 0 ? -direction : direction};
  }

  std::optional<Station> Step(const Station& from, double length) const {
    const std::optional<Station> to =
        StationNear(from.point() + from.tangent * length, from, length * kMaxTurn);
    if (!to) return std::nullopt;
    const Vec3 chord = to->point() - from.point();
    const auto normal_turns = [&](int side) {
      return Dot(from.meeting.feet[side].normal, to->meeting.feet[side].normal) <
             kLeastNormalCosine;
    };
    // A step that falls short was pulled back onto a side of one of the surfaces.
    if (Dot(chord, from.tangent) < kLeastNormalCosine * length ||
        !(Dot(from.tangent, to->tangent) > std::cos(kMaxTurn)) || normal_turns(0) ||
        normal_turns(1)) {
      return std::nullopt;
    }
    const Meeting middle = pair_.Measure(BetweenStations(from, *to, 0.5), from.meeting);
    if (middle.gap() > kMaxSagPerLength * length + kOnSurface) return std::nullopt;
    if (!touching_ && Dot(from.meeting.crossing(), to->meeting.crossing()) < 0 &&
        !CrossesAnotherBranch(from, *to)) {
      return std::nullopt;
    }
    return to;
  }

  // The surfaces have changed sides between two stations. Either they touch on the way, or the step
  // has jumped a narrow waist to another branch.
  bool CrossesAnotherBranch(const Station& from, const Station& to) const {
    const auto at = [&](double fraction) {
      return pair_.Measure(BetweenStations(from, to, fraction), from.meeting);
    };
    const auto opening = [&](double fraction) {
      return Dot(at(fraction).crossing(), from.tangent);
    };
    const std::optional<Tangency> tangency =
        pair_.SettleTangent(at(FindRoot(opening, {0, 1})), Distance(from.point(), to.point()));
    return tangency && tangency->meeting.on_both();
  }

  bool Passes(const Station& from, const Station& to, const Station& start) const {
    const Vec3 chord = to.point() - from.point();
    const double length = Norm(chord);
    const double fraction = Dot(start.point() - from.point(), chord) / Square(length);
    if (fraction <= 0 || fraction > 1 || Dot(start.tangent, chord) < kLeastNormalCosine * length) {
      return false;
    }
    const Vec3 abreast = BetweenStations(from, to, fraction);
    if (Distance(abreast, start.point()) > kClosingRatio * length) return false;
    const std::optional<Station> there = StationNear(abreast, from, kClosingRatio * length);
    return there && Norm(Rejection(there->point() - start.point(), start.tangent)) <=
                        kClosedRatio * length + kLinearResolution;
  }

  const SurfacePair& pair_;
  bool touching_;
  double max_step_;
};

void TurnRound(std::vector<Station>& stations) {
  std::ranges::reverse(stations);
  for (Station& station : stations) station.tangent = -station.tangent;
}

}  // namespace

std::vector<Station> March(const SurfacePair& pair, const Station& seed, bool touching,
                           Interval steps) {
  const Marcher marcher(pair, touching, steps.high);
  std::vector<Station> stations{seed};
  if (marcher.Extend(stations, steps.low)) return stations;
  TurnRound(stations);
  marcher.Extend(stations, steps.low);
  return stations;
}

}  // namespace qk
