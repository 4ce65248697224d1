#pragma once

#include "core/features/narrow/narrow_feature_manager.h"

namespace qmr {

// A gash is a narrow cut between the laminar edges of two or more faces. It is no wider than
// `width_bound`, nor than `aspect_bound` times the length of its shorter side.
class GashManager : public NarrowFeatureManager {
 public:
  // In those boundaries of a body that lie wholly on the faces.
  GashManager(std::span<const Tag> faces, double width_bound, double aspect_bound, int version)
      : NarrowFeatureManager(faces, width_bound, aspect_bound, version) {}
  // Those that have one of the seed edges; all when there are none.
  GashManager(Tag body, std::span<const Tag> seeds, double width_bound, double aspect_bound,
              int version)
      : NarrowFeatureManager(body, seeds, width_bound, aspect_bound, version) {}
  GashManager(Tag body, double width_bound, double aspect_bound, int version)
      : NarrowFeatureManager(body, width_bound, aspect_bound, version) {}
  // To remove gashes that are known already.
  GashManager(double width_bound, std::vector<NarrowFeature> gashes, int version)
      : NarrowFeatureManager(width_bound, std::move(gashes), version) {}

  bool JoinEdges(Tag edge_1, Tag edge_2, Tag face, int kind, double gap) override;

 private:
  bool CollectCandidates() override;
  bool TestCandidate(NarrowFeature& feature, int loop_index) override;
};

}  // namespace qmr
