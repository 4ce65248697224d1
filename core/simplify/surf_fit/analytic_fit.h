// One analytic surface as the least-squares fits see it: an estimate going in, a result coming out.
#pragma once

#include <span>

#include "core/math/vector.h"
#include "core/simplify/fit/fit_error.h"
#include "qk/classes.h"
#include "qk/types.h"

namespace qmr {

// Marks a coordinate that a record does not carry.
inline constexpr double kUnsetValue = -1.9730218005416005e-63;
inline constexpr Vector3 kUnsetVector{kUnsetValue, kUnsetValue, kUnsetValue};

constexpr bool IsAnalyticClass(QK_CLASS_t surf_class) {
  return QK_CLASS_plane <= surf_class && surf_class <= QK_CLASS_torus;
}

namespace QIM_SurfSimplifier {

struct analytic_su_t {
  bool IsEmpty() const { return surf_class == QK_CLASS_null; }
  bool IsWithin(double tolerance) const { return !IsEmpty() && error.max_error <= tolerance; }

  FitError error{};                       // kUnfitted in an estimate.
  QK_CLASS_t surf_class = QK_CLASS_null;  // Null when it holds no surface.
  Vector3 point =
      kUnsetVector;  // On the plane or the axis; the centre; a cone's apex, until it is placed.
  Vector3 axis = kUnsetVector;  // A plane's normal. A cone's points into it. A sphere has none.
  double radius = 0;            // A cone's at `point`; that of a torus's tube.
  double major_radius = 0;
  double half_angle = 0;
};

}  // namespace QIM_SurfSimplifier

using QIM_SurfSimplifier::analytic_su_t;

// Fits a surface of the estimate's class to the points, starting from the estimate. The result is
// empty when the fit fails. Like the next, it calls nothing of the kernel and may run on any
// thread.
analytic_su_t RefineFit(std::span<const Vector3> points, const analytic_su_t& estimate);

// The torus whose tube touches its axis, in place of a fitted one whose radii differ by less than
// `errors` times its error. The result is empty otherwise, and when it is over four times worse.
analytic_su_t RefitWithEqualRadii(std::span<const Vector3> points, const analytic_su_t& torus,
                                  double errors);

}  // namespace qmr
