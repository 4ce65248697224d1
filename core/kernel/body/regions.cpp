// Rebuilding the regions and shells of a body.
#include "qk/regions.h"

#include <algorithm>
#include <map>

#include "core/frame/callable_ref.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "qk/entity.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Body {
namespace {

// Sets the regions of a body solid or void, joins other bodies into it, and swaps its shells for
// those of a donor. A body is changed in place and keeps its tag, so what one step does is what
// the next step finds. CombineIntoFirstRegion is the one way in for another body, and
// SplitManifoldAndRecombine uses it to bring the manifold pieces of a body back together. Both
// public transplants run through Transplant and differ just in the callback they pass. Anything
// that must be told apart from the donor has to be listed before the two are combined.
constexpr int kGroupsNotApplied = QK_ERROR_needs_tidying;

// The body is turned only when the inquiry succeeds and reports a fault. A failed inquiry goes
// back as its code with the body untouched.
int ReverseIfInsideOut(Tag body) {
  bool inside_out;
  if (int code = HasOrientationFault(body, inside_out)) return code;
  return inside_out ? ReverseOrientation(body) : QK_ERROR_none;
}

int MakeAllRegionsVoid(Tag body) {
  std::vector<Tag> regions;
  if (int code = AskRegions(body, regions)) return code;
  return ForEachUntilError(regions, MakeRegionVoid);
}

int DeleteFacesWithoutSurf(Tag body) {
  std::vector<Tag> faces;
  if (int code = AskFaces(body, faces)) return code;
  // What stays in the list is what will be deleted: faces whose inquiry succeeded and gave a null
  // surface. A face that cannot be asked is struck off and so kept in the body. The code is tested
  // first, so `surf` is not read after a failed inquiry.
  std::erase_if(faces, [](Tag face) {
    Tag surf;
    return Face::AskSurf(face, surf) != QK_ERROR_none || surf != kNullTag;
  });
  return Face::DeleteListFromSheet(faces);
}

// Goes inwards layer by layer. Of each layer, only the code of its last region counts.
int AlternateFrom(Tag outside) {
  // With three regions nested one in the next, the outermost is made void, the second solid and
  // the third void. The flag flips once per layer, not per region, so regions equally far from
  // `outside` get the same state.
  std::set<Tag> visited, layer = {outside};
  for (bool solid = false; !layer.empty(); solid = !solid) {
    // The whole layer is marked before its neighbours are looked up. Otherwise two adjacent
    // regions of one layer would put each other into the next layer and be switched again. It also
    // ends the loop, since no region can enter a second layer.
    visited.insert(layer.begin(), layer.end());
    std::set<Tag> next_layer;
    int code = QK_ERROR_none;
    for (Tag region : layer) {
      code = solid ? MakeRegionSolid(region) : MakeRegionVoid(region);
      std::vector<Tag> adjacent;
      AskAdjacentRegions(region, adjacent);
      for (Tag neighbour : adjacent) {
        if (!visited.contains(neighbour)) next_layer.insert(neighbour);
      }
    }
    if (code != QK_ERROR_none) return code;
    layer = std::move(next_layer);
  }
  return QK_ERROR_none;
}

int AlternatePair(Tag outside, Tag inside) {
  if (int code = MakeRegionVoid(outside)) return code;
  return MakeRegionSolid(inside);
}

int AskFacesOfShellBehind(Tag face, std::vector<Tag>& faces) {
  Tag shells[2];
  if (int code = Face::AskShells(face, shells)) return code;
  // Takes the first of the face's two shells. Any failure to list its faces is reported as
  // QMR_ERROR_unsuitable_entity, not as the code it came with.
  return AskShellFacesUnique(shells[0], faces) ? QMR_ERROR_unsuitable_entity : QK_ERROR_none;
}

struct ShellSide {
  Tag region = kNullTag;
  std::set<Tag> faces;
};

int AskShellSides(Tag body, std::vector<ShellSide>& sides) {
  std::vector<Tag> shells;
  if (int code = AskList(shells, QK_BODY_ask_shells, body)) return code;
  // Makes one entry per shell. A region with several shells therefore appears in several entries,
  // which is what lets RegionsMeetTwice see it meet the same neighbour more than once.
  return AppendEach(sides, shells, [](Tag shell, ShellSide& side) {
    if (int code = AskShellFaceSet(shell, side.faces)) return code;
    return AskShellRegion(shell, side.region);
  });
}

// A face has two sides, so it is in two shells at most.
bool RegionsMeetTwice(const std::vector<ShellSide>& sides) {
  // Say shell 0 of region A has faces f and g, shell 1 of region B has f, and shell 2 of region B
  // has g. Shell 1 finds f under shell 0 and records the pair A, B. Shell 2 finds g under shell 0,
  // the same pair is refused as a duplicate, and the answer is true.
  std::map<Tag, size_t> first_side_of_face;
  std::set<std::pair<Tag, Tag>> regions_that_meet;
  for (size_t side = 0; side < sides.size(); ++side) {
    // A set, so two shells that share many faces count as one meeting and not as one for each
    // face.
    std::set<size_t> opposite_sides;
    for (Tag face : sides[side].faces) {
      const auto [entry, is_first] = first_side_of_face.emplace(face, side);
      if (!is_first) opposite_sides.insert(entry->second);
    }
    for (size_t opposite : opposite_sides) {
      // The pair is put in order first, so A meeting B and B meeting A are the same key.
      if (!regions_that_meet.insert(std::minmax(sides[side].region, sides[opposite].region)).second)
        return true;
    }
  }
  return false;
}

// `when_combined` runs while the body holds both its old faces and the donor's.
int Transplant(Tag body, Tag donor, CallableRef<int> when_combined) {
  // Body and donor being the same leaves nothing to swap, but the callback still runs and its code
  // is the result.
  if (body == donor) return when_combined();
  std::vector<Tag> old_faces;
  // Listed before the donor comes in. Taken later, the list would hold the donor's faces too, and
  // DeleteShellsOfFaces would remove what was just brought in.
  if (int code = AskFaces(body, old_faces)) return code;
  if (old_faces.empty()) return QMR_ERROR_unsuitable_entity;

  ScopedMark mark;
  if (!mark.made()) return QK_ERROR_no_mark;
  if (int code = VoidRegions(body, /*reverse_if_fault=*/false, /*delete_faces_without_surf=*/true))
    return code;
  // Those that had no surface have just gone, and have no shell to delete.
  std::erase_if(old_faces, [](Tag face) { return !Holds(QK_ENTITY_is, face); });
  if (int code = CombineIntoFirstRegion(body, donor)) return code;
  if (int code = when_combined()) return code;
  if (int code = DeleteShellsOfFaces(body, std::move(old_faces))) return code;
  if (int code = SplitManifoldAndRecombine(body)) return code;
  // Reached only when every step has succeeded; each earlier return leaves the mark without Keep.
  mark.Keep();
  return QK_ERROR_none;
}

}  // namespace

