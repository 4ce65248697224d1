#include "qk/part.h"

#include <algorithm>

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/group.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/ownership.h"

using namespace qk;

namespace {

QK_ERROR_code_t AskConstruction(const char* name, Tag part, QK_CLASS_t wanted, int* count,
                                Tag** array) {
  return Entry(name, [&] {
    std::vector<GeomEntity> geometry = Arg<Body>(part).geometry();
    std::erase_if(geometry, [&](GeomEntity geom) {
      return !geom.is_construction() || !IsOfClass(geom.kind(), wanted);
    });
    HandBack(geometry, count, array);
  });
}

}  // namespace

QK_ERROR_code_t QK_PART_add_geoms(QK_PART_t part, int n_geoms, const QK_GEOM_t* geoms) {
  return Entry(__func__, [&] {
    const auto body = Arg<Body>(part);
    const std::vector<GeomEntity> added = Args<GeomEntity>(n_geoms, geoms);
    for (const GeomEntity geom : added) Require(!geom.body(), QK_ERROR_has_parent, geom.tag());
    for (const GeomEntity geom : added) geom.set_construction(true);
    // Construction geometry may rest on another body's, which stays where it is.
    for (const GeomEntity geom : WithDependents(added)) {
      if (geom.body()) continue;
      geom.set_body(body);
      MoveToPartition(geom, body.partition());
    }
  });
}

QK_ERROR_code_t QK_PART_remove_geoms(QK_PART_t part, int n_geoms, const QK_GEOM_t* geoms) {
  return Entry(__func__, [&] {
    const auto body = Arg<Body>(part);
    const std::vector<GeomEntity> removed = Args<GeomEntity>(n_geoms, geoms);
    for (const GeomEntity geom : removed) {
      Require(geom.body() == body, QK_ERROR_not_in_same_part, geom.tag());
      geom.set_construction(false);
    }
    for (const GeomEntity geom : removed) ReleaseIfUnused(geom);
    for (const GeomEntity geom : removed) {
      Require(!geom.body(), QK_ERROR_still_in_use, geom.tag());
      for (const Group group : GroupsHolding(geom)) group.Remove(geom);
    }
  });
}

QK_ERROR_code_t QK_PART_ask_geoms(QK_PART_t part, int* n_geoms, QK_GEOM_t** geoms) {
  return AskConstruction(__func__, part, QK_CLASS_geom, n_geoms, geoms);
}

QK_ERROR_code_t QK_PART_ask_construction_curves(QK_PART_t part, int* n_curves,
                                                QK_CURVE_t** curves) {
  return AskConstruction(__func__, part, QK_CLASS_curve, n_curves, curves);
}

QK_ERROR_code_t QK_PART_ask_construction_surfs(QK_PART_t part, int* n_surfs, QK_SURF_t** surfs) {
  return AskConstruction(__func__, part, QK_CLASS_surf, n_surfs, surfs);
}

QK_ERROR_code_t QK_PART_ask_ref_instances(QK_PART_t part, int* n_instances,
                                          QK_ENTITY_t** instances) {
  return Entry(__func__, [&] {
    Arg<Body>(part);
    HandBack(std::span<const Tag>(), n_instances, instances);
  });
}

QK_ERROR_code_t QK_PART_find_entity_by_ident(QK_PART_t part, QK_CLASS_t entity_class,
                                             int identifier, QK_ENTITY_t* entity) {
  return Entry(__func__, [&] {
    const auto body = Arg<Body>(part);
    const std::vector<Entity> all = Belongings(body);
    const auto found = std::ranges::find_if(all, [&](Entity held) {
      return held.identifier() == identifier && held != body && held.kind() != kMembershipClass &&
             IsOfClass(held.kind(), entity_class);
    });
    HandBack(found == all.end() ? Entity() : *found, entity);
  });
}

QK_ERROR_code_t QK_PART_rectify_identifiers(QK_PART_t part, int* n_entities, QK_ENTITY_t** entities,
                                            int** old_identifiers, int** new_identifiers) {
  return Entry(__func__, [&] {
    const std::vector<Renumbering> changes = RectifyIdentifiers(Arg<Body>(part));
    const auto changed = std::views::transform(changes, &Renumbering::entity);
    HandBack(changed, n_entities, entities);
    HandBackParallel(std::views::transform(changes, &Renumbering::old_identifier), old_identifiers);
    HandBackParallel(std::views::transform(changed, &Entity::identifier), new_identifiers);
  });
}
