// The wrapper that repairs a B-surface.
#pragma once

#include <optional>
#include <vector>

#include "core/kernel/geom_guard.h"
#include "core/qd/qd_geom.h"
#include "core/qd/spline/bsurf_data.h"

namespace qmr {

// The original surface is never changed. A repair either replaces the working surface, or edits the
// cached data and leaves its caller to make a surface of that. Every working surface but the
// original is deleted when it is replaced, and the last with the wrapper unless it is to be kept.
class QD_BSurf : public QD_Surf {
 public:
  using QD_Surf::QD_Surf;
  ~QD_BSurf() override;

  // ---- The cached data ----

  // Reads the working surface unless data is held already. Returns whether it did.
  bool EnsureData();
  bool LoadData() override;
  bool HasData() const { return data_.has_value(); }
  BSurfData& data() { return EnsureData(), *data_; }

  // A new surface, which is the caller's, of that data or else of the cached. Null without any, or
  // when it is refused.
  Tag CreateBSurf(const BSurfData* data = nullptr) const;
  Tag MakeGeom() override { return CreateBSurf(); }

  bool IsColumnDegenerate(int j, double tolerance) {
    return data().IsStrandDegenerate(kAlongU, j, tolerance);
  }
  bool IsRowDegenerate(int i, double tolerance) {
    return data().IsStrandDegenerate(kAlongV, i, tolerance);
  }
  bool SeamPointU(int j, double tolerance, WeightedPoint& point) {
    return data().SeamPoint(kAlongU, j, tolerance, point);
  }
  bool SeamPointV(int i, double tolerance, WeightedPoint& point) {
    return data().SeamPoint(kAlongV, i, tolerance, point);
  }

  // ---- Heal passes ----

  // Clears, in the data, the closure flags of a corrupt surface. From 33.1.8 it first mends the
  // spacing of periodic knots, and last makes the weights positive.
  HealResult HealKnots(double tolerance) override;
  bool RepairPeriodicKnots(double tolerance, int version, bool& changed);
  bool DropClosureFlags(int version);
  bool RepairWeights(bool& changed);

  // Merges the few control points round the one degenerate point of a surface.
  HealResult HealByApproximation(double tolerance) override;

  // Closes the seam of a direction that is flagged closed, or opens the direction when the ends are
  // far apart. With `force` both directions are examined, and a faulty result is accepted too.
  HealResult HealBSurfData(double angular_tolerance, double tolerance, bool force) override;

  // Answers "changed" whenever there was a self-intersection or a degeneracy, whether or not
  // RepairBoundaries did anything.
  HealResult HealSelfIntersection(double tolerance) override;
  // In the data, collapses the sides shorter than the tolerance, and flags coincident ones closed.
  bool RepairBoundaries(double tolerance);

  // Rounds off, in the data, the creases that turn by no more than the angle.
  HealResult RemoveSmallKinks(double angular_tolerance, double tolerance);

  // Makes one closed direction periodic, if that keeps within the tolerance. Where its knots are
  // not clamped only the flag is set, and the wrapper is left with data but no working surface.
  HealResult MakePeriodic(double tolerance);
  HealResult MarkClosedDirectionsPeriodic();

 private:
  // Takes over the surface, and reads it.
  void ReplaceWorkingSurf(Tag surf);

  std::vector<double> CollectSmoothCandidateKnots(int direction,
                                                  const std::vector<double>& creases);
  // Returns how many of the knots it smoothed.
  int RemoveSmallKinksInDirection(int direction, const SurfParamBox& box,
                                  const std::vector<double>& knots, double angular_tolerance,
                                  double tolerance);
  std::optional<BSurfData> TrySmoothKnot(int direction, double t, const ParamInterval& across,
                                         double angular_tolerance, double tolerance);

  std::optional<BSurfData> data_;
};

// The B-curve on which the parameter of that direction is constant; empty when none is made.
GeomTagGuard MakeIsoCurve(Tag bsurf, int direction, double parameter);

}  // namespace qmr
