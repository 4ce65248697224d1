#include "core/features/slivers/sliver_face_finder.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

SliverFaceFinder::SliverFaceFinder(std::vector<Tag>, double, int) {
  NotBuiltYet("SliverFaceFinder");
}
SliverFaceFinder::SliverFaceFinder(Tag, double, int) { NotBuiltYet("SliverFaceFinder"); }
int SliverFaceFinder::RemoveSliverFace(Tag, double) {
  NotBuiltYet("SliverFaceFinder::RemoveSliverFace");
}

}  // namespace qmr
