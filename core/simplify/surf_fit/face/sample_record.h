// One region of a free-form surface, sampled on grids for the candidate surfaces to be fitted to.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/simplify/surf_fit/fit_options.h"
#include "qk/classes.h"

namespace qmr {

// The two families of parameter lines of a square grid. The points of a run follow each other in
// the list; a cross line has one point of every run.
enum class GridFamily { kCrossLines, kRuns };

using GridLine = std::vector<Vector3>;

// Every `step`-th line of the family, with every `step`-th point. None unless the grid is n by n.
std::vector<GridLine> GridLines(std::span<const Vector3> grid, int n, GridFamily family, int step);

// An axis that the region seems to turn about.
struct RotationAxis {
  Vector3 location, direction;
  bool circles_along_runs = false;  // Else the cross lines are the circles about it.
  bool from_spun = false;           // It is a spun surface's own, and so exact.
};

struct PointAndNormal {
  Vector3 position, normal;
};

struct SurfSampleRecord {
  // Of the sampled surface; none where it cannot be evaluated.
  std::optional<PointAndNormal> At(const Vector2& uv) const;
  std::optional<PointAndNormal> AtCentre() const { return At(box.Centre()); }

  Tag surf = kNullTag;  // Null until sampling has been tried.
  QK_CLASS_t surf_class = QK_CLASS_null;
  bool axis_tried = false;
  std::optional<RotationAxis> axis;
  UVBox box;
  bool sampled = false;                // Both grids were evaluated.
  std::vector<Vector3> coarse_points;  // 4 by 4.
  std::vector<Vector3> fine_points;    // The options' grid size each way.
};

// False for an analytic surface, and when the kernel fails. A record is filled once: a second call
// does nothing and returns true, even if the first failed.
bool SampleSurfOverBox(const SurfFitOptions& options, Tag surf, const UVBox& box,
                       SurfSampleRecord& record);

}  // namespace qmr
