/*
 * Answers questions about a body's topology from links that mostly point upwards: a loop names its
 * face, a fin its edge, a face its body and shells. Lists going down are found by asking the store
 * which entities refer to a tag in a given role, so they need no upkeep of their own. The order of
 * fins round a loop is the exception, a chain of next and previous links that starts at the loop's
 * first fin. The Create functions set only the links they are given, and LastChange gathers the
 * newest revision over everything that shapes an entity.
 */
#include "qdkernel/topol/topology.h"

#include <unordered_set>

#include "qk/errors.h"

namespace qk {
namespace {

template <class T, class R>
T CreateIn(QK_PARTITION_t partition) {
  auto record = std::make_unique<R>(T::kKind);
  record->partition = partition;
  return T(store.Create(std::move(record)));
}

// Drops null entries and all but the first of each repeat.
template <class T>
std::vector<T> Distinct(std::vector<T> list) {
  // Up to this length each item is compared with those already kept; longer lists use the hash
  // set, as the comparisons would grow with the square of the length.
  constexpr std::size_t kLongestScanned = 32;
  const bool hashed = list.size() > kLongestScanned;
  std::unordered_set<T> seen;
  auto kept = list.begin();
  for (const T item : list) {
    const bool fresh =
        hashed ? seen.insert(item).second : std::find(list.begin(), kept, item) == kept;
    // Writes in place: `kept` never overtakes the item being read. The list null, A, B, A becomes
    // A, B, in the order first met.
    if (item && fresh) *kept++ = item;
  }
  list.erase(kept, list.end());
  return list;
}

std::vector<Edge> EdgesOf(const std::vector<Fin>& fins) {
  std::vector<Edge> edges;
  for (const Fin fin : fins) edges.push_back(fin.edge());
  return Distinct(std::move(edges));
}

// A missing entity counts as 0, so optional geometry can go straight into a maximum.
Revision RevisionOf(Entity entity) { return entity ? entity.revision() : 0; }

}  // namespace

// Needed where only the general handle is at hand. The kinds without a body link of their own go
// through a neighbour: a shell asks its region, a loop its face and a fin its edge.
Body Topol::body() const {
  switch (kind()) {
    case QK_CLASS_region:
      return Region(tag()).body();
    case QK_CLASS_shell:
      return Shell(tag()).body();
    case QK_CLASS_face:
      return Face(tag()).body();
    case QK_CLASS_loop:
      return Loop(tag()).body();
    case QK_CLASS_fin:
      return Fin(tag()).body();
    case QK_CLASS_edge:
      return Edge(tag()).body();
    case QK_CLASS_vertex:
      return Vertex(tag()).body();
    default:
      return Body(tag());
  }
}

Body Body::Create(QK_PARTITION_t partition) {
  const auto body = CreateIn<Body, BodyRecord>(partition);
  // Marks the first region as the unbounded one, which is how outside() finds it later.
  store.Set<&RegionRecord::unbounded>(Region::Create(body, /*solid=*/false).tag(), true);
  return body;
}

Region Body::outside() const {
  for (const Tag region : store.Referrers(tag(), Role::kRegionBody)) {
    if (Region(region).is_outside()) return Region(region);
  }
  return {};
}

std::vector<Region> Body::regions() const {
  std::vector<Region> regions = Referrers<Region>(Role::kRegionBody);
  // Stable, so that the other regions stay in tag order: with 9 as the outside, 5, 9, 12 becomes
  // 9, 5, 12.
  std::ranges::stable_partition(regions, &Region::is_outside);
  return regions;
}

std::vector<Face> Body::faces() const { return Referrers<Face>(Role::kFaceBody); }
std::vector<Edge> Body::edges() const { return Referrers<Edge>(Role::kEdgeBody); }
std::vector<Vertex> Body::vertices() const { return Referrers<Vertex>(Role::kVertexBody); }
std::vector<GeomEntity> Body::geometry() const { return Referrers<GeomEntity>(Role::kGeomBody); }

std::vector<Shell> Body::shells() const {
  std::vector<Shell> shells;
  for (const Region region : regions()) Append(shells, region.shells());
  return shells;
}

// Loops hold no link to the body, so they are reached through the faces, and fins in turn through
// the loops.
std::vector<Loop> Body::loops() const {
  std::vector<Loop> loops;
  for (const Face face : faces()) Append(loops, face.loops());
  return loops;
}

std::vector<Fin> Body::fins() const {
  std::vector<Fin> fins;
  for (const Loop loop : loops()) Append(fins, loop.fins());
  return fins;
}

Region Region::Create(Body body, bool solid) {
  const auto region = CreateIn<Region, RegionRecord>(body.partition());
  region.set_body(body);
  region.set_solid(solid);
  return region;
}

std::vector<Shell> Region::shells() const { return Referrers<Shell>(Role::kShellRegion); }

Shell Shell::Create(Region region) {
  const auto shell = CreateIn<Shell, ShellRecord>(region.partition());
  shell.set_region(region);
  return shell;
}

std::vector<FaceSide> Shell::sides() const {
  std::vector<FaceSide> sides;
  for (const Face face : Referrers<Face>(Role::kFaceBackShell)) sides.push_back({face, false});
  for (const Face face : Referrers<Face>(Role::kFaceFrontShell)) sides.push_back({face, true});
  // A face with both sides in this shell gives two entries, which end up next to each other, back
  // before front.
  std::sort(sides.begin(), sides.end());
  return sides;
}

std::vector<Face> Shell::faces() const {
  std::vector<Face> faces = Referrers<Face>(Role::kFaceFrontShell);
  Append(faces, Referrers<Face>(Role::kFaceBackShell));
  // A face with this shell on both sides was found in both roles and must be listed once.
  SortUnique(faces);
  return faces;
}

std::vector<Edge> Shell::wire_edges() const { return Referrers<Edge>(Role::kEdgeWireShell); }
Vertex Shell::lone_vertex() const { return FirstReferrer<Vertex>(Role::kVertexLoneShell); }

bool Shell::empty() const {
  constexpr std::array kContents{Role::kFaceFrontShell, Role::kFaceBackShell, Role::kEdgeWireShell,
                                 Role::kVertexLoneShell};
  return std::ranges::none_of(kContents, [&](Role role) { return CountReferrers(role) > 0; });
}

Face Face::Create(Body body) {
  const auto face = CreateIn<Face, FaceRecord>(body.partition());
  face.set_body(body);
  return face;
}

std::vector<Loop> Face::loops() const { return Referrers<Loop>(Role::kLoopFace); }

std::vector<Fin> Face::fins() const {
  std::vector<Fin> fins;
  for (const Loop loop : loops()) Append(fins, loop.fins());
  return fins;
}

std::vector<Edge> Face::edges() const { return EdgesOf(fins()); }

std::vector<Vertex> Face::vertices() const {
  std::vector<Vertex> vertices;
  for (const Loop loop : loops()) Append(vertices, loop.vertices());
  return Distinct(std::move(vertices));
}

Vertex Vertex::Create(Body body) {
  const auto vertex = CreateIn<Vertex, VertexRecord>(body.partition());
  vertex.set_body(body);
  return vertex;
}

Vec3 Vertex::position() const {
  const PointEntity place = point();
  Require(static_cast<bool>(place), QK_ERROR_missing_geometry, tag());
  return place.position();
}

std::vector<EdgeEnd> Vertex::edge_ends() const {
  std::vector<EdgeEnd> ends;
  for (const Tag edge : store.Referrers(tag(), Role::kEdgeStart))
    ends.push_back({Edge(edge), false});
  for (const Tag edge : store.Referrers(tag(), Role::kEdgeEnd)) ends.push_back({Edge(edge), true});
  // A closed edge appears twice at its vertex, its start before its end.
  std::sort(ends.begin(), ends.end());
  return ends;
}

std::vector<Edge> Vertex::edges() const {
  std::vector<Edge> edges = Referrers<Edge>(Role::kEdgeStart);
  Append(edges, Referrers<Edge>(Role::kEdgeEnd));
  SortUnique(edges);
  return edges;
}

std::vector<Face> Vertex::faces() const {
  std::vector<Face> faces;
  for (const Edge edge : edges()) Append(faces, edge.faces());
  // A face can touch the vertex without any edge there, through a loop that is only this vertex.
  for (const Loop loop : isolated_loops()) faces.push_back(loop.face());
  SortUnique(faces);
  return faces;
}

std::vector<Loop> Vertex::isolated_loops() const { return Referrers<Loop>(Role::kLoopVertex); }

// Give both vertices or neither: is_ring() looks at the start alone.
Edge Edge::Create(Body body, Vertex start, Vertex end) {
  const auto edge = CreateIn<Edge, EdgeRecord>(body.partition());
  edge.set_body(body);
  edge.set_vertex(false, start);
  edge.set_vertex(true, end);
  return edge;
}

std::vector<Fin> Edge::fins() const { return Referrers<Fin>(Role::kFinEdge); }

std::vector<Face> Edge::faces() const {
  std::vector<Face> faces;
  for (const Tag fin : store.Referrers(tag(), Role::kFinEdge)) faces.push_back(Fin(fin).face());
  // An edge can have two fins in one face, as along a seam. Distinct keeps the order of the fins,
  // which sorting would lose.
  return Distinct(std::move(faces));
}

Loop Loop::Create(Face face) {
  const auto loop = CreateIn<Loop, LoopRecord>(face.partition());
  loop.set_face(face);
  return loop;
}

std::vector<Fin> Loop::fins() const {
  std::vector<Fin> fins;
  const Fin first = first_fin();
  if (!first) return fins;
  // The test for an empty list lets the first fin in. A loop of one fin, which is its own
  // successor, then ends after a single pass.
  for (Fin fin = first; fins.empty() || fin != first; fin = fin.next()) {
    // A fin that is not its successor's predecessor would lead into a cycle without `first`.
    Require(fin.next().previous() == fin, QK_ERROR_internal, tag());
    fins.push_back(fin);
  }
  return fins;
}

std::vector<Edge> Loop::edges() const { return EdgesOf(fins()); }

std::vector<Vertex> Loop::vertices() const {
  // The isolated vertex is null in a loop with fins, and so is the start of a fin on a ring;
  // Distinct drops both.
  std::vector<Vertex> vertices{isolated_vertex()};
  for (const Fin fin : fins()) vertices.push_back(fin.start());
  return Distinct(std::move(vertices));
}

void Loop::SetFins(std::span<const Fin> fins) const {
  set_first_fin(fins.empty() ? Fin() : fins.front());
  for (std::size_t i = 0; i < fins.size(); ++i) {
    fins[i].set_loop(*this);
    // The modulo joins the last fin to the first, and a single fin to itself. Each call sets the
    // way back too, so the whole cycle agrees in both directions, as fins() requires.
    fins[i].set_next(fins[(i + 1) % fins.size()]);
  }
}

Fin Fin::Create(Edge edge, bool positive) {
  const auto fin = CreateIn<Fin, FinRecord>(edge.partition());
  fin.set_edge(edge, positive);
  return fin;
}

Fin Fin::mate() const {
  const std::span<const Tag> cycle = store.Referrers(edge().tag(), Role::kFinEdge);
  // Relies on the referrers being in tag order. With fins 4, 7 and 9, the mate of 4 is 7, and 9
  // finds nothing later and wraps to 4. The cycle holds at least this fin, so front() exists.
  const auto later = std::ranges::upper_bound(cycle, tag());
  return Fin(later == cycle.end() ? cycle.front() : *later);
}

Revision LastChange(Vertex vertex) {
  // The point has a revision of its own, so the vertex's record alone would not tell of a change
  // to it. The null vertices of a ring give 0.
  return vertex ? std::max(vertex.revision(), RevisionOf(vertex.point())) : 0;
}

Revision LastChange(Edge edge) {
  Revision last = std::max({edge.revision(), RevisionOf(edge.curve()), RevisionOf(edge.nominal()),
                            LastChange(edge.start()), LastChange(edge.end())});
  for (const Tag tag : store.Referrers(edge.tag(), Role::kFinEdge)) {
    const Fin fin(tag);
    last = std::max({last, fin.revision(), RevisionOf(fin.curve())});
  }
  return last;
}

Revision LastChange(Face face) {
  Revision last = std::max(face.revision(), RevisionOf(face.surface()));
  for (const Tag tag : store.Referrers(face.tag(), Role::kLoopFace)) {
    const Loop loop(tag);
    last = std::max({last, loop.revision(), LastChange(loop.isolated_vertex())});
    // Changes to fins, curves and vertices come in through each edge. An edge with two fins in the
    // face is looked at twice, which leaves the maximum the same.
    for (const Fin fin : loop.fins()) last = std::max(last, LastChange(fin.edge()));
  }
  return last;
}

}  // namespace qk
