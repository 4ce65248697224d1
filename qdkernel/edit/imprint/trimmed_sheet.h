// A sheet from a surface and the SP-curves that bound it; qk/trimmed_sheet.h has the contract.
#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

struct Trim {
  CurveEntity curve;
  Interval part;
  int loop, set;
};

// One face for each set.
Body MakeTrimmedSheet(SurfaceEntity surface, std::span<const Trim> trims, double precision);

// Adds what the face's surface demands and its boundary does not give: a vertex at each sharp tip,
// and a seam where the surface closes without being periodic.
void CompleteAtSingularities(Face face);

}  // namespace qk