int CombineIntoFirstRegion(Tag body, Tag donor) {
  if (body == donor) return QK_ERROR_none;
  Tag outside;
  if (int code = AskFirstRegion(body, outside)) return code;
  if (outside == kNullTag) return QMR_ERROR_unsuitable_entity;
  return CombineRegionBodies(outside, donor);
}

int SplitManifoldAndRecombine(Tag body) {
  std::vector<Tag> pieces;
  if (int code = AskList(pieces, QK_BODY_make_manifold_bodies, body)) return code;
  if (pieces.empty()) return QK_ERROR_not_an_entity;
  if (pieces.size() == 1) return QK_ERROR_none;
  // Should `body` be among its own pieces, CombineIntoFirstRegion passes over it, as body and
  // donor are then the same. Pieces of body, p and q thus lead to two combinations, and all ends
  // up under the tag of `body`.
  return ForEachUntilError(pieces, [&](Tag piece) { return CombineIntoFirstRegion(body, piece); });
}

int VoidRegions(Tag body, bool reverse_if_fault, bool delete_faces_without_surf) {
  int code = MakeAllRegionsVoid(body);
  if (delete_faces_without_surf) code = DeleteFacesWithoutSurf(body);
  return code == QK_ERROR_none && reverse_if_fault ? ReverseIfInsideOut(body) : code;
}

int VoidRegionsOfBodies(std::span<const Tag> bodies, bool reverse_if_fault,
                        bool delete_faces_without_surf) {
  return ForEachUntilError(bodies, [&](Tag body) {
    return VoidRegions(body, reverse_if_fault, delete_faces_without_surf);
  });
}

