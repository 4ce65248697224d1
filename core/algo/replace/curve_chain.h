// Puts curves that meet end to start, listed in any order, on one edge, which is split where they
// meet. The result is how many were attached: what was done before a failure stays, and the curves
// left over are the caller's.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// The curves run as the one that they replace does. Where that is against the edge or the fin, the
// first two attach reversed copies.
int AttachCurveChainToEdge(Tag edge, std::vector<Tag> curves, double tolerance);
int AttachCurveChainToFin(Tag fin, std::vector<Tag> curves, double tolerance);
int AttachNominalCurveChainToEdge(Tag edge, std::vector<Tag> curves, double tolerance);

// The curve that leads on from a position, forwards or else backwards, and where it leads to. One
// that begins there comes first, and `take` then nulls its entry; failing that, one that passes.
// `curve` is written only when one is found, and the result is whether it is then not null.
bool FindChainCurveAt(std::vector<Tag>& curves, const Vector3& position, double tolerance,
                      bool forward, Tag& curve, Vector3& far_end, bool take);

}  // namespace qmr
