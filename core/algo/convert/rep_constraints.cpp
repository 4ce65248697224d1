/*
 * Reads the exported options into a RepConstraints and brings one B-curve or B-surface as near to
 * them as the kernel allows. ApplyRepConstraints keeps a fixed order: clamping changes the input
 * itself, the degree step may hand on a new geometry, and the weight step, for B-surfaces alone,
 * works on what the degree step gave. A step that fails hands on the geometry it was given, so the
 * caller gets a tag back and not an error code.
 */
#include "core/algo/convert/rep_constraints.h"

#include "core/kernel/bspline.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"

namespace qmr {

namespace {

// The exported logicals count only when they are exactly true.
bool IsSet(QK_LOGICAL_t logical) { return logical == QK_LOGICAL_true; }

void Clamp(Tag geom, bool is_surface) {
  if (is_surface) {
    bool u_clamped = true, v_clamped = true;
    if (ToQKApi::IsBSurfClamped(geom, u_clamped, v_clamped) == 0 && !(u_clamped && v_clamped))
      ToQKApi::ClampBSurfKnots(geom);
  } else {
    bool clamped = true;
    if (ToQKApi::IsBCurveClamped(geom, clamped) == 0 && !clamped) ToQKApi::ClampBCurveKnots(geom);
  }
}

// A degree that cannot be read counts as outside, so the fit is still tried. Both directions of a
// surface must fit: with bounds 3 to 5, degrees 3 by 7 are outside.
bool DegreesWithin(Tag geom, bool is_surface, int lowest, int highest) {
  const auto within = [&](int degree) { return lowest <= degree && degree <= highest; };
  if (is_surface) {
    int u_degree = 1, v_degree = 1;
    return ToQKApi::AskBSurfDegrees(geom, u_degree, v_degree) == 0 && within(u_degree) &&
           within(v_degree);
  }
  int degree = 1;
  return ToQKApi::AskBCurveDegree(geom, degree) == 0 && within(degree);
}

// The geometry within the degree bounds: itself, raised, or a lowered copy; itself when it cannot
// be.
Tag BoundDegrees(const RepConstraints& constraints, Tag geom, bool is_surface) {
  const int lowest = constraints.min_degree, highest = constraints.max_degree;
  if (DegreesWithin(geom, is_surface, lowest, highest)) return geom;
  Tag result = kNullTag;
  const int code = is_surface ? ToQKApi::FitBSurfDegrees(geom, lowest, highest, result)
                              : ToQKApi::FitBCurveDegree(geom, lowest, highest, result);
  return code == 0 && result != kNullTag ? result : geom;
}

}  // namespace

RepConstraints MakeRepConstraints(const QMR_GEOM_rep_constraints_o_t* options, int mode) {
  RepConstraints constraints(mode);
  if (!options) return constraints;
  constraints.tolerance = options->constraint_tolerance;
  constraints.clamp = IsSet(options->impose_clamping);
  constraints.fully_explicit = IsSet(options->fully_explicit);
  constraints.degree_bounded = IsSet(options->degree_bounded);
  // The bounds are copied even when their logical is not set; the flags alone decide whether
  // ApplyRepConstraints uses them.
  constraints.min_degree = options->degree_bounds[0];
  constraints.max_degree = options->degree_bounds[1];
  constraints.weights_bounded = IsSet(options->weights_bounded);
  constraints.weights = {options->weights_bounds[0], options->weights_bounds[1]};
  return constraints;
}

Tag ApplyRepConstraints(const RepConstraints& constraints, Tag geom) {
  QK_CLASS_t geom_class = QK_CLASS_null;
  if (ToQKApi::AskClass(geom, geom_class) != 0 ||
      (geom_class != QK_CLASS_bsurf && geom_class != QK_CLASS_bcurve))
    return geom;
  const bool is_surface = geom_class == QK_CLASS_bsurf;

  if (constraints.clamp) Clamp(geom, is_surface);
  const Tag current =
      constraints.degree_bounded ? BoundDegrees(constraints, geom, is_surface) : geom;
  if (!constraints.weights_bounded || !is_surface) return current;

  bool within = true;
  if (ToQKApi::AreBSurfWeightsWithin(current, constraints.weights, within) != 0 || within)
    return current;
  Tag rescaled = kNullTag;
  if (ToQKApi::RescaleBSurfWeights(current, constraints.weights, rescaled) != 0 ||
      rescaled == kNullTag || rescaled == current)
    return current;
  // A copy made by the degree step is known only here, so it is deleted once the rescaled surface
  // takes its place. The input stays, whatever became of it.
  if (current != geom) ToQKApi::Geom::DeleteSingle(current);
  return rescaled;
}

}  // namespace qmr
