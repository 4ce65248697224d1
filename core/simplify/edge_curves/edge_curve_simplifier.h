// Lines and arcs in place of the curves round a loop on an analytic surface.
#pragma once

#include <utility>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

struct SurfEdgeCurveSimplifier {
  static constexpr int kMinSamples = 15;

  // A curve, a range and a sense for each edge, in the order of the loop. A sense is true where the
  // loop runs with the curve's parameter.
  SurfEdgeCurveSimplifier(std::vector<Tag> curves, std::vector<Interval> ranges,
                          std::vector<bool> senses, Tag surface, int version)
      : curves(std::move(curves)),
        senses(std::move(senses)),
        ranges(std::move(ranges)),
        surface(surface),
        version(version) {}

  // For each curve, a line or a circle that lies on the surface and runs along the loop: a new one,
  // the caller's; the curve itself if it is one already; or null. Neighbours that make one line or
  // arc get the same. False, with an empty list, when the surface is not analytic or the fits fail.
  bool SimplifyEdgeCurvesOnSurf(std::vector<Tag>& new_curves, int n_samples, double max_deviation);

  std::vector<Tag> curves;
  std::vector<bool> senses;
  std::vector<Interval> ranges;
  Tag surface;
  bool refine_results =
      false;  // On a plane, move arcs within the tolerance to touch their neighbours.
  double tolerance = 1e-6;
  int samples = kMinSamples;  // Intervals on each curve.
  int version;
};

}  // namespace qmr
