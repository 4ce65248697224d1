/*
 * Divides, joins and repairs bodies by regrouping their shells and regions. Separate pieces are
 * found by uniting shells that share a face or bound the same material, and whole pieces are then
 * split off into bodies of their own. Shells have to be regrouped after faces are torn and before
 * pieces are read, since the grouping relies on which shell lies on each side of a face. Copying,
 * retyping, repair and subtraction work on the same structure, and repair runs as a trial that is
 * kept only if it succeeds and changes something.
 */
#include "qdkernel/edit/topology/bodies.h"

#include "qdkernel/edit/nesting.h"
#include "qdkernel/query/clash.h"
#include "qdkernel/topol/copy.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qdkernel/topol/fans.h"
#include "qdkernel/topol/shells.h"
#include "qdkernel/topol/tear.h"
#include "qdkernel/topol/transfer.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The order matters: max_element compares these values to find the piece of highest dimension.
enum class Dimension { kVertex, kWire, kSheet, kSolid };

// True where exactly one side is solid. A sheet's face has void on both sides and a face inside a
// solid has material on both, so neither counts.
bool BoundsMaterial(Face face) {
  return face.front_shell().region().solid() != face.back_shell().region().solid();
}

Dimension DimensionOf(const std::vector<Shell>& piece) {
  Dimension dimension = piece.front().lone_vertex() ? Dimension::kVertex : Dimension::kWire;
  for (const Shell shell : piece) {
    for (const Face face : shell.faces()) {
      if (BoundsMaterial(face)) return Dimension::kSolid;
      dimension = Dimension::kSheet;
    }
  }
  return dimension;
}

bool IsManifold(Body body) {
  // IsManifold is overloaded, so its bare name can't be passed to all_of; the generic lambda picks
  // the overload for edges or vertices.
  const auto manifold = [](auto topol) { return IsManifold(topol); };
  return std::ranges::all_of(body.edges(), manifold) &&
         std::ranges::all_of(body.vertices(), manifold);
}

// All that shell repair can change, for telling whether it did.
std::vector<Tag> ShellLayoutOf(Body body) {
  std::vector<Tag> layout;
  // A region that no shell bounds goes too.
  for (const Region region : body.regions())
    layout.insert(layout.end(), {region.tag(), region.solid()});
  for (const Shell shell : body.shells()) {
    layout.insert(layout.end(), {shell.tag(), shell.region().tag(), shell.region().solid()});
  }
  // A face can change sides or sense while the shells keep their tags, so the faces are recorded
  // too.
  for (const Face face : body.faces()) {
    layout.insert(layout.end(), {face.front_shell().tag(), face.back_shell().tag(), face.sense()});
  }
  return layout;
}

// Sorted and without duplicates, as Without needs.
std::vector<Entity> ShellsAndRegionsOf(Body body) {
  std::vector<Entity> entities = Entities(body.shells());
  Append<Entity>(entities, Entities(body.regions()));
  SortUnique(entities);
  return entities;
}

// Both lists must be sorted, because set_difference walks them in step.
std::vector<Entity> Without(const std::vector<Entity>& all, const std::vector<Entity>& some) {
  std::vector<Entity> rest;
  std::ranges::set_difference(all, some, std::back_inserter(rest));
  return rest;
}

// Two shells means one skin, with a shell on its outer and one on its inner side. A cavity would
// add two more.
void RequirePlainSolid(Body body) {
  Require(TypeOf(body) == QK_BODY_type_solid, QK_ERROR_unsuitable_entity, body.tag());
  Require(body.shells().size() == 2, QK_ERROR_unsupported, body.tag());
}

}  // namespace

// For a block with one cavity, the faces unite the two shells of the outer skin and the two of the
// cavity wall. Both skins bound the same material region, so first_skin joins them and one piece
// of four shells results. Two blocks side by side share only void, which never unites anything,
// and stay two pieces.
std::vector<std::vector<Shell>> PiecesOf(Body body) {
  std::vector<Shell> shells = body.shells();
  SortUnique(shells);
  DisjointSets pieces(shells.size());
  std::unordered_map<Region, std::size_t> first_skin;
  for (const Face face : body.faces()) {
    const std::size_t front = IndexIn(shells, face.front_shell());
    pieces.Unite(front, IndexIn(shells, face.back_shell()));
    if (!BoundsMaterial(face)) continue;
    const Region back = face.back_shell().region();
    const Region material = back.solid() ? back : face.front_shell().region();
    // The first skin of a material is united with itself, which does nothing; later ones are
    // united with that first.
    pieces.Unite(front, first_skin.try_emplace(material, front).first->second);
  }
  return pieces.Group(shells);
}

std::vector<Body> Disjoin(Body body) {
  RegroupShells(body);
  std::vector<Body> bodies{body};
  const std::vector<std::vector<Shell>> pieces = PiecesOf(body);
  for (const std::vector<Shell>& piece : pieces | std::views::drop(1)) {
    bodies.push_back(SplitOffShells(piece));
    bodies.back().set_flagged_general(body.flagged_general());
  }
  return bodies;
}

