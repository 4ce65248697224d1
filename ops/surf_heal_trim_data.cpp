/*
 * Cleans up the trimming curves of a surface and returns them as a new trim record. SetArguments
 * checks the surface, the curves and the numbers before it builds trim_data_ from the caller's
 * record, and Run applies the requested repairs to that tree in a fixed order. ReturnResults
 * writes the tree out again if the run succeeded. The entry point drives these steps itself,
 * because the result has to be set even when the run fails.
 */
#include <optional>

#include "core/frame/exported_call.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/kernel/bspline.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/qd/trim/trim_data.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The checks shared by surfaces and curves. Membership in a compound body is reported ahead of the
// mesh restriction, so geometry with both troubles answers with the compound error.
int CheckGeometry(Tag geom) {
  bool in_compound, restricted;
  if (int code = Geom::IsInCompoundBody(geom, in_compound)) return code;
  if (in_compound) return QMR_ERROR_compound_body;
  if (int code = Geom::HasRestrictedCategory(geom, restricted)) return code;
  return restricted ? QK_ERROR_not_for_meshes : QMR_ERROR_no_errors;
}

int CheckSurf(Tag surf) {
  if (int code = CheckGeometry(surf)) return code;
  bool is_surf;
  IsSurf(surf, is_surf);
  return is_surf ? QMR_ERROR_no_errors : QMR_ERROR_wrong_entity;
}

int CheckSPCurve(Tag spcurve) {
  QK_CLASS_t curve_class;
  if (int code = CheckGeometry(spcurve)) return code;
  if (int code = AskClass(spcurve, curve_class)) return code;
  return curve_class == QK_CLASS_spcurve ? QMR_ERROR_no_errors : QMR_ERROR_wrong_entity;
}

// A count without its arrays would be read through null pointers.
bool IsWellFormed(const QK_SURF_trim_data_t& record) {
  // No curves at all is a valid record, and its array pointers may then be null. A negative count
  // fails whatever the pointers are.
  return record.n_spcurves == 0 ||
         (record.n_spcurves > 0 &&
          AllGiven(record.spcurves, record.intervals, record.trim_loop, record.trim_set));
}

// A straight extension in the parameter plane is not to be trusted near a pole or a crease.
bool RefusesGapClosing(Tag surf) {
  QK_CLASS_t surf_class;
  if (AskClass(surf, surf_class) != 0) return false;  // Nothing known against it.
  if (surf_class == QK_CLASS_bsurf) {
    // Continuity checking is switched on for this query alone; the switch ends with the block.
    const ScopedSwitch checked(kCheckContinuity, true);
    bool creased;
    // A query that fails does not count against the surface, just like an unknown class above.
    return HasBSurfG1Discontinuity(surf, creased) == 0 && creased;
  }
  if (surf_class == QK_CLASS_torus) {
    QK_TORUS_sf_t torus;
    // Such a torus cuts through its own axis and so has poles there. Major radius 2 with minor
    // radius 3 is refused, 3 with 2 is not.
    return AskTorusForm(surf, torus) == 0 && torus.minor_radius > torus.major_radius;
  }
  return surf_class == QK_CLASS_cone || surf_class == QK_CLASS_sphere;
}

class QIM_SurfHealTrimData : public QIM_API {
 public:
  QIM_SurfHealTrimData() : QIM_API(false, false) {}

  int SetArguments(Tag surf, const QK_SURF_trim_data_t& record, double tolerance,
                   const QMR_SURF_heal_trim_data_o_t* given) {
    const auto options = UpgradeOptions(given);
    // Has to come before the journal, which reads the arrays of the record.
    if (!options || !IsWellFormed(record)) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) {
      in.Geom("SURF", "surf", surf).Record(record).Value("tolerance", tolerance).Record(*options);
    });
    RefuseIfError(CheckSurf(surf));
    RefuseUnlessFinite({tolerance, options->min_length});
    RefuseIfError(ForEachUntilError(ArrayOf(record.n_spcurves, record.spcurves), CheckSPCurve));
    if (int code = ApplyRequestedVersion(options->qmr_version)) return code;
    surf_ = surf;
    tolerance_ = tolerance;
    options_ = *options;
    // Built last, so Run finds a tree only when each check has passed.
    trim_data_.emplace(record);
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    int mask = IsTrue(options_.remove_intersections) ? kRemoveIntersections : 0;
    // The mask gathers what RepairJunctions is to do. On a sphere with both options set it holds
    // the removal of intersections alone; with gap closing as the only option it stays 0 and the
    // junctions are left as they are.
    if (IsTrue(options_.close_gaps) && !RefusesGapClosing(surf_)) mask |= kCloseGaps;

    if (IsTrue(options_.remove_small_spcurves))
      trim_data_->RemoveShortSPCurves(options_.min_length);
    // Not tied to an option: coincident curves are removed in each run, after the short ones have
    // gone if that was asked for, and before spikes and junctions are looked at.
    trim_data_->RemoveCoincidentSPCurves(tolerance_);
    if (IsTrue(options_.remove_spikes)) trim_data_->RemoveSpikes(tolerance_);
    if (mask != 0) trim_data_->RepairJunctions(tolerance_, mask);
    return QMR_ERROR_no_errors;
  }

  Tag TargetEntity() const override { return surf_; }

  // A run that failed has been undone, so the curves that the tree names may be gone: the result is
  // then empty, and the caller's own record holds again.
  void ReturnResults(QK_SURF_trim_data_t& healed, bool succeeded) {
    healed = {};
    if (succeeded) trim_data_->ToTrimData(healed);
    JournalResults([&](ArgumentList& out) { out.Record(healed); });
  }

 private:
  Tag surf_ = kNullTag;
  double tolerance_ = 0;
  QMR_SURF_heal_trim_data_o_t options_{};
  std::optional<QIM_TrimData> trim_data_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_SURF_heal_trim_data(QK_SURF_t surf, const QK_SURF_trim_data_t* trim_data,
                                         double tolerance,
                                         const QMR_SURF_heal_trim_data_o_t* options,
                                         QK_SURF_trim_data_t* healed_trim_data) {
  using qmr::QIM_SurfHealTrimData;
  return qmr::ExportedOperation<QIM_SurfHealTrimData>(
      __func__, [&](QIM_SurfHealTrimData& operation) {
        // Both pointers are dereferenced below, so they are tested before anything else is done.
        if (!qmr::AllGiven(trim_data, healed_trim_data)) return QMR_ERROR_bad_value;
        if (int code = operation.SetArguments(surf, *trim_data, tolerance, options)) return code;
        const int code = operation.Execute();
        // Reached after a failed run too, which leaves the caller with an empty record. Arguments
        // that are refused with a code return earlier and leave the record untouched.
        operation.ReturnResults(*healed_trim_data, code == QMR_ERROR_no_errors);
        return code;
      });
}
