// Upgrades the option structures of earlier releases to the current layouts.
//
// Each function returns a copy in the current layout, with the default in every field that the
// caller's layout lacks; or nothing for a null pointer or an unknown layout. Pointers are copied as
// they are. What depends on the behaviour version asked for is left to the operation.
#pragma once

#include <optional>

#include "qmr.h"

namespace qmr {

// For every structure that is passed directly to an exported function.
template <class Options>
std::optional<Options> UpgradeOptions(const Options* given);

// For those that are nested in others. The first is also UpgradeOptions of its type.
std::optional<QMR_BODY_simplify_geom_o_t> UpgradeSimplifyGeomOptions(
    const QMR_BODY_simplify_geom_o_t* given);
std::optional<QMR_GEOM_convert_to_bspline_o_t> UpgradeConvertToBsplineOptions(
    const QMR_GEOM_convert_to_bspline_o_t* given);
std::optional<QMR_LOOP_2d_constraints_o_t> UpgradeLoop2dConstraintsOptions(
    const QMR_LOOP_2d_constraints_o_t* given);

// Points a field at an upgraded copy, kept in `storage`, of the structure that it points at. A null
// field stays null. An unknown layout makes it null too, and returns false.
template <class Options>
bool UpgradeNested(const Options*& field, std::optional<Options>& storage,
                   std::optional<Options> (*upgrade)(const Options*)) {
  if (!field) return true;
  storage = upgrade(field);
  field = storage ? &*storage : nullptr;
  return storage.has_value();
}

}  // namespace qmr
