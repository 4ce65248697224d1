// B-surfaces by conversion and by fitting, and the extension of a surface.
#include <algorithm>

#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/conventions.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "qk/conversion.h"
#include "qk/fitting.h"
#include "qk/spline_edit.h"

namespace qmr::ToQKApi {
namespace {

// FitBSurf takes no tolerance from its caller and passes this one on.
constexpr double kFitTolerance = 1e-6;
constexpr int kCubic = 3;
// One fit from the caller's base surface, then one more that starts from the result just rejected.
constexpr int kConstrainedTries = 2;

// MakeBSurfConverted and ConvertToBSurf both end here. The options come by value because the
// versioned settings are written into them just before the call.
int Convert(Tag surf, const UVBox& box, QK_SURF_make_bsurf_2_o_t options,
            QK_SURF_make_bsurf_r_t& result) {
  SetVersionedMakeBSurfOptions(options);
  // The outcome starts as a failure, so that a call that fails is never taken for an exact
  // conversion or for one within the tolerance asked.
  result = {QK_convert_surf_failed, kNullTag, kModelSize, QK_convert_level_not_met};
  return CallOn(QK_SURF_make_bsurf_2, surf, box, &options, &result.accuracy, &result.bsurf,
                &result.deviation, &result.level);
}

// Turns the outcome into a length the caller may rely on. With a tolerance of 0.001, a result
// within tolerance reports 0.001 even if the measured deviation is smaller; one over tolerance
// reports the deviation itself. An outcome that is none of the three gives the model size, which
// no sensible tolerance accepts.
double DeviationBound(const QK_SURF_make_bsurf_r_t& result, double tolerance) {
  switch (result.accuracy) {
    case QK_convert_surf_exact:
      return kLinearResolution;
    case QK_convert_surf_within_tolerance:
      return tolerance;
    case QK_convert_surf_over_tolerance:
      return result.deviation;
    default:
      return kModelSize;
  }
}

// The options borrow the points, so the caller's array must outlive the kernel call that uses
// them. With no points the default pointer stays in place.
QK_BSURF_create_constrained_o_t OptionsForPoints(std::span<const Vector3> points,
                                                 double tolerance) {
  QK_BSURF_create_constrained_o_t options = QK_BSURF_create_constrained_o_default();
  options.n_positions = Count(points);
  if (!points.empty()) options.positions = AsKernel(points.data());
  options.tolerance = tolerance;
  return options;
}

}  // namespace

int FitBSurf(Tag surf, const UVBox& box, Tag& bsurf) {
  if (int code = Surf::MakeBSurf(surf, box, kFitTolerance, bsurf)) return code;
  // A call can succeed and still make nothing. Here that becomes an error, so a zero code from
  // this function means there is a surface.
  return bsurf == kNullTag ? QK_ERROR_no_geometry_made : QK_ERROR_none;
}

namespace Surf {

int MakeBSurfConverted(Tag surf, const UVBox& box, bool force_cubic, bool force_non_rational,
                       double tolerance, Tag& bsurf, bool& exact) {
  QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  options.tolerance = tolerance;
  options.force_cubic = force_cubic;
  options.force_non_rational = force_non_rational;
  // Set only from this behaviour version on; under an earlier one the default conversion stays, so
  // that its results do not change.
  if (BehaviourVersion() >= Release(31, 1, 3)) options.conversion = QK_convert_refit;
  QK_SURF_make_bsurf_r_t result;
  const int code = Convert(surf, box, options, result);
  bsurf = result.bsurf;
  exact = result.accuracy == QK_convert_surf_exact;
  return code;
}

// The exact flag is dropped here, so a caller that must know whether the conversion is exact needs
// MakeBSurfConverted.
int MakeBSurf(Tag surf, const UVBox& box, double tolerance, Tag& bsurf) {
  bool exact;
  return MakeBSurfConverted(surf, box, /*force_cubic=*/false, /*force_non_rational=*/false,
                            tolerance, bsurf, exact);
}

// Differs from MakeBSurf in one way: the result is forced to be cubic. It may still be rational.
int MakeBSurfInBox(Tag surf, const UVBox& box, double tolerance, Tag& bsurf) {
  bool exact;
  return MakeBSurfConverted(surf, box, /*force_cubic=*/true, /*force_non_rational=*/false,
                            tolerance, bsurf, exact);
}

int MakeBSurfOverUVBox(Tag surf, double tolerance, Tag& bsurf) {
  // Cleared first, because a failure to get the box returns before any conversion has written the
  // tag.
  bsurf = kNullTag;
  UVBox box;
  if (int code = AskUVBox(surf, box)) return code;
  return MakeBSurfInBox(surf, box, tolerance, bsurf);
}

int ConvertToBSurf(Tag surf, const UVBox& box, double tolerance, int conversion, int continuity,
                   Tag& bsurf, double& achieved, bool& exact) {
  QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  options.tolerance = tolerance;
  options.conversion = conversion;
  options.continuity = continuity;
  QK_SURF_make_bsurf_r_t result;
  const int code = Convert(surf, box, options, result);
  bsurf = result.bsurf;
  // If the kernel fails without filling in the result, the accuracy is still the failure set by
  // Convert, and the bound becomes the model size.
  achieved = DeviationBound(result, tolerance);
  exact = false;
  return code;
}

int MakeBSurfArray(std::span<const Tag> surfs, std::span<const UVBox> boxes, double tolerance,
                   bool force_non_rational, bool cubic, int conversion, int continuity,
                   std::vector<Tag>& bsurfs, std::vector<double>& deviations,
                   std::vector<int>& accuracies) {
  // The kernel reads a box for every surface; a shorter list would be read past its end.
  if (boxes.size() < surfs.size()) return QK_ERROR_bad_value;
  QK_SURF_make_bsurf_array_o_t options = QK_SURF_make_bsurf_array_o_default();
  options.tolerance = tolerance;
  // The same setting goes to both directions, so a cubic result has degree 3 in u and in v.
  if (cubic) options.u = options.v = {QK_LOGICAL_true, kCubic};
  options.force_non_rational = force_non_rational;
  options.conversion = conversion;
  options.continuity = continuity;

  std::vector<QK_SURF_make_bsurf_r_t> results(surfs.size());
  QK_LOGICAL_t all_converted;
  if (int code = QK_SURF_make_bsurf_array(Count(surfs), surfs.data(), AsKernel(boxes.data()),
                                          &options, results.data(), &all_converted))
    return code;
  // The three lists grow in step and in the order of the surfaces, after whatever they already
  // held. A surface that converts badly still gets its entry, and its accuracy is how the caller
  // finds out. The deviations are the kernel's own, not bounds from DeviationBound. A failed call
  // adds nothing.
  for (const QK_SURF_make_bsurf_r_t& result : results) {
    bsurfs.push_back(result.bsurf);
    deviations.push_back(result.deviation);
    accuracies.push_back(result.accuracy);
  }
  return QK_ERROR_none;
}

int FitBSurfToSurf(Tag surf, const UVBox& box, double tolerance, double angular_tolerance,
                   Tag& bsurf) {
  QK_BSURF_create_fitted_o_t options = QK_BSURF_create_fitted_o_default();
  options.surf = surf;
  options.u_interval = box.URange();
  options.v_interval = box.VRange();
  options.tolerance = tolerance;
  options.angular_tolerance = angular_tolerance;
  GeomTagGuard fitted;
  QK_fit_result_t result{};
  const int code = QK_BSURF_create_fitted(&options, &fitted.out(), &result);
  // The code tells whether the call worked and the status whether the fit did. A fit that is not
  // good enough stays with the guard, so the caller can get a zero code with a null tag and has to
  // test both.
  bsurf = code == QK_ERROR_none && result.status == QK_BSURF_fit_ok ? fitted.Release() : kNullTag;
  return code;
}

int MakeBSurfThroughPoints(std::span<const Vector3> points, double tolerance, Tag& bsurf) {
  if (points.size() < 3) return QK_ERROR_too_few_points;
  const QK_BSURF_create_constrained_o_t options = OptionsForPoints(points, tolerance);
  GeomTagGuard fitted;
  QK_fit_result_t result{};
  const int code = QK_BSURF_create_constrained(&options, &fitted.out(), &result);
  // The tag is written only when both the code and the status are good.
  if (code == QK_ERROR_none && result.status == QK_constrained_ok) bsurf = fitted.Release();
  return code;
}

// Fits a surface to the points and accepts it by its measured deviation. The limit is the larger
// of the two given: with a tolerance of 0.001 and a maximum deviation of 0.01, a fit that is out
// by 0.005 passes.
int MakeConstrainedBSurf(std::span<const Vector3> points, double tolerance, double max_deviation,
                         Tag& bsurf, Tag base_surf, std::span<const Vector3> normals, int stage) {
  bsurf = kNullTag;
  // The kernel reads a normal for every point when any are given.
  if (!normals.empty() && normals.size() < points.size()) return QK_ERROR_bad_value;
  QK_BSURF_create_constrained_o_t options = OptionsForPoints(points, tolerance);
  if (!normals.empty()) options.normals = AsKernel(normals.data());
  options.base_surf = base_surf;
  options.stage = stage;

  // Declared outside the loop because the options refer to this surface by its tag during the next
  // attempt, so it has to outlive the attempt that made it.
  GeomTagGuard rejected;
  for (int attempt = 0; attempt < kConstrainedTries; ++attempt) {
    GeomTagGuard fitted;
    QK_fit_result_t result{};
    if (int code = QK_BSURF_create_constrained(&options, &fitted.out(), &result)) return code;
    if (!fitted) break;
    // A status of missed rejects the fit however small its deviation is.
    if (result.status != QK_constrained_missed &&
        result.deviation <= std::max(tolerance, max_deviation)) {
      bsurf = fitted.Release();
      return QK_ERROR_none;
    }
    rejected = std::move(fitted);
    // The next attempt starts from this result instead of the caller's base surface.
    options.base_surf = rejected.tag();
  }
  return QK_ERROR_no_surface_made;
}

int Extend(Tag surf, int shape, double u_low, double u_high, double v_low, double v_high,
           int& status) {
  bool u_closed, v_closed;
  AskBothBoundsToken18003(surf, u_closed, v_closed);
  QK_SURF_extend_o_t options = QK_SURF_extend_o_default();
  options.shape = shape;
  // A closed direction has no free ends to extend, so the lengths asked for it are ignored and the
  // defaults stay.
  if (!u_closed) {
    options.u_low = u_low;
    options.u_high = u_high;
  }
  if (!v_closed) {
    options.v_low = v_low;
    options.v_high = v_high;
  }
  ScopedMark mark;
  const int code = AskValueOr(status, QK_SURF_extend_nothing, QK_SURF_extend, surf, &options);
  // The changes are kept only if the extension succeeds; otherwise the mark takes the surface back
  // to its earlier state.
  mark.KeepIf(code == QK_ERROR_none);
  return code;
}

}  // namespace Surf
}  // namespace qmr::ToQKApi
