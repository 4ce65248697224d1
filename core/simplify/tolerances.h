// The tolerances of the recognisers and fits. They are process-wide and unlocked, and keep the last
// value set: whoever starts a simplification sets them first.
#pragma once

namespace qmr {

// How far new geometry may lie from the old.
double SimplifyTolerance();
// For directions: planarity, parallel normals and the like.
double SimplifyFineTolerance();
// The angle within which an edge is smooth.
double SimplifyAngularTolerance();

inline void GetSimplifyTolerance(double& tolerance) { tolerance = SimplifyTolerance(); }

// At least the linear resolution. The fine tolerance becomes that over the divisor, or a tenth.
void SetSimplifyTolerances(double tolerance, double divisor);
void SetSimplifyTolerance(double tolerance);

// Both at least the angular resolution.
void SetSimplifyFineTolerance(double tolerance);
void SetSimplifyAngularTolerance(double angle);

// The tolerances of a pass over faces or edges.
struct PassTolerances {
  // For putting the new geometry on the model.
  double Replacement() const { return use_alt_tolerance ? alt_tolerance : tolerance; }

  double tolerance;
  bool use_alt_tolerance = false;
  double alt_tolerance = 0;
};

}  // namespace qmr
