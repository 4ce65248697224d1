// Geometry as entities: the values of geom/ with a tag, an owning body and a list of users.
#pragma once

#include <memory>
#include <vector>

#include "qdkernel/store/classes.h"
#include "qdkernel/store/handle.h"
#include "qdkernel/topol/records.h"
#include "qk/classes.h"

namespace qk {

class Body;
class Curve;
class Surface;

// A point, curve or surface.
class GeomEntity : public Entity {
 public:
  using Entity::Entity;
  static constexpr bool Accepts(QK_CLASS_t kind) { return IsGeomClass(kind); }

  // Null for an orphan.
  Body body() const;
  // Whether it was added to its body by itself, and so stays when nothing uses it.
  bool is_construction() const;
  // Whether topology or other geometry refers to it.
  bool in_use() const;

  // These change the one record: neither the dependents nor the partition follow.
  void set_body(Body body) const;
  void set_construction(bool construction) const;
};

class PointEntity : public HandleOf<PointRecord, GeomEntity> {
 public:
  using HandleOf::HandleOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return kind == QK_CLASS_point; }

  // A new orphan.
  static PointEntity Create(const Vec3& position);

  Vec3 position() const { return record().position; }
  void set_position(const Vec3& position) const { SetField<&PointRecord::position>(position); }
};

// A curve or a surface.
class ShapeEntity : public HandleOf<ShapeRecord, GeomEntity> {
 public:
  using HandleOf::HandleOf;
  static constexpr bool Accepts(QK_CLASS_t kind) {
    return IsCurveClass(kind) || IsSurfaceClass(kind);
  }

  // A new orphan for the value. It shares those of the value's dependents that are entities
  // already, and the others become new orphans too.
  static ShapeEntity Create(const GeometryPtr& value);

  // The live entity that has this very value, or null.
  static ShapeEntity Holding(const Geometry& value);

  const GeometryPtr& geometry() const { return record().value; }

  // What it is made from, in the order of Geometry::Dependents, and what is made from it.
  std::vector<ShapeEntity> dependents() const;
  std::vector<ShapeEntity> owners() const;

  // Edits the entity in place; its owners follow. New dependents join its body, and former ones
  // are left alive. The class cannot change.
  void SetValue(const GeometryPtr& value) const;
};

// The typed accessors of a curve or surface entity. Using them needs the definition of Value.
template <class Self, class Value>
class ShapeEntityOf : public ShapeEntity {
 public:
  using ShapeEntity::ShapeEntity;

  static Self Create(const std::shared_ptr<const Value>& value) {
    return Self(ShapeEntity::Create(value).tag());
  }

  // Good until the entity is edited or dies; `shared` outlives both.
  const Value& value() const { return static_cast<const Value&>(*geometry()); }
  std::shared_ptr<const Value> shared() const {
    return std::static_pointer_cast<const Value>(geometry());
  }
};

class CurveEntity : public ShapeEntityOf<CurveEntity, Curve> {
 public:
  using ShapeEntityOf::ShapeEntityOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return IsCurveClass(kind); }

  // Whether this is the trimmed curve that the kernel made to hold the bounds of one attachment.
  bool holds_bounds() const { return record().holds_bounds; }
  void set_holds_bounds(bool holds_bounds) const {
    SetField<&ShapeRecord::holds_bounds>(holds_bounds);
  }
};

class SurfaceEntity : public ShapeEntityOf<SurfaceEntity, Surface> {
 public:
  using ShapeEntityOf::ShapeEntityOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return IsSurfaceClass(kind); }
};

class TransformEntity : public HandleOf<TransformRecord> {
 public:
  using HandleOf::HandleOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return kind == QK_CLASS_transf; }

  static TransformEntity Create(const Transform& value);

  const Transform& value() const { return record().value; }
};

}  // namespace qk
