/*
 * Reassigns entities between bodies by changing the body each one names, so topology keeps its
 * tags. Merging hands over the donor's lists and then destroys the emptied donor. Splitting goes
 * in a fixed order: regions first, then the collected faces, edges and vertices, and the geometry
 * last. Geometry can't simply be reassigned, since the old body may still use it, so a mover
 * detaches it, sees what the old body still holds, and takes either the entity or a copy.
 */
#include "qdkernel/topol/transfer.h"

#include <set>

#include "qdkernel/store/attribute.h"
#include "qdkernel/store/group.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/ownership.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

template <class T>
void MoveAll(const std::vector<T>& entities, Body body) {
  for (const T entity : entities) entity.set_body(body);
}

// The topology of some shells, each entity once.
struct Contents {
  std::vector<Face> faces;
  std::vector<Edge> edges;
  std::vector<Vertex> vertices;

  // Works downwards, and each list is made unique before the next is drawn from it. Two faces that
  // meet at an edge both append it, for instance, and SortUnique leaves one entry before the
  // edge's ends are read.
  explicit Contents(std::span<const Shell> shells) {
    for (const Shell shell : shells) {
      Append(faces, shell.faces());
      Append(edges, shell.wire_edges());
      Append(vertices, shell.Referrers<Vertex>(Role::kVertexLoneShell));
    }
    SortUnique(faces);
    for (const Face face : faces) {
      Append(edges, face.edges());
      Append(vertices, face.vertices());
    }
    SortUnique(edges);
    for (const Edge edge : edges) {
      // A ring edge has no end vertices to collect.
      if (!edge.is_ring()) vertices.insert(vertices.end(), {edge.start(), edge.end()});
    }
    SortUnique(vertices);
  }
};

void LeaveGroups(Entity entity) {
  for (const Group group : GroupsHolding(entity)) group.Remove(entity);
}

// Picks the region with the smallest depth. The set must not be empty, since its first element is
// read at once; a single region needs no depths.
Region Outermost(const std::set<Region>& regions) {
  const Region first = *regions.begin();
  if (regions.size() == 1) return first;
  std::unordered_map<Region, int> depths = RegionDepths(first.body());
  return std::ranges::min(regions, {}, [&](Region region) { return depths[region]; });
}

// Take a hollow ball with a loose block in its cavity. The ball's shells lie in the region round
// it, which is the host, and in the cavity. The outer shell goes to the new body's outside, the
// cavity region moves whole, and the block's shell is handed back to the host.
void MoveRegions(std::span<const Shell> shells, Body body) {
  const std::set<Shell> moving(shells.begin(), shells.end());
  std::set<Region> regions;
  for (const Shell shell : shells) regions.insert(shell.region());
  const Region host = Outermost(regions);
  // The host stays with the old body, so it must not be among the regions that move below.
  regions.erase(host);

  for (const Shell shell : shells) {
    if (shell.region() == host) shell.set_region(body.outside());
  }
  for (const Region region : regions) {
    for (const Shell shell : region.shells()) {
      if (!moving.contains(shell)) shell.set_region(host);
    }
    region.set_body(body);
    LeaveGroups(region);
  }
}

// Takes the geometry of topology that has moved from one body to another along with it.
class GeometryMover {
 public:
  GeometryMover(Body from, Body to) : from_(from), to_(to) {}

  void Move(const Contents& moved) {
    // All is let go first, so that only what the old body itself still uses stays there.
    std::vector<std::pair<Face, SurfaceEntity>> surfaces;
    std::vector<std::pair<CurveSlot, CurveEntity>> curves;
    for (const Face face : moved.faces) {
      if (face.surface()) surfaces.emplace_back(face, DetachSurface(face));
    }
    for (const Edge edge : moved.edges) {
      for (const CurveSlot slot : SlotsOf(edge)) {
        // An empty slot is skipped, so only slots that held a curve are filled again.
        if (!slot.attached()) continue;
        curves.emplace_back(slot, slot.attached());
        // The sense is written back with the empty curve because the slot is the only place that
        // keeps it until the curve returns.
        slot.set(CurveEntity(), slot.sense());
        ReleaseIfUnused(curves.back().second);
      }
    }
    for (const auto& [face, surface] : surfaces)
      face.set_surface(SurfaceEntity(Take(surface).tag()));
    for (const auto& [slot, curve] : curves) slot.set(CurveEntity(Take(curve).tag()), slot.sense());
    for (const Vertex vertex : moved.vertices) {
      if (!vertex.point()) continue;
      // Points don't go through Take, so they are moved and never copied.
      vertex.point().set_body(to_);
      LeaveGroups(vertex.point());
    }
  }

