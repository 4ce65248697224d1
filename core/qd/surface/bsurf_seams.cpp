// The heal passes of a B-surface that close a direction, and that make it periodic.
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/qd/spline/periodic_levels.h"
#include "core/qd/surface/qd_bsurf.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The ends of one direction of a control net.
class NetSeam {
 public:
  // Works on `surf` in place, so the caller's data is already edited when Heal returns. The
  // overlap is fixed here, from the knots as they stand.
  NetSeam(BSurfData& surf, int direction, double tolerance)
      : surf_(surf),
        direction_(direction),
        tolerance_(tolerance),
        overlap_(OverlapOf(surf[direction].knots)) {}

  // Makes the flags and the ends agree. Returns whether that changed anything.
  bool Heal() {
    BSurfData::Parameter& flags = surf_[direction_];
    int n_coincident;
    // EndsAreNear has to run first, since it also fills in `n_coincident`. From 30.0 a net that
    // has shrunk to points in this direction does not count as closable, although its ends are
    // near.
    const bool can_close = EndsAreNear(n_coincident) && !(BehaviourFrom(30, 0) && IsCollapsed());
    // Every pair already coincides, so no point has to move. The exchange yields the old flag, and
    // the answer is "changed" only if it was unset.
    if (n_coincident == surf_.StrandCount(direction_) * overlap_)
      return !std::exchange(flags.closed, true);
    if (!can_close) {
      const bool was_flagged = flags.closed || flags.periodic;
      flags.closed = flags.periodic = false;
      return was_flagged;
    }
    // Ends that are merely near are joined only if the direction is flagged closed or at least one
    // pair coincides; otherwise the gap is taken as it is.
    if (n_coincident == 0 && !flags.closed) return false;
    // Periodic is set only when every joint came out smooth; one averaged joint leaves the
    // direction closed but no more.
    if (JoinEnds()) flags.periodic = true;
    return flags.closed = true;
  }

 private:
  // How many points at each end of a closed strand repeat those at the other. An end knot of more
  // than full multiplicity, which no valid spline has, still leaves one point to match, not fewer.
  static int OverlapOf(const KnotVector& knots) {
    // For degree 3, a start knot of multiplicity 1 gives an overlap of 3, multiplicity 2 gives 2,
    // and 3 or more gives 1.
    const int multiplicity = knots.entries[knots.DomainStartIndex()].multiplicity;
    return multiplicity >= knots.degree ? 1 : knots.degree - multiplicity + 1;
  }

  WeightedPoint& AtStart(int strand, int k) const { return surf_.At(direction_, strand, k); }
  WeightedPoint& AtEnd(int strand, int k) const {
    // With 10 points and an overlap of 3, points 0, 1 and 2 at the start pair with 7, 8 and 9.
    return surf_.At(direction_, strand, surf_.PointCount(direction_) - overlap_ + k);
  }

  bool EndsAreNear(int& n_coincident) const {
    n_coincident = 0;
    for (int strand = 0; strand < surf_.StrandCount(direction_); ++strand) {
      for (int k = 0; k < overlap_; ++k) {
        // Stopping here leaves the count short of the full number of pairs, because this pair is
        // not counted. Heal can therefore take a full count as proof that all pairs were compared.
        if (!AtStart(strand, k).IsWithin(tolerance_, AtEnd(strand, k))) return false;
        n_coincident +=
            WeightedPoint::Distance(AtStart(strand, k), AtEnd(strand, k)) < kLinearResolution;
      }
    }
    return true;
  }

  bool IsCollapsed() const {
    for (int strand = 0; strand < surf_.StrandCount(direction_); ++strand) {
      if (!surf_.IsStrandDegenerate(direction_, strand, tolerance_)) return false;
    }
    return true;
  }

  // Returns whether the seam is smooth throughout.
  bool JoinEnds() {
    bool smooth = true;
    for (int strand = 0; strand < surf_.StrandCount(direction_); ++strand) {
      for (int k = 0; k < overlap_; ++k) {
        WeightedPoint joint;
        // Before 30.0 no seam point is sought: all joints are midpoints, and the direction never
        // becomes periodic here. The midpoint averages the weights along with the weighted
        // positions.
        if (!BehaviourFrom(30, 0) || !surf_.SeamPoint(direction_, strand, tolerance_, joint)) {
          joint = Midpoint(AtStart(strand, k), AtEnd(strand, k));
          smooth = false;
        }
        AtStart(strand, k) = AtEnd(strand, k) = joint;
      }
    }
    return smooth;
  }

  BSurfData& surf_;
  const int direction_;
  const double tolerance_;
  const int overlap_;
};

double GapAtSeam(Tag bsurf, int direction, const KnotVector& knots) {
  constexpr int kSamples = 50;
  // The first and last knots stand for the two ends of the seam. That suits clamped knots, and
  // MakePeriodic has turned the others away before it calls this.
  const GeomTagGuard start = MakeIsoCurve(bsurf, direction, knots.entries.front().value);
  const GeomTagGuard end = MakeIsoCurve(bsurf, direction, knots.entries.back().value);
  Interval range;
  Curve::AskInterval(start.tag(), range);
  return SampledDeviationFromGeom(start.tag(), range, end.tag(), kSamples);
}

