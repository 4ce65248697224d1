/*
 * Finds what belongs to a whole by following belonging links backwards through the shared `store`,
 * and builds moving, renumbering, transforming and deleting on that walk. Belongings is the base
 * of most operations on a whole, while TopologyIn walks down from wholes to parts instead. A
 * deletion first makes orphans of geometry that survivors are made from, then lists what is left
 * and destroys it youngest first. That order matters, because a spared entity leaves the list by
 * losing its body or changing its partition. Lists are gathered in full before the store is
 * changed.
 */
#include "qdkernel/topol/ownership.h"

#include <algorithm>
#include <ranges>
#include <unordered_set>

#include "qdkernel/store/attribute.h"
#include "qdkernel/store/group.h"
#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The links from a part to its whole. An entity has at most one.
constexpr Role kBelongingRoles[] = {Role::kRegionBody,  Role::kShellRegion,    Role::kFaceBody,
                                    Role::kLoopFace,    Role::kFinEdge,        Role::kEdgeBody,
                                    Role::kVertexBody,  Role::kGeomBody,       Role::kGroupBody,
                                    Role::kAttribOwner, Role::kMembershipGroup};

// Since an entity has at most one belonging link, the recursion meets each one once and needs no
// set of those seen. A fin is reached through its edge, not its loop.
void Collect(Entity whole, std::vector<Entity>& all) {
  all.push_back(whole);
  for (const Role role : kBelongingRoles) {
    for (const Tag part : store.Referrers(whole.tag(), role)) Collect(Entity(part), all);
  }
}

// The topology one level down. The fins of an edge count as its loops'.
Entities PartsOf(Topol topol) {
  // The class decides which links lead down. Some parts may come out null, such as the lone vertex
  // of a shell without one; TopologyIn drops those.
  if (const auto body = topol.As<Body>()) return body.regions();
  if (const auto region = topol.As<Region>()) return region.shells();
  if (const auto face = topol.As<Face>()) return face.loops();
  if (const auto fin = topol.As<Fin>()) return fin.edge();
  if (const auto edge = topol.As<Edge>()) return {edge.start(), edge.end()};
  if (const auto loop = topol.As<Loop>()) {
    // A loop without fins has at most its isolated vertex below it.
    return loop.first_fin() ? Entities(loop.fins()) : Entities(loop.isolated_vertex());
  }
  // For a vertex nothing is added, and the empty list ends the walk.
  Entities parts;
  if (const auto shell = topol.As<Shell>()) {
    parts = shell.faces();
    std::ranges::copy(shell.wire_edges(), std::back_inserter(parts));
    parts.push_back(shell.lone_vertex());
  }
  return parts;
}

// Adds an entity after the recursion into its dependents. With a curve A, a curve B made from A
// and a surface C made from B, starting at C gives A, B, C.
void CollectWithDependents(GeomEntity geom, std::unordered_set<GeomEntity>& seen,
                           std::vector<GeomEntity>& all) {
  if (!geom || !seen.insert(geom).second) return;
  if (const auto shape = geom.As<ShapeEntity>()) {
    for (const ShapeEntity dependent : shape.dependents()) {
      CollectWithDependents(dependent, seen, all);
    }
  }
  all.push_back(geom);
}

// Youngest first, since the store's lists shrink cheapest at their ends.
void DestroyAll(const std::vector<Entity>& entities) {
  // Destroying an entity takes its attributes and memberships along, so a later entry may already
  // be dead.
  for (const Entity entity : std::views::reverse(entities)) {
    if (entity.alive()) store.Destroy(entity.tag());
  }
}

// Makes orphans of those doomed curves and surfaces that surviving geometry is made from, in that
// geometry's partition.
template <class Handle>
void SpareWhatOthersNeed(const std::vector<Handle>& doomed,
                         FunctionRef<bool(GeomEntity)> is_doomed) {
  // `is_doomed` looks at the current body or partition of the geometry, so an entity stops being
  // doomed as soon as it is spared here. Callers must therefore gather or filter their final list
  // after this call.
  for (const Entity entity : doomed) {
    const auto shape = entity.As<ShapeEntity>();
    if (!shape) continue;
    for (const GeomEntity owner : shape.owners()) {
      if (is_doomed(owner)) continue;
      // Goes down from the surviving owner through all levels, as what it is made from may itself
      // rest on more doomed geometry.
      for (const GeomEntity needed : WithDependents({&owner, 1})) {
        if (!is_doomed(needed)) continue;
        needed.set_body(Body());
        needed.set_construction(false);
        MoveToPartition(needed, owner.partition());
      }
    }
  }
}

