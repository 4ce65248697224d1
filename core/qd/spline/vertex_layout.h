// Control points as the kernel's standard forms lay them out.
#pragma once

#include <span>
#include <vector>

#include "core/qd/spline/weighted_point.h"

namespace qmr {

// Two or three coordinates to a vertex, and then the weight if it has one.
struct VertexLayout {
  int coordinates = 3;
  bool rational = false;

  static constexpr VertexLayout OfForm(int vertex_dim, bool rational) {
    return {vertex_dim - rational, rational};
  }
  constexpr int Dimension() const { return coordinates + rational; }

  std::vector<WeightedPoint> Read(const double* vertices, int count) const {
    std::vector<WeightedPoint> points(count);
    for (WeightedPoint& point : points) {
      for (int axis = 0; axis < coordinates; ++axis) point.position[axis] = *vertices++;
      if (rational) point.weight = *vertices++;
    }
    return points;
  }

  void Append(std::span<const WeightedPoint> points, std::vector<double>& vertices) const {
    for (const WeightedPoint& point : points) {
      for (int axis = 0; axis < coordinates; ++axis) vertices.push_back(point.position[axis]);
      if (rational) vertices.push_back(point.weight);
    }
  }
};

}  // namespace qmr
