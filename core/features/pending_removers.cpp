/*
 * Gives the SliverFaceFinder members and two cluster functions bodies that do nothing but call
 * NotBuiltYet: their parameters are unnamed and unread, and no output vector is written. The int
 * functions have no return statement, so they rely on that call not coming back.
 */
#include "core/features/entities/clusters.h"
#include "core/features/slivers/sliver_face_finder.h"
#include "core/features/spikes/spike.h"
#include "core/frame/not_built_yet.h"

namespace qmr {
SliverFaceFinder::SliverFaceFinder(std::vector<Tag>, double, int) { NotBuiltYet("SliverFaceFinder"); }
SliverFaceFinder::SliverFaceFinder(Tag, double, int) { NotBuiltYet("SliverFaceFinder"); }
int SliverFaceFinder::FindSliverFaces(std::vector<Tag>&, std::vector<double>&) const { NotBuiltYet("x"); }
int SliverFaceFinder::RemoveSliverFace(Tag, double) { NotBuiltYet("x"); }
int SliverFaceFinder::RemoveSliverFaces(std::span<const Tag>, std::span<const double>, std::vector<bool>&) { NotBuiltYet("x"); }
void IdentifyClusters(SmallEntityRemover&) { NotBuiltYet("x"); }
int RemoveSmallEntityCluster(SmallEntityRemover&, const SmallEntityCluster&, const ClusterTolerances&) { NotBuiltYet("x"); }
}  // namespace qmr
