// Points over a face for fitting a new surface to it: samples along its boundary, then one point
// for each cell of a subdivision of its parameter box, dense where the surface bends and sparse
// where it is flat. Cells that miss the face's outline in parameter space are dropped, and a cell
// whose centre lies outside it gives a point pulled into it. After a false result the points mean
// nothing.
#pragma once

#include <span>
#include <vector>

#include "core/math/geometry/slab_box.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// A sample of a surface: where it is, and at which parameters.
struct CellSample {
  Vector3 position;
  Vector2 uv;
};

// A cell of the parameter plane: corners at (u low, v low), (u high, v low), (u high, v high) and
// (u low, v high), and its centre.
struct SampleCell {
  CellSample corners[4];
  CellSample centre;

  double SizeSquared() const;
  // The larger of the two paths from corner to corner through the centre.
  double Priority() const;
};

// `tolerance` is how far the surface may stray from a cell's diagonals; `relative_tolerance`, when
// above 1e-11, sizes the largest cell from the size of the face. Largest cells are cut first, and
// the subdivision stops once the points and the pending cells reach `max_count`.
bool SampleFaceForFit(Tag face, double tolerance, double relative_tolerance,
                      std::vector<Vector3>& points, int max_count, int version);

// The older subdivision: depth first, halving, with no budget.
bool SampleFaceForFitRecursive(Tag face, double tolerance, double relative_tolerance,
                               std::vector<Vector3>& points, int version);

// Clears `points`, then appends those of each fin in turn, within the chord tolerance.
bool SampleFinsByChord(std::span<const Tag> fins, double chord_tolerance,
                       std::vector<Vector3>& points, double max_chord, int max_spans);

// Appends a point for each finished cell. Cells outside `region` are dropped.
bool RefineCellsByPriority(const SlabBox2D& region, Tag surf, double tolerance, int version,
                           double min_size_squared, double max_size_squared,
                           const SampleCell start[4], int max_count, std::vector<Vector3>& points);

struct CellRefinement {
  Tag surf = kNullTag;
  double max_size_squared = 0;
  double min_size_squared = 0;
  double tolerance = 0;
  SlabBox2D region;
};

// The cell's centre need not be evaluated yet.
bool RefineCellRecursive(const CellRefinement& context, SampleCell cell,
                         std::vector<Vector3>& points, int version);

// The cell's centre, or a point pulled from it into the region; false when the cell misses the
// region or that point cannot be evaluated.
bool CellSamplePoint(const SampleCell& cell, Tag surf, const SlabBox2D& region, Vector3& point);

}  // namespace qmr
