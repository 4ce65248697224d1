/*
 * Turns an error code into the spelling of its constant by searching a fixed table. The NAMED
 * macro builds each entry from a single word, so that the code and its text cannot drift apart.
 * ErrorName walks the table from the front and returns a view of the text it finds. The table is
 * constant and nothing here allocates, so a lookup changes no state and can be made while a
 * failure is being reported.
 */
#include "qdkernel/store/error_names.h"

#include <algorithm>

#include "qk/errors.h"

namespace qk {
namespace {

// One row of the table. The name is only a view, which is enough because each row points at a
// string literal that lasts as long as the program.
struct NamedCode {
  QK_ERROR_code_t code;
  std::string_view name;
};

// Pastes the word onto the prefix twice, once as an identifier and once as text: NAMED(no_mark)
// gives the code QK_ERROR_no_mark and the name "QK_ERROR_no_mark". A word without a matching
// constant does not compile. The macro is undefined after the table, as nothing else needs it.
#define NAMED(name) \
  NamedCode { QK_ERROR_##name, "QK_ERROR_" #name }

// The order of the rows has no effect on the result as long as no two share a value; if two did,
// the earlier name would be given for both. A constant left out of the table still compiles, but
// ErrorName then gives an empty name for it, so a new code needs a row here too.
constexpr NamedCode kCodes[] = {NAMED(none),
                                NAMED(not_started),
                                NAMED(already_started),
                                NAMED(rollback_off),
                                NAMED(internal),
                                NAMED(out_of_memory),
                                NAMED(aborted),
                                NAMED(run_time),
                                NAMED(unrecoverable),
                                NAMED(abort_accepted),
                                NAMED(cannot_abort),
                                NAMED(unsupported),
                                NAMED(needs_tidying),
                                NAMED(wrong_class),
                                NAMED(not_an_entity),
                                NAMED(wrong_geometry),
                                NAMED(bad_value),
                                NAMED(null_argument),
                                NAMED(bad_option),
                                NAMED(unsuitable_entity),
                                NAMED(too_small),
                                NAMED(bad_direction),
                                NAMED(has_parent),
                                NAMED(bad_file),
                                NAMED(still_in_use),
                                NAMED(bad_sharing),
                                NAMED(ambiguous_part),
                                NAMED(cannot_remove),
                                NAMED(no_mark),
                                NAMED(unsuitable_mark),
                                NAMED(wrong_partition),
                                NAMED(not_in_same_part),
                                NAMED(name_in_use),
                                NAMED(existing_attrib),
                                NAMED(wrong_field_type),
                                NAMED(not_a_report),
                                NAMED(group_closed),
                                NAMED(no_curve),
                                NAMED(not_on_curve),
                                NAMED(missing_geometry),
                                NAMED(bad_parameter),
                                NAMED(no_intersection),
                                NAMED(bad_position),
                                NAMED(not_on_surface),
                                NAMED(coincident_points),
                                NAMED(bad_knots),
                                NAMED(bad_derivative),
                                NAMED(incompatible_ends),
                                NAMED(repeated_knots),
                                NAMED(curves_dont_meet),
                                NAMED(bad_end_condition),
                                NAMED(too_few_points),
                                NAMED(failed),
                                NAMED(no_nearest_point),
                                NAMED(not_applicable),
                                NAMED(empty_interval),
                                NAMED(no_geometry_made),
                                NAMED(tolerance_not_met),
                                NAMED(not_smooth),
                                NAMED(zero_length),
                                NAMED(no_single_curve),
                                NAMED(cannot_measure),
                                NAMED(not_alongside),
                                NAMED(no_surface_made),
                                NAMED(nothing_found),
                                NAMED(cannot_reparameterise),
                                NAMED(not_for_meshes),
                                NAMED(body_falls_apart),
                                NAMED(cannot_disjoin),
                                NAMED(cannot_glue),
                                NAMED(at_vertex),
                                NAMED(too_few_bodies),
                                NAMED(bad_tolerance),
                                NAMED(failed_at_vertices),
                                NAMED(cannot_facet),
                                NAMED(laminar_edge),
                                NAMED(blocked_by_short_edges),
                                NAMED(face_change_refused),
                                NAMED(no_facets)};

#undef NAMED

}  // namespace

// The view stays good for the rest of the program and its text ends in a terminator, even when it
// is empty, since it comes from a literal either way.
std::string_view ErrorName(QK_ERROR_code_t code) {
  // Compares the code of each row through the projection, which costs one pass over the table at
  // worst.
  const auto* found = std::ranges::find(kCodes, code, &NamedCode::code);
  return found == std::end(kCodes) ? "" : found->name;
}

}  // namespace qk
