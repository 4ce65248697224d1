// Approximating a curve by chords.
#pragma once

#include <vector>

#include "qdkernel/geom/surface.h"

namespace qk {

// What each chord must meet. An infinite limit is none.
struct ChordLimits {
  double height = kInfinity;  // distance from the curve
  double angle = kInfinity;   // turning of the curve along it
  double length = kInfinity;
};

struct CurveSample {
  double t;
  Vec3 position;
};

// The ends of chords along `part`, ascending, with both of its ends exactly and every corner. Uses
// about as few as the limits allow; refuses limits that need more than a million.
std::vector<CurveSample> SampleChords(const Curve& curve, Interval part, const ChordLimits& limits);

// `per_piece` equal steps over each smooth, gently turning piece of `part`, with both ends: a
// sampling that misses no feature of the curve, for measuring it against something else.
std::vector<double> ProbeParameters(const Curve& curve, Interval part, int per_piece);
// The same, with `least` steps over each piece instead where that would give fewer parameters.
std::vector<double> ProbeParameters(const Curve& curve, Interval part, int per_piece, int least);

// The same for one direction of a surface over `part`.
std::vector<double> ProbeParameters(const Surface& surface, int direction, const UvBox& part,
                                    int per_piece);

}  // namespace qk
