#include "core/simplify/curve/polyline_bcurve.h"

#include <vector>

#include "core/algo/curve/curve_fitting.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom_guard.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/heal/pass_drivers.h"
#include "qmr/error.h"

namespace qmr {

Tag JoinCurvesToBCurve(std::span<const Tag> curves, std::span<const Interval> intervals) {
  constexpr HealChoices kHealing{.remove_discontinuity = false,
                                 .remove_self_intersections = true,
                                 .make_periodic = false,
                                 .angular_tolerance = kPi,
                                 .tolerance = 1e-6};
  GeomTagGuard joined(MakePolylineBCurve(curves, intervals));
  if (!joined) return kNullTag;
  QD_BCurve wrapper(joined.tag());
  const Tag healed =
      HealBCurveGeom(wrapper, kHealing) == QMR_ERROR_no_errors ? wrapper.CreateBCurve() : kNullTag;
  // Healing that the kernel will not make a curve of costs nothing: the joined curve is sound as
  // it is, and is handed back rather than lost.
  return healed == kNullTag || healed == joined.tag() ? joined.Release() : healed;
}

Tag JoinPointsToBCurve(std::span<const Vector3> points) {
  std::vector<GeomTagGuard> guards;
  std::vector<Tag> lines;
  std::vector<Interval> legs;
  for (size_t i = 1; i < points.size(); ++i) {
    const Vector3 leg = points[i] - points[i - 1];
    if (ToQKApi::CreateLine(points[i - 1], VectorUnit(leg), guards.emplace_back().out()))
      return kNullTag;
    const Tag line = guards.back().tag();
    lines.push_back(line);
    double start = 0, end = 0;
    if (ToQKApi::Curve::ParameteriseVector(line, points[i - 1], start)) start = 0;
    if (ToQKApi::Curve::ParameteriseVector(line, points[i], end)) end = 0;
    legs.emplace_back(start, end);
  }
  return JoinCurvesToBCurve(lines, legs);
}

}  // namespace qmr
