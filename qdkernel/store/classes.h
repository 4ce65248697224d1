// The hierarchy of entity classes.
#pragma once

#include "qk/classes.h"
#include "qk/types.h"

namespace qk {

constexpr bool IsCurveClass(QK_CLASS_t kind) {
  return (kind >= QK_CLASS_line && kind <= QK_CLASS_trcurve) || kind == QK_CLASS_pline;
}

constexpr bool IsSurfaceClass(QK_CLASS_t kind) {
  return (kind >= QK_CLASS_plane && kind <= QK_CLASS_fsurf) || kind == QK_CLASS_mesh;
}

constexpr bool IsGeomClass(QK_CLASS_t kind) {
  return kind == QK_CLASS_point || IsCurveClass(kind) || IsSurfaceClass(kind);
}

constexpr bool IsTopolClass(QK_CLASS_t kind) {
  return (kind >= QK_CLASS_vertex && kind <= QK_CLASS_body) || kind == QK_CLASS_fin ||
         kind == QK_CLASS_region;
}

// Whether `kind` is the class `wanted` or one of its subclasses.
constexpr bool IsOfClass(QK_CLASS_t kind, QK_CLASS_t wanted) {
  switch (wanted) {
    case QK_CLASS_entity:
      return true;
    case QK_CLASS_geom:
      return IsGeomClass(kind);
    case QK_CLASS_topol:
      return IsTopolClass(kind);
    case QK_CLASS_curve:
      return IsCurveClass(kind);
    case QK_CLASS_surf:
      return IsSurfaceClass(kind);
    case QK_CLASS_part:
      return kind == QK_CLASS_body;
    default:
      return kind == wanted;
  }
}

// The class of the records that tie a member to a group. They never reach the caller.
inline constexpr QK_CLASS_t kMembershipClass = 6100;

}  // namespace qk
