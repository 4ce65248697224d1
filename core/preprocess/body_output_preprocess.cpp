/*
 * Prepares a preprocessing call on one body up to the point where its stages can run. SetArguments
 * upgrades the options, journals the call, checks body, tolerances and consistency, and ends by
 * building the operations object from the results. An unknown layout or version is returned as a
 * code, while the other refusals are thrown. The helpers above it only inspect.
 */
#include "core/preprocess/body_output_preprocess.h"

#include "core/frame/errors.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/preprocess/failure_registry.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Preprocessing takes solids, sheets and wires, each on its own.
int CheckBodyToPreprocess(Tag body) {
  bool is_body = false, compound = false, has_facets = false;
  int type = 0;
  // The queries answer nonzero on failure, so a tag that cannot be asked is refused just like one
  // that is no body.
  if (IsBody(body, is_body) || !is_body) return QMR_ERROR_wrong_entity;
  if (Body::IsCompound(body, compound)) return QMR_ERROR_wrong_entity;
  // Tested before the type, so that a compound gets its own code and not the general one.
  if (compound) return QMR_ERROR_compound_body;
  // The answer itself is not used; only a body that cannot be asked is refused.
  if (Body::IsGeomCategory2Or3(body, has_facets)) return QMR_ERROR_wrong_entity;
  if (Body::AskType(body, type)) return QMR_ERROR_wrong_entity;
  if (type != QK_BODY_type_solid && type != QK_BODY_type_sheet && type != QK_BODY_type_wire)
    return QMR_ERROR_wrong_entity;
  return QMR_ERROR_no_errors;
}

// The tolerances of the options and of each stage that they ask for.
void RefuseNonFiniteTolerances(const QMR_BODY_output_preprocess_o_t& o) {
  RefuseUnlessFinite(
      {o.min_length, o.singular_tolerance, o.pspace_curve_tolerance, o.fallback_tolerance});
  // A null stage pointer means that the stage is not asked for and has no tolerances to check.
  if (const QMR_BODY_simplify_geom_o_t* stage = o.simplify_spline_geometry)
    RefuseUnlessFinite({stage->tolerance, stage->normal_tolerance});
  if (const QMR_GEOM_convert_to_bspline_o_t* stage = o.spline_conversion)
    RefuseUnlessFinite({stage->tolerance});
  if (const QMR_GEOM_ensure_continuity_o_t* stage = o.ensure_continuity)
    RefuseUnlessFinite({stage->tolerance, stage->angular_tolerance});
  if (const QMR_GEOM_rep_constraints_o_t* stage = o.representation_constraints)
    RefuseUnlessFinite({stage->constraint_tolerance});
  if (const QMR_LOOP_2d_constraints_o_t* stage = o.constraints_in_2d)
    RefuseUnlessFinite({stage->gap_limit_in_2_space});
  if (const QMR_GEOM_convert_to_facet_o_t* stage = o.facet_conversion) {
    // The bounds that are not asked for are not read.
    const auto bound = [](QK_LOGICAL_t asked, double value) { return asked ? value : 0.0; };
    // A bound whose flag is off goes in as 0.0, which is finite: a NaN in max_chord_length passes
    // while have_max_chord_length is off. The distance tolerance has no flag and is checked in any
    // case.
    RefuseUnlessFinite({stage->distance_tolerance,
                        bound(stage->have_angular_tolerance, stage->angular_tolerance),
                        bound(stage->have_max_chord_length, stage->max_chord_length),
                        bound(stage->have_max_facet_width, stage->max_facet_width)});
  }
}

}  // namespace

int QIM_BodyOutputPreprocess::SetArguments(Tag body, const QMR_BODY_output_preprocess_o_t* given) {
  // Each call reports only the edges that it could not treat itself.
  ClearPreprocessFailures();
  options_ = PreprocessOptions::Upgrade(given);
  if (!options_) return QMR_ERROR_bad_value;
  QMR_BODY_output_preprocess_o_t& options = options_->fields();
  // The body is not yet checked here, so a refused call is journalled as well.
  JournalArguments(
      [&](ArgumentList& in) { in.BodyIfItIsOne("body", body).Record(options, "options"); });
  RefuseIfError(CheckBodyToPreprocess(body));
  RefuseNonFiniteTolerances(options);
  RefuseIfError(InconsistentPreprocessOptions(options));
  if (int code = ApplyRequestedVersion(options.qmr_version)) return code;

  body_ = body;
  version_ = BehaviourVersion();
  // Comes last because it needs the behaviour version, which is settled only once
  // ApplyRequestedVersion has accepted the request.
  operations_ = std::make_unique<QIM_PreProcessOperations>(body_, &options, version_);
  return QMR_ERROR_no_errors;
}

}  // namespace qmr