 private:
  // The entity itself, now of the new body; or a copy if the old body keeps it.
  ShapeEntity Take(ShapeEntity shape) {
    // A shape that already belongs to another body was taken earlier, through another face, edge
    // or dependent.
    if (shape.body() && shape.body() != from_) return shape;
    // Two moved faces on one surface that the old body keeps must end up sharing one copy.
    if (const auto copy = copies_.find(shape); copy != copies_.end()) return copy->second;

    std::vector<GeometryPtr> dependents;
    for (const ShapeEntity dependent : shape.dependents()) {
      dependents.push_back(Take(dependent).geometry());
    }
    ShapeEntity taken = shape;
    // After the detaching, a shape that still names a body is in use there and is copied. One
    // without a body is taken as it is, and its value is rewritten only if a dependent was
    // replaced by a copy.
    if (shape.body()) {
      taken = copies_[shape] = ShapeEntity::Create(shape.geometry()->With(dependents));
      CopyAttributes(shape, taken);
    } else if (dependents != shape.geometry()->Dependents()) {
      shape.SetValue(shape.geometry()->With(dependents));
    }
    TakeIntoBody(to_, taken);
    LeaveGroups(taken);
    return taken;
  }

  Body from_, to_;
  std::unordered_map<ShapeEntity, ShapeEntity> copies_;
};

}  // namespace

void AbsorbBody(Region region, Body donor) {
  const Body body = region.body();
  Require(donor != body, QK_ERROR_unsuitable_entity, donor.tag());
  Require(donor.partition() == body.partition(), QK_ERROR_wrong_partition, donor.tag());

  // The donor may be a copy of the body, with the same identifiers.
  for (const Entity entity : Belongings(donor)) {
    store.Set<&Record::identifier>(entity.tag(), store.NewIdentifier());
  }
  const Region outside = donor.outside();
  for (const Shell shell : outside.shells()) shell.set_region(region);
  // The outside goes before the donor's regions are listed, or it would move into the body as
  // well.
  store.Destroy(outside.tag());

  MoveAll(donor.regions(), body);
  MoveAll(donor.faces(), body);
  MoveAll(donor.edges(), body);
  MoveAll(donor.vertices(), body);
  MoveAll(donor.geometry(), body);
  MoveAll(GroupsOfBody(donor), body);
  InheritOnMerge(body, donor);
  store.Destroy(donor.tag());
}

Body SplitOffShells(std::span<const Shell> shells) {
  // The span must hold at least one shell, and the first one decides which body is split.
  const Body from = shells.front().body();
  const Body body = Body::Create(from.partition());
  body.set_keeps_nominal_curves(from.keeps_nominal_curves());
  InheritOnSplit(from, body);

  MoveRegions(shells, body);

  const Contents moved(shells);
  for (const Shell shell : shells) LeaveGroups(shell);
  const auto move = [&](auto topol) {
    topol.set_body(body);
    LeaveGroups(topol);
  };
  std::ranges::for_each(moved.faces, move);
  std::ranges::for_each(moved.edges, move);
  std::ranges::for_each(moved.vertices, move);
  // Loops and fins are asked of the new body, so this has to follow the moves above.
  std::ranges::for_each(body.loops(), LeaveGroups);
  std::ranges::for_each(body.fins(), LeaveGroups);
  GeometryMover(from, body).Move(moved);
  return body;
}

}  // namespace qk
