// Spreads test points over a vertex, an edge or a face.
#pragma once

#include <optional>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// The bounds are aims, not promises: sampling is refined only while it comes closer to them, and
// what is too much is thinned evenly.
struct TestPointRequest {
  Tag topology = kNullTag;
  int maximum = 0, minimum = 0;  // 0 is no bound.
  double density = 0;            // Points to a centimetre, or to a square centimetre.

  // The result. There is a parameter for each point of an edge, a pair for each of a face, and none
  // for a vertex or a mesh. A sampler that fails leaves both as they were.
  std::vector<Vector3> points;
  std::vector<double> parameters;

  // The samplers' own. They also complete the bounds, and turn the density into model units.
  double previous_ratio = 0;  // Of the wanted count to the last one; 0 before any refinement.
  Tag curve = kNullTag;
  std::optional<Interval> interval;  // Unless the edge cannot be measured.
};

// Returns 0 or the kernel's code: QK_ERROR_wrong_class for other topology.
int GenerateTestPoints(TestPointRequest& request);

// ---- For the samplers ----

int GenerateEdgeTestPoints(TestPointRequest& request);
int GenerateFaceTestPoints(TestPointRequest& request);

// The ceiling, held to what a count can be.
int CountAtLeast(double amount);

// For an entity of unknown size: a missing bound is the other one, and both are `fallback`.
void CompleteBounds(TestPointRequest& request, double fallback);

// A missing minimum is what the density asks for, up to the maximum.
void CompleteMinimum(TestPointRequest& request, int natural_count);

// The factor by which to scale the density for another round, or nothing to accept this one.
// `excess` is how far the count is above the maximum, as a fraction of that. With `trace_skips` a
// coarser round that is refused for fear of going on for ever is traced.
std::optional<double> NextRefinement(TestPointRequest& request, int count, double excess,
                                     double scale, bool trace_skips);

// Dropping every so-manyth point brings a count that is above the maximum down to about that.
int ThinningStride(int count, int maximum);

}  // namespace qmr