// Destroys the entity, then looks at what it was made from. Curves that are now unused and are not
// construction geometry go the same way, recursively.
void DeleteWithItsCurves(GeomEntity geom) {
  const auto shape = geom.As<ShapeEntity>();
  // Read before the entity is destroyed, because its links go with it.
  const std::vector<ShapeEntity> dependents =
      shape ? shape.dependents() : std::vector<ShapeEntity>();
  store.Destroy(geom.tag());
  for (const ShapeEntity dependent : dependents) {
    // A dependent may be listed twice, or have gone with an earlier one.
    if (!dependent.alive()) continue;
    if (dependent.As<CurveEntity>() && !dependent.in_use() && !dependent.is_construction()) {
      DeleteWithItsCurves(dependent);
    } else {
      ReleaseIfUnused(dependent);
    }
  }
}

// Some of the geometry may be in use only by the rest, which then has to go first.
void DeleteGeometry(std::vector<GeomEntity> geometry) {
  // Each pass deletes what nothing uses. If A comes first and only B is made from it, the first
  // pass skips A and deletes B; A, if still alive, can go in the second.
  for (const GeomEntity geom : std::vector(geometry)) {
    if (geom.alive() && !geom.in_use()) DeleteWithItsCurves(geom);
  }
  const bool progress = std::erase_if(geometry, std::not_fn(&Entity::alive)) > 0;
  // Comes before the check on progress, because an empty list makes no progress either and is not
  // an error.
  if (geometry.empty()) return;
  // A pass in which nothing died would repeat forever: what remains is held by something that is
  // not being deleted.
  Require(progress, QK_ERROR_still_in_use, geometry.front().tag());
  DeleteGeometry(std::move(geometry));
}

// Of topology, only whole bodies and edges in hidden bodies qualify.
bool CanBeDeleted(Entity entity) {
  if (const auto edge = entity.As<Edge>()) return IsHidden(edge.body());
  const QK_CLASS_t kind = entity.kind();
  return IsGeomClass(kind) || kind == QK_CLASS_body || kind == QK_CLASS_attrib ||
         kind == QK_CLASS_group || kind == QK_CLASS_transf;
}

// The edge may have been split since it was copied; its body goes with the last piece.
void DeleteFreeEdge(Edge edge) {
  // The body must be read before the edge is destroyed. With two pieces left from a split, the
  // first call finds one edge still there and keeps the body; the second finds none and deletes
  // it.
  const Body body = edge.body();
  store.Destroy(edge.tag());
  if (body.CountReferrers(Role::kEdgeBody) == 0) DeleteBody(body);
}

// A direction has no place, so it must not take part in a shift: it goes through Turn, and a point
// through Apply.
void TransformVector(QK_VECTOR_t& vector, bool is_point, const Transform& transform) {
  const Vec3 before{vector.x, vector.y, vector.z};
  const Vec3 after = is_point ? transform.Apply(before) : transform.Turn(before);
  vector = {after.x, after.y, after.z};
}

// `type` must match what the field holds, since std::get throws on another alternative. Fields of
// other types stay as they are.
void TransformField(Field& field, int type, const Transform& transform) {
  if (type == QK_ATTRIB_field_coordinate || type == QK_ATTRIB_field_direction) {
    for (QK_VECTOR_t& vector : std::get<std::vector<QK_VECTOR_t>>(field)) {
      TransformVector(vector, type == QK_ATTRIB_field_coordinate, transform);
    }
  } else if (type == QK_ATTRIB_field_axis) {
    for (QK_AXIS_t& axis : std::get<std::vector<QK_AXIS_t>>(field)) {
      TransformVector(axis.location, /*is_point=*/true, transform);
      TransformVector(axis.axis, /*is_point=*/false, transform);
    }
  }
}

}  // namespace

// An attribute has no body link of its own, so the search goes on from its owner, which may be an
// attribute's owner in turn. Classes not listed, such as transforms, give null.
Body BodyOf(Entity entity) {
  if (const auto topol = entity.As<Topol>()) return topol.body();
  if (const auto geom = entity.As<GeomEntity>()) return geom.body();
  if (const auto group = entity.As<Group>()) return Body(group.body().tag());
  if (const auto attrib = entity.As<Attrib>()) return BodyOf(attrib.owner());
  return Body();
}

