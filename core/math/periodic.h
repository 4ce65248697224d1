// Parameters that wrap round. Every comparison allows the parameter resolution, and a period
// shorter than that shifts nothing.
#pragma once

#include <span>

#include "core/math/vector.h"

namespace qmr {

// Shifts the value by whole periods into [start, end); the period is end - start.
void WrapIntoPeriod(double start, double end, double& value);

// Shifts both ends of [low, high] by the whole periods that bring `low` into [start, end).
void ShiftIntervalIntoPeriod(double start, double end, double& low, double& high);

// Shifts the value by whole periods towards [low, high], which need not span a period, and tells
// whether it has landed there. If not, it is left below the range.
bool WrapIntoRange(double& value, double low, double high, double period);

// Shifts the value to within half a period of `centre`.
void WrapNearValue(double centre, double period, double& value);

// Lengthens [a, b] about its middle by `factor` times its length. A bounded parameter is then cut
// to [low, high]. A periodic one is kept to one period and shifted to start in [low, high).
void WidenParamRange(double low, double high, double& a, double& b, double factor, bool periodic);

// Takes the jumps across the seam out of one coordinate (0 for u, 1 for v) of a polyline, and
// shifts it so that its least value lies within one period above `lower_bound`.
void UnwrapPeriodicPolyline(std::span<Vector2> points, int coordinate, double period,
                            double lower_bound);

// The shortest range [a, b] that covers values of a parameter of period high - low: the period
// less the widest gap between them. With `unwrap`, the values are shifted into that range.
// False, with a = b = low, when there are none or one lies outside [low, high].
bool PeriodicValuesRange(std::span<double> values, double low, double high, double& a, double& b,
                         bool unwrap);

}  // namespace qmr
