#include "core/algo/topology/face_split.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool SplitFaceByEdge(Tag, Tag, double, Tag&, bool) { NotBuiltYet("SplitFaceByEdge"); }

}  // namespace qmr
