// Blends recognised by their shape, and the faces that they rest on. `mode` is a QK_blends_ token
// and `recognition` a QK_blends_recognise_ token.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr::ToQKApi::Face {

int IdentifyBlendFaceSet(std::span<const Tag> faces, int mode, double tolerance,
                         std::set<Tag>& blend_faces, int recognition);

// The faces of each blend and, appended where asked, its radius and its QK_convexity_ token.
int IdentifyBlends(std::span<const Tag> faces, int mode, double tolerance,
                   std::vector<std::vector<Tag>>& blends, std::vector<double>* radii,
                   std::vector<int>* convexities, int recognition);

// The faces of the whole chains that the face is in, chain by chain.
int IdentifyBlendsFromFace(Tag face, double tolerance, std::vector<Tag>& blend_faces);

// The faces on which the ball rolls: together, or side by side. Untouched on failure.
int FindBlendUnderFaceSet(Tag face, double tolerance, std::set<Tag>& unders);
int FindBlendUnders(Tag face, double tolerance, std::vector<std::vector<Tag>>& unders);

}  // namespace qmr::ToQKApi::Face
