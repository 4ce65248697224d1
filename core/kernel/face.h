// Faces. conventions.h says what all wrappers do alike.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "qk/types.h"

namespace qmr::ToQKApi::Face {

int AskSurf(Tag face, Tag& surf);

// `sense` is true when the face normal is the natural normal of the surface.
int AskOrientedSurf(Tag face, Tag& surf, QK_LOGICAL_t& sense);

// Appends the surface of each face, up to the first failure.
int AskSurfsOfFaces(std::span<const Tag> faces, std::vector<Tag>& surfs);

int AskBody(Tag face, Tag& body);
int AskEdges(Tag face, std::vector<Tag>& edges);

}  // namespace qmr::ToQKApi::Face
