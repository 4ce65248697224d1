// Whether two analytic surfaces of one class are the same surface within the solver's tolerances,
// over all of them or over a region of interest.
#pragma once

#include <vector>

#include "core/math/box.h"
#include "qk/classes.h"

namespace qmr {

// What a coincidence test finds besides its answer. A test only ever sets the flag.
struct CoincidenceResult {
  bool opposite = false;  // the surfaces' normals point opposite ways where they meet
};

// Each answers whether the surfaces coincide within the solver's tolerances and sets `exact` when
// they do so within the resolutions; neither `exact` nor `result` is cleared first, so the caller
// clears them. With a box, only the region within it counts.
bool PlaneSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                           const Box3* box);
bool CylinderSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                              const Box3* box);
bool ConeSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                          const Box3* box);
bool SphereSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                            const Box3* box);
bool TorusSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                           const Box3* box);

// Passes to the test of the class, which for QK_CLASS_null is asked. False for surfaces of
// different classes, or of a class that has no test.
bool AnalyticSurfaceCoincidence(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                                QK_CLASS_t surface_class, const Box3* box);

// Whether the lines are within `tolerance` of each other at the feet of the box's corners; `exact`
// when within the linear resolution.
bool LinesCoincideInBox(const Vector3& point_a, const Vector3& direction_a, const Vector3& point_b,
                        const Vector3& direction_b, const Box3& box, double tolerance, bool& exact);

// The kBoxSamples points of the box, projected onto the surface: the 3 x 3 x 3 grid of its
// corners, middles and centre, then the points at a quarter and three quarters along each side.
// Empties `points` on a kernel failure.
inline constexpr int kBoxSamples = 35;
bool ProjectBoxSamplesOnSurface(Tag surface, const Box3& box, std::vector<Vector3>& points,
                                bool append);

}  // namespace qmr
