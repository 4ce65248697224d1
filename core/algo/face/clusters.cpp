#include "core/algo/face/clusters.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool FaceComponents(std::span<const Tag>, FaceClusters&, bool) { NotBuiltYet("FaceComponents"); }

}  // namespace qmr
