// The heal pass of a B-surface that rounds off its slight creases.
#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/kernel/bspline.h"
#include "core/kernel/surf.h"
#include "core/qd/surface/qd_bsurf.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The parameters at which one direction has `t` and the other `s`.
Vector2 At(int direction, double t, double s) {
  return direction == kAlongU ? Vector2(t, s) : Vector2(s, t);
}

bool EvalSurfPoint(Tag surf, const Vector2& uv, Vector3& point) {
  return Surf::Eval(surf, uv, point) == QK_ERROR_none;
}

// Near an end of its range, a knot line is left alone when it ends in a corner of the surface: the
// boundary has collapsed there.
bool IsUsableSmoothParam(Tag surf, int direction, double t, const SurfParamBox& box) {
  constexpr double kEndShare = 0.05;
  const Interval range = box[direction].Range(), across = box[OtherDirection(direction)].Range();
  if (std::min(t - range.low, range.high - t) > kEndShare * range.Length()) return true;
  bool ends_in_corner = false;
  for (const double s : {across.low, across.high}) {
    Vector3 line_end, first_corner, last_corner;
    if (!EvalSurfPoint(surf, At(direction, t, s), line_end) ||
        !EvalSurfPoint(surf, At(direction, range.low, s), first_corner) ||
        !EvalSurfPoint(surf, At(direction, range.high, s), last_corner)) {
      return true;
    }
    ends_in_corner |=
        PointsCoincide(line_end, first_corner) || PointsCoincide(line_end, last_corner);
  }
  return !ends_in_corner;
}

// The next level of a coarse search upwards: a third of the way to the highest that may be needed.
int NextSmoothingLevel(int refused, int highest) { return refused + (highest - refused) / 3; }

// The strip along a knot line in which smoothing moves a surface most.
class KnotBand {
 public:
  KnotBand(Tag surf, int direction, double t, const Interval& spans, const Interval& across)
      : surf_(surf), other_(OtherDirection(direction)), across_(across) {
    constexpr double kSpanShare = 0.05;
    band_.low = At(direction, t - kSpanShare * (t - spans.low), across.low);
    band_.high = At(direction, t + kSpanShare * (spans.high - t), across.high);
    samples_[direction] = kSamplesAcross;
    samples_[other_] = kSamplesAlong;
  }

  // A deviation close to the tolerance is measured again round its peak, and the band stays there.
  bool Holds(Tag smoothed, double tolerance) {
    constexpr double kClose = 1.3;
    const auto is_within = [&](double deviation) {
      return deviation - tolerance <= kLinearResolution;
    };
    Vector2 peak;
    const double deviation = SurfaceGridDeviationPeak(surf_, smoothed, samples_[kAlongU],
                                                      samples_[kAlongV], &band_, peak.u, peak.v);
    if (!is_within(deviation)) return false;
    if (is_within(kClose * deviation)) return true;
    NarrowTo(peak);
    return is_within(SurfaceGridDeviation(surf_, smoothed, 2, 2, &band_));
  }

 private:
  static constexpr int kSamplesAcross = 3, kSamplesAlong = 7;

  void NarrowTo(const Vector2& peak) {
    for (const int direction : kBothDirections) {
      const double half_step = 0.5 * band_.Range(direction).Length() / (samples_[direction] - 1);
      band_.low[direction] = peak[direction] - half_step;
      band_.high[direction] = peak[direction] + half_step;
    }
    band_.low[other_] = std::max(band_.low[other_], across_.low);
    band_.high[other_] = std::min(band_.high[other_], across_.high);
  }

  Tag surf_;
  int other_;
  Interval across_;
  UVBox band_;
  int samples_[2];
};

}  // namespace

