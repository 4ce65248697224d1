// The repair of regions and shells that do not nest as they should: the kernel's shell repair, or
// the solid rebuilt from its shells. Before 14.0.0 the body was taken apart into pieces and joined
// again by sewing and a boolean.
#include <algorithm>
#include <set>
#include <vector>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/frame/session_state.h"
#include "core/frame/tracker.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/neighbours.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/math/model/entities.h"
#include "qk/boolean.h"
#include "qk/classes.h"
#include "qk/measures.h"
#include "qk/regions.h"
#include "qk/topology.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The second tolerance of the union that joins the pieces.
constexpr double kUnionMaxTolerance = 1e-5;

// Whether the shell repair and the rebuild from shells stand in for the older split and join.
bool RebuildsRegions() {
  const ApiSessionState* outermost = OutermostSessionState();
  VersionedValueTable<bool> rebuild(outermost ? outermost->AskBehaviourVersion() : kLatestVersion,
                                    false);
  rebuild.Add(false, 13, 1, 0);
  rebuild.Add(true, 14, 0, 0);
  return rebuild.SelectAtOrBefore().value;
}

// Whether any face of the shell lies in it with its front towards the shell's region.
int ShellHasFrontFace(Tag shell, bool& has) {
  std::vector<Tag> faces;
  std::vector<bool> orientations;
  if (int code = AskShellOrientedFaces(shell, faces, orientations)) return code;
  has = std::ranges::find(orientations, true) != orientations.end();
  return QK_ERROR_none;
}

int ShellsOfRegion(Tag region, std::vector<Tag>& shells) {
  KernelArray<Tag> found;
  const int code = QK_REGION_ask_shells(region, found.count_out(), found.out());
  shells.assign(found.begin(), found.end());
  return code;
}

// Takes the faces that hang together with the first of the set out of it.
int TakeConnectedFaces(std::set<Tag>& faces, std::vector<Tag>& taken) {
  const Tag first = *faces.begin();
  faces.erase(faces.begin());
  if (int code = Face::AskConnectedFaces(first, taken)) return code;
  for (Tag face : taken) faces.erase(face);
  return QK_ERROR_none;
}

// Moves each set of faces out into solids of their own, then voids what is left of the body. The
// body comes first among the pieces; on failure there are none.
bool MoveFaceSetsToSolids(Tag body, const std::vector<std::vector<Tag>>& face_sets,
                          std::vector<Tag>& pieces) {
  pieces = {body};
  for (const std::vector<Tag>& faces : face_sets) {
    if (Face::RemoveToSolidBodies(faces, pieces)) {
      pieces.clear();
      return false;
    }
  }
  if (Body::VoidRegions(body, true, true)) pieces.clear();
  return !pieces.empty();
}

}  // namespace

bool BodyCleaner::FixRegionFault13835() {
  if (RebuildsRegions()) return RepairShellsKeepingGroups() || RebuildSolidFromShells();
  return RejoinRegionPieces(&BodyCleaner::SplitBodyAtInnerShells, &BodyCleaner::CopyShellsAsSheets,
                            /*copy_after_failed_split=*/true);
}

bool BodyCleaner::FixRegionFault13828() {
  if (RebuildsRegions()) return RepairShellsKeepingGroups() || RebuildSolidFromShells();
  return RejoinRegionPieces(&BodyCleaner::RemoveFaceSetsToSolids,
                            &BodyCleaner::CopyFaceSetsAsSheets, /*copy_after_failed_split=*/false);
}

bool BodyCleaner::RejoinRegionPieces(RegionSplit split_in_place, RegionSplit copy,
                                     bool copy_after_failed_split) {
  QMR_GroupManager groups(body_, QK_CLASS_group);
  QMR_Tracker tracker(body_, QK_CLASS_group);
  std::vector<Tag> pieces;
  const bool in_place = options_->clean_copy == QMR_ENTITY_copy_input_no;
  // Asked before an in-place split voids the body's regions.
  int type = QK_BODY_type_sheet;
  if (Body::AskType(body_, type)) type = QK_BODY_type_sheet;
  if (in_place) {
    // The pieces of an in-place split are the body itself: a failed join puts it back together.
    // So does a failed split, which may have disjoined the body already; the copies are then
    // made of the whole body, not of the one piece that kept its tag.
    ScopedMark whole;
    if ((this->*split_in_place)(body_, pieces))
      return whole.KeepIf(JoinRegionPieces(pieces, type, groups, tracker));
    if (!copy_after_failed_split) return false;
    pieces.clear();
  }
  return (this->*copy)(body_, pieces) && JoinRegionPieces(pieces, type, groups, tracker);
}

