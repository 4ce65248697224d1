// Where curves, surfaces and other faces meet a trimmed face.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct FaceHit {
  double t;
  Vec3 position;
  Vec2 uv;
  Topol topol;  // the face, or the edge or vertex of it
  int type;     // a QK_intersection_ token
};

// Where `part` of a curve that lies in the face's surface meets the boundary, within the precision
// of each edge, ascending. A stretch along an edge gives its two ends.
std::vector<FaceHit> CrossRim(Face face, const Curve& curve, Interval part);

// What there is of such a curve in the face, boundary included, ascending. Where the curve only
// touches the face the interval has no length.
std::vector<Interval> ClipToFace(Face face, const Curve& curve, Interval part);

// Where any curve meets the face, ascending. Where it lies in the surface, it meets the boundary.
std::vector<FaceHit> IntersectFaceCurve(Face face, const Curve& curve, Interval part);

// The intersection of the surfaces, clipped to the face or faces; a curve may recur with several
// intervals. Faces on one surface give only `coincident`. Refuses meshes.
SurfaceIntersection IntersectFaceSurface(Face face, const Surface& surface,
                                         const std::optional<Box3>& within = std::nullopt);
SurfaceIntersection IntersectFaces(Face first, Face second,
                                   const std::optional<Box3>& within = std::nullopt);

}  // namespace qk
