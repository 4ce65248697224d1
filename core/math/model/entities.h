// What an entity is, and small things to make of one. A test is false when the kernel cannot say.
#pragma once

#include <optional>
#include <span>

#include "core/frame/protected_frame.h"
#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/classes.h"

namespace qmr {

// Whether the tag names an entity that is alive.
bool IsEntity(Tag tag);
inline bool IsEntityAlive(Tag tag) { return IsEntity(tag); }

// QK_CLASS_null when the kernel cannot say.
QK_CLASS_t ClassOf(Tag entity);

inline bool IsOfClass(Tag entity, QK_CLASS_t entity_class) {
  return ClassOf(entity) == entity_class;
}
inline bool IsBCurve(Tag entity) { return IsOfClass(entity, QK_CLASS_bcurve); }
inline bool IsSPCurve(Tag entity) { return IsOfClass(entity, QK_CLASS_spcurve); }
inline bool IsBSurf(Tag entity) { return IsOfClass(entity, QK_CLASS_bsurf); }

// Whether it is a B-curve or a B-surface with weights.
bool IsRationalBGeom(Tag entity);

// These two give null on failure. The group may hold entities of any class.
Tag CreateGroupFromEntities(Tag part, std::span<const Tag> entities);
Tag MakeCylinder(double radius, const Vector3& axis, const Vector3& location,
                 const Vector3& ref_direction);

// If enabled, lets the tolerant edges of a body take nominal curves for a scope.
class CurveNominalStateGuard {
 public:
  CurveNominalStateGuard(Tag body, bool enabled);

 private:
  std::optional<Cleanup> restore_;
};

}  // namespace qmr
