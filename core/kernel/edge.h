// Edges. conventions.h says what all wrappers do alike.
#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr::ToQKApi::Edge {

int AskFaces(Tag edge, std::vector<Tag>& faces);

// The first of the two vertices that is not `vertex`; null on a ring, or an edge closed at
// `vertex`.
int AskOtherVertex(Tag edge, Tag vertex, Tag& other);

int AskPrecision(Tag edge, double& precision);

// Whether the edge is laminar: it has one fin.
int HasTypeToken(Tag edge, bool& is_laminar);

// Whether the edge is open: it has two distinct vertices. True on failure.
int HasFirstTypeToken3650(Tag edge, bool& is_open);

// The curve of the edge or, when it has none, that of its first fin.
int AskCurveOrFinCurve(Tag edge, Tag& curve);

}  // namespace qmr::ToQKApi::Edge
