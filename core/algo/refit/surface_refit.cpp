#include "core/algo/refit/surface_refit.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool RefitFacesSurface(std::span<const Tag>, double, int, Tag&, std::vector<bool>*) {
  NotBuiltYet("RefitFacesSurface");
}

bool RefitSurfaceOverBox(Tag, const UVBox&, double, int, Tag&, bool*) {
  NotBuiltYet("RefitSurfaceOverBox");
}

}  // namespace qmr
