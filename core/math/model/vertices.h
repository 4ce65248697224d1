// Small questions about vertices of the model. Outputs are cleared first.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// False when a vertex has no point; VertexPositionRaw then gives zero.
bool VertexPosition(Tag vertex, Vector3& position);
Vector3 VertexPositionRaw(Tag vertex);
bool VertexDistance(Tag a, Tag b, double& distance);
bool VertexPointDistance(Tag vertex, const Vector3& p, double& distance);
bool VertexPointDistanceSquared(Tag vertex, const Vector3& p, double& squared);

bool MakeKernelPoint(const Vector3& position, Tag& point);

// Gives the vertex a new point, which takes over the attributes of the old. No failure is reported.
void MoveVertexPoint(Tag vertex, const Vector3& position);

// The first fin of the face that runs into the vertex.
bool FindFinEndingAtVertex(Tag vertex, Tag face, Tag& fin);

// Append the faces at the vertex that lie on planes, cylinders, cones, spheres or tori, or those
// surfaces. A face whose surface cannot be asked ends the search.
void VertexAnalyticFaces(Tag vertex, std::vector<Tag>& faces);
void VertexAnalyticSurfs(Tag vertex, std::vector<Tag>& surfs);

// A new curve in which two surfaces meet, and a point where two curves do, within 1e-6 of a vertex.
bool IntersectionCurveThroughVertex(Tag surf_a, Tag surf_b, Tag vertex, Tag& curve);
bool CurveIntersectionAtVertex(Tag curve_a, Tag curve_b, Tag vertex, Vector3& point);

}  // namespace qmr
