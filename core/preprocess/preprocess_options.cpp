#include "core/preprocess/preprocess_options.h"

#include "core/frame/option_layouts.h"
#include "core/kernel/conventions.h"

namespace qmr {
namespace {

// From this layout on, a nested structure of unknown layout refuses the whole call; before it, the
// stage that it would have driven is left out.
constexpr int kFirstStrictLayout = 6;

// The only layout of the faceting options that is known.
constexpr int kFacetLayout = 1;

// Sets a nested field to an upgraded copy. Before the strict layouts every field that the layout
// has is upgraded, and an unknown one just becomes null.
template <class Options>
bool UpgradeField(int layout, const Options*& field, std::optional<Options>& storage,
                  std::optional<Options> (*upgrade)(const Options*)) {
  if (layout >= kFirstStrictLayout) return UpgradeNested(field, storage, upgrade);
  storage = upgrade(field);
  field = storage ? &*storage : nullptr;
  return true;
}

bool Set(const auto* options, QK_LOGICAL_t QMR_GEOM_convert_to_bspline_o_t::*field) {
  return options && IsTrue(options->*field);
}

}  // namespace

std::unique_ptr<PreprocessOptions> PreprocessOptions::Upgrade(
    const QMR_BODY_output_preprocess_o_t* given) {
  std::optional<QMR_BODY_output_preprocess_o_t> fields = UpgradeOptions(given);
  if (!fields) return nullptr;
  std::unique_ptr<PreprocessOptions> options(new PreprocessOptions);
  QMR_BODY_output_preprocess_o_t& o = options->fields_ = *fields;
  const int layout = given->o_t_version;
  o.o_t_version = QMR_BODY_output_preprocess_o_default().o_t_version;
  if (!UpgradeField(layout, o.simplify_spline_geometry, options->simplify_,
                    UpgradeSimplifyGeomOptions) ||
      !UpgradeField(layout, o.spline_conversion, options->spline_conversion_,
                    UpgradeConvertToBsplineOptions))
    return nullptr;
  // The 2-D loop constraints came with layout 4; an earlier one leaves the default null.
  constexpr int kFirstLoopConstraintsLayout = 4;
  if (layout >= kFirstLoopConstraintsLayout &&
      !UpgradeField(layout, o.constraints_in_2d, options->constraints_in_2d_,
                    UpgradeLoop2dConstraintsOptions))
    return nullptr;
  if (o.facet_conversion) {
    if (o.facet_conversion->o_t_version != kFacetLayout) return nullptr;
    options->facet_conversion_ = *o.facet_conversion;
    o.facet_conversion = &*options->facet_conversion_;
  }
  return options;
}

int InconsistentPreprocessOptions(const QMR_BODY_output_preprocess_o_t& o) {
  using Convert = QMR_GEOM_convert_to_bspline_o_t;
  const QMR_BODY_simplify_geom_o_t* simplify = o.simplify_spline_geometry;
  const Convert* convert = o.spline_conversion;
  const bool all_surfs = Set(convert, &Convert::surfs_to_bsurfs);
  const bool simplify_bsurfs = simplify && IsTrue(simplify->simplify_bsurfs);
  const bool simplify_swept = simplify && IsTrue(simplify->simplify_swept_spun_surfs);
  const bool simplify_bcurves = simplify && IsTrue(simplify->simplify_bcurves);
  const bool simplify_to_blends =
      simplify && (simplify->simplify_to_blends == QMR_BODY_simplify_to_blends_single ||
                   simplify->simplify_to_blends == QMR_BODY_simplify_to_blends_chain);
  const bool conflict =
      (simplify_bsurfs && (Set(convert, &Convert::swept_and_spun_surf_to_bsurf) || all_surfs)) ||
      (simplify_swept && all_surfs) ||
      (simplify_bcurves && Set(convert, &Convert::curves_to_bcurves)) ||
      (simplify_to_blends && (Set(convert, &Convert::blend_surf_to_bsurf) || all_surfs)) ||
      (o.constraints_in_2d && !(o.constraints_in_2d->gap_limit_in_2_space > kMinLoopGapLimit));
  return conflict ? QK_ERROR_bad_option : 0;
}

bool AsksStrictContinuity(const QMR_BODY_output_preprocess_o_t& o) {
  return o.ensure_continuity && o.ensure_continuity->level == QMR_GEOM_continuity_c2;
}

bool AsksFacets(const QMR_BODY_output_preprocess_o_t& o) {
  return o.facet_conversion && o.facet_conversion->make_facet == QMR_GEOM_make_facet_yes;
}

}  // namespace qmr
