// Defining data that contradicts itself or its shape.
#pragma once

#include <vector>

#include "qdkernel/geom/fault/faults.h"

namespace qk {

struct DataVerdict {
  bool invalid = false;
  // The data is so wrong that its shape means nothing.
  bool shapeless = false;
  std::vector<GeometryFault> details;
  std::vector<GeometryFault> close_knots;
};

DataVerdict ExamineData(const Geometry& geometry);

}  // namespace qk
