/*
 * Converts curves and surfaces to splines through the kernel, singly or in arrays, and keeps a
 * result only after testing it. Each conversion starts at a tight tolerance and turns to the full
 * one for what failed or missed. Surface boxes near a pole are first stretched onto it. Results
 * are then searched for self-intersections, surfaces only when the source is offset, swept or
 * spun; the box and array conversions may mend such a surface with FixSurfSelfIntersections, the
 * others delete it. In the array functions a null holds the place of a failed conversion, so that
 * results stay in step with sources.
 */
#include "core/algo/convert/spline_conversion.h"

#include <algorithm>
#include <cmath>

#include "core/algo/convert/rep_constraints.h"
#include "core/frame/errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/qd/qd_geom.h"
#include "qk/conversion.h"
#include "qk/errors.h"
#include "qk/geom_faults.h"
#include "qk/tokens.h"

namespace qmr {

namespace {

// A curve is first converted this closely; within it, the conversion counts as exact.
constexpr double kExactCurveTolerance = 5e-9;
// Surfaces are first tried to a fifth, or to half, of the tolerance, but no closer than this.
constexpr double kLeastSurfTolerance = 1e-8;
constexpr double kFirstSurfToleranceDivisor = 5;
constexpr double kFirstArrayToleranceShare = 0.5;
// How far a conversion may miss the tolerance.
constexpr double kToleranceSlack = 1e-8;
// What must be left of the self-intersection tolerance for a fix to be worth trying.
constexpr double kLeastFixMargin = 5e-8;
// A self-intersection tolerance smaller than this counts as none given, so the default of 0 means
// that a faulty surface is refused without a try at mending.
constexpr double kLeastSelfIntTolerance = 1e-8;
constexpr double kLeastDegenerateFraction = 1e-8;

constexpr int kCubic = 3;

bool IsMadeFromOther(QK_CLASS_t surf_class) {
  return surf_class == QK_CLASS_offset || surf_class == QK_CLASS_swept ||
         surf_class == QK_CLASS_spun;
}

// The code of the query is dropped: a failure that writes nothing leaves the null class, which is
// treated as neither a B-surface nor a surface made from another.
QK_CLASS_t ClassOf(Tag geom) {
  QK_CLASS_t geom_class = QK_CLASS_null;
  ToQKApi::AskClass(geom, geom_class);
  return geom_class;
}

bool IntersectsItself(Tag geom) {
  std::vector<CheckRecord> faults;
  QD_Geom(geom).CheckSelfInt(faults);
  return !faults.empty();
}

// Deletes a new geometry that is refused, and says so.
bool Refuse(Tag geom) {
  // The result is false so that a caller can return it directly. The tag is dead afterwards and
  // must not be used or deleted again.
  DebugTrace(0, "failed check for newly created qkSurf %d", geom);
  ToQKApi::Geom::DeleteSingle(geom);
  return false;
}

// A B-surface made from an offset, swept or spun surface may intersect itself where the source did
// not. Such a one is mended within what is left of the self-intersection tolerance once the
// conversion has used its share, or else refused.
bool MendSelfIntersections(QK_CLASS_t source_class, Tag& bsurf, double achieved, double tolerance,
                           double self_int_tolerance) {
  // On true, bsurf is the surface to use, perhaps a new one; on false it has already been deleted,
  // and the caller must only forget the tag.
  if (!IsMadeFromOther(source_class) || !IntersectsItself(bsurf)) return true;
  if (std::abs(self_int_tolerance) < kLeastSelfIntTolerance) return Refuse(bsurf);
  // The larger tolerance is the budget, and the conversion error is taken from it. With a
  // tolerance of 1e-5, a self-intersection tolerance of 3e-5 and an achieved 4e-6, the fix may
  // move the surface by 2.6e-5.
  const double margin = std::max(self_int_tolerance, tolerance) - achieved;
  if (margin <= kLeastFixMargin) return Refuse(bsurf);
  Tag fixed = kNullTag;
  bool ok = false;
  if (!FixSurfSelfIntersections(bsurf, fixed, margin, ok) || !ok) return Refuse(bsurf);
  // A null here with ok set means that the search found nothing to fix, so the surface is kept as
  // it is.
  if (fixed != kNullTag) {
    ToQKApi::Geom::DeleteSingle(bsurf);
    bsurf = fixed;
  }
  return true;
}

// Moves each side of the box that lies within the fraction of the range from a pole onto it.
void ReachDegenerateSides(Tag surf, UVBox& box, double degenerate_fraction) {
  if (degenerate_fraction - kParamResolution <= kLeastDegenerateFraction) return;
  bool u_sides[2] = {false, false}, v_sides[2] = {false, false};
  UVBox full;
  if (ToQKApi::Surf::AskDegenerateSides(surf, u_sides, v_sides) != 0 ||
      !(u_sides[0] || u_sides[1] || v_sides[0] || v_sides[1]) ||
      ToQKApi::Surf::AskUVBox(surf, full) != 0)
    return;
  for (const int direction : {0, 1}) {
    const bool* sides = direction == 0 ? u_sides : v_sides;
    // With a range of 0 to 2 and a fraction of 0.01 the reach is 0.02: a low side at 0.015 moves
    // to a pole at 0, one at 0.03 stays. The min and max let the box only grow, so a side already
    // beyond the range is not pulled back.
    const double reach = degenerate_fraction * (full.high[direction] - full.low[direction]);
    if (sides[0] && box.low[direction] - full.low[direction] < reach)
      box.low[direction] = std::min(box.low[direction], full.low[direction]);
    if (sides[1] && full.high[direction] - box.high[direction] < reach)
      box.high[direction] = std::max(box.high[direction], full.high[direction]);
  }
}

// One B-surface within the tolerance, or null.
Tag ConvertWithin(Tag surf, const UVBox& box, double tolerance, int conversion, int continuity,
                  double& achieved) {
  Tag bsurf = kNullTag;
  bool exact = false;
  if (ToQKApi::Surf::ConvertToBSurf(surf, box, tolerance, conversion, continuity, bsurf, achieved,
                                    exact) != 0)
    return kNullTag;
  return bsurf;
}

// With a tolerance of 1e-5, an achieved 1.0005e-5 still passes, as it is over by 5e-9, while
// 1.002e-5 misses.
bool Misses(double achieved, double tolerance) { return achieved > tolerance + kToleranceSlack; }

}  // namespace

bool SplineConvertCurveGeometry(Tag curve, const Interval& range, bool force_cubic,
                                bool force_non_rational, double tolerance, Tag& bcurve,
                                bool& exact) {
  Tag made = kNullTag;
  bool kernel_exact = false;
  int code = ToQKApi::Curve::MakeBCurveReportExact(curve, range, force_cubic, force_non_rational,
                                                   kExactCurveTolerance, made, kernel_exact);
  // Exact means that the tight first pass succeeded; what the kernel reports in kernel_exact is
  // not used. Only the code for a tolerance not met leads to the second pass, and other errors end
  // the conversion.
  exact = code == 0;
  if (code == QK_ERROR_tolerance_not_met) {
    code = ToQKApi::Curve::MakeBCurveReportExact(curve, range, force_cubic, force_non_rational,
                                                 tolerance, made, kernel_exact);
  }
  if (code != 0 || made == kNullTag) return false;
  if (IntersectsItself(made)) {
    ToQKApi::Geom::DeleteSingle(made);
    return false;
  }
  bcurve = made;
  return true;
}

int SplineConvertCurveArrayGeometry(std::span<const Tag> curves, std::span<const Interval> ranges,
                                    std::vector<Tag>& bcurves, std::vector<bool>& exact,
                                    double tolerance, const CurveConversionChoices& choices) {
  // Results go after what the vectors already hold, so bcurves is indexed from here and exact from
  // its own end; the two need not have been of equal length.
  const size_t first = bcurves.size();
  exact.insert(exact.end(), curves.size(), false);
  std::vector<int> statuses;
  const int code = ToQKApi::Curve::MakeBCurveArray(
      curves, ranges, bcurves, statuses, choices.tight_first ? kExactCurveTolerance : tolerance,
      choices.force_cubic, kCubic, choices.have_continuity, choices.continuity,
      choices.force_non_rational, /*reserved=*/false,
      QK_CURVE_make_bcurve_array_o_default().update);
  if (code != 0) return code;

  std::vector<size_t> retry;
  for (size_t i = 0; i < curves.size(); ++i) {
    Tag& result = bcurves[first + i];
    const int status = statuses[i];
    // A result with any other status, or one that intersects itself, is deleted and nulled, which
    // also puts its curve on the list for the second pass.
    if (result != kNullTag &&
        ((status != QK_convert_curve_exact && status != QK_convert_curve_approximate) ||
         IntersectsItself(result))) {
      ToQKApi::Geom::DeleteSingle(result);
      result = kNullTag;
    }
    if (result == kNullTag) retry.push_back(i);
    // After a tight pass a kept curve is within the exact tolerance whatever its status, so it
    // counts as exact. Entries on the retry list are overwritten below when the second pass
    // succeeds.
    exact[exact.size() - curves.size() + i] =
        choices.tight_first || status == QK_convert_curve_exact;
  }
  if (!choices.tight_first || retry.empty()) return 0;

  std::vector<Tag> retried_curves, retried;
  std::vector<Interval> retried_ranges;
  std::vector<bool> retried_exact;
  for (const size_t i : retry) {
    retried_curves.push_back(curves[i]);
    retried_ranges.push_back(ranges[i]);
  }
  CurveConversionChoices looser = choices;
  // Clearing this makes the nested call return before its own retry, so the recursion is one level
  // deep.
  looser.tight_first = false;
  const int retry_code = SplineConvertCurveArrayGeometry(retried_curves, retried_ranges, retried,
                                                         retried_exact, tolerance, looser);
  if (retry_code == 0) {
    for (size_t k = 0; k < retry.size(); ++k) {
      // The k-th retried result goes back to the place of its curve. If curves 1 and 3 of four
      // failed and bcurves held two entries before, the retried results land at 3 and 5.
      bcurves[first + retry[k]] = retried[k];
      exact[exact.size() - curves.size() + retry[k]] = retried_exact[k];
    }
  }
  return retry_code;
}

bool SplineConvertSurfaceGeometry(Tag surf, const UVBox& box, bool force_cubic,
                                  bool force_non_rational, double tolerance, Tag& bsurf) {
  Tag made = kNullTag;
  bool exact = false;
  // A tolerance of 1e-5 is first tried at 2e-6; for 2e-8 a fifth would be 4e-9, so the floor of
  // 1e-8 is used.
  const double first_tolerance =
      std::max(tolerance / kFirstSurfToleranceDivisor, kLeastSurfTolerance);
  if (ToQKApi::Surf::MakeBSurfWithOptions(surf, box, force_cubic, force_non_rational,
                                          first_tolerance, made, exact) != 0 ||
      made == kNullTag) {
    made = kNullTag;
    if (ToQKApi::Surf::MakeBSurfWithOptions(surf, box, force_cubic, force_non_rational, tolerance,
                                            made, exact) != 0 ||
        made == kNullTag)
      return false;
  }
  DebugTrace(0, "SplineConvertSurfaceGeometry created a new qkSurf %d\n", made);
  // There is no mending here, as no self-intersection tolerance is passed in. The output tag is
  // written only on success.
  if (IsMadeFromOther(ClassOf(surf)) && IntersectsItself(made)) return Refuse(made);
  bsurf = made;
  return true;
}

bool SplineConvertSurfaceGeometryOverBox(Tag surf, const UVBox& box, double tolerance,
                                         const RepConstraints& constraints, Tag& bsurf,
                                         double self_int_tolerance, double degenerate_fraction) {
  const QK_CLASS_t source_class = ClassOf(surf);
  // Only the mode that ensures continuity departs from keeping exact geometry, and it then treats
  // a source that is already a B-surface differently from the rest. SplineConvertSurfacesGeometry
  // makes the same choice for each group.
  const int conversion = constraints.Mode() != RepConstraints::kEnsureContinuity
                             ? QK_convert_keep_exact
                         : source_class == QK_CLASS_bsurf ? QK_convert_refit
                                                          : QK_convert_meet_level;
  UVBox reach = box;
  ReachDegenerateSides(surf, reach, degenerate_fraction);

  // Starting from the model size, a conversion that reported no error figure would count as a miss
  // and not as a perfect fit.
  double achieved = kModelSize;
  Tag made = ConvertWithin(surf, reach,
                           std::max(tolerance * kFirstArrayToleranceShare, kLeastSurfTolerance),
                           conversion, QK_continuity_c2, achieved);
  // The first try is judged against the full tolerance, not the half it was asked for. A first
  // conversion that gave nothing is not tried again.
  if (made != kNullTag && Misses(achieved, tolerance)) {
    ToQKApi::Geom::DeleteSingle(made);
    made = ConvertWithin(surf, reach, tolerance, conversion, QK_continuity_c2, achieved);
  }
  if (made == kNullTag) return false;
  if (Misses(achieved, tolerance)) {
    ToQKApi::Geom::DeleteSingle(made);
    return false;
  }
  DebugTrace(0, "SplineConvertSurfaceGeometry created a new qkSurf %d\n", made);
  if (!MendSelfIntersections(source_class, made, achieved, tolerance, self_int_tolerance))
    return false;
  bsurf = made;
  return true;
}

bool SplineConvertSurfacesGeometry(std::span<const Tag> surfs, std::span<const UVBox> boxes,
                                   double tolerance, const RepConstraints& constraints,
                                   std::vector<Tag>& bsurfs, double self_int_tolerance,
                                   double degenerate_fraction) {
  // B-surfaces, and the others, each converted in one call with a token of their own.
  struct Group {
    std::vector<Tag> surfs;
    std::vector<UVBox> boxes;
    std::vector<size_t> places;
    int conversion;
    std::vector<Tag> results;
    bool converted = true;
  };
  const bool ensure = constraints.Mode() == RepConstraints::kEnsureContinuity;
  Group splines{.conversion = ensure ? QK_convert_refit : QK_convert_keep_exact};
  Group others{.conversion = ensure ? QK_convert_meet_level : QK_convert_keep_exact};
  for (size_t i = 0; i < surfs.size() && i < boxes.size(); ++i) {
    Group& group = ClassOf(surfs[i]) == QK_CLASS_bsurf ? splines : others;
    group.surfs.push_back(surfs[i]);
    // The boxes are copied because the array conversion moves their sides, and the caller's are
    // const.
    group.boxes.push_back(boxes[i]);
    group.places.push_back(i);
  }

  bsurfs.assign(surfs.size(), kNullTag);
  for (Group* group : {&splines, &others}) {
    if (group->surfs.empty()) continue;
    group->converted = SplineConvertSurfaceArrayGeometry(
        group->surfs, group->boxes, tolerance, group->conversion, QK_continuity_c2, group->results,
        self_int_tolerance, degenerate_fraction);
    if (!group->converted) continue;
    // For an offset, a B-surface and another offset, the places are {1} and {0, 2}, so the second
    // result of the others goes to entry 2. A group that failed leaves its entries null.
    for (size_t k = 0; k < group->places.size() && k < group->results.size(); ++k)
      bsurfs[group->places[k]] = group->results[k];
  }
  // True does not promise a result for each surface: the caller must still look for nulls.
  return splines.converted || others.converted;
}

bool SplineConvertSurfaceArrayGeometry(std::span<const Tag> surfs, std::span<UVBox> boxes,
                                       double tolerance, int conversion, int continuity,
                                       std::vector<Tag>& bsurfs, double self_int_tolerance,
                                       double degenerate_fraction) {
  // The boxes are moved before the call and in place, so a surface converted again below covers
  // the same region, and the caller can read what was covered.
  for (size_t i = 0; i < surfs.size() && i < boxes.size(); ++i)
    ReachDegenerateSides(surfs[i], boxes[i], degenerate_fraction);

  std::vector<Tag> results;
  std::vector<double> achieved;
  std::vector<int> accuracies;
  if (ToQKApi::Surf::MakeBSurfArray(
          surfs, boxes, std::max(tolerance * kFirstArrayToleranceShare, kLeastSurfTolerance),
          /*force_non_rational=*/false, /*cubic=*/false, conversion, continuity, results, achieved,
          accuracies) != 0)
    return false;

  for (size_t i = 0; i < surfs.size(); ++i) {
    Tag& result = results[i];
    // The kernel was asked for half the tolerance, so a surface it flags may still do: at 1e-5, an
    // achieved 8e-6 is kept. Only a real miss is converted again, alone, and its new error
    // replaces the old one, on which the margin for mending depends.
    if (accuracies[i] == QK_convert_surf_over_tolerance && Misses(achieved[i], tolerance)) {
      if (result != kNullTag) ToQKApi::Geom::DeleteSingle(result);
      result = ConvertWithin(surfs[i], boxes[i], tolerance, conversion, continuity, achieved[i]);
      if (result != kNullTag && Misses(achieved[i], tolerance)) {
        ToQKApi::Geom::DeleteSingle(result);
        result = kNullTag;
      }
    }
    if (result != kNullTag && !MendSelfIntersections(ClassOf(surfs[i]), result, achieved[i],
                                                     tolerance, self_int_tolerance))
      result = kNullTag;
    // Nulls are appended too, since callers match results to surfaces by position.
    bsurfs.push_back(result);
  }
  return true;
}

bool FixSurfSelfIntersections(Tag surf, Tag& fixed, double tolerance, bool& ok) {
  // The return value and ok answer different questions: true with ok unset means that the kernel
  // ran the fix but gave no single usable surface. The source is not deleted here in any case.
  ok = false;
  fixed = kNullTag;
  const QK_SURF_find_self_int_o_t find_options = QK_SURF_find_self_int_o_default();
  KernelResult<QK_SURF_self_ints_t, QK_SURF_self_ints_f> found;
  if (QK_SURF_find_self_int(surf, &find_options, &found) != QK_ERROR_none) return false;
  // This comes before the test of the tolerance, so a surface without self-intersections passes
  // even when no fix would be allowed.
  if (found.n_self_ints == 0) {
    ok = true;
    return true;
  }
  if (std::abs(tolerance) < kLeastSelfIntTolerance) return false;

  QK_SURF_fix_self_int_o_t options = QK_SURF_fix_self_int_o_default();
  options.method = QK_fix_reshape;
  options.reserved_1 = QK_fix_reserved_default;
  options.tolerance = tolerance;
  KernelResult<QK_SURF_fix_self_int_r_t, QK_SURF_fix_self_int_r_f> result;
  if (QK_SURF_fix_self_int(surf, &found, &options, &result) != QK_ERROR_none) return false;
  const std::span pieces(result.surfs, result.n_surfs);
  // The caller swaps one surface for one, so a fix that splits it into two pieces is turned down
  // even if both are usable.
  if (result.status == QK_fix_succeeded && pieces.size() == 1 &&
      pieces.front().status != QK_fix_surf_unusable && pieces.front().surf != kNullTag) {
    ok = true;
    fixed = pieces.front().surf;
  } else {
    // The pieces are new surfaces that nobody else will receive, so they are deleted here one by
    // one.
    for (const QK_SURF_fixed_t& piece : pieces) {
      if (piece.surf != kNullTag) ToQKApi::Geom::DeleteSingle(piece.surf);
    }
  }
  return true;
}

}  // namespace qmr
