#include "core/algo/face/loopless_face.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool BoundLooplessFace(Tag, Tag&, int) { NotBuiltYet("BoundLooplessFace"); }

}  // namespace qmr
