/*
 * Finds the sliver faces of a body and their widths by one of two routes, chosen by version: a
 * test of each face in turn before 16.1, and a narrow-feature search from then on. Run reads the
 * body and options that SetArguments took, and leaves its results in two parallel lists.
 * ReturnResults hands those lists to the caller and journals them.
 */
#include "core/features/slivers/find_sliver_faces.h"

#include "core/features/narrow/face/face_manager.h"
#include "core/frame/option_layouts.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/qd/qd_face.h"
#include "core/report/argument_list.h"

namespace qmr {

int QIM_BodyFindSliverFaces::SetArguments(Tag body, const QMR_BODY_find_sliver_faces_o_t* given) {
  return TakeArguments(body, given, ToQKApi::Body::IsSolidOrSheet);
}

int QIM_BodyFindSliverFaces::Run() {
  // Clearing first lets one object run again without mixing in earlier faces.
  faces_.clear();
  widths_.clear();
  if (!VersionAtLeast(version_, Release(16, 1))) {
    std::vector<Tag> faces;
    ToQKApi::Body::AskFaces(body_, faces);
    for (Tag face : faces) {
      double width = 0;
      if (!QD_Face(face).IsSliver(options_->tolerance, width)) continue;
      faces_.push_back(face);
      widths_.push_back(width);
    }
    return QMR_ERROR_no_errors;
  }
  // The search may imprint vertices, so it is undone when the results have been read.
  const ScopedMark mark;
  FaceNarrowFeatureManager manager(body_, options_->tolerance, kNarrowAspectBound, version_);
  manager.all_faces = false;
  manager.narrow_faces_only = true;
  // A failed search leaves both lists empty, and the operation still reports no error.
  if (manager.FindFeatures() != NarrowFeatureManager::kPassFailed)
    manager.SliverResults(faces_, widths_);
  return QMR_ERROR_no_errors;
}

void QIM_BodyFindSliverFaces::ReturnResults(int* n, QK_FACE_t** faces, double** widths) {
  HandToCaller(faces_, *n, *faces);
  HandToCaller(widths_, *n, *widths);
  JournalResults([&](ArgumentList& out) {
    out.Faces("returned_faces", ArrayOf(*n, *faces)).Values("sliver_widths", ArrayOf(*n, *widths));
  });
}

}  // namespace qmr
