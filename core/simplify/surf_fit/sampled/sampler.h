#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vector.h"

namespace qmr {

using PointSet = std::vector<Vector3>;

// A source of ever denser sets of points on one surface. It is called on the caller's thread only.
class QIM_SurfSampler {
 public:
  // On true, `set` stays valid and unchanged for as long as the sampler lives.
  virtual bool GetSampleSet(int index, const PointSet*& set) = 0;
  virtual int64_t CountSampleSets() = 0;

 protected:
  ~QIM_SurfSampler() = default;
};

}  // namespace qmr
