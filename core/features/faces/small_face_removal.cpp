#include "core/features/faces/small_face_removal.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

int RemoveSmallFace(Tag, int, double, bool, Tag*) { NotBuiltYet("RemoveSmallFace"); }

}  // namespace qmr
