/*
 * Copies topology and geometry by gathering records in a Copier and running it once. The functions
 * at the end choose what to gather: a whole body, some faces, one edge or loose geometry. Run then
 * goes over the sorted list in passes: it clones the records without links, sets the links through
 * the map from originals to copies, and lastly rebuilds geometric values on the copies'
 * dependents. Topology is gathered before geometry, and geometry before attributes, since each
 * step looks at what is already there.
 */
#include "qdkernel/topol/copy.h"

#include <algorithm>

#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/ownership.h"

namespace qk {
namespace {

// Links in these roles go to the destination, whatever body the original had. With a null
// destination the copies are orphans.
bool LeadsToBody(Role role) {
  return role == Role::kRegionBody || role == Role::kFaceBody || role == Role::kEdgeBody ||
         role == Role::kVertexBody || role == Role::kGeomBody || role == Role::kGroupBody;
}

// The links that a copy keeps even when their targets are not copied.
bool LeadsToShared(Role role) {
  return role == Role::kGeomFirstDependent || role == Role::kGeomSecondDependent ||
         role == Role::kGeomThirdDependent || role == Role::kAttribDefinition;
}

// Copies any set of records. Links within the set are copied too, and links out of it are cut.
class Copier {
 public:
  // A destination decides the partition; the argument counts only without one.
  Copier(Body destination, QK_PARTITION_t partition)
      : destination_(destination), partition_(destination ? destination.partition() : partition) {}

  void Add(Entity entity) {
    if (entity) originals_.push_back(entity);
  }

  template <class T>
  void Add(const std::vector<T>& entities) {
    for (const Entity entity : entities) Add(entity);
  }

  // Adds the geometry of the topology so far, and all that any geometry is made from.
  void AddGeometry() {
    std::vector<GeomEntity> geometry;
    for (const Entity entity : originals_) {
      geometry.push_back(entity.As<GeomEntity>());
      for (const Tag target : store.Get(entity.tag()).links()) {
        geometry.push_back(Entity(target).As<GeomEntity>());
      }
    }
    Add(WithDependents(geometry));
  }

  void AddAttributes() {
    // Walks a copy of the list, because Add appends to the list itself.
    for (const Entity owner : std::vector(originals_)) Add(AttribsOf(owner));
  }

  // The copies of a whole body keep their identifiers, and their place as construction geometry.
  CopyMap Run() {
    // Faces that share an edge have each added it, and a duplicate would be cloned twice.
    SortUnique(originals_);
    const auto body = std::ranges::find(originals_, QK_CLASS_body, &Entity::kind);
    const Body source = body == originals_.end() ? Body() : Body(body->tag());
    for (const Entity original : originals_) CreateUnlinked(original, source);
    // The body's copy exists only now, and CopyLinks needs it as the destination.
    if (source) destination_ = map_[source];
    for (const Entity original : originals_) CopyLinks(original);
    for (const Entity original : originals_) GiveValue(map_[original].As<ShapeEntity>());
    return std::move(map_);
  }

 private:
  void CreateUnlinked(Entity original, Body source) {
    std::unique_ptr<Record> record = store.Get(original.tag()).Clone();
    // The clone still points at the original's neighbours. New links must wait until every copy
    // exists, since they can lead to records later in the list.
    std::ranges::fill(record->links(), kNullTag);
    record->partition = partition_;
    const auto geom = original.As<GeomEntity>();
    // Geometry that the source body does not own is treated as loose: its copy loses the
    // identifier and the construction mark.
    const bool keeps_place = source && (!geom || geom.body() == source);
    if (!keeps_place) record->identifier = 0;
    const Entity copy(store.Create(std::move(record)));
    if (geom && !keeps_place) GeomEntity(copy.tag()).set_construction(false);
    map_.Add(original, copy);
  }

  void CopyLinks(Entity original) {
    const Record& record = store.Get(original.tag());
    const Tag copy = map_[original].tag();
    for (std::size_t i = 0; i < record.roles().size(); ++i) {
      const Role role = record.roles()[i];
      const Entity target(record.links()[i]);
      Entity new_target = LeadsToBody(role) ? destination_ : map_[target];
      if (!new_target && LeadsToShared(role)) new_target = target;
      // A membership means nothing without its member, so the copy is dropped rather than linked
      // to null.
      if (!new_target && role == Role::kMembershipEntity) return store.Destroy(copy);
      store.Link(copy, role, new_target.tag());
    }
  }

