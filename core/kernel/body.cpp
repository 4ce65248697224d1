/*
 * Wrappers for body and part calls that return an error code and pass their results through
 * reference arguments.
 */
#include "core/kernel/body.h"

#include "core/kernel/conventions.h"
#include "core/kernel/topol.h"
#include "qk/attrib.h"
#include "qk/entity.h"
#include "qk/regions.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Body {

int AskOnlyFace(Tag body, Tag& face) {
  if (int code = AskValueUnset(face, QK_BODY_ask_first_face, body)) return code;
  Tag next;
  if (int code = AskValue(next, QK_FACE_ask_next_in_body, face)) return code;
  // A further face means the body has more than one, which is refused although `face` already
  // holds the first.
  return next == kNullTag ? QK_ERROR_none : QMR_ERROR_unsuitable_entity;
}

int IsCompound(Tag body, bool& is_compound) {
  int config;
  const int code = AskValueOr(config, QK_BODY_config_standard, QK_BODY_ask_config, body);
  // Set even when the call fails, so the returned code has to be read first.
  is_compound = config != QK_BODY_config_standard;
  return code;
}

int IsGeomCategory2Or3(Tag topol, bool& has_facets) {
  int own_category, category;
  const int code = Topol::CategoriseGeom(topol, own_category, category);
  // Mixed geometry counts too, as part of it is facets.
  has_facets = category == QK_geom_category_facet || category == QK_geom_category_mixed;
  return code;
}

int SetType(Tag body, int type) {
  const QK_BODY_set_type_o_t options = QK_BODY_set_type_o_default();
  return CallOn(QK_BODY_set_type, body, type, &options);
}

int AskPartAttribs(Tag part, Tag attdef, std::vector<Tag>& attribs) {
  return AskList(attribs, QK_PART_ask_all_attribs, part, attdef);
}

int DeleteAttribsOfParts(const std::set<Tag>& parts, Tag attdef) {
  // A null definition is refused before any part is touched.
  if (attdef == kNullTag) return QMR_ERROR_unsuitable_entity;
  const QK_PART_delete_attribs_o_t options = QK_PART_delete_attribs_o_default();
  // Parts that no longer exist are skipped as done, and the first kernel error ends the loop with
  // later parts untouched.
  return ForEachUntilError(parts, [&](Tag part) {
    int n_deleted = 0;
    return Holds(QK_ENTITY_is, part)
               ? QK_PART_delete_attribs(part, 1, &attdef, &options, &n_deleted)
               : QK_ERROR_none;
  });
}

}  // namespace qmr::ToQKApi::Body
