// The face remade as a trimmed sheet of its own, and sewn back in its place.
#include <algorithm>

#include "core/clean/facefix/remove_face_errors.h"
#include "core/clean/sheet/trim_sheet.h"
#include "core/frame/attrib_snapshot.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "qk/regions.h"
#include "qk/topology_edit.h"

namespace qmr {

namespace {

// A body with more regions than this is refused before anything in it is changed.
constexpr int kMostRegions = 2;
// Floor for the two tighter sewing tolerances. With a tolerance of 5e-8 the list becomes 1e-8,
// 1e-8, 5e-8, the last being used as it stands.
constexpr double kLeastSewTolerance = 1e-8;

// A null face, or one whose faults cannot be counted, does not pass.
bool HasNoFaults(Tag face) {
  int count = 0;
  return face != kNullTag && ToQKApi::Face::CountFaults18331(face, count) == 0 && count == 0;
}

}  // namespace

// Builds the sheet with the loops as they are, then with them reversed, and keeps the first that
// the checker finds faultless. On false, `sheet` is null and nothing built is left behind.
bool RemoveFaceErrors::MakeSheetFromFace(Tag face, Tag& sheet,
                                         std::vector<FeatureGroupRecord>& records) {
  records.clear();
  sheet = kNullTag;
  SavedAttribs attribs;
  SaveEntityAttribs(face, attribs);
  for (const bool reverse_loops : {false, true}) {
    MakeTrimSheet builder(face, options_->tolerance, reverse_loops);
    int status = kTrimSheetChecked;
    int faults = 0;
    if (builder.Make(sheet, status, records) == 0 && status == kTrimSheetChecked &&
        ToQKApi::Body::CountCheckFaults(sheet, faults) == 0 && faults == 0) {
      std::vector<Tag> faces;
      ToQKApi::Body::AskFaces(sheet, faces);
      // Only faces that came out bare get the saved attributes, so one that already carries some
      // is not given them twice.
      for (Tag made : faces) {
        std::vector<Tag> own;
        if (ToQKApi::AskAttribs(made, kNullTag, own) == 0 && own.empty())
          RestoreAttribsFromList(made, attribs);
      }
      return true;
    }
    // A rejected sheet is deleted before the next try, which would otherwise overwrite its tag.
    if (sheet != kNullTag) ToQKApi::DeleteEntity(sheet);
    sheet = kNullTag;
  }
  return false;
}

bool RemoveFaceErrors::ReplaceFaceByTrimSheetErrs() {
  // The snapshot is taken before any change. `restore` is declared ahead of `mark`, so on each
  // return its destructor runs after that of the mark.
  AttribSnapshot attribs(body_);
  struct RestoreOnExit {
    AttribSnapshot& attribs;
    ~RestoreOnExit() { attribs.RestoreMissing(); }
  } restore{attribs};

  // Kept in a local because `face_` is overwritten below, while the report still needs the old
  // tag.
  const Tag old_face = fault_.entity_1;
  QMR_GroupManager groups(old_face, {QK_CLASS_curve, QK_CLASS_surf, QK_CLASS_edge, QK_CLASS_face});
  int type = QK_BODY_type_solid, face_count = 0;
  std::vector<Tag> regions;
  if (ToQKApi::Body::AskType(body_, type) != 0 ||
      (type != QK_BODY_type_solid && type != QK_BODY_type_sheet) ||
      ToQKApi::Body::AskRegions(body_, regions) != 0 || regions.size() > kMostRegions ||
      ToQKApi::Body::CountFaces(body_, face_count) != 0)
    return false;

  ScopedMark mark;
  if (!mark.made()) return false;
  Tag sheet = kNullTag;
  std::vector<FeatureGroupRecord> records;
  std::vector<Tag> sheet_faces;
  if (!MakeSheetFromFace(old_face, sheet, records) || sheet == kNullTag ||
      ToQKApi::Body::AskFaces(sheet, sheet_faces) != 0)
    return false;
  const Tag first_face = sheet_faces.empty() ? kNullTag : sheet_faces.front();

  // With one face in the body nothing would remain to sew to, so the sheet replaces the body as a
  // whole. If it may not be, or cannot be, transplanted into the old body, `body_` changes to the
  // sheet's tag.
  if (face_count == 1) {
    face_ = first_face;
    const bool transplanted =
        options_->clean_copy == QMR_ENTITY_copy_input_no &&
        ToQKApi::Body::TransplantBodyTracked(body_, sheet, groups, records) == 0;
    if (!transplanted) {
      if (body_ == sheet) {
        groups.ApplyFeatureGroups(records);
      } else {
        ToQKApi::DeleteEntity(body_);
        body_ = sheet;
      }
    }
    ReportFaceReplaced(old_face, sheet_faces);
    mark.Keep();
    return HasNoFaults(face_);
  }

  // The face is about to be removed as from a sheet body, so the second region of a solid is made
  // void first.
  if (type == QK_BODY_type_solid && regions.size() > 1) QK_REGION_make_void(regions[1]);
  if (QK_FACE_delete_from_sheet_body(old_face) != 0) return false;
  const double tolerance = tolerance_;
  const Tag bodies[] = {body_, sheet};
  // Sewing goes from tight to loose: a tolerance of 1e-5 gives 1e-7, 1e-6, 1e-5. One sewn body
  // without problems is the only result accepted.
  const double tolerances[] = {std::max(tolerance / 100, kLeastSewTolerance),
                               std::max(tolerance / 10, kLeastSewTolerance), tolerance};
  std::vector<Tag> sewn, unsewn;
  std::vector<SewProblem> problems;
  if (ToQKApi::Body::SewBodiesWithToleranceListAndProblems(bodies, tolerances, false, sewn, unsewn,
                                                           problems) != 0 ||
      sewn.size() != 1 || !problems.empty())
    return false;
  // The change is kept before the new face is checked. False from here on means that the body was
  // altered but its new face has faults, or could not be checked.
  mark.Keep();
  face_ = first_face;
  ReportFaceReplaced(old_face, sheet_faces);
  groups.ApplyFeatureGroups(records);
  return HasNoFaults(face_);
}

}  // namespace qmr
