// Cutting a set of faces into clusters of bounded size, and layering the regions of a body.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

class TagGraph;

using FaceClusters = std::vector<std::vector<Tag>>;

// Faces that touch stay together, and a patch of more than `max_size` is cut by space; a cluster
// may still pass that size. From 26.0.0 small ones are pooled. With `single_faces`, a face that
// would be a cluster by itself goes there. A failure leaves the clusters found before it.
bool SplitFacesIntoClusters(std::span<const Tag> faces, int max_size, FaceClusters& clusters,
                            int version, std::vector<Tag>* single_faces = nullptr);

// The sets of the faces that hang together by shared edges.
bool FaceComponents(std::span<const Tag> faces, FaceClusters& components, bool keep_single_faces);

// Appends clusters of neighbouring faces. Those of at most `small_limit` go to the pool, if any.
bool SplitComponentSpatially(std::span<const Tag> faces, int max_size, int small_limit,
                             FaceClusters& clusters, int version, std::vector<Tag>* single_faces,
                             std::vector<Tag>* small_pool);

// A node for each region, and edges that lead away from the first, one step of adjacency each.
bool BuildRegionLayerGraph(Tag body, TagGraph& graph);

}  // namespace qmr
