#pragma once

#include <utility>
#include <vector>

#include "core/math/tag.h"
#include "core/simplify/surf_fit/sampled/sampler.h"

namespace qmr {

// Points spread over a mesh, very roughly `count` of them: the vertices, centroids and some edge
// midpoints of a small one; for a large one, the nearest points to a grid in its oriented box.
// False for a flat mesh.
bool SampleMeshPoints(Tag mesh, int count, PointSet& points);

// One set of SampleMeshPoints for each count, made when it is first asked for.
class mesh_sampler final : public QIM_SurfSampler {
 public:
  mesh_sampler(Tag mesh, std::vector<int> sample_counts)
      : sample_counts_(std::move(sample_counts)),
        mesh_(mesh),
        sample_sets_(sample_counts_.size()) {}

  bool GetSampleSet(int index, const PointSet*& set) override;
  int64_t CountSampleSets() override { return std::ssize(sample_counts_); }

 private:
  std::vector<int> sample_counts_;
  Tag mesh_;
  std::vector<PointSet> sample_sets_;
};

}  // namespace qmr
