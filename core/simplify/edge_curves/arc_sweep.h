// How far, and which way, samples along an arc go round its centre.
#pragma once

#include <span>

#include "core/math/vector.h"

namespace qmr {

struct ArcSweep {
  double angle;
  bool counter_clockwise;
};

// The angle of (x, y) in [0, 2 pi); 0 at the origin.
double PolarAngle(double x, double y);

// From the start through the middle to the end. The angles are in [0, 2 pi).
ArcSweep ArcSweepFromAngles(double start, double middle, double end);

// Of samples at these angles. A closed arc goes once round, and counter-clockwise if it has too few
// samples to tell.
ArcSweep ArcSweepOfSamples(std::span<const double> angles, bool closed);

// Of samples in the plane z = 0 about the origin.
ArcSweep ArcSweepFromPoints(std::span<const Vector3> points);

}  // namespace qmr
