// One SP-curve of a trimming loop.
#pragma once

#include "core/qd/curve/qd_spcurve.h"

namespace qmr {

// The loop uses the curve over the stored interval. Each edit replaces the curve, and deletes the
// old one if nothing uses it.
class QIM_TrimDataSPCurve : public QD_SPCurve {
 public:
  QIM_TrimDataSPCurve(Tag spcurve, const Interval& interval) : QD_SPCurve(spcurve) {
    SetInterval(interval);
  }

  // Of the whole curve, measured once.
  double Length() override;
  bool ReplaceWorkingCurve(Tag spcurve, bool reload) override;

  // The origin where the curve cannot be evaluated.
  Vector3 Start() const { return PointAt(GetInterval().low); }
  Vector3 End() const { return PointAt(GetInterval().high); }

  // Whether the stored interval is all of the curve.
  bool IsWhole() const;

  // Keep the part before t, and the part after it.
  bool TrimEnd(double t) { return TrimTo({GetInterval().low, t}); }
  bool TrimStart(double t) { return TrimTo({t, GetInterval().high}); }

  // The same stretch, run the other way.
  bool Reverse();

 private:
  Vector3 PointAt(double t) const;
  bool TrimTo(const Interval& kept);

  std::optional<double> length_;
};

}  // namespace qmr
