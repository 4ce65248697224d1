/*
 * Derives the shells and regions of a body from how its faces, wire edges and lone vertices meet,
 * and brings the stored links in line. RegroupShells cuts the body into pieces, settles the region
 * of each, groups pieces that share a vertex within a region, and gives each group a former shell
 * or a new one. What is left without contents is destroyed at the end. Depth, counted in faces
 * crossed from the outside, tells which regions FillRegions makes solid. The merges move links to
 * the survivor before they destroy the other entity.
 */
#include "qdkernel/topol/shells.h"

#include <map>
#include <set>

#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qk/tokens.h"

namespace qk {
namespace {

// Whether the shell has a face with no material on either side.
bool HasSheetFace(Shell shell) {
  const auto is_sheet = [](Face face) {
    return !face.front_shell().region().solid() && !face.back_shell().region().solid();
  };
  const auto facing = shell.FirstReferrer<Face>(Role::kFaceFrontShell);
  const auto backing = shell.FirstReferrer<Face>(Role::kFaceBackShell);
  if ((facing || backing) && is_sheet(facing ? facing : backing)) return true;
  // A shell with sides of one kind only is a plain skin, for which that one face speaks.
  return facing && backing && std::ranges::any_of(shell.faces(), is_sheet);
}

// What lies in one shell for certain: a wall, a wire edge or a lone vertex.
struct Piece {
  // The region where the piece is to go, which may differ from that of its present shells. Of the
  // three members below, one is set.
  Region region;
  Wall wall;
  Edge wire;
  Vertex lone;

  // Those that it is in now, oldest first.
  std::vector<Shell> shells() const {
    // Unset members give a null shell, which is removed with the dead ones.
    std::set<Shell> shells{wire ? wire.wire_shell() : Shell(), lone ? lone.lone_shell() : Shell()};
    for (const FaceSide side : wall) shells.insert(side.shell());
    std::erase_if(shells, [](Shell shell) { return !shell.alive(); });
    return {shells.begin(), shells.end()};
  }

  std::vector<Vertex> vertices() const {
    // An end may be null; GroupIntoShells skips it. A lone vertex gives an empty list, as it
    // touches no other piece.
    if (wire) return {wire.start(), wire.end()};
    std::vector<Vertex> vertices;
    for (const FaceSide side : wall) {
      Append(vertices, side.face.vertices());
    }
    return vertices;
  }

