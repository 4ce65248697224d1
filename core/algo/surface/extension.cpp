#include "core/algo/surface/extension.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool ExtendSurfacesAtTolerantEdges(std::vector<Tag>&, int) {
  NotBuiltYet("ExtendSurfacesAtTolerantEdges");
}

}  // namespace qmr
