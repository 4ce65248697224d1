#include "core/qd/heal/surface_lofter.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

SurfaceLofter::SurfaceLofter(Tag, double, int, bool, const Vector2&) {
  NotBuiltYet("SurfaceLofter");
}

int SurfaceLofter::CheckDeviation(Tag, Tag, bool&) const {
  NotBuiltYet("SurfaceLofter::CheckDeviation");
}

int LoftFaceSurface(SurfaceLofter&, bool) { NotBuiltYet("LoftFaceSurface"); }

}  // namespace qmr
