#include "core/features/faces/small_face_finder.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

int IsFaceSmall(Tag, double, bool&, double&) { NotBuiltYet("IsFaceSmall"); }

}  // namespace qmr
