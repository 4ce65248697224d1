#include "core/solver/application/simplified_surfaces.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

int MostClusteredFaces(int) { NotBuiltYet("MostClusteredFaces"); }
bool ApplySimplifiedSurfaces(int, const std::vector<Tag>&, double, double, std::set<Tag>&,
                             std::set<Tag>&, bool) {
  NotBuiltYet("ApplySimplifiedSurfaces");
}

}  // namespace qmr