// A part of the span on each side of the seam. That of the last span lies one period back.
UVBox BandAroundSeam(Tag bsurf, int direction, const KnotVector& knots) {
  constexpr double kSpanShare = 0.075;
  const auto& entries = knots.entries;
  const double seam = entries.front().value;
  UVBox band;
  Surf::AskUVBox(bsurf, band);
  // With knots 0, 1, ..., 8, 10 the last span is 2 long and the first 1, so the band runs from
  // -0.15 to 0.075. Its lower part lies outside the base range and relies on the direction being
  // closed.
  band.low[direction] = seam - kSpanShare * (entries.back().value - entries.end()[-2].value);
  band.high[direction] = seam + kSpanShare * (entries[1].value - seam);
  return band;
}

}  // namespace

HealResult QD_BSurf::HealBSurfData(double /*angular_tolerance*/, double tolerance, bool force) {
  // EnsureData answers true when it had to read, so this is true only for data that was held
  // before the call.
  const bool had_data = !EnsureData();
  bool changed = false;
  for (const int direction : kBothDirections) {
    // The empty record of a surface that cannot be read has no ends to compare.
    if (!data().rows.empty() && (force || data()[direction].closed))
      changed |= NetSeam(data(), direction, tolerance).Heal();
  }

  GeomTagGuard healed(changed ? CreateBSurf() : kNullTag);
  if (healed && !force && CountGeomCheckFaults(healed.tag()) > 0) healed.Reset();
  // Data read just for this pass is dropped again, unless it describes a surface accepted from
  // 30.0 on.
  if (!had_data && !(healed && BehaviourFrom(30, 0))) data_.reset();
  if (!healed) {
    // Data held before the call may carry edits that were refused; reading the working surface
    // again undoes them.
    if (had_data && changed) LoadData();
    return kNothingToHeal;
  }
  // The original is never deleted, only a surface that an earlier repair put in its place.
  if (working_tag_ != original_tag_) Geom::DeleteIfNoOwners(working_tag_);
  working_tag_ = healed.Release();
  return kHealChanged;
}

HealResult QD_BSurf::MakePeriodic(double tolerance) {
  constexpr int kSamplesAcross = 7, kSamplesAlong = 3;
  const auto only_closed = [&](int direction) {
    return data()[direction].closed && !data()[direction].periodic;
  };
  // One closed direction with unclamped knots is enough to send the whole surface down the
  // flag-only path.
  for (const int direction : kBothDirections) {
    if (only_closed(direction) && !data()[direction].knots.IsClamped())
      return MarkClosedDirectionsPeriodic();
  }
  // When both directions qualify, u is taken and v is left. When neither does, this gives v, which
  // the next test turns away.
  const int direction = only_closed(kAlongU) ? kAlongU : kAlongV;
  if (!only_closed(direction) ||
      GapAtSeam(working_tag_, direction, data()[direction].knots) > tolerance)
    return kNothingToHeal;

  // Taken before `make` edits the cached knots, from which the band is computed.
  const UVBox band = BandAroundSeam(working_tag_, direction, data()[direction].knots);
  const auto make = [&](int level) {
    // Each attempt edits the cached data, so a level above 1 starts from a fresh reading instead
    // of from the previous attempt.
    if (level > 1) LoadData();
    data().MakePeriodic(direction, level);
    return MakeGeom();
  };
  // The grid takes its u count first; the order is swapped so that seven samples cross the seam
  // and three run along it.
  const auto deviation = [&](Tag candidate) {
    return direction == kAlongU
               ? SurfaceGridDeviation(candidate, working_tag_, kSamplesAcross, kSamplesAlong, &band)
               : SurfaceGridDeviation(candidate, working_tag_, kSamplesAlong, kSamplesAcross,
                                      &band);
  };
  GeomTagGuard periodic = FindPeriodicForm(working_tag_, tolerance, make, deviation);
  // Drops the edits of the last attempt from the cached data.
  if (!periodic) return LoadData(), kNotHealed;
  ReplaceWorkingSurf(periodic.Release());
  return kHealChanged;
}

HealResult QD_BSurf::MarkClosedDirectionsPeriodic() {
  // A copy is flagged, so a refusal leaves the cached data untouched.
  BSurfData marked = data();
  for (const int direction : kBothDirections)
    marked[direction].periodic |= marked[direction].closed;
  GeomTagGuard periodic(CreateBSurf(&marked));
  std::vector<double> u_creases, v_creases;
  // A crease anywhere on the surface refuses the change, not only one at the seam.
  if (FindBSurfG1Discontinuities(periodic.tag(), u_creases, v_creases) || !u_creases.empty() ||
      !v_creases.empty())
    return kNothingToHeal;
  // The order matters: the first call reads the periodic surface into the cache, the second then
  // gives that surface up while the data stays.
  ReplaceWorkingSurf(periodic.Release());
  ReplaceWorkingGeom(kNullTag);
  return kHealChanged;
}

}  // namespace qmr
