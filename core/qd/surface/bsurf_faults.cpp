// The heal passes of a B-surface for bad knots and weights, degenerate points and collapsed sides.
#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/qd/spline/positive_weights.h"
#include "core/qd/surface/qd_bsurf.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kKnotRepairVersion = Release(33, 1, 8);

bool IsCorrupt(const QD_Geom& geom) {
  std::vector<CheckRecord> faults;
  geom.CheckCorrupt(faults);
  return !faults.empty();
}

// The boundary of a surface at one end of a direction.
struct Boundary {
  NetSide side;
  GeomTagGuard curve;  // Empty when the kernel makes none.
  double length;

  // The curve holds this direction's parameter constant, so its length is measured along the other
  // direction: the low end of u gives the curve at u = low, which runs in v.
  Boundary(Tag bsurf, const BSurfData& data, const UVBox& box, int direction, int end)
      : side(kNetSides[direction][end]),
        curve(MakeIsoCurve(bsurf, direction, box.Range(direction)[end])) {
    // When no curve can be made exactly on the end, a second attempt is made one linear resolution
    // inside the range, hence plus at the low end and minus at the high one.
    const double inwards = end == 0 ? kLinearResolution : -kLinearResolution;
    if (!curve) curve = MakeIsoCurve(bsurf, direction, box.Range(direction)[end] + inwards);
    Interval range;
    // Both calls answer non-zero on failure. The first failure ends the test, and the side of the
    // control net then supplies the length.
    if (Curve::AskInterval(curve.tag(), range) || Curve::FindLength(curve.tag(), range, length))
      length = data.SideLength(side);
  }
};

struct OppositeBoundaries {
  Boundary low, high;

  OppositeBoundaries(Tag bsurf, const BSurfData& data, const UVBox& box, int direction)
      : low(bsurf, data, box, direction, 0), high(bsurf, data, box, direction, 1) {}

  bool AnyShorterThan(double limit) const { return low.length < limit || high.length < limit; }

  bool Coincide() const {
    bool coincide;
    // A comparison that fails counts as not coincident; `coincide` is read only after the call has
    // succeeded.
    return Geom::IsCoincident(low.curve.tag(), high.curve.tag(), coincide) == QK_ERROR_none &&
           coincide;
  }
};

}  // namespace

HealResult QD_BSurf::HealKnots(double tolerance) {
  const int version = BehaviourVersion();
  const bool repairs_knots = VersionAtLeast(version, kKnotRepairVersion);
  bool respaced = false, opened = false, reweighted = false;
  if (IsCorrupt(*this)) {
    EnsureData();
    if (repairs_knots) RepairPeriodicKnots(tolerance, version, respaced);
  }
  // Asked anew, because respacing the knots may already have cured the surface; the flags are
  // given up only when it has not.
  if (IsCorrupt(*this)) opened = DropClosureFlags(version);
  if (repairs_knots) RepairWeights(reweighted);
  return respaced || opened || reweighted ? kHealChanged : kNothingToHeal;
}

// The return value tells whether the attempt went through, `changed` whether the surface was
// replaced. Without a periodic direction, or with knots that need no moving, the answer is true
// and nothing changes.
bool QD_BSurf::RepairPeriodicKnots(double tolerance, int version, bool& changed) {
  changed = false;
  if (!data().u.periodic && !data().v.periodic) return true;
  if (working_tag_ == kNullTag) working_tag_ = original_tag_;
  // The knots are moved in a separate reading, so that a refusal further down leaves the cached
  // data as it was.
  BSurfData aligned(working_tag_);
  if (aligned.rows.empty()) return false;
  bool moved[] = {false, false};
  for (const int direction : kBothDirections) {
    if (data()[direction].periodic &&
        !AlignPeriodicKnots(aligned[direction].knots, moved[direction]))
      return false;
  }
  if (!moved[kAlongU] && !moved[kAlongV]) return true;

  GeomTagGuard surf(CreateBSurf(&aligned));
  // The guard still owns the new surface here, so one that strays beyond the tolerance goes with
  // it on return.
  if (!surf || SurfaceToSurfaceDeviation(surf.tag(), working_tag_, version) > tolerance)
    return false;
  ReplaceWorkingSurf(surf.Release());
  return changed = true;
}

