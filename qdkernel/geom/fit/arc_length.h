#pragma once

#include <functional>
#include <span>
#include <vector>

#include "qdkernel/geom/parameter.h"

namespace qk {

using SpeedFunction = std::function<double(double t, Side side)>;

// Whether the speed neither jumps nor nearly vanishes at any of the ascending `probes`.
bool IsSteady(const SpeedFunction& speed, std::span<const double> probes);

// A change of parameter that keeps the range and makes a speed constant.
class ArcLengthMap {
 public:
  // The map that changes nothing.
  ArcLengthMap() = default;
  // `probes` ascend over the range, and include every place where the speed jumps.
  ArcLengthMap(SpeedFunction speed, std::span<const double> probes);

  double ToEven(double t) const;
  std::vector<double> ToEven(std::span<const double> parameters) const;
  double FromEven(double s) const;

 private:
  double LengthOf(Interval part) const;
  void Tabulate(Interval part, double length, int depth);

  SpeedFunction speed_;
  std::vector<double> parameters_, lengths_;
};

}  // namespace qk
