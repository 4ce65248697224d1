// The data of B-curves and B-surfaces. conventions.h says what all wrappers do alike. A direction
// is QK_direction_u or QK_direction_v.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "core/kernel/memory.h"
#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qk/curve_forms.h"
#include "qk/spline_edit.h"
#include "qk/surf_forms.h"

namespace qmr {

using QKBCurveForm = QK_BCURVE_sf_t;
using QKBSurfForm = QK_BSURF_sf_t;

}  // namespace qmr

namespace qmr::ToQKApi {

// ---- Standard forms ----

// The arrays are the caller's: ask into one of the holders below, or free them after.
inline int AskBCurveForm(Tag bcurve, QKBCurveForm& form) { return QK_BCURVE_ask(bcurve, &form); }
inline int AskBSurfForm(Tag bsurf, QKBSurfForm& form) { return QK_BSURF_ask(bsurf, &form); }

// Free the arrays of a form, up to the first failure, and clear the pointers.
int FreeRecordArrays(QKBCurveForm* form);
int FreeBSurfRecordArrays(QKBSurfForm* form);

int CreateBCurve(const QKBCurveForm& form, Tag& bcurve);
// `bsurf` is not preset.
inline int CreateBSurf(const QKBSurfForm& form, Tag& bsurf) {
  return QK_BSURF_create(&form, &bsurf);
}

// The straight B-curve over [0, 1] between two points of two or three coordinates each, and a
// weight if it is rational. A segment cannot cross itself, and says so unless told otherwise.
int CreateSegmentBCurve(std::initializer_list<double> ends, Tag& bcurve, bool rational = false,
                        int self_intersecting = QK_self_intersecting_no);

// ---- Inquiries ----

int AskBCurveDegree(Tag bcurve, int& degree);
// The weight counts as a dimension.
int AskBCurveVertexDim(Tag bcurve, int& vertex_dim);
// Both are 1 on failure.
int AskBSurfDegrees(Tag bsurf, int& u_degree, int& v_degree);
// Appends the distinct knots and their multiplicities.
int AskBCurveKnots(Tag bcurve, std::vector<double>& knots, std::vector<int>& multiplicities);

// These four answer true on failure. A weight may pass a limit by the parameter resolution.
int IsBCurveClamped(Tag bcurve, bool& clamped);
int IsBSurfClamped(Tag bsurf, bool& u_clamped, bool& v_clamped);
int IsBCurveRational(Tag bcurve, bool& rational);
int AreBSurfWeightsWithin(Tag bsurf, const Interval& limits, bool& within);

// The knots, or the knot lines, where the tangent jumps. A failure leaves a surface's lists alone.
int FindBCurveG1Discontinuities(Tag bcurve, std::vector<double>& parameters);
int CountBCurveG1Discontinuities(Tag bcurve, int& count);
int FindBSurfG1Discontinuities(Tag bsurf, std::vector<double>& u, std::vector<double>& v);
int CountBSurfG1Discontinuities(Tag bsurf, int& u_count, int& v_count);
int HasBSurfG1Discontinuity(Tag bsurf, bool& has_one);

// ---- Changes in place ----

inline int AddBCurveKnot(Tag bcurve, double knot) { return QK_BCURVE_add_knot(bcurve, knot); }
// QK_ERROR_bad_direction for a token that is none.
int AddBSurfKnot(Tag bsurf, int direction, double knot);
int ClampBCurveKnots(Tag bcurve);
int ClampBSurfKnots(Tag bsurf);

// Gives the knots whose multiplicity was lowered, and by how much.
int RemoveBSurfKnots(Tag bsurf, int direction, const QK_BSURF_remove_knots_o_t& options,
                     std::vector<double>& knots, std::vector<int>& multiplicities);

// By the amount. On a surface u goes first, and an amount that is not positive is passed over.
int RaiseBCurveDegree(Tag bcurve, int amount);
int LowerBCurveDegree(Tag bcurve, int amount);
int RaiseBSurfDegrees(Tag bsurf, int u_amount, int v_amount);
int LowerBSurfDegrees(Tag bsurf, int u_amount, int v_amount);

// `measure` is a QK_BCURVE_extend_by_ token; an end whose amount is negligible by it stays.
// QMR_ERROR_unsuitable_entity when the kernel cannot extend the curve.
int ExtendBCurve(Tag bcurve, double start_amount, double end_amount, bool smooth, int measure);

// ---- Geometry within limits. The result is the input itself, a new one, or null if it cannot be.
// ----

// Scales all weights up, which keeps the shape, when the least is below the limits.
int RescaleBCurveWeights(Tag bcurve, const Interval& limits, Tag& result);
int RescaleBSurfWeights(Tag bsurf, const Interval& limits, Tag& result);

// A degree that is too low is raised in place; one that is too high is lowered on a copy.
int FitBCurveDegree(Tag bcurve, int lowest, int highest, Tag& result);
int FitBSurfDegrees(Tag bsurf, int lowest, int highest, Tag& result);

// ---- New B-curves ----

// Of constant u, and of constant v.
int MakeUIsoparamBCurve(Tag bsurf, double u, Tag& bcurve);
int MakeVIsoparamBCurve(Tag bsurf, double v, Tag& bcurve);

// Any curve over an interval, to 1e-6. QK_ERROR_no_geometry_made when the kernel makes none.
int FitBCurve(Tag curve, const Interval& interval, Tag& bcurve);

// Joins curves that meet end to start, deletes them, and appends the parameters of the joints. No
// curves give null and no error.
int JoinBCurves(std::span<const Tag> bcurves, Tag& joined, std::vector<double>& joints);
int JoinBCurvesKeepingThem(std::span<const Tag> bcurves, Tag& joined);

}  // namespace qmr::ToQKApi

namespace qmr {

// Forms that free their arrays.
using QKBCurveFormHolder = KernelResult<QKBCurveForm, ToQKApi::FreeRecordArrays>;
using QKBSurfFormHolder = KernelResult<QKBSurfForm, ToQKApi::FreeBSurfRecordArrays>;

}  // namespace qmr
