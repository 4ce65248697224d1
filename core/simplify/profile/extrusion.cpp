/*
 * Finds out whether a surface is an extrusion: it probes the normals on a grid, takes the
 * direction square to them all, and cuts the surface with a plane across that direction to get the
 * profile. The search runs under a tolerance scaled to the surface's size, which is put back on
 * every way out.
 */
#include <algorithm>
#include <vector>

#include "core/algo/surface/surface_queries.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/values.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/simplify/profile/profile.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

// Taken as points, the normals of an extrusion lie in a plane through the origin.
bool FindExtrusionDirection(Tag surf, const UVBox& box, Vector3& direction) {
  // The origin goes in as a sample, so that normals in a plane that misses it fit badly. Those of
  // a cone with a half-angle of 45 degrees lie in a plane about 0.707 from the origin.
  std::vector<Vector3> normals{Vector3{}};
  for (int i = 0; i < kProbeCount; ++i) {
    for (int j = 0; j < kProbeCount; ++j) {
      const auto point =
          PointOfSurf(surf, {ProbeParameter(box.URange(), i), ProbeParameter(box.VRange(), j)});
      if (!point) return false;
      normals.push_back(point->normal);
    }
  }
  Vector3 centroid;
  return FitPlaneToPoints(normals, centroid, direction);
}

bool FindExtrusion(Tag surf, const UVBox& box, GeomTagGuard& profile, Vector3& direction) {
  GeomTagGuard section;
  Vector3 found{1, 0, 0};
  if (!FindExtrusionDirection(surf, box, found) || !FindExtrusionProfile(surf, box, found, section))
    return false;
  GeomTagGuard smooth = MakeSmoothedBCurveCopy(section.tag());
  // The outputs are assigned only after this check, so a faulty profile leaves them as they were.
  if (CountGeomCheckFaults(smooth.tag()) != 0) return false;
  profile = std::move(smooth);
  direction = found;
  return true;
}

}  // namespace

bool SimplifySurfToExtrude(Tag surf, const UVBox& box, GeomTagGuard& profile, Vector3& direction) {
  constexpr Interval kSizes{0.01, 10};
  const auto size = SurfSize(surf);
  if (!size) return false;

  // A normal may lean by as much as moves the far side of the surface by the tolerance.
  const double tolerance = SimplifyTolerance();
  // Set up before the tolerances change, so that the exceptions rethrown below restore them too.
  const Cleanup restore([tolerance] { SetSimplifyTolerance(tolerance); });
  // A size of 0.001 counts as 0.01, and one of 50 as 10.
  SetSimplifyTolerances(tolerance, std::clamp(*size, kSizes.low, kSizes.high));
  try {
    return FindExtrusion(surf, box, profile, direction);
  } catch (const qmr_unexpected&) {
    DebugTrace(0, "SimplifySurfToExtrude::failed::unexpected::%s", "");
    return false;
  } catch (const CClientEndogenousException&) {
    DebugTrace(0, "SimplifySurfToExtrude aborted by client");
    // Swallowed here, the client's abort would pass for a surface that is no extrusion.
    throw;
  } catch (...) {
    DebugTrace(0, "SimplifySurfToExtrude aborted by unknown agent");
    throw;
  }
}

bool FindExtrusionProfile(Tag surf, const UVBox& box, const Vector3& direction,
                          GeomTagGuard& profile) {
  constexpr double kToleranceDivisor = 10;
  const GeomTagGuard plane =
      QKOrThrow::CreatePlaneFromNormal(direction, QKOrThrow::Surf::Eval(surf, box.Centre()));
  // Deleting an intersection curve may take its surfaces along.
  const GeomTagGuard copy = QKOrThrow::CopyEntity(surf);
  std::vector<Tag> curves;
  // No curve, or several, gives no single profile. The pieces are deleted by hand because no guard
  // holds them yet.
  if (ToQKApi::Surf::Intersect(plane.tag(), copy.tag(), curves) || curves.size() != 1) {
    ToQKApi::Geom::DeleteAll(curves);
    return false;
  }
  const GeomTagGuard section(curves.front());
  // A tolerance of 1e-6 gives 1e-7 here, so the conversion uses up little of it; the linear
  // resolution is the floor.
  profile = QKOrThrow::Curve::MakeBCurve(
      section.tag(), QKOrThrow::Curve::AskInterval(section.tag()),
      std::max(SimplifyTolerance() / kToleranceDivisor, kLinearResolution));
  return true;
}

}  // namespace qmr
