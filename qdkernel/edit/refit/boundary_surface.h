// A surface through the boundary of a face that has none.
#pragma once

#include <optional>
#include <span>

#include "qdkernel/geom/surface.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// How closely a free-form surface is made to follow a boundary that it cannot meet exactly.
inline constexpr double kBoundaryFitTolerance = 1e-6;

struct BoundarySurface {
  SurfacePtr surface;
  bool sense;        // with which the loops enclose a face on it
  double deviation;  // a bound of the distance from the loops' curves
};

class FaceDomain;

// Whether the loops close the domain off, from the outside.
bool IsEnclosed(const FaceDomain& domain);

// The simplest surface through the curves of the loops' fins: an analytic one within the precision
// of their edges, else a Coons patch in a loop of four sides, else whatever comes within
// `tolerance` or that precision. Refuses a fin without geometry.
std::optional<BoundarySurface> SurfaceThrough(std::span<const Loop> loops,
                                              double tolerance = kBoundaryFitTolerance);

// Gives the face such a surface and its fins their curves in it. Edges that it misses become
// tolerant, or more so. Changes nothing and answers false if that cannot be done.
bool AttachFittedSurface(Face face, double tolerance = kBoundaryFitTolerance);

// The same for a given surface, new or an orphan's, which the edges miss by about `deviation`.
bool AttachSurfaceAndRefit(Face face, const SurfacePtr& surface, bool sense, double deviation);

}  // namespace qk
