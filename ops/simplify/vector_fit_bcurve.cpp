/*
 * Makes a B-curve from an ordered list of points, either by joining them or by cubic interpolation
 * in the kernel. SetArguments copies the points, Run checks that they are enough and spread out
 * before it picks the method, and ReturnResults hands over the curve's tag. Kernel codes from the
 * interpolation are translated into the library's own, and failures in Run are reported as mild.
 */
#include <optional>
#include <vector>

#include "core/algo/vertex/vertex_ball.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/report/argument_list.h"
#include "core/simplify/curve/polyline_bcurve.h"
#include "qk/fitting.h"

namespace qmr {
namespace {

// Kernel codes without a counterpart here become an internal error, so a code the caller should
// tell apart needs a case of its own.
int CodeOfInterpolation(int kernel_code) {
  switch (kernel_code) {
    case QK_ERROR_none:
      return QMR_ERROR_no_errors;
    case QK_ERROR_coincident_points:
      return QMR_ERROR_coincident_points;
    case QK_ERROR_bad_position:
      return QMR_ERROR_bad_position;
    case QK_ERROR_bad_knots:
      return QMR_ERROR_bad_knots;
    case QK_ERROR_bad_derivative:
      return QMR_ERROR_bad_derivative;
    case QK_ERROR_incompatible_ends:
      return QMR_ERROR_incompatible_bdry_conds;
    case QK_ERROR_repeated_knots:
      return QMR_ERROR_repeated_knots;
    case QK_ERROR_bad_end_condition:
      return QMR_ERROR_bad_bdry_cond;
    case QK_ERROR_too_few_points:
      return QMR_ERROR_insufficient_points;
    default:
      return QMR_ERROR_internal_error;
  }
}

class QIM_VectorFitBcurve : public QIM_API {
 public:
  QIM_VectorFitBcurve() : QIM_API(false, false) {}

  int SetArguments(int n_vectors, const QK_VECTOR_t* vectors,
                   const QMR_VECTOR_fit_bcurve_o_t* given) {
    options_ = UpgradeOptions(given);
    if (!options_) return QMR_ERROR_bad_value;
    const std::span points = ArrayOf(n_vectors, vectors);
    JournalArguments([&](ArgumentList& in) {
      in.Value("n_vectors", n_vectors).Records("vectors", points).Record(*options_);
    });
    // An empty list is refused here, after journalling; a single point gets past and is refused in
    // Fit with a different code.
    if (points.empty()) throw CQDMildErrorException(QMR_ERROR_bad_value);
    points_.assign(points.begin(), points.end());
    return ApplyRequestedVersion(options_->qmr_version);
  }

  int Run() override {
    const int code = Fit();
    if (code != QMR_ERROR_no_errors) ReportError(code, QMR_ERROR_mild);
    return code;
  }

  void ReturnResults(Tag* bcurve) {
    *bcurve = bcurve_;
    JournalResults([&](ArgumentList& out) {
      out.Transmitting(Transmit::kYes).Geom("BCURVE", "bcurve", bcurve_, "QK_CLASS_bcurve");
    });
  }

 private:
  int Fit() {
    if (points_.size() < 2) return QMR_ERROR_wrong_entity;
    Vector3 centre;
    double radius;
    // Points that lie within the linear resolution of their centre give no usable extent, so they
    // are refused before either method sees them.
    if (!PointSetCentreAndRadius(points_, centre, radius) || radius <= kLinearResolution)
      return QMR_ERROR_unsuitable_entity;
    // Line fit wins when both options are set. With neither, the call succeeds and bcurve_ stays
    // kNullTag.
    if (!options_->use_line_fit)
      return options_->use_interpolation ? Interpolate() : QMR_ERROR_no_errors;
    bcurve_ = JoinPointsToBCurve(points_);
    return QMR_ERROR_no_errors;
  }

  int Interpolate() {
    // Both ends are left free, and the knots are spaced by chord. The positions point into
    // points_, which outlives the kernel call; members not named here are zero.
    const QK_BCURVE_splinewise_sf_t form{.degree = 3,
                                         .n_positions = Count(points_),
                                         .positions = AsKernel(points_.data()),
                                         .start_condition = QK_splinewise_end_free,
                                         .end_condition = QK_splinewise_end_free,
                                         .parameterisation = QK_splinewise_knots_by_chord};
    return CodeOfInterpolation(QK_BCURVE_create_splinewise(&form, &bcurve_));
  }

  std::optional<QMR_VECTOR_fit_bcurve_o_t> options_;
  std::vector<Vector3> points_;
  Tag bcurve_ = kNullTag;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_VECTOR_fit_bcurve(int n_vectors, const QK_VECTOR_t vectors[],
                                       const QMR_VECTOR_fit_bcurve_o_t* options,
                                       QK_BCURVE_t* bcurve) {
  return qmr::ExportedOperation<qmr::QIM_VectorFitBcurve>(
      __func__, std::tuple(n_vectors, vectors, options), std::tuple(bcurve));
}
