#pragma once

#include "qdkernel/geom/fit/curve_fit.h"

namespace qk {

// It winds about the frame's axis, from the point at `radius` along the reference direction.
struct Helix {
  Frame frame;
  double radius;
  double pitch, spiral_pitch;  // what each turn adds to the height and to the radius
  bool right_handed;

  Vec3 Position(double turns) const;
};

// A B-curve along the helix whose parameter counts turns.
CurveFit FitHelix(const Helix& helix, Interval turns, double tolerance);

}  // namespace qk
