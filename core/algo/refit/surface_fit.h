// Surfaces through points sampled from a region: an analytic one where it fits within the
// tolerance, else a B-surface that takes the analytic one as its reference. Each call takes a fine
// and a coarse sampling of the same region; the coarse drives the analytic fits, the fine the final
// checks and the final B-surface. A surface that comes back is a new orphan, and the caller's;
// every other one made on the way is deleted. The error of a fit is its largest deviation, and
// kModelSize when none completed.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/surf_forms.h"

namespace qmr {

struct AnalyticSurfForm;

// False, with `surf` null, when no surface could be made. The points are read, not copied, and must
// not change while the call runs: the candidate fitting reads them from several threads.
bool FitSurfaceToPoints(const std::vector<Vector3>& fine, const std::vector<Vector3>& coarse,
                        double tolerance, Tag& surf, int version);

// By the shared candidate fitting: the candidate that its ranking prefers, unless that one fits
// outside the tolerance and is unevenly parameterised over the points while a close rival is not.
bool GetFittingUVSurf(const std::vector<Vector3>& coarse, const std::vector<Vector3>& fine,
                      double tolerance, Tag& surf, double& error, int version);

// The older analytic fit: a plane, cylinder, sphere or torus, each started from the oriented box of
// the points.
bool FitAnalyticSurfToPoints(std::span<const Vector3> coarse, std::span<const Vector3> fine,
                             double tolerance, Tag& surf, double& error, int version);

// The least-squares plane through three points or more, in the frame of a kernel plane.
bool FitPlaneToPoints(std::span<const Vector3> points, QK_PLANE_sf_t& plane, double& error);

// These start from the oriented box of the points: its centre, unit axes and full extents, largest
// first. Each tries every box axis as the axis of the shape, from two sides.
bool FitCylinderInBox(std::span<const Vector3> points, const Vector3& centre, const Vector3 axes[3],
                      const double extents[3], QK_CYL_sf_t& cylinder, double& error);
bool FitSphereInBox(std::span<const Vector3> points, int version, const Vector3& centre,
                    const Vector3 axes[3], const double extents[3], QK_SPHERE_sf_t& sphere,
                    double& error);
bool FitTorusInBox(std::span<const Vector3> points, const Vector3& centre, const Vector3 axes[3],
                   const double extents[3], QK_TORUS_sf_t& torus, double& error);

// How unevenly the surface's parameters cover the points: the square root of the largest ratio of
// the squared speeds in one direction. 0 for no points; false when an evaluation fails.
bool ParamSpeedRatio(const AnalyticSurfForm& form, std::span<const Vector3> points, double& ratio);

}  // namespace qmr