std::vector<Entity> Belongings(Entity whole) {
  std::vector<Entity> all;
  Collect(whole, all);
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<Topol> TopologyIn(Topol topol) {
  // Starting with null in the set keeps missing parts out of the result.
  std::unordered_set<Entity> seen{Entity()};
  std::vector<Topol> all{topol};
  // The list is also the queue: it grows while it is walked, hence the index instead of iterators.
  // A vertex shared by two edges is added once.
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (const Entity part : PartsOf(all[i])) {
      if (seen.insert(part).second) all.emplace_back(part.tag());
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<GeomEntity> WithDependents(std::span<const GeomEntity> geometry) {
  // One set serves the whole input, so a curve under two of the given surfaces is listed once.
  std::unordered_set<GeomEntity> seen;
  std::vector<GeomEntity> all;
  for (const GeomEntity geom : geometry) CollectWithDependents(geom, seen, all);
  return all;
}

bool IsHidden(Body body) { return store.Get<BodyRecord>(body.tag()).hidden; }

void DeleteBody(Body body) {
  // Must come before Belongings: spared geometry has lost its link to the body by then, and so is
  // not collected for destruction.
  SpareWhatOthersNeed(body.geometry(), [&](GeomEntity geom) { return geom.body() == body; });
  DestroyAll(Belongings(body));
}

void DeleteEntities(std::span<const Entity> entities) {
  // All are checked before the first is deleted, so an entity of the wrong class stops the call
  // with nothing changed.
  for (const Entity entity : entities) {
    Require(CanBeDeleted(entity), QK_ERROR_wrong_class, entity.tag());
  }
  // One that has gone with an earlier one is of no class any more.
  std::vector<GeomEntity> geometry;
  for (const Entity entity : entities) {
    if (const auto body = entity.As<Body>()) {
      DeleteBody(body);
    } else if (const auto edge = entity.As<Edge>()) {
      DeleteFreeEdge(edge);
    } else if (const auto geom = entity.As<GeomEntity>()) {
      geometry.push_back(geom);
    } else if (entity.alive()) {
      store.Destroy(entity.tag());
    }
  }
  // Geometry waits until the end, when the bodies and edges that may have used it are gone.
  // Entries that died with a body are dropped there.
  DeleteGeometry(std::move(geometry));
}

std::vector<Body> BodiesIn(QK_PARTITION_t partition) {
  std::vector<Body> bodies(store.bodies().begin(), store.bodies().end());
  std::erase_if(bodies, [&](Body body) { return body.partition() != partition || IsHidden(body); });
  return bodies;
}

std::vector<Entity> EntitiesIn(QK_PARTITION_t partition) {
  std::vector<Entity> entities;
  store.ForEach([&](Tag tag, const Record& record) {
    if (record.partition == partition) entities.emplace_back(tag);
  });
  return entities;
}

void MoveToPartition(Entity whole, QK_PARTITION_t partition) {
  for (const Entity entity : Belongings(whole)) {
    if (entity.partition() != partition) store.Set<&Record::partition>(entity.tag(), partition);
  }
}

void EmptyPartition(QK_PARTITION_t partition) {
  std::vector<Entity> doomed = EntitiesIn(partition);
  // An edit may have made part of a body in the current partition rather than the body's.
  for (const Entity entity : doomed) {
    // An orphan has no body to return to and stays doomed.
    const Body body = BodyOf(entity);
    if (body && body.partition() != partition) MoveToPartition(entity, body.partition());
  }
  SpareWhatOthersNeed(doomed, [&](GeomEntity geom) { return geom.partition() == partition; });
  // The list was made before the two steps above, which may have moved entities elsewhere; those
  // must not be destroyed.
  std::erase_if(doomed, [&](Entity entity) { return entity.partition() != partition; });
  DestroyAll(doomed);
}

// Walks in tag order, so the oldest holder of an identifier keeps it. For 5, 7, 5, 0 the third and
// the fourth are bad. The body itself and memberships are not looked at.
std::vector<Entity> FindBadIdentifiers(Body body) {
  const std::vector<Entity> belongings = Belongings(body);
  std::unordered_set<int> taken;
  taken.reserve(belongings.size());
  std::vector<Entity> bad;
  for (const Entity entity : belongings) {
    if (entity == body || entity.kind() == kMembershipClass) continue;
    if (entity.identifier() <= 0 || !taken.insert(entity.identifier()).second)
      bad.push_back(entity);
  }
  return bad;
}

std::vector<Renumbering> RectifyIdentifiers(Body body) {
  std::vector<Renumbering> changes;
  // The list of bad ones is complete before the first change, and the old identifier is noted
  // before it is overwritten.
  for (const Entity entity : FindBadIdentifiers(body)) {
    changes.push_back({entity, entity.identifier()});
    store.Set<&Record::identifier>(entity.tag(), store.NewIdentifier());
  }
  return changes;
}

void TransformAttributes(Entity whole, const Transform& transform) {
  for (const Entity entity : Belongings(whole)) {
    const auto attrib = entity.As<Attrib>();
    if (!attrib) continue;
    const std::vector<int>& types = attrib.definition().form().field_types;
    // `types[i]` describes field `i`, so the two lists are walked with one index.
    for (std::size_t i = 0; i < types.size(); ++i) {
      TransformField(attrib.EditFields()[i], types[i], transform);
    }
  }
}

}  // namespace qk