bool QD_BSurf::DropClosureFlags(int version) {
  bool dropped = false;
  for (const int direction : kBothDirections) {
    BSurfData::Parameter& parameter = data()[direction];
    // From 33.1.8 a periodic direction keeps both flags, and only one that is closed without being
    // periodic is opened. A direction without the closed flag is passed over at any version.
    if (!parameter.closed || (parameter.periodic && VersionAtLeast(version, kKnotRepairVersion)))
      continue;
    parameter.closed = parameter.periodic = false;
    dropped = true;
  }
  return dropped;
}

bool QD_BSurf::RepairWeights(bool& changed) {
  if (working_tag_ == kNullTag) working_tag_ = original_tag_;
  GeomTagGuard repaired;
  const bool was_read = MakeBSurfWeightsPositive(working_tag_, repaired);
  // An empty guard is no failure: the return value reports only whether the surface could be read.
  changed = static_cast<bool>(repaired);
  if (changed) ReplaceWorkingSurf(repaired.Release());
  return was_read;
}

HealResult QD_BSurf::HealByApproximation(double tolerance) {
  constexpr int kMostMerged = 6;
  EnsureData();
  std::vector<CheckRecord> faults;
  CheckDegen(faults);
  if (faults.size() != 1) return kNothingToHeal;

  std::vector<WeightedPoint*> near;
  Vector3 sum;
  for (auto& row : data().rows) {
    for (WeightedPoint& point : row) {
      // The reach is twice the tolerance plus the linear resolution: with a tolerance of 0.01,
      // points up to just over 0.02 away are taken. A NaN distance fails the comparison, so its
      // point is skipped.
      if (!(VectorDistance(point.Cartesian(), faults[0].position) - 2 * tolerance <
            kLinearResolution))
        continue;
      near.push_back(&point);
      sum += point.Cartesian();
    }
  }
  // Checked before any point moves, so giving up here leaves the data unedited. Below, points at x
  // = 1 and x = 3 with weights 1 and 2 meet at x = 2, stored as 2 and 4.
  if (near.empty() || Count(near) > kMostMerged) return kNothingToHeal;
  // The merged points go to their mean and every point keeps its weight: setting the weights to
  // one would turn a rational surface into another surface, far from the degenerate point too. So
  // points are found and merged where they lie in space, not by their weighted coordinates.
  for (WeightedPoint* point : near) point->position = sum / Count(near) * point->weight;
  return Rebuild() ? kHealChanged : kNothingToHeal;
}

HealResult QD_BSurf::HealSelfIntersection(double tolerance) {
  std::vector<CheckRecord> faults;
  {
    // The switch is held for this block only, so RepairBoundaries runs outside it.
    const ScopedSwitch checked(kCheckSelfInt, true);
    CheckSelfIntOrDegen(faults);
  }
  if (faults.empty()) return kNothingToHeal;
  RepairBoundaries(tolerance);
  return kHealChanged;
}

bool QD_BSurf::RepairBoundaries(double tolerance) {
  UVBox box;
  Surf::AskUVBox(working_tag_, box);
  // All four sides are measured before any is edited, so collapsing one in u cannot alter what is
  // decided for v.
  const OppositeBoundaries ends[] = {{working_tag_, data(), box, kAlongU},
                                     {working_tag_, data(), box, kAlongV}};

  // Beside a side that has no length at all, one that is merely short stays.
  const bool has_pole = ends[kAlongU].AnyShorterThan(kLinearResolution) ||
                        ends[kAlongV].AnyShorterThan(kLinearResolution);
  // With a tolerance of 0.01, a side of length 0.004 collapses if no side is shorter than the
  // resolution, but stays if another has length 0.
  const double limit = has_pole ? kLinearResolution : tolerance;
  for (const int direction : kBothDirections) {
    if (!ends[direction].AnyShorterThan(limit)) {
      // Coincident ends can set the flag but never clear it, and the curves are compared only
      // while it is unset.
      data()[direction].closed = data()[direction].closed || ends[direction].Coincide();
    } else if (!ends[OtherDirection(direction)].AnyShorterThan(limit)) {
      // Reached only when the other direction has no short side. When both directions have one,
      // neither is collapsed or flagged.
      for (const Boundary* boundary : {&ends[direction].low, &ends[direction].high}) {
        if (boundary->length < limit) data().CollapseSide(boundary->side);
      }
    }
  }
  return true;
}

}  // namespace qmr