bool BodyCleaner::JoinRegionPieces(std::vector<Tag>& pieces, int body_type,
                                   QMR_GroupManager& groups, QMR_Tracker& tracker) {
  if (pieces.empty()) return false;
  const bool copies = options_->clean_copy != QMR_ENTITY_copy_input_no;
  const auto regions_of = [](Tag piece) {
    int count = 0;
    return Body::CountRegions(piece, count) ? -1 : count;
  };
  const bool solid = body_type == QK_BODY_type_solid &&
                     std::ranges::all_of(pieces, [&](Tag piece) { return regions_of(piece) == 2; });

  if (pieces.size() == 1) {
    std::vector<Tag> regions;
    if (solid && Body::AskRegions(pieces.front(), regions) == QK_ERROR_none && regions.size() == 2)
      QK_REGION_make_solid(regions[1]);
    AdoptRepairedBody(pieces.front(), groups, tracker);
    return true;
  }

  const std::vector<Tag> made = pieces;
  const auto join = [&] {
    std::vector<Tag> open, others;
    for (Tag piece : pieces) {
      bool is_open = false;
      if (Body::IsSingleRegionSheet(piece, is_open)) return false;
      (is_open ? open : others).push_back(piece);
    }
    if (!open.empty()) SewShellSheets(open, others, /*keep_out=*/true);
    pieces = others;
    if (!solid) return UniteRegionPieces(pieces, groups, tracker);
    Tag result = kNullTag;
    if (!SubtractRegionPieces(pieces, groups, tracker, result) || result == kNullTag) return false;
    AdoptRepairedBody(result, groups, tracker);
    return true;
  };
  if (join()) return true;
  if (copies) {
    // Sheets that the sewing neither took nor handed back are copies too.
    for (Tag piece : made)
      if (!std::ranges::count(pieces, piece)) pieces.push_back(piece);
    std::erase_if(pieces, [](Tag piece) { return !IsEntity(piece); });
    DeleteEntities(pieces);
  }
  return false;
}

bool BodyCleaner::SplitBodyAtInnerShells(Tag body, std::vector<Tag>& pieces) {
  std::vector<Tag> bodies;
  if (Body::Disjoin(body, bodies) || bodies.empty()) return false;
  if (bodies.size() == 1) return RemoveInnerShellsToSolids(bodies.front(), pieces);
  ScopedMark mark;
  pieces.clear();
  for (Tag piece : bodies) {
    std::vector<Tag> found;
    if (!RemoveInnerShellsToSolids(piece, found)) {
      pieces.clear();
      return false;
    }
    pieces.insert(pieces.end(), found.begin(), found.end());
  }
  mark.Keep();
  return true;
}

bool BodyCleaner::FindInnerShells(Tag body, std::vector<Tag>& shells) {
  std::vector<Tag> regions;
  if (Body::AskRegions(body, regions) || regions.empty()) return false;
  std::vector<Tag> first_shells;
  if (ShellsOfRegion(regions.front(), first_shells) || first_shells.empty()) return false;

  // The outer pair: the two shells of the first face of the first shell of the outside that
  // has a shell behind it.
  Tag pair[2] = {kNullTag, kNullTag};
  for (Tag shell : first_shells) {
    std::vector<Tag> faces;
    std::vector<bool> orientations;
    if (AskShellOrientedFaces(shell, faces, orientations) || faces.empty()) break;
    if (Face::AskShells(faces.front(), pair)) pair[0] = pair[1] = kNullTag;
    if (pair[0] != kNullTag) break;
  }
  if (pair[0] == kNullTag && pair[1] != kNullTag) return false;

  // A region whose shells cannot be listed may hide an inner shell, so that fails too.
  for (Tag region : regions) {
    std::vector<Tag> region_shells;
    if (ShellsOfRegion(region, region_shells)) return false;
    for (Tag shell : region_shells) {
      if (shell == pair[0] || shell == pair[1]) continue;
      bool has = false;
      if (ShellHasFrontFace(shell, has)) return false;
      if (has) shells.push_back(shell);
    }
  }
  return true;
}

bool BodyCleaner::RemoveInnerShellsToSolids(Tag body, std::vector<Tag>& pieces) {
  pieces.clear();
  std::vector<Tag> inner;
  if (!FindInnerShells(body, inner)) return false;
  std::vector<std::vector<Tag>> face_sets;
  for (Tag shell : inner) {
    if (AskShellFacesUnique(shell, face_sets.emplace_back())) return false;
  }
  ScopedMark mark;
  return mark.KeepIf(MoveFaceSetsToSolids(body, face_sets, pieces));
}

bool BodyCleaner::CopyShellsAsSheets(Tag body, std::vector<Tag>& pieces) {
  std::vector<Tag> regions;
  Body::AskRegions(body, regions);
  for (Tag region : regions) {
    std::vector<Tag> region_shells;
    ShellsOfRegion(region, region_shells);
    for (Tag shell : region_shells) {
      bool has = false;
      std::vector<Tag> faces;
      Tag sheet = kNullTag;
      if (ShellHasFrontFace(shell, has) || !has || AskShellFacesUnique(shell, faces) ||
          Face::MakeSheetBody(faces, sheet))
        continue;
      pieces.push_back(sheet);
    }
  }
  return true;
}

