#include "core/solver/snapping/surface_snapping.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool SnapFaceDirections(int, const std::vector<Tag>&, const std::set<Tag>&, std::set<Tag>&) {
  NotBuiltYet("SnapFaceDirections");
}
bool SnapFaceSizes(int, const std::vector<Tag>&, const std::set<Tag>&, std::set<Tag>&) {
  NotBuiltYet("SnapFaceSizes");
}
int SnapDirections(int, const std::vector<Tag>&, const std::set<Tag>&, std::vector<Tag>&) {
  NotBuiltYet("SnapDirections");
}
bool SnapSizes(int, const std::vector<Tag>&, const std::set<Tag>&, std::vector<Tag>&) {
  NotBuiltYet("SnapSizes");
}

}  // namespace qmr
