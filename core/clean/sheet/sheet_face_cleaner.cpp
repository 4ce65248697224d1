/*
 * Checks a face's loops, repairs them and sorts the bodies that come out into those to keep and
 * those to cut out, which Clean then has combined into one sheet. RepairFirstLoopFault either
 * changes the face in place or leaves sheets in the cleaner's piece slots, and HandOutPieces turns
 * both outcomes into a list of at least one body. CleanPiece gives a piece of one face to a
 * further cleaner, so the work can nest. The attributes saved at construction are the ones put
 * back on the pieces.
 */
#include "core/clean/sheet/sheet_face_cleaner.h"

#include <algorithm>
#include <list>
#include <ranges>

#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"

namespace qmr {

namespace {

constexpr int kMostFacePassFaults = 5;
// Repairs pass by pass of a piece that keeps loop faults stop after this many per first fault.
constexpr int kPassesPerFault = 5;

bool IsLoopFault(const CheckRecord& fault) {
  return fault.state == QK_check_fins_touch || fault.state == QK_check_bad_loops;
}

// The stages of the face check that find broken loops: not the geometry itself.
QKFaceCheckOptions LoopFaultCheckOptions() {
  QKFaceCheckOptions options = QK_FACE_check_o_default();
  options.max_faults = kMostFacePassFaults;
  SetVersionedFaceCheckOptions(options);
  // Set after the versioned options, so that these two values hold whatever the version chose.
  options.geom = QK_check_geom_no;
  options.nominal = QK_check_nominal_yes;
  return options;
}

const CheckRecord* FirstOfState(const std::vector<CheckRecord>& faults, int state) {
  const auto found = std::ranges::find(faults, state, &CheckRecord::state);
  return found == faults.end() ? nullptr : &*found;
}

// A failed query counts as having attributes, so nothing is then restored onto the entity.
bool HasNoAttribs(Tag entity) {
  std::vector<Tag> attribs;
  return ToQKApi::AskAttribs(entity, kNullTag, attribs) == 0 && attribs.empty();
}

}  // namespace

SheetFaceCleaner::SheetFaceCleaner(Tag& face, double tolerance, int version)
    : QD_Face(face), tolerance_(tolerance), version_(version) {
  // Saved before any repair, because the pieces that replace the face and its body get their
  // attributes from these records.
  SaveEntityAttribs(face, face_attribs_);
  set_working_tag(face);
  ToQKApi::Face::AskBody(face, body_);
  SaveEntityAttribs(body_, body_attribs_);
}

SheetFaceCleaner::~SheetFaceCleaner() {
  DropExceptions([&] {
    piece_count_ = 0;
    ClearAttribRecordList(face_attribs_);
    ClearAttribRecordList(body_attribs_);
  });
}

// False also means that there was nothing to repair, not only that a check, a repair or the
// combination failed.
bool SheetFaceCleaner::Clean(double tolerance) {
  std::vector<CheckRecord> faults;
  if (ToQKApi::Face::CheckWithOptions(face(), LoopFaultCheckOptions(), faults) != 0) return false;
  const auto loop_faults = std::ranges::count_if(faults, IsLoopFault);
  const auto layout_faults =
      std::ranges::count(faults, QK_check_bad_loop_layout, &CheckRecord::state);
  if (loop_faults == 0 && layout_faults == 0) return false;

  std::vector<Tag> kept, cut_out;
  // Layout faults choose the repair only when no loop fault was found, and that repair leaves the
  // cut-out list empty.
  const bool repaired = loop_faults > 0 ? RepairBadLoops(tolerance, faults, kept, cut_out)
                                        : RepairPinchedLoops(tolerance, kept);
  return repaired && CombinePieces(kept, cut_out);
}

bool SheetFaceCleaner::RepairBadLoops(double tolerance, std::vector<CheckRecord> faults,
                                      std::vector<Tag>& kept, std::vector<Tag>& cut_out) {
  // Fixed from the first list of faults, layout faults included: two faults allow 10 passes,
  // however many later checks report.
  const int pass_limit = kPassesPerFault * Count(faults);
  // From 33.1.4 a single piece that still has loop faults is repaired again in place, rather than
  // by a cleaner of its own.
  const bool repeat_in_place = VersionAtLeast(version_, Release(33, 1, 4));
  bool result = false;
  bool another_pass = true;
  for (int pass = 1; another_pass && pass <= pass_limit; ++pass) {
    another_pass = false;
    std::vector<Tag> pieces;
    std::vector<bool> flags;
    result = RepairFirstLoopFault(tolerance, pieces, flags);
    if (pieces.empty()) return false;

    if (pieces.size() > 1) {
      for (size_t i = 0; i < pieces.size(); ++i) {
        // A piece without a flag is kept: three pieces with flags false and true give the first
        // and third to keep, the second to cut out.
        const Tag cleaned = CleanPiece(tolerance, pieces[i]);
        (i < flags.size() && flags[i] ? cut_out : kept).push_back(cleaned);
      }
      break;
    }

    const Tag piece = pieces.front();
    std::vector<CheckRecord> now;
    // A check that cannot run ends the passes just as a piece without faults does; the final check
    // of the combined sheet still judges it.
    if (ToQKApi::Body::FaultsOfCheck28(piece, now) != 0 || now.empty()) {
      kept.push_back(piece);
      break;
    }
    // One touch fault that is no longer reported is progress enough: with A and B before and only
    // B now, this is true. Faults of other states do not count, so a list without touching fins
    // never leads to another pass.
    const bool loop_fault_gone = std::ranges::any_of(faults, [&](const CheckRecord& fault) {
      return fault.state == QK_check_fins_touch &&
             std::ranges::none_of(
                 now, [&](const CheckRecord& found) { return CheckRecordsEqual(fault, found); });
    });
    if (loop_fault_gone && (!flags.empty() || !repeat_in_place)) {
      kept.push_back(CleanPiece(tolerance, piece));
    } else if (loop_fault_gone && pass < pass_limit) {
      // The next pass measures its progress against what is left now, not against the first list.
      faults = std::move(now);
      another_pass = true;
    } else {
      // The fault stays, or the passes are spent.
      kept.push_back(piece);
    }
  }
  // The outcome of the last pass alone; an earlier failure does not count once a later pass has
  // run.
  return result;
}

bool SheetFaceCleaner::RepairFirstLoopFault(double tolerance, std::vector<Tag>& pieces,
                                            std::vector<bool>& flags) {
  flags.clear();
  // The boundary against itself alone: no other stage of the check runs.
  const auto faults_of_boundary = [&] {
    std::list<CheckRecord> found;
    CheckLoopsToList(found);
    return std::vector<CheckRecord>(found.begin(), found.end());
  };
  const std::vector<CheckRecord> faults = faults_of_boundary();
  bool result = true;
  // Without touching fins nothing is repaired, yet the result stays true and the body is handed
  // out as it is.
  if (const CheckRecord* fault = FirstOfState(faults, QK_check_fins_touch)) {
    const CheckRecord repaired = *fault;
    result = RepairLoopFault(repaired, tolerance);
    if (!result) {
      pieces.push_back(body_);
      return false;
    }
    if (piece_count_ == 0) {
      // A repair in place often leaves a second contact next to the first.
      const std::vector<CheckRecord> after = faults_of_boundary();
      // Tried only for a single remaining fault that differs from the one just repaired. Its
      // outcome is ignored, since the first repair already succeeded; any pieces it makes are
      // picked up below.
      if (after.size() == 1 && !CheckRecordsSame(after.front(), repaired))
        RepairLoopFault(after.front(), tolerance);
    }
  }
  HandOutPieces(pieces);
  flags = piece_cut_out_;
  return result;
}

void SheetFaceCleaner::HandOutPieces(std::vector<Tag>& pieces) {
  if (piece_count_ <= 0) {
    pieces.push_back(body_);
    return;
  }
  for (int i = 0; i < piece_count_; ++i) {
    const Tag piece = pieces_[i];
    // Only a piece that carries no attributes gets the saved ones, so those it already has are not
    // doubled.
    if (HasNoAttribs(piece)) RestoreAttribsFromList(piece, body_attribs_);
    RestoreFaceAttribs(piece);
    pieces.push_back(piece);
  }
}

void SheetFaceCleaner::RestoreFaceAttribs(Tag piece) {
  std::vector<Tag> faces;
  if (ToQKApi::Body::AskFaces(piece, faces) != 0) return;
  for (Tag face : faces) {
    if (HasNoAttribs(face)) RestoreAttribsFromList(face, face_attribs_);
  }
}

Tag SheetFaceCleaner::CleanPiece(double tolerance, Tag piece) {
  std::vector<Tag> faces;
  if (ToQKApi::Body::AskFaces(piece, faces) != 0 || faces.size() != 1) return piece;
  Tag face = faces.front();
  SheetFaceCleaner child(face, tolerance_, version_);
  child.set_collect_feature_groups(collect_feature_groups_);
  // False is the usual answer for a piece without loop faults, which then goes back unchanged.
  if (!child.Clean(tolerance)) return piece;
  if (collect_feature_groups_)
    std::ranges::copy(child.feature_groups_, std::back_inserter(feature_groups_));
  // The child leaves its own body alone, so a piece it replaced is deleted here, unless that piece
  // is this cleaner's body.
  if (piece != child.result_body() && piece != body_) ToQKApi::DeleteEntity(piece);
  return child.result_body();
}

// The old pieces are deleted before the new ones are stored, so the sheets must not include any of
// them. One sheet gives a count of 1 and a null second slot. The cut-out flags are not touched
// here.
void SheetFaceCleaner::SetPieces(const std::vector<Tag>& sheets) {
  if (sheets.empty()) return;
  for (int i = 0; i < piece_count_; ++i) {
    if (pieces_[i] != kNullTag) ToQKApi::DeleteEntity(pieces_[i]);
  }
  pieces_.assign(std::max<size_t>(sheets.size(), 2), kNullTag);
  std::ranges::copy(sheets, pieces_.begin());
  piece_count_ = Count(sheets);
}

}  // namespace qmr
