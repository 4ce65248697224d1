// The options of output preprocessing as its engine sees them: one copy in the current layout, with
// copies of the nested structures that the upgrade makes, all owned together.
#pragma once

#include <memory>
#include <optional>

#include "qmr.h"

namespace qmr {

class PreprocessOptions {
 public:
  // The caller's structure in the current layout, with the defaults where its layout has no field.
  // Null for a null pointer or an unknown layout, and, from layout 6 on, for a nested structure of
  // unknown layout. Before layout 6 such a nested structure is left out instead.
  static std::unique_ptr<PreprocessOptions> Upgrade(const QMR_BODY_output_preprocess_o_t* given);

  PreprocessOptions(const PreprocessOptions&) = delete;
  PreprocessOptions& operator=(const PreprocessOptions&) = delete;

  // Its pointers lead to the copies held here, or to the caller's structures for the continuity
  // and representation constraints, which are not copied.
  QMR_BODY_output_preprocess_o_t& fields() { return fields_; }
  const QMR_BODY_output_preprocess_o_t& fields() const { return fields_; }

 private:
  PreprocessOptions() = default;

  QMR_BODY_output_preprocess_o_t fields_ = QMR_BODY_output_preprocess_o_default();
  std::optional<QMR_BODY_simplify_geom_o_t> simplify_;
  std::optional<QMR_GEOM_convert_to_bspline_o_t> spline_conversion_;
  std::optional<QMR_LOOP_2d_constraints_o_t> constraints_in_2d_;
  std::optional<QMR_GEOM_convert_to_facet_o_t> facet_conversion_;
};

// QK_ERROR_bad_option when the options ask to simplify geometry that they also ask to convert to
// splines, or give 2-D loop constraints a gap limit of kMinLoopGapLimit or less; 0 otherwise.
inline constexpr double kMinLoopGapLimit = 1e-8;
int InconsistentPreprocessOptions(const QMR_BODY_output_preprocess_o_t& options);

// Whether continuity is asked for at its strict level, which also makes the preprocessing stricter
// wherever it re-creates geometry.
bool AsksStrictContinuity(const QMR_BODY_output_preprocess_o_t& options);

// Whether faceting is asked for, in place of every other stage.
bool AsksFacets(const QMR_BODY_output_preprocess_o_t& options);

}  // namespace qmr
