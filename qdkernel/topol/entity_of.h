#pragma once

#include "qdkernel/geom/surface.h"
#include "qdkernel/topol/geometry_entity.h"

namespace qk {

// The entity that has this very value, or else a new orphan for it.
inline ShapeEntity ShapeEntityFor(const GeometryPtr& value) {
  const ShapeEntity known = ShapeEntity::Holding(*value);
  return known ? known : ShapeEntity::Create(value);
}
inline CurveEntity EntityOf(const CurvePtr& value) {
  return CurveEntity(ShapeEntityFor(value).tag());
}
inline SurfaceEntity EntityOf(const SurfacePtr& value) {
  return SurfaceEntity(ShapeEntityFor(value).tag());
}

}  // namespace qk
