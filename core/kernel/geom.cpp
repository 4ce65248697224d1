/*
 * Finds the part that owns a piece of geometry, testing for a surface, then a curve, and taking
 * anything else for a point.
 */
#include "core/kernel/geom.h"

#include "core/kernel/conventions.h"
#include "qk/attachment.h"
#include "qk/entity.h"

namespace qmr::ToQKApi::Geom {

int AskPart(Tag geom, Tag& part) {
  if (Holds(QK_ENTITY_is_surf, geom)) return QK_SURF_ask_part(geom, &part);
  if (Holds(QK_ENTITY_is_curve, geom)) return QK_CURVE_ask_part(geom, &part);
  return AskValueUnset(part, QK_POINT_ask_part, geom);
}

}  // namespace qmr::ToQKApi::Geom