int AlternateRegionSolidity(Tag body, bool& several_regions, bool fix_orientation) {
  // Set before the first inquiry, so a caller sees true if the regions cannot be listed. A body
  // with one region or none gives false and success, and is left unchanged.
  several_regions = true;
  std::vector<Tag> regions;
  if (int code = AskRegions(body, regions)) return code;
  several_regions = regions.size() > 1;
  if (!several_regions) return QK_ERROR_none;

  // Both ways take the first region listed as the outside one. With exactly two, the other must be
  // the inside, so no adjacency has to be asked.
  if (int code =
          regions.size() == 2 ? AlternatePair(regions[0], regions[1]) : AlternateFrom(regions[0]))
    return code;
  if (int code = SplitManifoldAndRecombine(body)) return code;
  return fix_orientation ? ReverseIfInsideOut(body) : QK_ERROR_none;
}

int DeleteShellsOfFaces(Tag body, std::vector<Tag> faces) {
  if (faces.empty()) return QK_ERROR_none;
  bool is_manifold, is_sheet;
  HasSupportedType(body, is_manifold);
  // A body that is not manifold loses just the listed faces. The shell by shell deletion below is
  // for manifold bodies.
  if (!is_manifold) return Face::DeleteFromGenBody(faces);
  IsSheet(body, is_sheet);

  // A face listed twice is passed over once its shell has gone, rather than asked of when dead.
  std::set<Tag> deleted;
  return ForEachUntilError(faces, [&](Tag face) {
    if (deleted.contains(face)) return QK_ERROR_none;
    std::vector<Tag> shell_faces;
    if (int code = AskFacesOfShellBehind(face, shell_faces)) return code;
    if (shell_faces.empty()) return QK_ERROR_none;
    // Noted before the deletion, while the tags are at hand. Given faces 1, 2 and 3 where 1 and 2
    // share a shell, face 1 removes both, 2 is skipped, and 3 is asked for its own shell.
    deleted.insert(shell_faces.begin(), shell_faces.end());
    return is_sheet ? Face::DeleteListFromSheet(shell_faces) : Face::DeleteFaces(shell_faces);
  });
}

int HasRepeatedRegionAdjacency(Tag body, bool& repeated) {
  std::vector<ShellSide> sides;
  // Failing to read the shells counts as repeated. The flag is also the return value, so nonzero
  // means either case, and Disjoin can test the call itself.
  repeated = AskShellSides(body, sides) != QK_ERROR_none || RegionsMeetTwice(sides);
  return repeated;
}

int Disjoin(Tag body, std::vector<Tag>& bodies) {
  bodies.clear();
  bool repeated;
  if (HasRepeatedRegionAdjacency(body, repeated)) return QK_ERROR_cannot_disjoin;
  return AppendList(bodies, QK_BODY_disjoin, body);
}

int TransplantBody(Tag body, Tag donor) {
  return Transplant(body, donor, [] { return QK_ERROR_none; });
}

int TransplantBodyTracked(Tag body, Tag donor, QMR_GroupManager& groups,
                          std::span<const FeatureGroupRecord> records) {
  return Transplant(body, donor, [&] {
    // Runs while the old faces still exist. If the groups cannot be applied, the code returned
    // here stops Transplant before it deletes any old shell.
    return groups.ApplyFeatureGroups(records) ? QK_ERROR_none : kGroupsNotApplied;
  });
}

int RepairShells(Tag body, FeatureGroupRecords* records) {
  QK_BODY_repair_shells_o_t options = QK_BODY_repair_shells_o_default();
  if (records) options.tracking = QK_BODY_repair_shells_track_yes;
  int status = QK_BODY_repair_shells_no_change;
  ScopedTrackResult tracking;
  if (int code = CallOn(QK_BODY_repair_shells, body, &options, &status, &tracking)) return code;
  if (status == QK_BODY_repair_shells_failed) return QMR_ERROR_unsuitable_entity;

  const bool succeeded =
      status == QK_BODY_repair_shells_repaired || status == QK_BODY_repair_shells_no_change;
  // The records are written only for the two good outcomes, and stay as the caller left them after
  // a failed call or a failed repair. Tracking is switched on above under the same condition that
  // `records` is given.
  if (records && succeeded) *records = FeatureGroupRecordsFromTrackResult(tracking);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Body
