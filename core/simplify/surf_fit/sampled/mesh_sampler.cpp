#include "core/simplify/surf_fit/sampled/mesh_sampler.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/kernel/geom.h"
#include "core/kernel/mesh.h"
#include "core/kernel/surf.h"

namespace qmr {
namespace {

constexpr int kMinCount = 10;

// A box that is thicker than this has layers at its sides and in its middle.
constexpr double kSingleLayerSize = 5e-7;
constexpr int kMinLayers = 3;
// The count along a needle grows with its slenderness, however few points are wanted. It is
// bounded, so that a mesh that is all but a line neither overflows the count nor asks for a grid
// larger than memory.
constexpr double kMaxLayers = 100000;

struct MeshBox {
  Vector3 centre;
  std::array<Vector3, 3> axes;
  std::array<double, 3> sizes;  // Largest first.
};

// The layers along each axis of a grid of cubes that has about `count` points on the box's sides.
std::array<int, 3> CountLayers(const std::array<double, 3>& sizes, int count) {
  const double length = sizes[0] / sizes[2], width = sizes[1] / sizes[2];
  const double a = length * width + length + width, b = -2 * (length + width + 1),
               c = 3 - count / 2.0;
  const double across_thickness = (std::sqrt(b * b - 4 * a * c) - b) / (2 * a);
  std::array<int, 3> layers;
  for (int k = 0; k < 3; ++k) {
    const int even = std::lround(std::min(across_thickness * (sizes[k] / sizes[2]), kMaxLayers));
    layers[k] = std::max(even, sizes[k] > kSingleLayerSize ? kMinLayers : 1);
  }
  return layers;
}

bool SampleNearGrid(Tag mesh, const MeshBox& box, int count, PointSet& points) {
  const std::array<int, 3> layers = CountLayers(box.sizes, count);
  Vector3 start = box.centre;
  std::array<double, 3> spacings{};
  std::array<Vector3, 3> steps;
  for (int k = 0; k < 3; ++k) {
    if (layers[k] == 1) continue;
    spacings[k] = box.sizes[k] / (layers[k] - 1);
    steps[k] = spacings[k] * box.axes[k];
    start -= box.sizes[k] / 2 * box.axes[k];
  }
  PointSet grid;
  for (int i = 0; i < layers[0]; ++i) {
    for (int j = 0; j < layers[1]; ++j) {
      for (int k = 0; k < layers[2]; ++k)
        grid.push_back(start + i * steps[0] + j * steps[1] + k * steps[2]);
    }
  }
  const double half_cell_diagonal =
      0.5 * std::sqrt(Square(spacings[0]) + Square(spacings[1]) + Square(spacings[2]));
  return ToQKApi::Geom::ProjectPoints(mesh, grid, points, false, half_cell_diagonal) ==
         QK_ERROR_none;
}

// Each kind of point is collected even when the kernel fails on one before it.
bool SampleEveryFacet(Tag mesh, PointSet& points) {
  const bool vertices = ToQKApi::AskMeshVertices(mesh, points) == QK_ERROR_none;
  const bool centroids = ToQKApi::AskMeshFacets(mesh, points, true) == QK_ERROR_none;
  const bool midpoints =
      ToQKApi::CollectMeshEdgeMidpoints(mesh, points, false, true) == QK_ERROR_none;
  return vertices && centroids && midpoints;
}

}  // namespace

bool SampleMeshPoints(Tag mesh, int count, PointSet& points) {
  count = std::max(count, kMinCount);
  MeshBox box;
  int vertices = 0, facets = 0;
  if (ToQKApi::Surf::FindNonAlignedBox(mesh, {}, &box.centre, &box.axes, &box.sizes) !=
          QK_ERROR_none ||
      box.sizes[2] < kLinearResolution ||
      ToQKApi::CountMeshVertices(mesh, vertices) != QK_ERROR_none ||
      ToQKApi::CountMeshFacets(mesh, facets) != QK_ERROR_none) {
    return false;
  }
  const bool is_small = int64_t{vertices} + facets < int64_t{3} * count / 2;
  return is_small ? SampleEveryFacet(mesh, points) : SampleNearGrid(mesh, box, count, points);
}

bool mesh_sampler::GetSampleSet(int index, const PointSet*& set) {
  set = nullptr;
  if (index < 0 || index >= CountSampleSets()) return false;
  PointSet& points = sample_sets_[index];
  set = &points;
  if (!points.empty() || SampleMeshPoints(mesh_, sample_counts_[index], points)) return true;
  points.clear();  // Else the next request would take part of a set for all of it.
  return false;
}

}  // namespace qmr
