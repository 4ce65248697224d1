#include "core/algo/face/narrowness.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool ClassifyFaceNarrowness(Tag, double, int&, int) { NotBuiltYet("ClassifyFaceNarrowness"); }

}  // namespace qmr
