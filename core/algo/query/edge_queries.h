// Small questions about edges, fins and surfaces that several engines ask. None changes the model.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Whether one of three points of b is too far from a's curve. False when that cannot be measured.
bool EdgeLeavesTolerance(Tag a, Tag b, double tolerance);

// By that quick test, and then by the kernel's deviation.
bool EdgesCoincideWithin(Tag a, Tag b, double tolerance);

// The angle between the chords from the common vertex to the far vertices. False when there is no
// common vertex, or a chord has no length.
bool ChordAngleAtCommonVertex(Tag edge_1, Tag edge_2, double& angle);

// A fin that runs along a side of its surface's parameter box: the first or, on a tolerant edge,
// the one with the longest curve. `side` and `param` are those of
// ToQKApi::Fin::FindSurfBoundarySide. False, with zeros, when there is none.
bool FindSurfBoundarySideFin(Tag edge, double tolerance, int& side, double& param, Tag& fin);

// The trimmed curve through which the edge holds its nominal curve.
bool FindTrimmedNominalOwner(Tag edge, Tag& trimmed);

// The edge does not lie between the face and one other.
inline constexpr int kNoOtherFace = 2;

// Returns 0, that, or a kernel code.
int OtherFaceOfEdge(Tag face, Tag edge, Tag& other);

// The natural normal at the nearest point. Returns a kernel code.
int SurfNormalAtPoint(Tag surf, const Vector3& position, Vector3& normal);

// Loop by loop.
void AppendFaceFins(Tag face, std::vector<Tag>& fins);

// The surface of the last fin curve that is not an SP-curve of the face's own; null when there is
// none, or when that curve is no SP-curve at all.
Tag FindOtherSPCurveSurface(Tag face);

}  // namespace qmr
