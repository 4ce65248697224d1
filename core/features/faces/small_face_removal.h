// Removing a small face, in the main by collapsing it to a vertex.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Returns 0 when the face was removed. With `check_spokes`, a face next to an edge shorter than
// twice the tolerance is refused. `collapse_vertex` is the vertex that the face became, if it
// became one. A refusal is QK_ERROR_cannot_remove or a kernel code, and changes nothing; before
// release 28.1 it is 2, and a failure, which may have changed the model, is -1.
int RemoveSmallFace(Tag face, int version, double tolerance, bool check_spokes,
                    Tag* collapse_vertex = nullptr);

// The places of the sizes, smallest first. False when they cannot be sorted.
bool SortSmallFacesBySize(std::vector<double> sizes, std::vector<int>& order);

// The rest return a kernel code unless they say otherwise.

// Appends the spokes: the edges that end at a vertex of the face and do not bound it.
int SpokeEdgesOfFace(Tag face, std::vector<Tag>& spokes);

// Whether no spoke of the group is shorter than `bound`. False when one cannot be measured.
bool SpokeEdgesLongEnough(std::span<const Tag> faces, double bound);

// Notes on the face's attribute the small features next to it. `ok` is false when a spoke is
// shorter than twice the tolerance; `shortest` leaves out those that bound small or sliver faces.
int ScanEdgesAroundSmallFace(Tag face, double tolerance, bool& ok, double& shortest);

// For a face bounded by one ring edge, by one edge with a vertex, and by two edges.
int DeleteRingFace(Tag face, int version);
int DeleteFaceWithItsEdge(Tag face);
// Unslits the face and collapses the edge that is left into its first vertex, which is `vertex`
// once the unslit is done, also when the collapse then fails.
int UnslitTwoEdgeFace(Tag face, Tag& vertex);

}  // namespace qmr
