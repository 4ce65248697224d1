// The lines and arcs found for the curves of a loop, and the passes that improve them.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "core/simplify/edge_curves/curve_simplificator.h"
#include "core/simplify/edge_curves/edge_curve_simplifier.h"

namespace qmr {

// A curve may pass as a line and as an arc. Both run along the loop.
struct EdgeCurveFit {
  bool IsLine() const { return line.accepted; }
  bool IsCircle() const { return arc.accepted; }
  double Length() const { return std::max(line.length, arc.length); }

  LineFit line;
  ArcFit arc;
  // The curve itself is that line or circle, and serves as it is.
  bool reuse_curve_as_line = false;
  bool reuse_curve_as_circle = false;
  std::vector<Vector3> points;  // Along the loop, as MapToPlane gives them.
};

struct EdgeCurveFitList {
  std::map<int, int> absorbed_into;  // From a merged curve to the one that carries the common fit.
  std::vector<EdgeCurveFit> fits;    // In the order of the loop.
  std::unique_ptr<CurveSuSimplificator> simplificator;
};

// Grows each line and arc, longest first, over the neighbours that continue it. False when a fit
// could not be run.
bool MergeNeighbourFits(const SurfEdgeCurveSimplifier& simplifier, EdgeCurveFitList& list);

// On a plane, moves each new arc so that it touches the lines or arcs on both sides of it, where
// that takes less than the tolerance. The shortest go first; the first and last of the list stay.
void RecentreArcsOnPlane(const SurfEdgeCurveSimplifier& simplifier, EdgeCurveFitList& list);

}  // namespace qmr
