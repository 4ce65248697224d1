// Fins. conventions.h says what all wrappers do alike.
#pragma once

#include "core/math/tag.h"

namespace qmr::ToQKApi::Fin {

// The curve of the fin itself: null on an exact edge.
int AskCurve(Tag fin, Tag& curve);
int AskEdge(Tag fin, Tag& edge);
int AskFace(Tag fin, Tag& face);
// The next fin round the edge. That of a laminar edge is its own next.
int AskNextOfEdge(Tag fin, Tag& next);

}  // namespace qmr::ToQKApi::Fin