std::vector<Body> MakeManifoldBodies(Body body) {
  const bool torn = TearIntoManifolds(body);
  // Cleared before TypeOf is asked, so that the answer below rests on the topology that is left.
  if (body.flagged_general()) body.set_flagged_general(false);
  std::vector<Body> bodies{body};
  if (!torn && TypeOf(body) != QK_BODY_type_general) return bodies;

  RegroupShells(body);
  const std::vector<std::vector<Shell>> pieces = PiecesOf(body);
  const auto& main = *std::ranges::max_element(pieces, {}, DimensionOf);
  const Dimension dimension = DimensionOf(main);
  for (const std::vector<Shell>& piece : pieces) {
    // Compared by address, so the loop must run by reference over the same vector. With two solids
    // and a wire, an untorn body keeps both solids and loses the wire; a torn one keeps just the
    // first solid.
    const bool stays = &piece == &main || (!torn && DimensionOf(piece) == dimension);
    if (!stays) bodies.push_back(SplitOffShells(piece));
  }
  return bodies;
}

Body CopyToSheet(std::span<const Face> faces, Tracking& tracking) {
  const Body source = faces.front().body();
  const Body sheet = Body::Create(source.partition());
  sheet.set_keeps_nominal_curves(source.keeps_nominal_curves());
  const CopyMap copies = CopyFaces(faces, sheet);
  NestShells(sheet, /*solid=*/false);

  std::vector<Entity> originals = Entities(faces);
  for (const Face face : faces) {
    Append<Entity>(originals, Entities(face.edges()));
    Append<Entity>(originals, Entities(face.vertices()));
  }
  // Neighbouring faces list their common edges and vertices twice, and each original is to be
  // tracked once.
  SortUnique(originals);
  for (const Entity original : originals) tracking.Derived(original, copies[original]);
  return sheet;
}

std::vector<Body> RemoveToBodies(std::span<const Face> faces) {
  // Read before tearing, as the faces belong to other bodies afterwards. The span must not be
  // empty.
  const Body source = faces.front().body();
  TearOff(faces);
  RegroupShells(source);
  std::vector<Body> bodies;
  for (const std::vector<Face>& group : ConnectedGroups(faces)) {
    std::vector<Shell> shells;
    for (const Face face : group)
      shells.insert(shells.end(), {face.front_shell(), face.back_shell()});
    SortUnique(shells);
    const Body body = bodies.emplace_back(SplitOffShells(shells));
    NestShells(body, /*solid=*/true);
    OrientShells(body);
    // A set that shared its inside with the one just removed needs a region of its own again.
    RegroupShells(source);
  }
  return bodies;
}

void SetBodyType(Body body, int type) {
  // A body can be of general type without being flagged, so a request for general goes on to set
  // the flag.
  if (type == TypeOf(body) && type != QK_BODY_type_general) return;
  body.set_flagged_general(type == QK_BODY_type_general);
  if (body.flagged_general()) return;
  if (TypeOf(body) != type) FillRegions(body, type == QK_BODY_type_solid);
  // Wires are exempt from the manifold test, so they may branch.
  const bool may_branch = type == QK_BODY_type_wire;
  Require(TypeOf(body) == type && (may_branch || IsManifold(body)), QK_ERROR_unsuitable_entity,
          body.tag());
}

ShellRepair RepairShells(Body body, int type, Tracking& tracking) {
  const bool any_type = type == QK_BODY_type_unspecified;
  const bool solid =
      any_type ? std::ranges::any_of(body.regions(), &Region::solid) : type == QK_BODY_type_solid;
  const std::vector<Tag> layout = ShellLayoutOf(body);
  const std::vector<Entity> before = ShellsAndRegionsOf(body);

  // Leaving before Keep undoes the nesting and orienting, both on failure and where nothing
  // changed.
  Transaction attempt;
  if (!NestShells(body, solid)) return ShellRepair::kFailed;
  OrientShells(body);
  if (!any_type && TypeOf(body) != type) return ShellRepair::kFailed;
  if (ShellLayoutOf(body) == layout) return ShellRepair::kNoChange;
  attempt.Keep();

  const std::vector<Entity> after = ShellsAndRegionsOf(body);
  tracking.Deleted(Without(before, after));
  tracking.Created(Without(after, before));
  return ShellRepair::kRepaired;
}

void SubtractEnclosed(Body target, std::span<const Body> tools) {
  RequirePlainSolid(target);
  // All tools are tested against the target and against earlier tools before the first change is
  // made.
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const Tag tag = tools[i].tag();
    RequirePlainSolid(tools[i]);
    Require(tools[i] != target, QK_ERROR_bad_value, tag);
    Require(ClassifyClash(target, tools[i]) == QK_clash_tool_in_target, QK_ERROR_unsupported, tag);
    for (const Body earlier : tools.first(i)) {
      Require(!ClassifyClash(earlier, tools[i]), QK_ERROR_unsupported, tag);
    }
  }
  const Region material = target.regions().back();
  for (const Body tool : tools) {
    OrientShells(tool);
    // The tool's inside turns from material to void while the target's material lies around it, so
    // its faces must point the other way to serve as cavity walls.
    for (const Face face : tool.faces()) ReverseFace(face);
    FillRegions(tool, false);
    AbsorbBody(material, tool);
  }
}

}  // namespace qk