bool BodyCleaner::FirstShellFaceSet(Tag body, std::vector<Tag>& faces) {
  faces.clear();
  std::vector<Tag> shells;
  if (Body::AskFirstRegionShells(body, shells)) return false;
  for (Tag shell : shells) {
    if (!faces.empty()) break;
    std::vector<Tag> shell_faces;
    if (AskShellFacesUnique(shell, shell_faces) || shell_faces.empty()) continue;
    if (Face::AskConnectedFaces(shell_faces.front(), faces)) faces.clear();
  }
  return !faces.empty();
}

bool BodyCleaner::RemoveFaceSetsToSolids(Tag body, std::vector<Tag>& pieces) {
  std::set<Tag> faces;
  std::vector<Tag> first;
  if (Body::AskFaceSet(body, faces) || faces.empty() || !FirstShellFaceSet(body, first))
    return false;
  ScopedMark mark;
  if (Body::VoidRegions(body, false, false)) return false;
  for (Tag face : first) faces.erase(face);
  std::vector<std::vector<Tag>> face_sets;
  while (!faces.empty()) {
    if (TakeConnectedFaces(faces, face_sets.emplace_back())) return false;
  }
  return mark.KeepIf(MoveFaceSetsToSolids(body, face_sets, pieces));
}

bool BodyCleaner::CopyFaceSetsAsSheets(Tag body, std::vector<Tag>& pieces) {
  std::set<Tag> faces;
  Body::AskFaceSet(body, faces);
  while (!faces.empty()) {
    std::vector<Tag> connected;
    Tag sheet = kNullTag;
    if (TakeConnectedFaces(faces, connected) || Face::MakeSheetBody(connected, sheet)) continue;
    pieces.push_back(sheet);
  }
  return true;
}

bool BodyCleaner::UniteRegionPieces(std::span<const Tag> pieces, QMR_GroupManager& groups,
                                    QMR_Tracker& tracker) {
  if (pieces.empty()) return false;
  QK_BODY_boolean_o_t options = QK_BODY_boolean_o_default();
  options.tolerance = options_->tolerance;
  options.max_tolerance = kUnionMaxTolerance;
  options.overlap = QK_boolean_keep_either_faces;
  SetVersionedBooleanOptions(options);
  ScopedTrackResult tracking;
  KernelResult<QK_boolean_r_t, QK_boolean_r_f> result;
  const std::span<const Tag> tools = pieces.subspan(1);
  if (QK_BODY_boolean_2(pieces.front(), static_cast<int>(tools.size()), tools.data(), &options,
                        &tracking, &result) != QK_ERROR_none ||
      result.status == QK_boolean_failed)
    return false;
  AdoptRepairedBody(pieces.front(), groups, tracker);
  return true;
}

bool BodyCleaner::SubtractRegionPieces(std::span<const Tag> pieces, QMR_GroupManager&, QMR_Tracker&,
                                       Tag& result) {
  for (Tag piece : pieces) {
    std::vector<Tag> regions;
    if (Body::AskRegions(piece, regions) == QK_ERROR_none && regions.size() == 2)
      QK_REGION_make_solid(regions[1]);
  }
  Tag target = pieces.front();
  std::vector<Tag> tools;
  for (Tag piece : pieces.subspan(1)) {
    const QK_TOPOL_clash_o_t options = QK_TOPOL_clash_o_default();
    KernelArray<QK_TOPOL_clash_t> clashes;
    if (QK_TOPOL_clash(1, &target, nullptr, 1, &piece, nullptr, &options, clashes.count_out(),
                       clashes.out()) == QK_ERROR_none &&
        clashes.size() == 1 && clashes[0].type == QK_clash_target_in_tool) {
      tools.push_back(std::exchange(target, piece));
    } else {
      tools.push_back(piece);
    }
  }
  KernelArray<Tag> bodies;
  if (QK_BODY_subtract_bodies(target, static_cast<int>(tools.size()), tools.data(),
                              bodies.count_out(), bodies.out()) != QK_ERROR_none ||
      bodies.size() != 1)
    return false;
  result = target;
  return true;
}

void BodyCleaner::AdoptRepairedBody(Tag new_body, QMR_GroupManager& groups, QMR_Tracker& tracker) {
  FeatureGroupRecords records;
  tracker.RecordsForBody(new_body, QK_CLASS_group, records);
  if (options_->clean_copy == QMR_ENTITY_copy_input_no &&
      Body::TransplantBodyTracked(body_, new_body, groups, records) == QK_ERROR_none)
    return;
  if (new_body == body_) {
    groups.ApplyFeatureGroups(records);
    return;
  }
  DeleteEntity(body_);
  body_ = new_body;
}

}  // namespace qmr