  // A copied record still has its original's value, where it needs one of its own on its own
  // dependents.
  void GiveValue(ShapeEntity shape) {
    // The holder is the shape that a value was made for. A surface shared with the original, or a
    // copy already dealt with, therefore ends the recursion.
    if (!shape || shape.geometry()->holder == shape.tag()) return;
    std::vector<GeometryPtr> dependents;
    for (const ShapeEntity dependent : shape.dependents()) {
      // Dependents go first, because With builds on their new values.
      GiveValue(dependent);
      dependents.push_back(dependent.geometry());
    }
    const GeometryPtr value = shape.geometry()->With(dependents);
    ShareShapeFaults(*shape.geometry(), *value);
    value->holder = shape.tag();
    store.Edit<ShapeRecord>(shape.tag()).value = value;
  }

  Body destination_;
  QK_PARTITION_t partition_;
  std::vector<Entity> originals_;
  CopyMap map_;
};

void AddSharingSurfaces(GeomEntity geom, Copier& copier) {
  copier.Add(geom);
  const auto shape = geom.As<ShapeEntity>();
  if (!shape) return;
  for (const ShapeEntity dependent : shape.dependents()) {
    // Leaving out the surface makes CopyLinks fall back on the original one. A surface made from
    // another surface still takes that along.
    const bool shared = shape.As<CurveEntity>() && dependent.As<SurfaceEntity>();
    if (!shared) AddSharingSurfaces(dependent, copier);
  }
}

}  // namespace

CopyMap CopyBody(Body body, QK_PARTITION_t partition) {
  Copier copier(Body(), partition);
  copier.Add(Belongings(body));
  copier.AddGeometry();
  return copier.Run();
}

CopyMap CopyFaces(std::span<const Face> faces, Body destination) {
  Copier copier(destination, 0);
  for (const Face face : faces) {
    copier.Add(face);
    copier.Add(face.loops());
    copier.Add(face.fins());
    copier.Add(face.edges());
    copier.Add(face.vertices());
  }
  copier.AddGeometry();
  copier.AddAttributes();
  return copier.Run();
}

Edge CopyFreeEdge(Edge edge) {
  const Body body = Body::Create();
  store.Set<&BodyRecord::hidden>(body.tag(), true);
  const Fin lender = edge.curve() ? Fin() : edge.first_fin();

  Copier copier(body, 0);
  copier.Add(std::vector<Entity>{edge, edge.start(), edge.end()});
  // The fin itself is not gathered, so its curve must be attached to the copied edge by hand
  // below.
  if (lender) copier.Add(lender.curve());
  copier.AddGeometry();
  copier.AddAttributes();
  const CopyMap map = copier.Run();

  const Edge copy = map[edge];
  copy.set_wire_shell(Shell::Create(body.outside()));
  if (lender && lender.curve()) {
    // Two reversals cancel: a curve that runs against a negative fin runs with the edge.
    copy.set_curve(map[lender.curve()], lender.curve_sense() == lender.positive());
    copy.set_precision(kExactPrecision);
  }
  return copy;
}

CopyMap CopyGeometry(std::span<const GeomEntity> geometry, const GeometryCopyOptions& options) {
  Copier copier(options.body, options.partition);
  for (const GeomEntity geom : geometry) AddSharingSurfaces(geom, copier);
  if (!options.share_surfaces) copier.AddGeometry();
  if (options.attributes) copier.AddAttributes();
  CopyMap map = copier.Run();
  // A trimmed curve that is copied without its edge or fin holds nobody's bounds.
  for (const GeomEntity geom : geometry) {
    const auto curve = map[geom].As<CurveEntity>();
    // CurveSlot::curve looks through a curve marked like this to the one beneath it, which suits
    // only a curve that an edge or fin uses for its bounds.
    if (curve && curve.holds_bounds() && !options.body) curve.set_holds_bounds(false);
  }
  return map;
}

}  // namespace qk
