/*
 * Keeps geometry values in store entities, one entity to a value, and mirrors the nesting of
 * values by links between entities. Creating a shape and SetValue both go through Hold, which
 * finds or makes entities for the dependents; CreateBeside makes them and calls Hold again. The
 * value's holder tag and the entity's stored value point at each other, and Holding accepts the
 * tag when both agree.
 */
#include "qdkernel/topol/geometry_entity.h"

#include <algorithm>

#include "qdkernel/topol/topology.h"
#include "qk/errors.h"

namespace qk {
namespace {

constexpr std::array kDependentRoles{Role::kGeomFirstDependent, Role::kGeomSecondDependent,
                                     Role::kGeomThirdDependent};

ShapeEntity CreateBeside(const GeometryPtr& value, Body body, QK_PARTITION_t partition);

// Gives the entity the value, or a clone if another entity has it: a value names one entity.
void Hold(ShapeEntity entity, GeometryPtr value) {
  std::vector<GeometryPtr> dependents = value->Dependents();
  Require(dependents.size() <= kDependentRoles.size(), QK_ERROR_internal);

  std::array<ShapeEntity, kDependentRoles.size()> holders;
  for (std::size_t i = 0; i < dependents.size(); ++i) {
    holders[i] = ShapeEntity::Holding(*dependents[i]);
    if (!holders[i]) holders[i] = CreateBeside(dependents[i], entity.body(), entity.partition());
    // The holder may have received a clone, so its own value is what the new one must refer to.
    dependents[i] = holders[i].geometry();
  }

  // A dead holder may come back with a rollback, so its value is not taken over either.
  const bool taken = value->holder != kNullTag && value->holder != entity.tag();
  if (taken || dependents != value->Dependents()) value = value->With(dependents);
  // Set after the cloning, so that the tag lands on the value that is stored, and a value taken by
  // another entity keeps its own tag.
  value->holder = entity.tag();
  store.Edit<ShapeRecord>(entity.tag()).value = std::move(value);
  // Unused roles are linked to the null tag, so that no dependent of a former value stays linked.
  for (std::size_t i = 0; i < holders.size(); ++i) {
    store.Link(entity.tag(), kDependentRoles[i], holders[i].tag());
  }
}

ShapeEntity CreateBeside(const GeometryPtr& value, Body body, QK_PARTITION_t partition) {
  auto record = std::make_unique<ShapeRecord>(value->kind());
  record->partition = partition;
  const ShapeEntity entity(store.Create(std::move(record)));
  // The body must be set before Hold, which passes it on to entities made for the dependents.
  entity.set_body(body);
  Hold(entity, value);
  return entity;
}

}  // namespace

Body GeomEntity::body() const { return Body(store.Get(tag()).links().front()); }

bool GeomEntity::is_construction() const {
  return kind() == QK_CLASS_point ? store.Get<PointRecord>(tag()).construction
                                  : store.Get<ShapeRecord>(tag()).construction;
}

bool GeomEntity::in_use() const {
  constexpr std::array kUses{Role::kFaceSurface,         Role::kEdgeCurve,
                             Role::kEdgeNominal,         Role::kFinCurve,
                             Role::kVertexPoint,         Role::kGeomFirstDependent,
                             Role::kGeomSecondDependent, Role::kGeomThirdDependent};
  return std::ranges::any_of(kUses, [&](Role role) { return CountReferrers(role) > 0; });
}

void GeomEntity::set_body(Body body) const { store.Link(tag(), Role::kGeomBody, body.tag()); }

void GeomEntity::set_construction(bool construction) const {
  if (kind() == QK_CLASS_point) {
    store.Set<&PointRecord::construction>(tag(), construction);
  } else {
    store.Set<&ShapeRecord::construction>(tag(), construction);
  }
}

PointEntity PointEntity::Create(const Vec3& position) {
  auto record = std::make_unique<PointRecord>(QK_CLASS_point);
  record->position = position;
  return PointEntity(store.Create(std::move(record)));
}

ShapeEntity ShapeEntity::Create(const GeometryPtr& value) {
  return CreateBeside(value, Body(), store.current_partition);
}

ShapeEntity ShapeEntity::Holding(const Geometry& value) {
  // A holder tag can outlast the pairing, for instance when the entity has been given another
  // value, so the addresses are compared.
  const auto entity = Entity(value.holder).As<ShapeEntity>();
  return entity && entity.geometry().get() == &value ? entity : ShapeEntity();
}

std::vector<ShapeEntity> ShapeEntity::dependents() const {
  std::vector<ShapeEntity> dependents{Follow<ShapeEntity, Role::kGeomFirstDependent>(),
                                      Follow<ShapeEntity, Role::kGeomSecondDependent>(),
                                      Follow<ShapeEntity, Role::kGeomThirdDependent>()};
  std::erase(dependents, ShapeEntity());
  return dependents;
}

std::vector<ShapeEntity> ShapeEntity::owners() const {
  std::vector<ShapeEntity> owners;
  for (const Role role : kDependentRoles) {
    for (const Tag owner : store.Referrers(tag(), role)) owners.emplace_back(owner);
  }
  // An owner that uses this entity in two places would otherwise appear twice.
  SortUnique(owners);
  return owners;
}

void ShapeEntity::SetValue(const GeometryPtr& value) const {
  Require(value->kind() == kind(), QK_ERROR_wrong_geometry, tag());
  Hold(*this, value);
  // Hold may have stored a clone, so owners are rebuilt from their dependents' current values. The
  // call repeats this upwards: a change of C reaches B, which uses C, and then A, which uses B.
  for (const ShapeEntity owner : owners()) {
    std::vector<GeometryPtr> dependents;
    for (const ShapeEntity dependent : owner.dependents()) {
      dependents.push_back(dependent.geometry());
    }
    owner.SetValue(owner.geometry()->With(dependents));
  }
}

TransformEntity TransformEntity::Create(const Transform& value) {
  auto record = std::make_unique<TransformRecord>(QK_CLASS_transf);
  record->value = value;
  return TransformEntity(store.Create(std::move(record)));
}

}  // namespace qk
