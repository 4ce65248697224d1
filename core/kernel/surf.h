// Surfaces of any class. conventions.h says what all wrappers do alike.
#pragma once

#include <array>
#include <set>
#include <span>
#include <vector>

#include "core/kernel/box_sides.h"
#include "core/math/box.h"
#include "core/math/tag.h"
#include "qk/surf.h"
#include "qk/trimmed_sheet.h"

namespace qmr {

struct FeatureGroupRecord;

using QKSurfParams = QK_SURF_params_t;
using QKTrimData = QK_SURF_trim_data_t;

}  // namespace qmr

namespace qmr::ToQKApi {

// Surf::MakeBSurf to 1e-6; QK_ERROR_no_geometry_made when that makes none.
int FitBSurf(Tag surf, const UVBox& box, Tag& bsurf);

}  // namespace qmr::ToQKApi

namespace qmr::ToQKApi::Surf {

// ---- The parameters. Ranges, boxes and periods are written only on success. ----

inline int AskParams(Tag surf, QKSurfParams& params) { return QK_SURF_ask_params(surf, &params); }
// Finite, even for an unbounded surface.
int AskUVBox(Tag surf, UVBox& box);

// A direction that wraps round with a crease counts as periodic in these.
int AskPeriodicFlags(Tag surf, bool& u_periodic, bool& v_periodic);
int AskPeriodicity(Tag surf, bool& u_periodic, bool& v_periodic, Interval* u_range = nullptr,
                   Interval* v_range = nullptr);
int AskPeriodicityAndBounds(Tag surf, bool& u_periodic, bool& v_periodic, bool& u_closed,
                            bool& v_closed);
// With the sides of AskDegenerateSides, which here are not preset.
int AskParamInfo(Tag surf, bool& u_periodic, bool& v_periodic, bool u_sides[2], bool v_sides[2],
                 UVBox* box = nullptr);
// The directions in which `surf` is periodic and `other` is not. A surface that cannot be asked
// counts as periodic in neither; the first code of the two inquiries is returned.
int AskLostPeriodicity(Tag surf, Tag other, bool& u_lost, bool& v_lost);
// Whether it has no boundary: a torus, or a sphere.
int IsClosed(Tag surf, bool& closed);

// In these it does not. The period of a direction that has none is 0, and the second presets that.
int AskPeriods(Tag surf, bool& u_periodic, bool& v_periodic, double& u_period, double& v_period);
int AskPeriodLengths(Tag surf, double& u_period, double& v_period);

// The QK_bound_ tokens of the low and the high side of each direction; extendable on failure.
int AskBoundTokens(Tag surf, int u_bounds[2], int v_bounds[2]);
// Whether the two sides of a direction are joined.
int AskBothBoundsToken18003(Tag surf, bool& u_closed, bool& v_closed);
// Which of the low and the high side of each direction are single points, and those points.
int AskDegenerateSides(Tag surf, bool u_sides[2], bool v_sides[2], UVBox* box = nullptr);
int AskDegeneratePoints(Tag surf, std::vector<Vector3>& points);

// The least and the greatest length that a unit of each parameter covers within the box: in closed
// form where the class has one, else sampled. They are not preset.
int AskParamScales(Tag surf, const UVBox& box, Interval& u_scale, Interval& v_scale);
// On a grid. It fails only when half of the evaluations do.
int SampleParamScales(Tag surf, int n_u, int n_v, const UVBox& box, Interval& u_scale,
                      Interval& v_scale);

// ---- Evaluation. The normal is the unit natural one. ----

int Eval(Tag surf, const Vector2& uv, Vector3& position);
int EvalAt(Tag surf, double u, double v, Vector3& position);
int EvalNormal(Tag surf, const Vector2& uv, Vector3& normal);
int EvalNormalAt(Tag surf, double u, double v, Vector3& normal);
int EvalWithNormalAt(Tag surf, double u, double v, Vector3& position, Vector3& normal);

// The position and the derivatives up to an order, into (order + 1)(order + 2) / 2 values, the
// count in u varying fastest: P, Pu, Pv for order 1; P, Pu, Puu, Pv, Puv, Pvv for order 2.
int EvalDerivs(Tag surf, const Vector2& uv, int order, std::span<Vector3> values);

// The positions before a failure stay.
int EvalPoints(Tag surf, std::span<const Vector2> uvs, std::vector<Vector3>& positions,
               bool append = false);

// An even grid over the box, u varying fastest; a count of 1 takes the middle. With a centre, only
// the positions farther than `min_distance` from it. `positions` is untouched on failure.
int EvalGrid(Tag surf, int n_u, int n_v, const UVBox& box, std::vector<Vector3>& positions,
             bool append = false, const Vector3* centre = nullptr, double min_distance = 0);

// ---- From positions to parameters ----

// QK_ERROR_not_on_surface for a position that is off it. The second does not preset its outputs,
// and the third works on a surface that intersects itself.
int ParameteriseVector(Tag surf, const Vector3& position, Vector2& uv);
int ParameteriseVectorUV(Tag surf, const Vector3& position, double& u, double& v);
int ParameteriseVectorUnchecked(Tag surf, const Vector3& position, Vector2& uv);

// With `unwrap`, they run on across seams without a jump.
int ParameterisePoints(Tag surf, std::span<const Vector3> points, std::vector<Vector2>& uvs,
                       bool unwrap);

// Finding none is QK_ERROR_no_nearest_point. With a guess, it is the local answer near that.
int FindNearestParams(Tag surf, const Vector3& position, double& u, double& v);
int FindNearestPointAndParams(Tag surf, const Vector3& position, double& u, double& v,
                              Vector3& nearest);
int FindNearestParamsNear(Tag surf, const Vector3& position, const Vector2* guess, double& u,
                          double& v);

// ---- Class ----

// A plane, a cylinder, a cone, a sphere or a torus.
int IsAnalytic(Tag surf, bool& is_analytic);
int IsSphere(Tag surf, bool& is_sphere);
int IsBSurf(Tag surf, bool& is_bsurf);
int IsBlend(Tag surf, bool& is_blend);
int IsOffset(Tag surf, bool& is_offset);
int IsMesh(Tag surf, bool& is_mesh);

// Whether the first class comes before the second in: any other, plane, cylinder, sphere, torus,
// cone, swept, spun, B-surface, blend, offset. kFailed, with the flag left alone, for two others.
int CompareClassRank(int class_1, int class_2, bool& first_lower);

// ---- Shape ----

// The lines of constant u, and of constant v, along which the surface falls short of a
// QK_continuity_ level. The parameters ascend.
int CountDiscontinuities(Tag surf, int level, int& n_u, int& n_v);
int FindDiscontinuityParams(Tag surf, int level, const UVBox& box, std::vector<double>& us,
                            std::vector<double>& vs);
// For each, the weakest level that it breaks, its QK_direction_ token and its parameter.
int FindDiscontinuities(Tag surf, int level, std::vector<int>& levels, std::vector<int>& directions,
                        std::vector<double>& parameters);
// Whether the second derivatives are continuous.
int IsFreeOfDiscontinuities(Tag surf, bool& is_free);

void HeapSortParams(std::vector<double>& parameters, bool ascending);

// A close box round the surface over `range`: right-handed unit axes and the full size along each,
// largest first.
int FindNonAlignedBox(Tag surf, const UVBox& range, Vector3* centre, std::array<Vector3, 3>* axes,
                      std::array<double, 3>* sizes);

// Both allow the linear resolution on top, and hold for an empty list. The second always returns 0.
int ArePointsWithin(Tag surf, std::span<const Vector3> points, double tolerance, bool& within);
int AreCurvesWithin(Tag surf, std::span<const Tag> curves, std::span<const Interval> intervals,
                    double tolerance, bool& within);

// ---- The topology that uses a surface. A null or empty filter lets every face pass. ----

// `part` is not preset.
int AskPart(Tag surf, Tag& part);
int CountFaces(Tag surf, int& count);
int AskFaceSet(Tag surf, std::set<Tag>& faces, bool append = false);
// These two append.
int AskFaces(Tag surf, std::vector<Tag>& faces);
int AskFacesInSet(Tag surf, std::vector<Tag>& faces, const std::set<Tag>* filter);

// The box round those of the faces, and their number. Where several exceed a period, it is the
// surface's range.
int FindFacesUVBox(Tag surf, UVBox& box, int& count, const std::set<Tag>* filter = nullptr);

// Geom::AskUsers of a surface or a curve, with each fin replaced by its edge.
int AskUserTopols(Tag geom, std::vector<Tag>& topols);

// ---- Iso-curves: of CONSTANT u, or v ----

// The kernel's own, which leave `curve` alone on failure.
int MakeCurveUIsoparam(Tag surf, double u, Tag& curve);
int MakeCurveVIsoparam(Tag surf, double v, Tag& curve);
int MakeIsoCurve(Tag surf, double parameter, bool constant_u, Tag& curve);

// Of a B-surface, always a B-curve.
int MakeUIsoCurve(Tag surf, double u, Tag& curve);
int MakeVIsoCurve(Tag surf, double v, Tag& curve);

// Along a side of the surface, or of a box. Null, and no error, where that is a single point.
// QK_ERROR_bad_value for no side.
int MakeSideCurve(Tag surf, int side, Tag& curve);
int MakeSideCurveInBox(Tag surf, const UVBox& box, int side, Tag& curve);

// At u low, v low, u high and v high. All four are made, or `curves` is left alone.
int MakeBoundaryCurves(Tag surf, Tag curves[4]);

// The low side of each direction in which `surf` is periodic and `other` is not; else null.
int MakeSeamCurves(Tag surf, Tag other, Tag& u_curve, Tag& v_curve);

// Whether the iso-curve at `parameter` lies within the tolerance of that at each end of `ends`.
int CompareIsoCurves(Tag surf, const Interval& ends, bool constant_u, double parameter,
                     double tolerance, bool& on_low, bool& on_high);

// ---- B-surfaces ----

// Converts the part within the box. From 31.1.3 even an exact form is refitted.
int MakeBSurfConverted(Tag surf, const UVBox& box, bool force_cubic, bool force_non_rational,
                       double tolerance, Tag& bsurf, bool& exact);
inline constexpr auto& MakeBSurfWithOptions = MakeBSurfConverted;
int MakeBSurf(Tag surf, const UVBox& box, double tolerance, Tag& bsurf);
// These two make a bicubic.
int MakeBSurfInBox(Tag surf, const UVBox& box, double tolerance, Tag& bsurf);
int MakeBSurfOverUVBox(Tag surf, double tolerance, Tag& bsurf);

// With a QK_convert_ and a QK_continuity_ token. `achieved` is a bound on the deviation, and
// kModelSize when there is none; `exact` is always false.
int ConvertToBSurf(Tag surf, const UVBox& box, double tolerance, int conversion, int continuity,
                   Tag& bsurf, double& achieved, bool& exact);

// Appends for each surface a B-surface (null where there is none), its deviation and a
// QK_convert_surf_ token.
int MakeBSurfArray(std::span<const Tag> surfs, std::span<const UVBox> boxes, double tolerance,
                   bool force_non_rational, bool cubic, int conversion, int continuity,
                   std::vector<Tag>& bsurfs, std::vector<double>& deviations,
                   std::vector<int>& accuracies);

// A smooth fit. Null, and no error, when the kernel finds none.
int FitBSurfToSurf(Tag surf, const UVBox& box, double tolerance, double angular_tolerance,
                   Tag& bsurf);

// Through three or more scattered points. A fit that misses is no error, and leaves `bsurf` alone.
int MakeBSurfThroughPoints(std::span<const Vector3> points, double tolerance, Tag& bsurf);

// The same from a base surface, which may be null, with a normal for each point or none, and a
// QK_constrained_stage_ token. A fit that strays by more than both tolerances is the base of a
// second; QK_ERROR_no_surface_made when that strays too.
int MakeConstrainedBSurf(std::span<const Vector3> points, double tolerance, double max_deviation,
                         Tag& bsurf, Tag base_surf, std::span<const Vector3> normals, int stage);

// ---- A sound surface in place of a faulty one, which stays as it is. `version` is the caller's.
// ----

// An analytic surface if that is asked for and one fits, else a converted one, provided that it
// passes its check. With `check_degree`, a B-surface above cubic is converted whole, not over the
// box. `analytic` is only ever set, and `same_sense` written only with it.
int SimplifyOrConvert(Tag surf, bool try_analytic, double tolerance, int version, const UVBox& box,
                      Tag& new_surf, bool& analytic, bool* same_sense, bool check_degree);

// The same, or else a loft through the surface's iso-curves, which sets `lofted`; kFailed when
// there is neither. The last three arguments are the lofter's.
int SimplifyOrLoft(Tag surf, const UVBox& box, Tag& new_surf, bool* same_sense, bool& lofted,
                   bool try_analytic, double tolerance, int version, bool check_degree,
                   bool fewer_sections, bool use_point, const Vector2& point);

// The loft alone.
int LoftSurface(Tag surf, Tag& lofted, double tolerance, int version);

// ---- Sheets. Each takes the surface itself, and its curves, which must be orphans. ----

// Of the whole surface. From 34.0.5, QMR_ERROR_unsuitable_entity for an unbounded one.
int MakeSheetBody(Tag surf, Tag& body);
// One for each surface, or none, with `bodies` left alone.
int MakeSheetBodies(std::span<const Tag> surfs, std::vector<Tag>& bodies);
int MakeSheetBodyInBox(Tag surf, const UVBox& box, Tag& body);

// Bounded by SP-curves. kFailed, and no body, unless the sheet passes the kernel's check.
int MakeSheetTrimmed(Tag surf, double tolerance, std::span<const Tag> curves,
                     std::span<const Interval> intervals, Tag& body);

// Leaves the verdict of the check to the caller. The records tie the surface and each curve to the
// face or edges that use it.
int MakeSheetTrimmedTracked(Tag surf, const QKTrimData& trim, double tolerance,
                            const QK_SURF_make_sheet_trimmed_o_t& options, Tag& body, int& verdict,
                            std::vector<FeatureGroupRecord>& records);

// ---- Extension and intersection. A failure is rolled back. ----

// In place, by fractions of the parameter ranges, with a QK_extension_ shape; closed directions are
// left alone. The status is a QK_SURF_extend_ token.
int Extend(Tag surf, int shape, double u_low, double u_high, double v_low, double v_high,
           int& status);

// New curves for the branches that enter the box and pass nearest the position, where those are
// given. A QK_intersection_ token for each is appended to `kinds`.
int IntersectSurfaces(Tag surf_1, Tag surf_2, const Box3* box, const Vector3* position,
                      std::vector<Tag>& curves, std::vector<int>& kinds);
int Intersect(Tag surf_1, Tag surf_2, std::vector<Tag>& curves);
int IntersectInBox(Tag surf_1, Tag surf_2, const Box3& box, std::vector<Tag>& curves);
int IntersectNear(Tag surf_1, Tag surf_2, const Box3& box, const Vector3& position,
                  std::vector<Tag>& curves);
int IntersectInUVBoxes(Tag surf_1, Tag surf_2, const UVBox* box_1, const UVBox* box_2,
                       std::vector<Tag>& curves);

// Appends each meeting: its position, its parameters on both, and a QK_intersection_ token.
int IntersectCurve(Tag surf, Tag curve, const Interval& interval, std::vector<Vector3>& positions,
                   std::vector<Vector2>& uvs, std::vector<double>& ts, std::vector<int>& kinds);

}  // namespace qmr::ToQKApi::Surf
