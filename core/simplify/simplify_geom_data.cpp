/*
 * Prepares the record shared by the steps of one body's simplification, and runs the kernel's own
 * step on it. Init must succeed first, as it sets the options and the body that KernelSimplify
 * relies on. Whether `faces` is empty then decides between a call for the whole body and one for a
 * list of faces.
 */
#include "core/simplify/simplify_geom_data.h"

#include <cmath>

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/refit.h"

namespace qmr {
namespace {

double CheckedAngle(double angle) {
  double precision = kAngularResolution;
  QK_SESSION_ask_angle_precision(&precision);
  if (std::abs(angle) < precision) throw CQDMildErrorException(QMR_ERROR_bad_tolerance);
  const double size = std::abs(angle);
  // The sign is dropped with the whole turns: 7 radians and -7 both give 7 - 6.283 = 0.717.
  const int turns = static_cast<int>(std::floor(size / kTwoPi));
  return size - turns * kTwoPi;
}

int CheckBody(Tag body) {
  bool is_body, in_compound;
  // Evaluation stops at the first true term, so `is_body` is read only after a call that
  // succeeded.
  if (ToQKApi::IsBody(body, is_body) || !is_body ||
      ToQKApi::Topol::IsInCompoundBody(body, in_compound))
    return QMR_ERROR_wrong_entity;
  return in_compound ? QMR_ERROR_compound_body : QMR_ERROR_no_errors;
}

}  // namespace

int SimplifyGeomData::Init(Tag target, QMR_BODY_simplify_geom_o_t* upgraded,
                           QIM_GeomSimplifier* settings) {
  static const QMR_SPCURVE_simplify_o_t kUsualSPCurveOptions = QMR_SPCURVE_simplify_o_default();
  options = upgraded;
  if (!options) return QMR_ERROR_bad_value;
  if (options->normal_constraint != QMR_SURF_normal_constraint_none)
    options->normal_tolerance = CheckedAngle(options->normal_tolerance);
  // The caller's options keep this pointer after Init returns, which is why the defaults are
  // static.
  if (!options->spcurve_simplification) options->spcurve_simplification = &kUsualSPCurveOptions;
  RefuseIfError(CheckBody(target));
  body = target;
  simplifier = settings;
  return QMR_ERROR_no_errors;
}

int SimplifyGeomData::KernelSimplify() {
  // One option off skips the kernel step, which still counts as success and adds nothing to
  // `kernel_geoms`.
  if (!options->simplify_rational_bgeometry || !options->simplify_bsurfs ||
      !options->simplify_bcurves)
    return QK_ERROR_none;
  if (!faces.empty()) {
    QK_FACE_simplify_geom_o_t kernel_options = QK_FACE_simplify_geom_o_default();
    kernel_options.reserved_1 = QK_LOGICAL_true;
    return AppendList(kernel_geoms, QK_FACE_simplify_geom, Count(faces), faces.data(),
                      &kernel_options);
  }
  const int code = AppendList(kernel_geoms, QK_BODY_simplify_geom, body, nullptr);
  DebugTrace(0, "QK_BODY_simplify_geomsimplified %d\n ", Count(kernel_geoms));
  return code;
}

}  // namespace qmr
