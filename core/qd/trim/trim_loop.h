// One loop of trim data, and its repairs. A step that the kernel refuses is left out.
#pragma once

#include <memory>
#include <vector>

#include "core/qd/trim/trim_spcurve.h"

namespace qmr {

// The bits of the mask that says how junctions are repaired. Any others are ignored.
enum TrimRepair : int {
  kRemoveIntersections = 2,
  kCloseGaps = 4,
};

// Each SP-curve is meant to end where the next starts, and the last where the first does. One that
// leaves the loop is deleted in the kernel; the rest outlive the loop.
class QIM_TrimLoop {
 public:
  using SPCurve = QIM_TrimDataSPCurve;

  void Append(Tag spcurve, const Interval& interval) {
    curves_.push_back(std::make_unique<SPCurve>(spcurve, interval));
  }
  const std::vector<std::unique_ptr<SPCurve>>& curves() const { return curves_; }

  // False, with nothing changed, when the kernel will not delete it.
  bool RemoveSPCurve(const SPCurve& curve);

  // Those that have a length, and a shorter one.
  void RemoveShortSPCurves(double min_length);

  // Of two neighbours that coincide, removes one that is shorter by the tolerance or more. False
  // for a loop of fewer than two.
  bool RemoveCoincidentSPCurves(double tolerance);

  // False for a loop of fewer than four.
  bool RemoveSpikes(double tolerance);

  // Where `b` runs back along `a`, removes what they have in common.
  enum class Spike {
    kFailed = -1,
    kNone = 0,
    kSecondRemoved = 1,
    kFirstRemoved = 2,
    kBothRemoved = 3
  };
  Spike RemoveSpike(SPCurve& a, SPCurve& b, double tolerance);

  // Turns round the SP-curves that meet their neighbours better that way.
  void FixOrientation(double tolerance);

  // That, and then every junction. Does nothing to a loop of fewer than three.
  void RepairJunctions(double tolerance, int mask);

  // Cuts two neighbours where they cross, or closes the gap between them. False when they cannot be
  // intersected.
  static bool RepairJunction(SPCurve& prev, SPCurve& cur, double tolerance, int mask);

  // Extends one or both along their end tangents, to a point within ten tolerances of the gap's
  // middle. Returns whether there is one.
  static bool CloseGap(SPCurve& prev, SPCurve& cur, double tolerance, int mask);

  // False at the first SP-curve that cannot be reversed.
  bool Reverse();

 private:
  SPCurve& At(size_t i) { return *curves_[i % curves_.size()]; }

  std::vector<std::unique_ptr<SPCurve>> curves_;
};

}  // namespace qmr
