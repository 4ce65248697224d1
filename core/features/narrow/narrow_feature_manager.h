#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/algo/query/fault_tally.h"
#include "core/features/narrow/entity_history.h"
#include "core/features/narrow/narrow_feature.h"

namespace qmr {

// Finds the narrow features in loops of edges, and removes them. A subclass says which loops to
// search, which of the features found are wanted, and how two facing edges become one.
class NarrowFeatureManager : public EntityHistory {
 public:
  // The results of a pass. A feature that cannot be removed does not fail it, except before 27.1.0:
  // then it is kPassFailed when none could be, and kSomeRemoved when some could.
  static constexpr int kPassDone = 0;
  static constexpr int kPassFailed = 1;
  static constexpr int kSomeRemoved = 2;

  virtual ~NarrowFeatureManager() = default;

  // Makes no search when the manager holds features already.
  int FindFeatures();
  // Narrowest first. A removal that fails, or brings a new fault, is undone and harms no other.
  int RemoveFeatures();
  int FindAndRemoveFeatures();

  const std::vector<NarrowFeature>& Features() const { return features_; }
  std::vector<NarrowFeature> RemovedFeatures() const;

  // ---- For the search and the removal of one feature ----

  double tolerance() const { return tolerance_; }

  // Makes one edge of two that face each other across a gap. `face`, which may be null, and `kind`
  // are those of the feature.
  virtual bool JoinEdges(Tag edge_1, Tag edge_2, Tag face, int kind, double gap) = 0;
  // The face that holds the feature of that `index`. Here there is none, which is no failure.
  virtual bool FeatureFace(int feature_index, Tag& face) const;

  // These two are cached. They fail with kUnknownLength and kFeatureUnclassified.
  double EdgeLength(Tag edge);
  int FaceKind(Tag face);

  // Whether it bounds a feature found so far. Never for the null tag, which a caller's record
  // may carry in place of an edge.
  bool IsEdgeUsed(Tag edge) const { return edge != kNullTag && used_edges_.contains(edge); }

  // The greatest distance between two edges where they run alongside, with the outputs and the code
  // of ToQKApi::Edge::FindDeviation. With QK_ERROR_not_alongside it is the distance at their
  // nearest ends, and `end_edge` the one whose end is nearest to the other; or kModelSize and null.
  int EdgeGap(Tag edge_1, Tag edge_2, double& distance, Tag* end_edge = nullptr,
              double* overlap_lengths = nullptr, bool* reaches_ends = nullptr) const;

  // Removes one feature under a mark of its own. With `check_faults` and `weigh_each_removal`, a
  // removal that leaves the body with more faults of some state than it had is undone too, and the
  // feature is not removed.
  bool RemoveOne(NarrowFeature& feature, bool clear_exclusion);

  bool check_faults = true;  // Refuse a removal that brings a new fault.
  // Weigh each removal against the faults of the whole body too, at a check of the body each.
  bool weigh_each_removal = false;
  bool heal_wounds = false;  // Rebuild the tolerant edges that a removal leaves.

 protected:
  // A null body is found from the edges or faces.
  NarrowFeatureManager(std::span<const Tag> faces, double tolerance, double second_tolerance,
                       int version);
  NarrowFeatureManager(Tag body, std::span<const Tag> edges, double tolerance,
                       double second_tolerance, int version);
  NarrowFeatureManager(Tag body, double tolerance, double second_tolerance, int version);
  NarrowFeatureManager(double tolerance, std::vector<NarrowFeature> features, int version);

  // Fills `candidate_loops_`.
  virtual bool CollectCandidates() = 0;
  // Whether a feature found in that candidate loop is wanted.
  virtual bool TestCandidate(NarrowFeature& feature, int loop_index) = 0;
  virtual bool EndFind() { return true; }
  virtual bool BeginRemoval(int /*feature_count*/) { return true; }
  virtual bool EndRemoval() { return true; }
  // Whether the two must be removed together. Asked only with `group_interacting_`.
  virtual bool FeaturesInteract(const NarrowFeature&, const NarrowFeature&) const { return false; }

  // Adds the wanted features of a loop: any number of open ones, and up to the first closed one.
  void FindInLoop(int loop_index, std::span<const Tag> loop);
  void AddFeature(NarrowFeature feature, int loop_index);

  int version_;
  Tag body_;
  double tolerance_;         // The bound on the width.
  double second_tolerance_;  // The bound on the ratio of width to length.
  std::vector<std::vector<Tag>> candidate_loops_;
  std::vector<Tag> faces_;
  std::vector<Tag> edges_;  // If there are any, a wanted feature has one of them.
  std::vector<NarrowFeature> features_;
  std::map<int, int> feature_loop_;  // From the index of a feature to that of its loop.
  bool group_interacting_ = false;

 private:
  using Group = std::vector<int>;  // Positions in `features_`.

  void FindBody();

  void GroupInteractingFeatures();
  Group OrderByWidth(Group group) const;
  std::set<Tag> ClusterFaces(const Group& cluster) const;
  void RemoveCluster(const Group& cluster);
  bool RemoveClusterMembers(const Group& order);
  void ReplaceComponentFaces(const Group& component);
  int RemoveSingleFeatures();

  std::map<Tag, double> edge_lengths_;
  std::map<Tag, int> face_kinds_;
  std::set<Tag> used_edges_;
  std::set<int> clustered_features_;
  std::vector<Group> clusters_;    // Interacting features that are narrow even together.
  std::vector<Group> components_;  // Those that are not.
  // The body's faults after the last removal that stood; none until the first is tried.
  std::optional<FaultTally> body_faults_;
};

}  // namespace qmr
