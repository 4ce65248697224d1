// Running the heal passes of a wrapper in their order.
#pragma once

namespace qmr {

class QD_BCurve;
class QD_BSurf;
class QD_SPCurve;

struct HealChoices {
  bool remove_discontinuity = true;
  bool remove_self_intersections = true;
  bool make_periodic = true;
  double angular_tolerance = 0.1;
  double tolerance = 1e-6;
};

// 0 when a pass changed something or left creases, QMR_ERROR_valid_geom when none had anything to
// do, and otherwise QMR_ERROR_geom_heal_failure. The outcome is in the wrapper's data: the caller
// makes geometry of that, and checks it.
int HealBCurveGeom(QD_BCurve& curve, const HealChoices& choices);
int HealSPCurveGeom(QD_SPCurve& curve, const HealChoices& choices);
int HealBSurfGeom(QD_BSurf& surf, const HealChoices& choices);

}  // namespace qmr
