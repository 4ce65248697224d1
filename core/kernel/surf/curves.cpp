// The curves of a surface: its iso-curves, and where it meets other geometry.
#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "qk/derived_geom.h"
#include "qk/intersect.h"

namespace qmr::ToQKApi::Surf {
namespace {

// A u side is one along which u is constant, so its curve runs in v.
constexpr bool IsUSide(int side) { return side == kULowSide || side == kUHighSide; }
constexpr bool IsLowSide(int side) { return side == kULowSide || side == kVLowSide; }

// Index 0 of a corner is u and index 1 is v. For a box with u from 0 to 2 and v from 5 to 9, the
// high v side gives 9.
double ParameterOfSide(const UVBox& box, int side) {
  return (IsLowSide(side) ? box.low : box.high)[IsUSide(side) ? 0 : 1];
}

// Along a side of the box, which by default is the surface's own.
int MakeCurveAlongSide(Tag surf, const UVBox* box, int side, Tag& curve) {
  curve = kNullTag;
  // The range test relies on the four side constants being consecutive, from the low u side to the
  // high v side.
  if (side < kULowSide || side > kVHighSide) return QK_ERROR_bad_value;
  bool u_sides[2], v_sides[2];
  UVBox own_box;
  if (int code = AskDegenerateSides(surf, u_sides, v_sides, &own_box)) return code;

  const double parameter = ParameterOfSide(box ? *box : own_box, side);
  // How far the side lies inside the surface's own box, positive inwards for low and high sides
  // alike. If the surface's u ends at 10 and the box at 8, the high side gives (8 - 10) * -1 = 2.
  // Without a box it is 0.
  const double inset = (parameter - ParameterOfSide(own_box, side)) * (IsLowSide(side) ? 1 : -1);
  const bool degenerate = (IsUSide(side) ? u_sides : v_sides)[IsLowSide(side) ? 0 : 1];
  // A side that has shrunk to a point has no curve, which counts as success with a null tag. Once
  // the side is moved inwards by more than the resolution, there is a curve to make.
  if (degenerate && inset <= kParamResolution) return QK_ERROR_none;
  return (IsUSide(side) ? MakeUIsoCurve : MakeVIsoCurve)(surf, parameter, curve);
}

// Goes straight to the kernel's isoparametric calls, without the separate path for B-surfaces that
// MakeUIsoCurve and MakeVIsoCurve take. The guard owns the curve until the caller releases it.
int MakeCurveIsoparam(Tag surf, bool constant_u, double parameter, GeomTagGuard& curve) {
  return (constant_u ? MakeCurveUIsoparam : MakeCurveVIsoparam)(surf, parameter, curve.out());
}

using IsoCurveMaker = int(Tag, double, Tag&);

// Picks the maker by the kind of surface. The curve is null if the kind cannot be found out.
int MakeIsoCurveByClass(IsoCurveMaker* of_bsurf, IsoCurveMaker* of_other, Tag surf,
                        double parameter, Tag& curve) {
  curve = kNullTag;
  bool is_bsurf;
  if (int code = IsBSurf(surf, is_bsurf)) return code;
  return (is_bsurf ? of_bsurf : of_other)(surf, parameter, curve);
}

// Runs an intersection so that whatever a failed call leaves in the model is rolled back. Both the
// surface and the curve intersections go through here.
int IntersectUnderMark(const auto& call, const auto&... arguments) {
  ScopedMark mark({.clear_exclusion = true});
  const int code = CallOn(call, arguments...);
  mark.KeepIf(code == QK_ERROR_none);
  return code;
}

// Copies results out of the kernel's arrays to the end of a list. The count is passed separately
// because the kernel reports one count for several parallel arrays, and only one of them receives
// it.
template <class T, class KernelT>
void AppendFirst(int count, const KernelArray<KernelT>& array, std::vector<T>& items) {
  const std::span first = array.First(count);
  items.insert(items.end(), first.begin(), first.end());
}

int IntersectWithOptions(Tag surf_1, Tag surf_2, const QK_SURF_intersect_surf_o_t& options,
                         std::vector<Tag>& curves, std::vector<int>& kinds) {
  curves.clear();
  // The kernel requires somewhere to put isolated points and the intervals of the branches, but
  // neither is handed on.
  KernelArray<QK_VECTOR_t> points;
  KernelArray<Tag> branches;
  KernelArray<QK_INTERVAL_t> intervals;
  KernelArray<int> types;
  const int code = IntersectUnderMark(QK_SURF_intersect_surf, surf_1, surf_2, &options,
                                      points.count_out(), points.out(), branches.count_out(),
                                      branches.out(), intervals.out(), types.out());
  // The number of branches is also the length of the types array, so both copies use it.
  AppendFirst(branches.size(), branches, curves);
  AppendFirst(branches.size(), types, kinds);
  return code;
}

// Keeps the first of each repeated curve and the order of the rest: 7, 9, 7 becomes 7, 9. The
// kinds are not handed on, since they would no longer line up with the shortened list.
int IntersectDistinct(Tag surf_1, Tag surf_2, const Box3* box, const Vector3* position,
                      std::vector<Tag>& curves) {
  std::vector<int> kinds;
  const int code = IntersectSurfaces(surf_1, surf_2, box, position, curves, kinds);
  std::set<Tag> seen;
  std::erase_if(curves, [&](Tag curve) { return !seen.insert(curve).second; });
  return code;
}

}  // namespace

int MakeCurveUIsoparam(Tag surf, double u, Tag& curve) {
  return QK_SURF_make_curve_u_isoparam(surf, u, &curve);
}

int MakeCurveVIsoparam(Tag surf, double v, Tag& curve) {
  return QK_SURF_make_curve_v_isoparam(surf, v, &curve);
}

int MakeIsoCurve(Tag surf, double parameter, bool constant_u, Tag& curve) {
  const QK_SURF_make_curve_isoparam_o_t options = QK_SURF_make_curve_isoparam_o_default();
  // Filled in by the kernel and then dropped; the caller gets only the curve.
  QK_INTERVAL_t interval;
  return CallOn(QK_SURF_make_curve_isoparam, surf, parameter,
                constant_u ? QK_direction_u : QK_direction_v, &options, &curve, &interval);
}

int MakeUIsoCurve(Tag surf, double u, Tag& curve) {
  return MakeIsoCurveByClass(MakeUIsoparamBCurve, MakeCurveUIsoparam, surf, u, curve);
}

int MakeVIsoCurve(Tag surf, double v, Tag& curve) {
  return MakeIsoCurveByClass(MakeVIsoparamBCurve, MakeCurveVIsoparam, surf, v, curve);
}

// With no box the inset is zero, so a degenerate side gives a null curve and no error.
int MakeSideCurve(Tag surf, int side, Tag& curve) {
  return MakeCurveAlongSide(surf, nullptr, side, curve);
}

// A box that stops short of a degenerate side still gets a curve there, which MakeSideCurve would
// not make.
int MakeSideCurveInBox(Tag surf, const UVBox& box, int side, Tag& curve) {
  return MakeCurveAlongSide(surf, &box, side, curve);
}

int MakeBoundaryCurves(Tag surf, Tag curves[4]) {
  UVBox box;
  if (int code = AskUVBox(surf, box)) return code;
  std::vector<GeomTagGuard> made;
  // This is the order of the caller's array: low u, low v, high u, high v.
  for (int side : {kULowSide, kVLowSide, kUHighSide, kVHighSide}) {
    const int code =
        MakeCurveIsoparam(surf, IsUSide(side), ParameterOfSide(box, side), made.emplace_back());
    if (code != QK_ERROR_none || !made.back()) return code;
  }
  // The tags are handed over only once all four curves exist. On an earlier return the guards
  // still own those already made, and the caller's array is untouched.
  std::ranges::transform(made, curves, &GeomTagGuard::Release);
  return QK_ERROR_none;
}

// Makes a curve only for a direction whose periodicity is lost. A null tag after success means
// that no seam is needed there or that the low side is degenerate.
int MakeSeamCurves(Tag surf, Tag other, Tag& u_curve, Tag& v_curve) {
  u_curve = v_curve = kNullTag;
  bool u_lost, v_lost;
  if (int code = AskLostPeriodicity(surf, other, u_lost, v_lost)) return code;
  // Guards hold both curves until the end, so a failure on the second does not leave the first
  // behind.
  GeomTagGuard u_seam, v_seam;
  if (int code = u_lost ? MakeSideCurve(surf, kULowSide, u_seam.out()) : QK_ERROR_none) return code;
  if (int code = v_lost ? MakeSideCurve(surf, kVLowSide, v_seam.out()) : QK_ERROR_none) return code;
  u_curve = u_seam.Release();
  v_curve = v_seam.Release();
  return QK_ERROR_none;
}

// Compares the curves in space and not the parameters, so both answers can be true. On a cylinder
// with ends 0 and 2 pi, the curve at either end lies on the low and the high one alike.
int CompareIsoCurves(Tag surf, const Interval& ends, bool constant_u, double parameter,
                     double tolerance, bool& on_low, bool& on_high) {
  on_low = on_high = false;
  // The three curves serve only the comparison and are never released to the caller.
  GeomTagGuard curve, low, high;
  if (int code = MakeCurveIsoparam(surf, constant_u, parameter, curve)) return code;
  if (int code = MakeCurveIsoparam(surf, constant_u, ends.low, low)) return code;
  if (int code = MakeCurveIsoparam(surf, constant_u, ends.high, high)) return code;
  on_low = IsCurveWithinGeom(curve.tag(), low.tag(), tolerance);
  on_high = IsCurveWithinGeom(curve.tag(), high.tag(), tolerance);
  return QK_ERROR_none;
}

int IntersectSurfaces(Tag surf_1, Tag surf_2, const Box3* box, const Vector3* position,
                      std::vector<Tag>& curves, std::vector<int>& kinds) {
  QK_SURF_intersect_surf_o_t options = QK_SURF_intersect_surf_o_default();
  // A null box or position means no such restriction. The flag tells the kernel whether to look at
  // the value beside it.
  options.have_box = box != nullptr;
  if (box) options.box = *box;
  options.have_position = position != nullptr;
  if (position) options.position = *position;
  return IntersectWithOptions(surf_1, surf_2, options, curves, kinds);
}

int Intersect(Tag surf_1, Tag surf_2, std::vector<Tag>& curves) {
  return IntersectDistinct(surf_1, surf_2, nullptr, nullptr, curves);
}

int IntersectInBox(Tag surf_1, Tag surf_2, const Box3& box, std::vector<Tag>& curves) {
  return IntersectDistinct(surf_1, surf_2, &box, nullptr, curves);
}

int IntersectNear(Tag surf_1, Tag surf_2, const Box3& box, const Vector3& position,
                  std::vector<Tag>& curves) {
  return IntersectDistinct(surf_1, surf_2, &box, &position, curves);
}

// Limits the search in the parameters of the surfaces rather than in space. The curves come as the
// kernel lists them, without the removal of repeats that the other variants do.
int IntersectInUVBoxes(Tag surf_1, Tag surf_2, const UVBox* box_1, const UVBox* box_2,
                       std::vector<Tag>& curves) {
  QK_SURF_intersect_surf_o_t options = QK_SURF_intersect_surf_o_default();
  // One flag covers both boxes. If only one is given, the other keeps its default value.
  options.have_uvboxes = box_1 || box_2;
  if (box_1) options.uvbox_1 = *box_1;
  if (box_2) options.uvbox_2 = *box_2;
  std::vector<int> kinds;
  return IntersectWithOptions(surf_1, surf_2, options, curves, kinds);
}

int IntersectCurve(Tag surf, Tag curve, const Interval& interval, std::vector<Vector3>& positions,
                   std::vector<Vector2>& uvs, std::vector<double>& ts, std::vector<int>& kinds) {
  const QK_SURF_intersect_curve_o_t options = QK_SURF_intersect_curve_o_default();
  KernelArray<QK_VECTOR_t> meetings;
  KernelArray<QK_UV_t> on_surf;
  KernelArray<double> on_curve;
  KernelArray<int> types;
  const int code = IntersectUnderMark(QK_SURF_intersect_curve, surf, curve, interval, &options,
                                      meetings.count_out(), meetings.out(), on_surf.out(),
                                      on_curve.out(), types.out());
  // The number of meetings is the length of all four arrays. Entry i of each list belongs to the
  // same meeting, provided the lists were equally long on entry, because the results are added to
  // what is there.
  AppendFirst(meetings.size(), meetings, positions);
  AppendFirst(meetings.size(), on_surf, uvs);
  AppendFirst(meetings.size(), on_curve, ts);
  AppendFirst(meetings.size(), types, kinds);
  return code;
}

}  // namespace qmr::ToQKApi::Surf
