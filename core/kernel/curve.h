// Curves of any class. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/kernel/range_result.h"
#include "core/math/box.h"
#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qk/derived_geom.h"
#include "qk/geom_faults.h"

namespace qmr {

using QKProjectOptions = QK_CURVE_project_o_t;

}  // namespace qmr

namespace qmr::ToQKApi::Curve {

// ---- Evaluation. Tangents are unit vectors; `from_left` takes the side of smaller parameters.
// ----

int Eval(Tag curve, double t, Vector3& position);
int EvalWithDerivative(Tag curve, double t, Vector3& position, Vector3& derivative);
int EvalWithTangent(Tag curve, double t, Vector3& position, Vector3& tangent);
int EvalTangent(Tag curve, double t, Vector3& tangent);
int EvalWithTangentHanded(Tag curve, double t, bool from_left, Vector3& position, Vector3& tangent);
int EvalTangentHanded(Tag curve, double t, bool from_left, Vector3& tangent);

// Points along the interval, as densely as the kernel sees fit.
int OutputVectors(Tag curve, const Interval& interval, std::vector<Vector3>& positions);
int OutputVectorsAndParams(Tag curve, const Interval& interval, std::vector<Vector3>& positions,
                           std::vector<double>& parameters);

// ---- The parameter. A curve that wraps round with a corner is closed but not periodic. ----

// QK_ERROR_not_on_curve for a position that is off it.
int ParameteriseVector(Tag curve, const Vector3& position, double& t);
int AskInterval(Tag curve, Interval& interval);
int AskParamFlags(Tag curve, Interval& interval, bool& periodic, bool& closed);
int AskParamPeriodic(Tag curve, Interval& interval, bool& periodic);
int AskParamClosed(Tag curve, Interval& interval, bool& closed);
int IsPeriodic(Tag curve, bool& periodic);
int IsClosedAtBothEnds(Tag curve, bool& closed);

// Where a curve that is not periodic meets itself end to start, that point has two parameters. Of
// the places where a stretch starts and stops, gives the first the lower and the second the higher.
void SettleEndsAtClosure(Tag curve, Interval& ends);

// ---- The topology that uses a curve ----

int AskEdges(Tag curve, std::vector<Tag>& edges);
int CountEdges(Tag curve, int& count);
// The edges whose nominal curve it is.
int AskEdgesNmnl(Tag curve, std::vector<Tag>& edges);
int CountEdgesNmnl(Tag curve, int& count);
int AskFin(Tag curve, Tag& fin);
// The fins that use an SP-curve through its trimmed curves, or the fin of a polyline. No other
// class has any.
int AskFins(Tag curve, std::vector<Tag>& fins);
int CountFins(Tag curve, int& count);
// Its own edges and those of its fins.
int AskEdgeSet(Tag curve, std::set<Tag>& edges);
// `part` is not preset.
int AskPart(Tag curve, Tag& part);

// ---- Shape ----

int IsLineCircleOrEllipse(Tag curve, bool& is_one);
int IsTwoDimensionalBCurve(Tag curve, bool& is_one);
// Whether one parameter of the surface is constant along the interval.
int IsIsoparam(Tag curve, const Interval& interval, Tag surf, bool& is_isoparam);
// Whether one degeneracy covers the whole curve.
int IsWhollyDegenerate(Tag curve, bool& degenerate);

// Frees the self-intersections that the kernel found, record by record, and empties the list. Not
// the kernel's release, which can fail like any call and would then leave them allocated.
int FreeSelfInts(QK_CURVE_self_ints_t* self_ints);

// Where the curve falls short of a QK_continuity_ level, and the weakest level that it breaks
// there.
int FindDiscontinuities(Tag curve, int level, std::vector<double>& parameters,
                        std::vector<int>* kinds = nullptr);
int CountDiscontinuities(Tag curve, int level, int& count);

// The least radius of curvature and its parameter. A straight curve has a count, and a radius, of
// 0.
int FindMinRadiusInInterval(Tag curve, const Interval& interval, int& count, double& radius,
                            double& t);
int FindMinRadiusAndParamInInterval(Tag curve, const Interval& interval, double& radius, double& t);
int FindMinRadiusValueInInterval(Tag curve, const Interval& interval, double& radius);
int FindMinRadiusParam(Tag curve, int& count, double& radius, double& t);
int FindMinRadius(Tag curve, int& count, double& radius);

// ---- Where two curves meet. The outputs are appended to; kinds are QK_intersection_ tokens. ----

int IntersectCurveParams(Tag curve_1, Tag curve_2, std::vector<double>& ts_1,
                         std::vector<double>& ts_2);
int IntersectCurvePoints(Tag curve_1, Tag curve_2, std::vector<Vector3>& positions);
int IntersectCurvePointsInBox(Tag curve_1, Tag curve_2, const Box3& box,
                              std::vector<Vector3>& positions);
int IntersectCurveParamsInIntervals(Tag curve_1, const Interval& interval_1, Tag curve_2,
                                    const Interval& interval_2, std::vector<double>& ts_1,
                                    std::vector<double>& ts_2);
int IntersectCurvePositions(Tag curve_1, const Interval& interval_1, Tag curve_2,
                            const Interval& interval_2, std::vector<Vector3>& positions);
int IntersectCurvePositionsAndTypes(Tag curve_1, const Interval& interval_1, Tag curve_2,
                                    const Interval& interval_2, std::vector<Vector3>& positions,
                                    std::vector<int>& kinds);
int IntersectCurvesFull(Tag curve_1, const Interval& interval_1, Tag curve_2,
                        const Interval& interval_2, std::vector<Vector3>& positions,
                        std::vector<double>& ts_1, std::vector<double>& ts_2);
// For curves that lie in one surface.
int IntersectCurvePositionsWithToken(Tag curve_1, const Interval& interval_1, Tag curve_2,
                                     const Interval& interval_2, Tag common_surf,
                                     std::vector<Vector3>& positions);

// ---- Length ----

// 1e6 on failure. From 32.1.1 a stretch that reaches an unbounded end is 10000 long, and no error.
int FindLength(Tag curve, const Interval& interval, double& length);

// The point at half the length. It is not preset.
int FindMidPoint(Tag curve, const Interval& interval, Vector3& point);

// Whether the point at t is closer than the tolerance to the point at each end.
int PositionNearIntervalEnds(Tag curve, const Interval& interval, double t, double tolerance,
                             bool& near_low, bool& near_high);

// ---- Nearest points. Finding none is QK_ERROR_no_nearest_point. ----

// Of two geometries, a curve being limited by its interval if it has one. `distance` is 10000 on
// failure.
int RangeGeoms(Tag geom_1, const Interval* interval_1, Tag geom_2, const Interval* interval_2,
               Vector3& point_1, Vector3& point_2, double& distance);

// Of the whole curve, to one position or to each of many.
int RangeVector(Tag curve, const Vector3& position, double& t, Vector3& point);
int RangeVectorMany(Tag curve, std::span<const Vector3> positions, std::vector<double>& parameters);

// Of the curve within an interval. The kernel takes `max_distance` as a hint and no more.
int RangeToPositionInInterval(Tag curve, const Interval& interval, const Vector3& position,
                              double& t, Vector3& point);
int RangeToPositionDistance(Tag curve, const Interval& interval, const Vector3& position,
                            Vector3& point, double& distance);
int RangeToPositionWithin(Tag curve, const Interval& interval, double max_distance,
                          const Vector3& position, double& t, Vector3& point);

// The same, measured on a temporary edge. The tags in the result are dead.
int RangeVectorViaWire(Tag curve, const Interval& interval, const Vector3& position,
                       QKRangeResult* result);

// ---- B-curves along a curve ----

int MakeBCurveReportExact(Tag curve, const Interval& interval, bool force_cubic,
                          bool force_non_rational, double tolerance, Tag& bcurve, bool& exact);
int MakeBCurveWithFlags(Tag curve, const Interval& interval, bool force_cubic,
                        bool force_non_rational, double tolerance, Tag& bcurve);
int MakeBCurve(Tag curve, const Interval& interval, double tolerance, Tag& bcurve);
int MakeBCurveWhole(Tag curve, double tolerance, Tag& bcurve);

// Refitted with continuous curvature.
int MakeBCurve2(Tag curve, const Interval& interval, double tolerance, Tag& bcurve);
// With a continuous derivative; unless `refit`, an exact form is kept where there is one.
int MakeBCurve2Whole(Tag curve, double tolerance, bool refit, Tag& bcurve);
// Refitted with a continuous tangent, and without weights if a B-curve had none. Null, and no
// error, when the fit misses that or the tolerance; the curve that missed is left in the session.
int MakeBCurve2Accepted(Tag curve, double tolerance, Tag& bcurve);

// Appends a B-curve (null where there is none) and a QK_convert_curve_ token for each curve.
int MakeBCurveArray(std::span<const Tag> curves, std::span<const Interval> intervals,
                    std::vector<Tag>& bcurves, std::vector<int>& accuracies, double tolerance,
                    bool have_degree, int degree, bool have_continuity, int continuity,
                    bool force_non_rational, bool reserved, int update);

// Of nearly constant speed, over the whole curve. `bcurve` is not preset.
int MakeApprox(Tag curve, double tolerance, Tag& bcurve);

// A smooth fit. Null, and no error, when the kernel finds none.
int FitBCurveToCurve(Tag curve, const Interval& interval, double tolerance,
                     double angular_tolerance, bool reserved, Tag& bcurve);

// Always null, and no error: its callers take that for "there is no such curve".
int MakeCurveOverInterval(Tag curve, const Interval& interval, Tag& result);

// A spline near the points at the given parameters. A periodic one does not repeat its first point,
// and takes no `end_derivatives` (two, or null). QK_ERROR_no_single_curve when the fit strays by
// more than both the tolerance and `max_deviation`.
int CreateSplineThroughPoints(std::span<const Vector3> points, std::span<const double> parameters,
                              bool periodic, double tolerance, double max_deviation, Tag& bcurve,
                              const Vector3* end_derivatives = nullptr);

// ---- Curves on a surface ----

// Appends SP-curves that run with the curve; there are several where it passes through a pole.
int MakeSpcurves(Tag curve, const Interval& interval, Tag surf, double tolerance,
                 std::vector<Tag>& spcurves);

// Unless there is exactly one, they are deleted and the result is kFailed, with `spcurve` left
// alone.
int MakeSingleSpcurve(Tag curve, const Interval& interval, Tag surf, bool same_sense,
                      double tolerance, Tag& spcurve);
int MakeSingleSpcurveWhole(Tag curve, Tag surf, bool same_sense, double tolerance, Tag& spcurve);
// Likewise, but with `spcurve` null and QMR_ERROR_unsuitable_entity.
int MakeSingleSpcurve2(Tag curve, double tolerance, Tag surf, Tag& spcurve,
                       const Interval* interval = nullptr);

// Null, and no error, unless the projection is one curve; the pieces of any other are deleted.
int ProjectWithOptions(Tag curve, const Interval& interval, Tag target,
                       const QKProjectOptions& options, Tag& projected);
// To 1e-6 unless `exactly`. QK_ERROR_no_single_curve, with nothing left behind, unless it is one.
int ProjectOntoSurf(Tag curve, const Interval& interval, Tag surf, bool exactly, Tag& projected);

// ---- Other things made of a curve ----

// The body takes the curve itself, which must be an orphan.
int MakeWireBody(Tag curve, const Interval& interval, Tag& body);
int MakeReversed(Tag curve, Tag& reversed);
// A copy of the curve cut to the interval, whose ends may come in either order. On failure nothing
// is left behind and `trimmed` is null.
int MakeTrimmedCopy(Tag curve, const Interval& interval, Tag& trimmed);
// Replaces the tag with that of the reversed curve, and deletes the old one if nothing uses it.
int Reverse(Tag& curve);

}  // namespace qmr::ToQKApi::Curve
