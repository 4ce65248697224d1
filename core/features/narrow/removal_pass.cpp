// The order in which a manager removes its features, and the marks that guard each removal.
#include <algorithm>

#include "core/algo/query/entity_lists.h"
#include "core/algo/refit/surface_refit.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/narrow/closing/closing.h"
#include "core/features/narrow/narrow_feature_manager.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/topol.h"
#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"
#include "core/math/sorting.h"

namespace qmr {

namespace {

namespace Face = ToQKApi::Face;

// For the one surface that replaces those of a band of narrow faces.
constexpr double kFitTolerancePerWidthBound = 0.075;
constexpr double kLeastFitTolerance = 5e-8;
constexpr double kPrecisionPerFitTolerance = 3;
constexpr double kSmoothBandAngle = 0.1308996939;  // 7.5 degrees

bool HaveSmoothEdges(std::span<const Tag> faces) {
  std::vector<Tag> edges;
  return !Face::AskEdgesOfFaceList(faces, edges) &&
         std::ranges::all_of(edges, [](Tag edge) { return IsSmoothEdge(edge, kSmoothBandAngle); });
}

// Every edge counts as small here, so each smooth run of two or more becomes one edge.
constexpr double kAnyEdgeLength = 1000.0;
constexpr double kNoCollapse = 1e-8;

// Joins up the edges that the merging of faces has left in pieces.
void MergeEdgeChains(const std::vector<Tag>& faces, double fit_tolerance, int version) {
  SmallEdgeChainFinder finder(faces, kAnyEdgeLength, kNoCollapse, fit_tolerance, version);
  finder.drop_lone_edges = true;
  if (finder.FindChains()) finder.RemoveChains();
}

// Makes one face of a smooth band of faces and the neighbours that it then fits, or changes
// nothing.
bool MergeFacesOnOneSurface(std::vector<Tag> faces, double fit_tolerance, int version) {
  GeomTagGuard surf;
  std::vector<bool> senses;
  if (!HaveSmoothEdges(faces) ||
      !RefitFacesSurface(faces, fit_tolerance, version, surf.out(), &senses))
    return false;

  ScopedMark mark;
  if (Face::ReplaceSurfsEntry(faces, std::vector(faces.size(), surf.tag()),
                              std::vector<QK_LOGICAL_t>(senses.begin(), senses.end()),
                              kPrecisionPerFitTolerance * fit_tolerance,
                              {.delete_on_failure = true}))
    return false;
  RemoveDeadTags(faces);
  // Once the clean-up has been undone the faces are as they were, and counting their faults then
  // would report features removed that are still there.
  if (ToQKApi::Topol::DeleteRedundant(faces)) return false;
  RemoveDeadTags(faces);
  MergeEdgeChains(faces, fit_tolerance, version);
  int n_faults;
  return mark.KeepIf(!Face::CountCheckFaultsOfFaces(faces, n_faults, /*all=*/false) &&
                     n_faults == 0);
}

}  // namespace

bool NarrowFeatureManager::RemoveOne(NarrowFeature& feature, bool clear_exclusion) {
  // The faces round a feature are checked as it is closed, but a removal can harm the body beyond
  // them, as a face that now clashes with one across the body; the operation's net would then
  // refuse every removal, so each is weighed against the whole body alone.
  const bool weigh = weigh_each_removal && check_faults && body_ != kNullTag;
  if (weigh && !body_faults_) body_faults_ = TallyFaults(body_);
  ScopedMark mark({.clear_exclusion = clear_exclusion});
  if (!feature.Remove(*this)) return false;
  if (!weigh) {
    body_faults_.reset();
  } else if (FaultTally after = TallyFaults(body_); HasNewFault(*body_faults_, after)) {
    feature.ClearRemoved();
    return false;
  } else {
    body_faults_ = std::move(after);
  }
  mark.Keep();
  return true;
}

int NarrowFeatureManager::RemoveFeatures() {
  if (features_.empty()) return kPassDone;
  if (!BeginRemoval(Count(features_))) return kPassFailed;
  GroupInteractingFeatures();
  for (const Group& cluster : clusters_) RemoveCluster(cluster);
  for (const Group& component : components_) ReplaceComponentFaces(component);
  body_faults_.reset();
  const int result = RemoveSingleFeatures();
  return EndRemoval() ? result : kPassFailed;
}

void NarrowFeatureManager::GroupInteractingFeatures() {
  clustered_features_.clear();
  clusters_.clear();
  components_.clear();
  if (!group_interacting_) return;

  // The keys count from 1, since 0 is no tag.
  BoxTree boxes;
  for (int i = 0; i < Count(features_); ++i) {
    if (Box3 box; features_[i].FindBox(box)) boxes.Insert(i + 1, box);
  }
  TagGraph interactions;
  for (int i = 0; i < Count(features_); ++i) {
    std::vector<Tag> keys;
    if (!boxes.FindOverlapping(i + 1, keys, kLinearResolution)) continue;
    for (int key : keys) {
      if (FeaturesInteract(features_[i], features_[key - 1]))
        interactions.AddEdgeAndNodes(i, key - 1);
    }
    boxes.Remove(i + 1);
  }

  std::vector<Group> groups;
  interactions.ConnectedComponents(groups, /*keep_singletons=*/false);
  for (const Group& group : groups) {
    double width = 0;
    for (int i : group) width += features_[i].Width();
    if (tolerance_ > width) {
      clusters_.push_back(group);
      clustered_features_.insert(group.begin(), group.end());
    } else if (VersionAtLeast(version_, Release(32, 0, 7))) {
      components_.push_back(group);
    }
  }
}

NarrowFeatureManager::Group NarrowFeatureManager::OrderByWidth(Group group) const {
  if (!VersionAtLeast(version_, Release(16, 1))) return group;
  std::vector<double> widths;
  for (int i : group) widths.push_back(features_[i].Width());
  HeapSortWithIndices(widths, group, /*ascending=*/true);
  return group;
}

std::set<Tag> NarrowFeatureManager::ClusterFaces(const Group& cluster) const {
  std::set<Tag> faces;
  for (int i : cluster) {
    for (Tag edge : features_[i].BoundaryEdges())
      ToQKApi::Edge::AskFacesOfEdgeList(CurrentDescendants(edge), faces, /*keep=*/true);
  }
  return faces;
}

// The members are checked together, for the model need not be sound between their removals.
void NarrowFeatureManager::RemoveCluster(const Group& cluster) {
  const std::set<Tag> faces = check_faults ? ClusterFaces(cluster) : std::set<Tag>{};
  const std::vector<CheckRecord> faults = FaultsOfLiveFaces(faces);
  ScopedMark mark({.clear_exclusion = true});

  const bool checking = std::exchange(check_faults, false);
  const bool succeeded = RemoveClusterMembers(OrderByWidth(cluster));
  check_faults = checking;

  if (!VersionAtLeast(version_, Release(28, 1)) ||
      (succeeded && !AreFaultsNew(faults, FaultsOfLiveFaces(faces))))
    return mark.Keep();
  for (int i : cluster) features_[i].ClearRemoved();
}

// From 30.0.0 a member that fails is undone alone, and that is no failure of the cluster.
bool NarrowFeatureManager::RemoveClusterMembers(const Group& order) {
  for (int i : order) {
    NarrowFeature& feature = features_[i];
    if (feature.IsRemoved()) continue;
    if (VersionAtLeast(version_, Release(30, 0))) {
      RemoveOne(feature, /*clear_exclusion=*/false);
    } else if (!feature.Remove(*this)) {
      return false;
    }
  }
  return true;
}

// Slivers that lie side by side, and are too wide together to be closed up, may be one face.
void NarrowFeatureManager::ReplaceComponentFaces(const Group& component) {
  if (!features_[component.front()].IsClosed()) return;
  std::vector<Tag> faces;
  for (int i : component) faces.push_back(features_[i].AskFace(*this));
  if (std::ranges::count(faces, kNullTag)) return;
  const double fit_tolerance =
      std::max(kFitTolerancePerWidthBound * tolerance_, kLeastFitTolerance);
  if (!MergeFacesOnOneSurface(faces, fit_tolerance, version_)) return;
  for (int i : component) features_[i].MarkRemoved();
}

int NarrowFeatureManager::RemoveSingleFeatures() {
  Group singles = IndexRange(features_.size());
  std::erase_if(singles, [&](int i) { return clustered_features_.contains(i); });
  size_t n_left = 0;
  for (int i : OrderByWidth(singles)) {
    if (!features_[i].IsRemoved() &&
        !RemoveOne(features_[i], /*clear_exclusion=*/true))
      ++n_left;
  }
  if (n_left == 0 || VersionAtLeast(version_, Release(27, 1))) return kPassDone;
  return n_left == singles.size() ? kPassFailed : kSomeRemoved;
}

}  // namespace qmr
