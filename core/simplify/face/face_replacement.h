// Giving faces simpler surfaces, in place. What cannot be simplified stays as it is.
#pragma once

#include <list>
#include <span>

#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"

namespace qmr {

// Puts what SimplifyFaceSurf finds on the face or, if it fits the whole of the old surface, on all
// the faces of that; the result is then that for the first of them. Every face keeps its normal.
bool SimplifyFaceAndReplaceSurf(const QIM_GeomSimplifier& simplifier, Tag face);

// Makes exact, where that can be done, the face's edges between planes, cylinders, cones and
// spheres.
void ResetAnalyticEdgePrecisions(Tag face);

// Tightens the vertices of the edge, up to the first that refuses.
void RepairVertexPrecisionsOfEdge(Tag edge);

// The fields of QIM_GeomSimplifier that a pass sets.
struct SurfPassChoices {
  int class_mask = kMaskBSurf | kMaskSwept | kMaskSpun;
  bool simplify_bgeometry = false;
  QMR_BODY_simplify_to_blends_t blend_token = QMR_BODY_simplify_to_blends_no;
  bool keep_smooth_edges = false;
  double normal_tolerance = 0;
};

// Sets the simplifier and the simplification tolerances, and takes the faces in turn. The surfaces
// of those that were simplified are appended to `new_surfs`, which may be null. The second is false
// when the faces cannot be asked.
bool SimplifyFaceSurfsOfFaces(QIM_GeomSimplifier& simplifier, std::span<const Tag> faces,
                              const PassTolerances& tolerances, const SurfPassChoices& choices,
                              std::list<Tag>* new_surfs);
bool SimplifyFaceSurfsOfBody(QIM_GeomSimplifier& simplifier, Tag body,
                             const PassTolerances& tolerances, const SurfPassChoices& choices,
                             std::list<Tag>* new_surfs);

}  // namespace qmr