  void MoveTo(Shell shell) const {
    for (const FaceSide side : wall) side.set_shell(shell);
    if (wire) wire.set_wire_shell(shell);
    if (lone) lone.set_lone_shell(shell);
  }
};

// A wall found in shells of several regions shows that these are now connected. They merge into
// the outside if it is among them, otherwise into the first in order, and the result is void.
void JoinRegionsAlong(const Piece& piece) {
  std::set<Region> regions;
  for (const Shell shell : piece.shells()) regions.insert(shell.region());
  if (regions.size() < 2) return;
  const auto outside = std::ranges::find_if(regions, &Region::is_outside);
  const Region survivor =
      regions.extract(outside == regions.end() ? regions.begin() : outside).value();
  for (const Region region : regions) MergeRegions(survivor, region);
  survivor.set_solid(false);
}

Piece InItsRegion(Piece piece, Body body) {
  const std::vector<Shell> shells = piece.shells();
  // A piece with no live shell yet is taken to lie outside; otherwise its oldest shell decides.
  piece.region = shells.empty() ? body.outside() : shells.front().region();
  return piece;
}

// The walls of one set lie in different regions, so a set that has closed gets new ones.
std::vector<Piece> PlaceWalls(Body body, bool fill) {
  const std::vector<FaceSet> sets = FindFaceSets(body);
  // All joins must be done before any region is noted in a piece, because a later join could
  // destroy a region already noted.
  for (const FaceSet& set : sets) {
    for (const Wall& wall : set.walls) JoinRegionsAlong({.wall = wall});
  }
  std::vector<Piece> pieces;
  for (const FaceSet& set : sets) {
    std::set<Region> taken;
    for (const Wall& wall : set.walls) {
      Piece piece = InItsRegion({.wall = wall}, body);
      if (!taken.insert(piece.region).second) {
        // With `fill` the new region is the opposite of the one it is cut from, otherwise the
        // same. A closed skin in the void has two walls there: the first stays, and the second
        // gets a solid region with `fill` or a void one without.
        piece.region = Region::Create(body, piece.region.solid() != fill);
      }
      pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

void AddWiresAndLoneVertices(Body body, std::vector<Piece>& pieces) {
  for (const Edge edge : body.edges()) {
    if (edge.is_wire()) {
      pieces.push_back(InItsRegion({.wire = edge}, body));
    } else {
      // A link left from when the edge was a wire would make TypeOf count a wire that is not
      // there.
      edge.set_wire_shell(Shell());
    }
  }
  for (const Vertex vertex : body.vertices()) {
    if (vertex.edge_end_count() == 0 && vertex.CountReferrers(Role::kLoopVertex) == 0) {
      pieces.push_back(InItsRegion({.lone = vertex}, body));
    } else {
      vertex.set_lone_shell(Shell());
    }
  }
}

// Pieces of one region that share a vertex make one shell.
std::vector<std::vector<Piece>> GroupIntoShells(const std::vector<Piece>& pieces) {
  // A region with a single piece needs no comparison of vertices.
  std::map<Region, int> crowds;
  for (const Piece& piece : pieces) ++crowds[piece.region];

  DisjointSets sets(pieces.size());
  std::map<std::pair<Region, Vertex>, std::size_t> first_at;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Region region = pieces[i].region;
    if (crowds[region] == 1) continue;
    for (const Vertex vertex : pieces[i].vertices()) {
      // Remembers the first piece at each vertex of a region. If pieces 0 and 2 share one, 0 is
      // recorded and 2 is united with it; a first entry unites a piece with itself. The region in
      // the key keeps apart pieces that touch across regions.
      if (vertex) sets.Unite(i, first_at.try_emplace({region, vertex}, i).first->second);
    }
  }
  return sets.Group(pieces);
}

// Takes the oldest of the shells that the pieces are in out of `spare`; or makes a new one.
Shell ClaimShell(const std::vector<Piece>& pieces, std::set<Shell>& spare) {
  std::set<Shell> former;
  for (const Piece& piece : pieces) {
    std::ranges::copy(piece.shells(), std::inserter(former, former.end()));
  }
  const Region region = pieces.front().region;
  for (const Shell shell : former) {
    // When a shell has split, the first group to ask keeps it; later groups find it taken and go
    // on to another or a new one.
    if (spare.erase(shell) == 0) continue;
    shell.set_region(region);
    return shell;
  }
  return Shell::Create(region);
}

}  // namespace

// Collects the kinds of content found. A solid with a loose wire edge gives two, hence general;
// one kind alone stands unless the body is flagged general.
int TypeOf(Body body) {
  std::set<int> kinds;
  for (const Region region : body.regions()) {
    if (region.solid()) kinds.insert(QK_BODY_type_solid);
    for (const Shell shell : region.shells()) {
      if (!region.solid() && HasSheetFace(shell)) kinds.insert(QK_BODY_type_sheet);
      if (shell.CountReferrers(Role::kEdgeWireShell) > 0) kinds.insert(QK_BODY_type_wire);
      if (shell.lone_vertex()) kinds.insert(QK_BODY_type_acorn);
    }
  }
  if (kinds.empty()) return QK_BODY_type_empty;
  return kinds.size() > 1 || body.flagged_general() ? QK_BODY_type_general : *kinds.begin();
}

void RegroupShells(Body body, bool fill) {
  std::vector<Piece> pieces = PlaceWalls(body, fill);
  AddWiresAndLoneVertices(body, pieces);

  // Taken after the walls are placed and before any shell is created, so `spare` holds the former
  // shells and loses each one that is claimed.
  const std::vector<Shell> shells = body.shells();
  std::set<Shell> spare(shells.begin(), shells.end());
  for (const std::vector<Piece>& group : GroupIntoShells(pieces)) {
    const Shell shell = ClaimShell(group, spare);
    for (const Piece& piece : group) piece.MoveTo(shell);
  }
  // All pieces have been moved to claimed shells by now, so these hold nothing. The outside region
  // stays even when it has no shells.
  for (const Shell shell : spare) store.Destroy(shell.tag());
  for (const Region region : body.regions()) {
    if (!region.is_outside() && region.shells().empty()) store.Destroy(region.tag());
  }
}

std::vector<Region> AdjacentRegions(Region region) {
  std::set<Region> adjacent;
  for (const Shell shell : region.shells()) {
    for (const FaceSide side : shell.sides()) adjacent.insert(side.opposite().shell().region());
  }
  // A face with the same region on both sides puts the region itself in the set.
  adjacent.erase(region);
  return {adjacent.begin(), adjacent.end()};
}

// Walks breadth first, so a region gets the smallest number of faces to cross from outside. For a
// hollow block: outside 0, material 1, cavity 2. A region that no chain of faces reaches is not in
// the map.
std::unordered_map<Region, int> RegionDepths(Body body) {
  std::unordered_map<Region, int> depths{{body.outside(), 0}};
  std::vector<Region> reached{body.outside()};
  for (std::size_t i = 0; i < reached.size(); ++i) {
    const int depth = depths[reached[i]] + 1;
    for (const Region next : AdjacentRegions(reached[i])) {
      if (depths.try_emplace(next, depth).second) reached.push_back(next);
    }
  }
  return depths;
}

void FillRegions(Body body, bool solid) {
  std::unordered_map<Region, int> depths = RegionDepths(body);
  for (const Region region : body.regions()) {
    // Solid and void alternate with depth: in that hollow block 1 is filled, and 0 and 2 are not.
    // A region missing from the map reads as 0 and stays void.
    const bool filled = solid && depths[region] % 2 == 1;
    if (region.solid() != filled) region.set_solid(filled);
  }
}

void MergeRegions(Region survivor, Region doomed) {
  // The shells must leave first, since they would belong to the region being destroyed. Whether
  // the survivor is solid is for the caller to set.
  for (const Shell shell : doomed.shells()) shell.set_region(survivor);
  InheritOnMerge(survivor, doomed);
  store.Destroy(doomed.tag());
}

void MergeShells(Shell survivor, Shell doomed) {
  // Every link to the doomed shell is moved before it goes. Each lone vertex moved is no longer
  // found by the next lookup, which ends that loop.
  for (const FaceSide side : doomed.sides()) side.set_shell(survivor);
  for (const Edge edge : doomed.wire_edges()) edge.set_wire_shell(survivor);
  while (const Vertex vertex = doomed.lone_vertex()) vertex.set_lone_shell(survivor);
  InheritOnMerge(survivor, doomed);
  store.Destroy(doomed.tag());
}

void ReverseFace(Face face) {
  face.set_sense(!face.sense());
  // The normal now points the other way, so front and back swap to leave each shell on the side
  // where it was.
  face.set_shells(face.back_shell(), face.front_shell());
  for (const Loop loop : face.loops()) {
    std::vector<Fin> fins = loop.fins();
    // A loop of an isolated vertex has no direction, and the reversal below needs a first fin.
    if (fins.empty()) continue;
    for (const Fin fin : fins) {
      fin.set_edge(fin.edge(), !fin.positive());
      if (fin.curve()) fin.set_curve(fin.curve(), !fin.curve_sense());
    }
    // The first fin stays first while the ring runs backwards: a, b, c, d becomes a, d, c, b.
    std::reverse(fins.begin() + 1, fins.end());
    loop.SetFins(fins);
  }
}

}  // namespace qk
