// How the face fixers put a new surface on the face.
#include "core/algo/replace/face_surface.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/face.h"
#include "core/math/box.h"
#include "core/simplify/surface_sense.h"

namespace qmr {

// Finds the sense the face needs on `surf` so that its normal keeps pointing the same way. The two
// surfaces are compared at the middle of the face's parameter box. If the face lies reversed on
// its old surface and the new one runs opposite to it, the answer is !false, so true.
bool RemoveFaceErrors::SenseForNewSurf(Tag face, Tag surf) {
  Tag old_surf = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  // Without an old surface there is nothing to compare, and true is the answer.
  if (ToQKApi::Face::AskOrientedSurf(face, old_surf, sense) != 0) return true;
  UVBox box;
  bool same = true;
  if (ToQKApi::Face::FindUvBox(face, box) == 0) {
    const Vector2 middle{(box.low.u + box.high.u) / 2, (box.low.v + box.high.v) / 2};
    IsSameSurfSense(surf, old_surf, middle, same);
  }
  // When no parameter box is found, `same` is still true and the old sense is kept.
  const bool face_sense = sense == QK_LOGICAL_true;
  return same ? face_sense : !face_sense;
}

// Works on `face_`, and only success or failure reaches the caller, since the code in `result` is
// dropped.
bool RemoveFaceErrors::ReplaceSurf(Tag surf, bool sense, bool accept_faulty,
                                   bool delete_on_faulty) {
  int result = 0;
  return ReplaceFaceSurface(face_, surf, options_->tolerance, result, sense,
                            {.delete_on_failure = delete_on_faulty,
                             .override_tolerance = options_->use_repair_tolerance
                                                       ? std::optional(options_->repair_tolerance)
                                                       : std::nullopt,
                             .tolerate_faulty_faces = accept_faulty});
}

}  // namespace qmr
