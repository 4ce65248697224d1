#include "core/qd/self_heal/curve_faults.h"

#include "core/algo/sampling/curve_samples.h"
#include "core/algo/sampling/deviation.h"
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/geom.h"

namespace qmr {
namespace {

// Whether every sample of the curve is within the tolerance of one of the pieces. Each piece of a
// split holds only its own stretch, so the samples are measured to the nearest piece: the largest
// distance to any one piece would refuse every split.
bool PiecesCover(std::span<const Tag> pieces, Tag curve, double tolerance) {
  constexpr int kSamplesPerSpan = 5;
  if (pieces.size() == 1)
    return SampledDeviationFromGeom(curve, {}, pieces.front(), kSamplesPerSpan, /*refine=*/true) <=
           tolerance;
  std::vector<Vector3> points;
  return SampleCurvePoints(curve, {}, points, kSamplesPerSpan, /*refine=*/true) &&
         std::ranges::all_of(points, [&](const Vector3& point) {
           double distance;
           return ToQKApi::Geom::RangeArrayVectorDistance(Count(pieces), pieces.data(), point,
                                                          distance) == 0 &&
                  distance <= tolerance;
         });
}

}  // namespace

bool Self_Heal_degenerate_curve::Detect() {
  const QK_CURVE_find_degens_o_t options = QK_CURVE_find_degens_o_default();
  return QK_CURVE_find_degens(geom(), &options, &found_.emplace()) == QK_ERROR_none;
}

bool Self_Heal_degenerate_curve::Fix() {
  if (!found_) return false;
  ScopedMark mark;
  const QK_CURVE_fix_degens_o_t options = QK_CURVE_fix_degens_o_default();
  KernelResult<QK_CURVE_fix_degens_r_t, QK_CURVE_fix_degens_r_f> fixed;
  const bool succeeded = mark.made() && QK_CURVE_fix_degens(geom(), &*found_, &options, &fixed) ==
                                            QK_ERROR_none;
  // The find result serves one fix only, whatever comes of it.
  found_.reset();
  if (!succeeded) return false;
  for (Tag curve : ArrayOf(fixed.n_curves, fixed.curves)) Output({curve});
  mark.Keep();
  return true;
}

bool Self_Heal_self_int_curve::Detect() {
  ScopedMark mark;
  const QK_CURVE_find_self_int_o_t options = QK_CURVE_find_self_int_o_default();
  return mark.KeepIf(mark.made() &&
                     QK_CURVE_find_self_int(geom(), &options, &found_.emplace()) == QK_ERROR_none);
}

bool Self_Heal_self_int_curve::Fix() {
  if (!found_) return false;
  const auto options = [&](int method, bool extended) {
    QK_CURVE_fix_self_int_o_t made = QK_CURVE_fix_self_int_o_default();
    made.method = method;
    made.extended = extended;
    made.tolerance = spec_.tolerance;
    return made;
  };
  // One mark serves every attempt: each that fails is undone back to it. Without a mark the
  // first way is not tried, and a failure of the others stays.
  ScopedMark mark;
  QK_CURVE_fix_self_int_o_t first = options(QK_fix_may_split, false);
  SetVersionedCurveSelfIntOptions(first);
  const bool fixed =
      (mark.made() && TryFixSelfInt(mark, first)) ||
      TryFixSelfInt(mark, options(QK_fix_reshape, false)) ||
      (spec_.extended_self_int_repair && (TryFixSelfInt(mark, options(QK_fix_may_split, true)) ||
                                          TryFixSelfInt(mark, options(QK_fix_reshape, true))));
  found_.reset();
  mark.Keep();
  return fixed;
}

bool Self_Heal_self_int_curve::TryFixSelfInt(ScopedMark& mark,
                                             const QK_CURVE_fix_self_int_o_t& options) {
  KernelResult<QK_CURVE_fix_self_int_r_t, QK_CURVE_fix_self_int_r_f> fixed;
  const bool succeeded =
      QK_CURVE_fix_self_int(geom(), &*found_, &options, &fixed) == QK_ERROR_none &&
      fixed.status == QK_fix_succeeded && fixed.n_curves <= kMaxHealedPieces &&
      PiecesCover(ArrayOf(fixed.n_curves, fixed.curves), geom(), spec_.tolerance);
  if (!succeeded) {
    mark.RollBack();
    return false;
  }
  for (Tag piece : ArrayOf(fixed.n_curves, fixed.curves)) Output({piece});
  return true;
}

}  // namespace qmr