HealResult QD_BSurf::RemoveSmallKinks(double angular_tolerance, double tolerance) {
  std::vector<double> creases[2];
  if (FindBSurfG1Discontinuities(working_tag_, creases[kAlongU], creases[kAlongV]) ||
      (creases[kAlongU].empty() && creases[kAlongV].empty()))
    return kNothingToHeal;

  const SurfParamBox box(working_tag_);
  const std::vector<double> candidates[] = {CollectSmoothCandidateKnots(kAlongU, creases[kAlongU]),
                                            CollectSmoothCandidateKnots(kAlongV, creases[kAlongV])};
  int n_smoothed = 0;
  for (const int direction : kBothDirections)
    n_smoothed += RemoveSmallKinksInDirection(direction, box, candidates[direction],
                                              angular_tolerance, tolerance);
  for (const int direction : kBothDirections)
    n_smoothed += RemoveSmallKinksInDirection(direction, box, creases[direction], angular_tolerance,
                                              tolerance);
  return n_smoothed > 0 ? kHealChanged : kDiscontinuitiesLeft;
}

// The knots of full multiplicity that are no creases yet, but that smoothing across them would make
// into creases.
std::vector<double> QD_BSurf::CollectSmoothCandidateKnots(int direction,
                                                          const std::vector<double>& creases) {
  const KnotVector& knots = data()[direction].knots;
  const int ends_skipped = data()[direction].periodic ? 0 : 1;
  std::vector<double> candidates;
  for (int i = knots.DomainStartIndex() + ends_skipped; i <= knots.DomainEndIndex() - ends_skipped;
       ++i) {
    const auto [value, multiplicity] = knots.entries[i];
    if (multiplicity >= knots.degree && std::ranges::count(creases, value) == 0)
      candidates.push_back(value);
  }
  return candidates;
}

int QD_BSurf::RemoveSmallKinksInDirection(int direction, const SurfParamBox& box,
                                          const std::vector<double>& knots,
                                          double angular_tolerance, double tolerance) {
  const auto is_seam = [&](double t) {
    return data()[direction].closed &&
           std::min(std::abs(t - box[direction].low), std::abs(t - box[direction].high)) <
               kParamResolution;
  };
  int n_smoothed = 0;
  for (const double t : knots) {
    if (is_seam(t) || !IsUsableSmoothParam(working_tag_, direction, t, box)) continue;
    if (auto smoothed = TrySmoothKnot(direction, t, box[OtherDirection(direction)],
                                      angular_tolerance, tolerance)) {
      data_ = std::move(smoothed);
      ++n_smoothed;
    }
  }
  return n_smoothed;
}

// A low level cuts a wide corner, which is the better surface; a high one keeps the closer.
std::optional<BSurfData> QD_BSurf::TrySmoothKnot(int direction, double t,
                                                 const ParamInterval& across,
                                                 double angular_tolerance, double tolerance) {
  constexpr int kHighestLevel = 100;
  const std::optional<Interval> spans = data()[direction].knots.SpansAround(t);
  if (!spans || data().KinkAngleAt(direction, t) > angular_tolerance) return std::nullopt;

  KnotBand band(working_tag_, direction, t, *spans, across.Range());
  // A level at which the corner cannot be cut at all ends the search, and the knot keeps its corner.
  bool uncut = false;
  const auto try_level = [&](int level) -> std::optional<BSurfData> {
    BSurfData smoothed = data();
    if (smoothed.SmoothKnot(direction, t, angular_tolerance, level) != BSurfData::Smoothing::kDone) {
      uncut = true;
      return std::nullopt;
    }
    const GeomTagGuard surf(CreateBSurf(&smoothed));
    if (!band.Holds(surf.tag(), tolerance)) return std::nullopt;
    return smoothed;
  };

  std::optional<BSurfData> accepted = try_level(1);
  for (int refused = 1; !accepted && !uncut && refused < kHighestLevel;) {
    const int next = NextSmoothingLevel(refused, kHighestLevel);
    const int level = next > refused ? next : kHighestLevel;
    if ((accepted = try_level(level))) {
      auto wider = try_level(NextSmoothingLevel(refused, level));
      if (uncut) return std::nullopt;
      if (wider) return wider;
      // The level found good stands. Measured again, it would only be measured in a band that the
      // refused wider cut may have narrowed round a peak of its own.
      break;
    }
    refused = level;
  }
  return uncut ? std::nullopt : accepted;
}

}  // namespace qmr
