#include "qk/entity.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/store/partition.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/copy.h"
#include "qdkernel/topol/ownership.h"

using namespace qk;

namespace {

QK_ERROR_code_t AskIsOfClass(const char* name, Tag entity, QK_CLASS_t wanted, QK_LOGICAL_t* is) {
  return Entry(name, [&] { HandBack(IsOfClass(Entity(entity).kind(), wanted), is); });
}

Entity CopyEntity(Entity entity) {
  if (const auto body = entity.As<Body>()) return CopyBody(body)[body];
  if (const auto edge = entity.As<Edge>()) return CopyFreeEdge(edge);
  if (const auto geom = entity.As<GeomEntity>()) return CopyOf(geom);
  return TransformEntity::Create(Arg<TransformEntity>(entity.tag()).value());
}

bool IsYes(int token) {
  Require(token == QK_GEOM_copy_yes || token == QK_GEOM_copy_no, QK_ERROR_bad_option);
  return token == QK_GEOM_copy_yes;
}

}  // namespace

QK_ERROR_code_t QK_ENTITY_is(QK_ENTITY_t entity, QK_LOGICAL_t* is_entity) {
  return Entry(__func__, [&] { HandBack(Entity(entity).alive(), is_entity); });
}

QK_ERROR_code_t QK_ENTITY_ask_class(QK_ENTITY_t entity, QK_CLASS_t* entity_class) {
  return Entry(__func__, [&] { HandBack(Entity(entity).kind(), entity_class); });
}

QK_ERROR_code_t QK_ENTITY_is_topol(QK_ENTITY_t entity, QK_LOGICAL_t* is_topol) {
  return AskIsOfClass(__func__, entity, QK_CLASS_topol, is_topol);
}

QK_ERROR_code_t QK_ENTITY_is_geom(QK_ENTITY_t entity, QK_LOGICAL_t* is_geom) {
  return AskIsOfClass(__func__, entity, QK_CLASS_geom, is_geom);
}

QK_ERROR_code_t QK_ENTITY_is_curve(QK_ENTITY_t entity, QK_LOGICAL_t* is_curve) {
  return AskIsOfClass(__func__, entity, QK_CLASS_curve, is_curve);
}

QK_ERROR_code_t QK_ENTITY_is_surf(QK_ENTITY_t entity, QK_LOGICAL_t* is_surf) {
  return AskIsOfClass(__func__, entity, QK_CLASS_surf, is_surf);
}

QK_ERROR_code_t QK_ENTITY_ask_partition(QK_ENTITY_t entity, QK_PARTITION_t* partition) {
  return Entry(__func__, [&] { HandBack(Entity(entity).partition(), partition); });
}

QK_ERROR_code_t QK_ENTITY_ask_identifier(QK_ENTITY_t entity, int* identifier) {
  return Entry(__func__, [&] {
    const auto asked = Arg<Entity>(entity);
    const Body body = BodyOf(asked);
    HandBack(body && body != asked ? asked.identifier() : 0, identifier);
  });
}

QK_ERROR_code_t QK_ENTITY_copy(QK_ENTITY_t entity, QK_ENTITY_t* copy) {
  return Entry(__func__, [&] { HandBack(CopyEntity(Arg<Entity>(entity)), copy); });
}

QK_ERROR_code_t QK_ENTITY_delete(int n_entities, const QK_ENTITY_t* entities) {
  return Entry(__func__, [&] { DeleteEntities(Args<Entity>(n_entities, entities)); });
}

QK_ERROR_code_t QK_GEOM_delete_single(QK_GEOM_t geom) {
  return Entry(__func__, [&] {
    Require(!Arg<GeomEntity>(geom).in_use(), QK_ERROR_still_in_use, geom);
    const auto shape = Entity(geom).As<ShapeEntity>();
    const auto dependents = shape ? shape.dependents() : std::vector<ShapeEntity>();
    store.Destroy(geom);
    for (const ShapeEntity dependent : dependents) ReleaseIfUnused(dependent);
  });
}

QK_ERROR_code_t QK_GEOM_copy(int n_geoms, const QK_GEOM_t* geoms, const QK_GEOM_copy_o_t* options,
                             QK_ENTITY_track_r_t* tracking) {
  return Entry(__func__, [&] {
    RequirePointers(tracking);
    const QK_GEOM_copy_o_t o = OptionsOr(options, QK_GEOM_copy_o_default());
    const std::vector<GeomEntity> originals = Args<GeomEntity>(n_geoms, geoms);
    const CopyMap copies = CopyGeometry(
        originals, {.share_surfaces = !IsYes(o.copy_surfaces),
                    .attributes = IsYes(o.copy_attribs),
                    .partition = o.destination ? Partition::Get(o.destination).tag() : kNullTag});
    Tracking made;
    for (const GeomEntity original : originals) made.Derived(original, copies[original]);
    HandBack(made, tracking);
  });
}
