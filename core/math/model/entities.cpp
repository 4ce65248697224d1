/*
 * Wraps kernel calls that tell what an entity is or that make a group or a cylinder, and turns on
 * a body's nominal curves for a scope.
 */
#include "core/math/model/entities.h"

#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "qk/attachment.h"
#include "qk/group.h"

namespace qmr {

bool IsEntity(Tag tag) {
  bool alive = false;
  ToQKApi::IsEntityBool(tag, alive);
  return alive;
}

QK_CLASS_t ClassOf(Tag entity) {
  QK_CLASS_t entity_class = QK_CLASS_null;
  ToQKApi::AskClass(entity, entity_class);
  return entity_class;
}

bool IsRationalBGeom(Tag entity) {
  switch (ClassOf(entity)) {
    // Whether there are weights is known only from the form, and the class decides which form can
    // be asked.
    case QK_CLASS_bcurve: {
      QKBCurveFormHolder form;
      return ToQKApi::AskBCurveForm(entity, form) == 0 && IsTrue(form.is_rational);
    }
    case QK_CLASS_bsurf: {
      QKBSurfFormHolder form;
      return ToQKApi::AskBSurfForm(entity, form) == 0 && IsTrue(form.is_rational);
    }
    default:
      return false;
  }
}

Tag CreateGroupFromEntities(Tag part, std::span<const Tag> entities) {
  Tag group = kNullTag;
  QK_GROUP_create_from_entities(part, QK_CLASS_entity, Count(entities), entities.data(), &group);
  return group;
}

Tag MakeCylinder(double radius, const Vector3& axis, const Vector3& location,
                 const Vector3& ref_direction) {
  Tag cylinder = kNullTag;
  // The form takes the location before the axis, the reverse of this function's parameters.
  ToQKApi::CreateCylFromForm({{location, axis, ref_direction}, radius}, cylinder);
  return cylinder;
}

CurveNominalStateGuard::CurveNominalStateGuard(Tag body, bool enabled) {
  // Only a state known to be off is changed, so a nested guard does nothing and the outer one
  // switches back.
  int state = 0;
  if (!enabled || QK_BODY_ask_curve_nmnl_state(body, &state) != 0 || state != QK_nominal_curves_off)
    return;
  restore_.emplace([body] { QK_BODY_set_curve_nmnl_state(body, QK_nominal_curves_off); });
  QK_BODY_set_curve_nmnl_state(body, QK_nominal_curves_on);
}

}  // namespace qmr
