// What belongs to what, and what follows from that when a whole is moved or deleted.
//
// To delete one entity of a body, call store.Destroy: its attributes and memberships go with it.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// The body that an entity of any class is, or is in; null for an orphan and all that it carries.
Body BodyOf(Entity entity);

// `whole` and all that would die with it, in tag order. For a body that is its topology, geometry
// and groups, and the attributes of all these; for anything but topology, only attributes.
std::vector<Entity> Belongings(Entity whole);

// `topol` and all the topology below it, down to the vertices, in tag order.
std::vector<Topol> TopologyIn(Topol topol);

// `geometry` with all that it is made from, each after its dependents. Null entries are skipped.
std::vector<GeomEntity> WithDependents(std::span<const GeomEntity> geometry);

// Whether the body is only there to hold a free-standing edge.
bool IsHidden(Body body);

// Deletes the body with all that it holds. Geometry that something outside is made from becomes an
// orphan instead.
void DeleteBody(Body body);

// Deletes entities of any class by the rules of QK_ENTITY_delete.
void DeleteEntities(std::span<const Entity> entities);

// Both in tag order. Hidden bodies are not among the bodies.
std::vector<Body> BodiesIn(QK_PARTITION_t partition);
std::vector<Entity> EntitiesIn(QK_PARTITION_t partition);

// Moves an entity with its belongings.
void MoveToPartition(Entity whole, QK_PARTITION_t partition);

// Deletes all that the partition holds, except geometry that geometry elsewhere is made from, which
// moves there.
void EmptyPartition(QK_PARTITION_t partition);

struct Renumbering {
  Entity entity;
  int old_identifier;
};

// Gives a fresh identifier to each entity of the body whose own is not positive, or is also an
// older entity's. Copies of one body share their identifiers, so call this after joining bodies.
std::vector<Renumbering> RectifyIdentifiers(Body body);

// The entities to which RectifyIdentifiers would do so.
std::vector<Entity> FindBadIdentifiers(Body body);

// Makes the points, directions and axes in the attributes among `whole`'s belongings follow it.
void TransformAttributes(Entity whole, const Transform& transform);

}  // namespace qk
