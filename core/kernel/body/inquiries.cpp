// What kind of body it is, the body as a part, and the edits of one call.
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "qk/attachment.h"
#include "qk/attrib.h"
#include "qk/entity.h"
#include "qk/measures.h"
#include "qk/part.h"
#include "qk/primitives.h"
#include "qk/regions.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Body {
namespace {

// True if the type is one of `kTypes`. On failure AskType gives the unspecified type, which none
// of the callers below lists, so they answer false and pass on the code.
template <int... kTypes>
int HasType(Tag body, bool& has_type) {
  int type;
  const int code = AskType(body, type);
  has_type = ((type == kTypes) || ...);
  return code;
}

}  // namespace

int AskType(Tag body, int& type) {
  return AskValueOr(type, QK_BODY_type_unspecified, QK_BODY_ask_type, body);
}

int IsSolid(Tag body, bool& is_solid) { return HasType<QK_BODY_type_solid>(body, is_solid); }
int IsSheet(Tag body, bool& is_sheet) { return HasType<QK_BODY_type_sheet>(body, is_sheet); }
int IsType5608(Tag body, bool& is_empty) { return HasType<QK_BODY_type_empty>(body, is_empty); }

int IsSolidOrSheet(Tag body, bool& is_either) {
  return HasType<QK_BODY_type_solid, QK_BODY_type_sheet>(body, is_either);
}

int HasSupportedType(Tag body, bool& is_supported) {
  return HasType<QK_BODY_type_solid, QK_BODY_type_sheet, QK_BODY_type_wire>(body, is_supported);
}

int IsSingleRegionSheet(Tag body, bool& is_open_sheet) {
  int code = IsSheet(body, is_open_sheet);
  // This also covers a failed type inquiry, which gives false, so its code is returned and the
  // regions are not asked.
  if (!is_open_sheet) return code;
  int n_regions;
  code = CountRegions(body, n_regions);
  // The outside is itself a region. An open sheet has just that one, while a sheet that closes on
  // itself also has the region within, which makes two and gives false.
  is_open_sheet = n_regions == 1;
  return code;
}

int HasSeveralShellsInFirstRegion(Tag body, bool& has_several) {
  std::vector<Tag> shells;
  const int code = AskFirstRegionShells(body, shells);
  // Separate pieces each border the outside with a shell of their own, so two pieces give two
  // shells there. A void inside a solid has its shell in another region and does not count. If the
  // shells cannot be asked, the list is empty and the answer is false.
  has_several = shells.size() > 1;
  return code;
}

int IsCurveNmnlStateOn(Tag body, bool& is_on) {
  int state;
  // Off is the value to fall back on, so a failed inquiry reads as false.
  const int code = AskValueOr(state, QK_nominal_curves_off, QK_BODY_ask_curve_nmnl_state, body);
  is_on = state == QK_nominal_curves_on;
  return code;
}

int IsCompound(Tag body, bool& is_compound) {
  int config;
  const int code = AskValueOr(config, QK_BODY_config_standard, QK_BODY_ask_config, body);
  // Any configuration other than the standard one counts as compound, and the fallback makes a
  // failed inquiry answer false.
  is_compound = config != QK_BODY_config_standard;
  return code;
}

int IsGeomCategory2Or3(Tag topol, bool& has_facets) {
  int own_category, category;
  const int code = Topol::CategoriseGeom(topol, own_category, category);
  // The second category decides; the entity's own one is asked for only because the call returns
  // both.
  has_facets = category == QK_geom_category_facet || category == QK_geom_category_mixed;
  return code;
}

int ContainsVector(Tag body, const Vector3& position, int& containment, Tag* topol) {
  // Set beforehand so that the result is defined even if the kernel fails without writing it.
  containment = QK_containment_boundary;
  Tag holder;
  const int code = AskValue(holder, QK_BODY_contains_vector, body, position, &containment);
  if (topol) *topol = holder;
  return code;
}

int AskPartGeoms(Tag part, std::vector<Tag>& geoms) {
  return AskList(geoms, QK_PART_ask_geoms, part);
}

int AskPartAttribs(Tag part, Tag attdef, std::vector<Tag>& attribs) {
  return AskList(attribs, QK_PART_ask_all_attribs, part, attdef);
}

int HasRefInstances(Tag part, bool& has_instances) {
  int count;
  const int code = AskCount(count, QK_PART_ask_ref_instances, part);
  // Any instance at all is enough; the count itself is not passed on.
  has_instances = count > 0;
  return code;
}

int AddGeom(Tag part, Tag geom) {
  const int code = CallOn(QK_PART_add_geoms, part, 1, &geom);
  Tag owner = kNullTag;
  // The kernel's refusal says that the geometry has a parent, not which one. It is excused only
  // when the owner proves to be this very part; geometry owned by another part, or whose owner
  // cannot be asked, still gives the error.
  const bool already_there =
      code == QK_ERROR_has_parent && Geom::AskPart(geom, owner) == QK_ERROR_none && owner == part;
  return already_there ? QK_ERROR_none : code;
}

int DeleteAttribsOfParts(const std::set<Tag>& parts, Tag attdef) {
  if (attdef == kNullTag) return QMR_ERROR_unsuitable_entity;
  const QK_PART_delete_attribs_o_t options = QK_PART_delete_attribs_o_default();
  return ForEachUntilError(parts, [&](Tag part) {
    int n_deleted = 0;
    // A set of parts may hold tags that have died since it was gathered. Those are passed over as
    // successes, so they do not stop the loop before the remaining parts.
    return Holds(QK_ENTITY_is, part)
               ? QK_PART_delete_attribs(part, 1, &attdef, &options, &n_deleted)
               : QK_ERROR_none;
  });
}

int SetType(Tag body, int type) {
  const QK_BODY_set_type_o_t options = QK_BODY_set_type_o_default();
  return CallOn(QK_BODY_set_type, body, type, &options);
}

int ShareGeom(Tag body, bool check, int* n_shared) {
  // The kernel's count goes to a local first, since callers such as UniteUnderMark pass no
  // `n_shared`.
  int count;
  const int code = AskValue(count, QK_BODY_share_geom, body, check);
  if (n_shared) *n_shared = count;
  return code;
}

int ReverseOrientation(Tag body) { return CallOn(QK_BODY_reverse_orientation, body); }

int MakeMinimumBody(const Vector3& position, Tag& body) {
  body = kNullTag;
  Tag point;
  // The body is built on a point, which has to exist first. If the point cannot be made, `body` is
  // already null.
  if (int code = CreatePointFromVector(position, point)) return code;
  return AskValue(body, QK_POINT_make_minimum_body, point);
}

}  // namespace qmr::ToQKApi::Body
