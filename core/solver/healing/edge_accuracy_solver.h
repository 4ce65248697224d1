// The solver that healing edges runs on a whole body. Cheap passes first make surfaces that are one
// surface across an edge the same, nearly parallel directions parallel and nearly equal radii
// equal; the graph solve then makes the rest of the relations exact.
#pragma once

#include "core/solver/graph/solver_graph.h"
#include "core/solver/properties/surface_properties.h"

namespace qmr {

class EdgeAccuracySolver {
 public:
  EdgeAccuracySolver(Tag body, int version)
      : body_(body), version_(version), solver_(body, version) {}

  // Always 1.
  int Run();

 private:
  Tag body_;
  int version_;
  AnalyticSolver solver_;
};

// Puts the faces of the first surface on the second where the two coincide. Always 0.
int UnifyCoincidentSurfaces(int version, Tag body);
int UnifyCoincidentSurfacePair(int version, Tag a, Tag b);

// Snaps each direction to the coordinate axes or a direction met before. The code of the question
// for the body's faces, or 0.
int SnapBodyDirections(int version, Tag body);
// The surface's faces go onto a copy with the direction. Always 0.
int ReplaceSurfaceDirection(int version, Tag surface, const Vector3& direction);

// Snaps each radius to one met before, those of tori first, whose outer and inner radii count too.
void SnapBodySizes(int version, Tag body);
// The face alone goes onto a copy of its surface with the radii.
void ReplaceFaceSizes(int version, Tag face, const SurfaceSizes& sizes);

}  // namespace qmr
