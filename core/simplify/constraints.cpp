/*
 * Vets new geometry in two steps: under kEnsureContinuity, a break in curvature refuses any curve
 * or surface as it stands, and then B-geometry alone is put through the constraints, which may
 * exchange what the guard holds.
 */
#include "core/simplify/constraints.h"

#include "core/algo/convert/rep_constraints.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "core/simplify/geom_simplifier.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A count that fails is taken as a break. Curves fill only n_first, so n_second stays 0 and the
// sum serves both kinds.
bool HasContinuousCurvature(Tag geom) {
  bool is_curve;
  IsCurve(geom, is_curve);
  int n_first = 0, n_second = 0;
  const int code = is_curve ? Curve::CountDiscontinuities(geom, QK_continuity_c2, n_first)
                            : Surf::CountDiscontinuities(geom, QK_continuity_c2, n_first, n_second);
  return code == QK_ERROR_none && n_first + n_second == 0;
}

}  // namespace

bool MeetRepConstraints(const QIM_GeomSimplifier& simplifier, GeomTagGuard& geom) {
  const RepConstraints* constraints = simplifier.rep_constraints;
  if (!constraints) return true;
  if (constraints->Mode() == RepConstraints::kEnsureContinuity &&
      !HasContinuousCurvature(geom.tag()))
    return false;
  if (!IsBCurve(geom.tag()) && !IsBSurf(geom.tag())) return true;
  const Tag constrained = ApplyRepConstraints(*constraints, geom.tag());
  if (constrained != geom.tag()) geom.Reset(constrained);
  return bool(geom);
}

}  // namespace qmr
