#pragma once

#include <optional>

#include "core/qd/qd_entity.h"
#include "qk/track.h"

namespace qmr {

class QD_Edge : public QD_Topol {
 public:
  // The tolerance is that of the repair.
  explicit QD_Edge(Tag edge, double tolerance = 1e-5) : QD_Topol(edge), tolerance_(tolerance) {}

  void Check(std::vector<CheckRecord>& faults) const override;

  // Asked once, and then remembered. A curve too degenerate to measure is 0 long; any other
  // failure, an edge without a curve among them, gives nothing.
  std::optional<double> Length() const;

  // The number of the curve's faults, or -1 when it cannot be checked. `position` is written only
  // when the first of them is a self-intersection.
  static int FindCurveSelfIntersection(Tag curve, Vector3& position);

  // Splits the edge where its curve crosses itself, and gives each half a sound part of the curve.
  // The code is that of a failed imprint. Success shows only in `split`, which then has one record
  // for the caller to release, and is otherwise untouched.
  int SplitAtSelfIntersection(QK_TOPOL_track_r_t& split);

 private:
  mutable std::optional<double> length_;
  double tolerance_;
};

}  // namespace qmr
