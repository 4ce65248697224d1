/*
 * Samples one box of a surface on a fine and a coarse grid, and cuts square grids into lines of
 * points. The record keeps the surface's tag, so that At can evaluate more points of it later.
 */
#include "core/simplify/surf_fit/face/sample_record.h"

#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/simplify/surf_fit/analytic_fit.h"
#include "qk/errors.h"

namespace qmr {
namespace {

constexpr int kCoarseGridSize = 4;

}  // namespace

std::vector<GridLine> GridLines(std::span<const Vector3> grid, int n, GridFamily family, int step) {
  std::vector<GridLine> lines;
  if (std::ssize(grid) != n * n) return lines;
  for (int line = 0; line < n; line += step) {
    GridLine& points = lines.emplace_back();
    for (int i = 0; i < n; i += step)
      points.push_back(grid[family == GridFamily::kRuns ? line * n + i : i * n + line]);
  }
  return lines;
}

std::optional<PointAndNormal> SurfSampleRecord::At(const Vector2& uv) const {
  PointAndNormal at;
  if (ToQKApi::Surf::EvalWithNormalAt(surf, uv.u, uv.v, at.position, at.normal) != QK_ERROR_none)
    return std::nullopt;
  return at;
}

bool SampleSurfOverBox(const SurfFitOptions& options, Tag surf, const UVBox& box,
                       SurfSampleRecord& record) {
  if (record.surf != kNullTag) return true;
  record = {};
  // Set before the kernel is asked, which marks the record as tried whatever follows. `sampled`
  // holds the real outcome.
  record.surf = surf;
  record.box = box;
  const auto sample = [&](int n, std::vector<Vector3>& grid) {
    return ToQKApi::Surf::EvalGrid(surf, n, n, box, grid) == QK_ERROR_none;
  };
  // The class comes first, so that no grid is evaluated for an analytic surface.
  record.sampled = ToQKApi::AskClass(surf, record.surf_class) == QK_ERROR_none &&
                   !IsAnalyticClass(record.surf_class) &&
                   sample(options.grid_size, record.fine_points) &&
                   sample(kCoarseGridSize, record.coarse_points);
  return record.sampled;
}

}  // namespace qmr
