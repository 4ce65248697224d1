// Small features that touch, and that releases before 16.1 remove together once the passes have
// failed with them singly.
#pragma once

#include "core/features/entities/small_entity_remover.h"

namespace qmr {

// Appends a cluster to `run.clusters` for each small face, sliver and spike that is left and is not
// in one yet. It grows along the neighbours that the passes noted on the tiny-feature attributes.
void IdentifyClusters(SmallEntityRemover& run);

struct ClusterTolerances {
  double face_size = 1e-6;   // For the small faces.
  double min_length = 1e-6;  // For the slivers.
};

// Removes all of the cluster or none of it, and keeps `run.spike_removed` up to date. Returns 0;
// kLeftAlone for one of more than ten members; or the code of ProtectedRemoval.
int RemoveSmallEntityCluster(SmallEntityRemover& run, const SmallEntityCluster& cluster,
                             const ClusterTolerances& tolerances);

}  // namespace qmr
