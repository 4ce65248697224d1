// The restricted form of splines that a receiving system may ask for.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qmr/preprocess.h"

namespace qmr {

class RepConstraints {
 public:
  static constexpr int kKeepContinuity = 1;
  static constexpr int kEnsureContinuity = 2;

  explicit RepConstraints(int mode = kKeepContinuity) : mode_(mode) {}

  int Mode() const { return mode_; }

  double tolerance = 1e-6;
  bool clamp = false;
  bool fully_explicit = false;  // For the callers: ApplyRepConstraints does not read it.
  bool degree_bounded = false;
  int min_degree = 1, max_degree = 32;
  bool weights_bounded = false;
  Interval weights{-1000.0, 1000.0};

 private:
  int mode_;
};

// Without options, constraints that ask nothing.
RepConstraints MakeRepConstraints(const QMR_GEOM_rep_constraints_o_t* options, int mode);

// The geometry to use: the input, which is clamped and raised in place, or a new one of lower
// degree or other weights. The input is never deleted, and the weights of a curve are left alone.
// A constraint that cannot be met is passed over.
Tag ApplyRepConstraints(const RepConstraints& constraints, Tag geom);

}  // namespace qmr
