// The wrapper of any curve: its range and its lengths.
#pragma once

#include "core/math/interval.h"
#include "core/qd/qd_geom.h"

namespace qmr {

class QD_Curve : public QD_Geom {
 public:
  explicit QD_Curve(Tag curve);

  // The stored range: at first the curve's own, or [0, 0] when the kernel cannot tell.
  Interval GetInterval() const { return interval_; }
  bool SetInterval(const Interval& interval) { return interval_ = interval, true; }

  // The rest ask about the working curve, over its own range. A length is -1 when the kernel fails.
  bool IsPeriodic() const;
  virtual double Length();
  double LengthToParam(double t) const;
  double LengthFromParam(double t) const;
  // `chord` is the distance between the ends of that stretch, or else its length.
  double LengthToParamEx(double t, double& chord) const;
  double LengthFromParamEx(double t, double& chord) const;

 private:
  Interval interval_;
};

// 0 for a stretch that is too short to measure, and -1 when the kernel fails.
double ArcLength(Tag curve, const Interval& interval);

}  // namespace qmr
