#include "core/features/entities/driver.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "core/algo/query/fault_tally.h"
#include "core/features/chains/loop_edge_chain_finder.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/entities/clusters.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/features/narrow/gash_manager.h"
#include "core/features/slivers/sliver_face_finder.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/memory.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

using Options = QMR_BODY_remove_small_entity_o_t;
using Places = FaceNarrowFeatureManager::Places;

// Two tolerances closer than this are one, and the slivers and spikes are found together.
constexpr double kSameTolerance = 1e-8;
// The greatest turn from one edge of a chain to the next in the loop walk.
constexpr double kChainTurnTolerance = 0.5;

bool IsOn(QK_LOGICAL_t option) { return option == QK_LOGICAL_true; }

// A caller's list with a count but no array holds no entries.
template <class T>
std::span<const T> Entries(int count, const T* items) {
  return ArrayOf(count, items);
}

// From the caller's place through the feature to the place in the results.
InputIndex Compose(const Places& input_to_feature, const Places& feature_to_result) {
  InputIndex index;
  for (const auto& [input, feature] : input_to_feature) {
    if (const auto result = feature_to_result.find(feature); result != feature_to_result.end())
      index[input] = result->second;
  }
  return index;
}

void ClearSlivers(SmallEntityRemover& run) {
  run.sliver_faces.clear();
  run.sliver_widths.clear();
  run.sliver_removed.clear();
  run.sliver_input_index.clear();
}

void ClearSpikes(SmallEntityRemover& run) {
  run.spikes.clear();
  run.spike_removed.clear();
  run.spike_input_index.clear();
}

// Faces that a pass has deleted must not reach the next, whose searches would fail on their tags
// and give up what they found on the living faces too.
void DropDeadFaces(SmallEntityRemover& run) {
  std::erase_if(run.faces, [](Tag face) { return !IsEntityAlive(face); });
}

void DropRemovedSliverFaces(SmallEntityRemover& run) {
  for (const SmallEntityResult& result : run.AskSliverFaceResults()) {
    if (result.status != SmallEntityResult::kRemoved) continue;
    for (Tag face : result.topols) std::erase(run.faces, face);
  }
}

// A manager over the faces of the run. `all_faces` searches for spikes, `narrow_faces_only` for
// slivers.
struct FaceManager : FaceNarrowFeatureManager {
  FaceManager(const SmallEntityRemover& run, double tolerance, bool all, bool narrow_only)
      : FaceNarrowFeatureManager(run.faces, tolerance, kNarrowAspectBound, run.version) {
    heal_wounds = run.options->heal_wound == QMR_EDGE_heal_wound_yes;
    weigh_each_removal = run.weigh_each_removal;
    all_faces = all;
    narrow_faces_only = narrow_only;
  }
};

void ReadSliverResults(SmallEntityRemover& run, const FaceNarrowFeatureManager& manager,
                       const Places& input_to_feature) {
  Places positions;
  manager.SliverResults(run.sliver_faces, run.sliver_widths, &positions);
  run.sliver_input_index = Compose(input_to_feature, positions);
}

void ReadSpikeResults(SmallEntityRemover& run, const FaceNarrowFeatureManager& manager,
                      const Places& input_to_feature) {
  Places positions;
  run.spikes = manager.SpikeFeatures(&positions);
  run.spike_input_index = Compose(input_to_feature, positions);
}

int RemoveSmallFacesPass(SmallEntityRemover& run) {
  const Options& o = *run.options;
  if (!IsOn(o.remove_small_faces)) return 0;
  const std::span given = Entries(o.n_small_faces, o.small_faces);
  const SmallFaceFinder finder(given.empty() ? run.faces : std::vector(given.begin(), given.end()),
                               o.face_size, run.version);
  finder.FindSmallFaces(run.small_faces, run.small_face_sizes,
                        given.empty() ? nullptr : &run.small_face_input_index);
  return finder.RemoveSmallFaces(run.small_faces, run.small_face_sizes, run.small_face_removed,
                                 o.heal_wound == QMR_EDGE_heal_wound_yes);
}

// Slivers and spikes at one tolerance, with one manager. A kind that the caller listed is not
// searched for.
int JointSliversAndSpikes(SmallEntityRemover& run, bool gave_slivers, bool gave_spikes) {
  const Options& o = *run.options;
  FaceManager manager(run, std::max(o.sliver_tolerance, o.spike_tolerance), !gave_spikes,
                      !gave_slivers);
  if (!(gave_slivers && gave_spikes) &&
      manager.FindFeatures() == NarrowFeatureManager::kPassFailed) {
    ClearSlivers(run);
    ClearSpikes(run);
    return 1;
  }
  Places sliver_inputs, spike_inputs;
  if (gave_slivers)
    manager.TakeSliverFaces(Entries(o.n_sliver_faces, o.sliver_faces), &sliver_inputs);
  if (gave_spikes) manager.TakeSpikes(Entries(o.n_spikes, o.spikes), &spike_inputs);
  ReadSliverResults(run, manager, sliver_inputs);
  ReadSpikeResults(run, manager, spike_inputs);
  manager.RemoveFeatures();
  run.sliver_removed = manager.SliverRemovedFlags();
  run.spike_removed = manager.SpikeRemovedFlags();
  DropRemovedSliverFaces(run);
  return 0;
}

int SliverRun(SmallEntityRemover& run) {
  const Options& o = *run.options;
  FaceManager manager(run, o.sliver_tolerance, false, true);
  const std::span given = Entries(o.n_sliver_faces, o.sliver_faces);
  Places inputs;
  if (!given.empty()) {
    manager.TakeSliverFaces(given, &inputs);
  } else if (manager.FindFeatures() == NarrowFeatureManager::kPassFailed) {
    ClearSlivers(run);
    return 1;
  }
  ReadSliverResults(run, manager, inputs);
  manager.RemoveFeatures();
  run.sliver_removed = manager.SliverRemovedFlags();
  DropRemovedSliverFaces(run);
  return 0;
}

int SpikeRun(SmallEntityRemover& run) {
  const Options& o = *run.options;
  FaceManager manager(run, o.spike_tolerance, true, false);
  const std::span given = Entries(o.n_spikes, o.spikes);
  Places inputs;
  if (!given.empty()) {
    manager.TakeSpikes(given, &inputs);
  } else if (manager.FindFeatures() == NarrowFeatureManager::kPassFailed) {
    ClearSpikes(run);
    return 1;
  }
  ReadSpikeResults(run, manager, inputs);
  manager.RemoveFeatures();
  run.spike_removed = manager.SpikeRemovedFlags();
  return 0;
}

int RemoveSliversAndSpikesPass(SmallEntityRemover& run) {
  const Options& o = *run.options;
  const bool want_slivers = IsOn(o.remove_sliver_faces), want_spikes = IsOn(o.remove_spikes);
  const bool gave_slivers = want_slivers && (o.n_sliver_faces > 0 || o.sliver_faces);
  const bool gave_spikes = want_spikes && (o.n_spikes > 0 || o.spikes);
  if (want_slivers && want_spikes &&
      std::abs(o.sliver_tolerance - o.spike_tolerance) < kSameTolerance)
    return JointSliversAndSpikes(run, gave_slivers, gave_spikes);
  int result = 0;
  if (want_slivers) result = std::max(result, SliverRun(run));
  if (want_spikes) result = std::max(result, SpikeRun(run));
  return result;
}

// Marks each edge of the caller's chains with the length that the caller gave it, and takes the
// chains as they are. A chain given without lengths marks nothing: there is no length to read.
void TakeGivenChains(SmallEntityRemover& run) {
  const Options& o = *run.options;
  for (const QMR_BODY_edge_chain_r_t& chain : Entries(o.n_edge_chains, o.edge_chains)) {
    std::vector<Tag>& edges = run.edge_chains.emplace_back();
    for (int i = 0; i < chain.n_edges && chain.edges; ++i) {
      edges.push_back(chain.edges[i]);
      if (chain.length) TinyFeatureEdgeAttrib(chain.edges[i]).SetSmallEdgeLength(chain.length[i]);
    }
  }
}

int RemoveSmallEdgeChainsPass(SmallEntityRemover& run) {
  const Options& o = *run.options;
  if (!IsOn(o.remove_small_edges)) return 0;
  const std::span given = Entries(o.n_edge_chains, o.edge_chains);
  if (!VersionAtLeast(run.version, Release(27, 0))) {
    const LoopEdgeChainFinder finder(run.faces, o.min_length, kChainTurnTolerance);
    if (given.empty()) {
      if (int code = finder.FindChains(run.edge_chains)) return code;
    } else {
      TakeGivenChains(run);
    }
    return finder.RemoveChains(run.edge_chains, run.edge_chain_lengths, run.edge_chain_removed);
  }
  SmallEdgeChainFinder finder(run.faces, o.min_length, run.tolerance, o.fitting_tolerance,
                              run.version);
  finder.weigh_each_removal = run.weigh_each_removal;
  bool found = true;
  if (!given.empty()) {
    run.edge_chain_input_index = finder.SetChains(given);
  } else {
    found = finder.FindChains();
  }
  if (found) {
    run.edge_chains = finder.GetChains(&run.edge_chain_lengths);
    if (finder.RemoveChains()) {
      run.edge_chain_removed = finder.GetChainValidity();
      return 0;
    }
  }
  run.edge_chain_removed.assign(run.edge_chains.size(), false);
  return 1;
}

// The caller's gashes as features. One that lacks a side is passed over: there is nothing to
// close it along, and a feature left empty would only fail the removal of the others.
std::vector<NarrowFeature> GivenGashes(const SmallEntityRemover& run) {
  const Options& o = *run.options;
  std::vector<NarrowFeature> gashes;
  for (const QMR_BODY_gashes_r_t& given : Entries(o.n_gashes, o.gashes)) {
    NarrowFeature gash(run.version);
    if (gash.SetFromSides(ArrayOf(given.n_tip_edges, given.tip_edges),
                          ArrayOf(given.n_tail_edges, given.tail_edges),
                          ArrayOf(given.n_edges_on_inward_side, given.edges_on_inward_side),
                          ArrayOf(given.n_edges_on_outward_side, given.edges_on_outward_side),
                          given.width))
      gashes.push_back(std::move(gash));
  }
  return gashes;
}

int RemoveGashesPass(SmallEntityRemover& run) {
  const Options& o = *run.options;
  if (!IsOn(o.remove_gashes)) return 0;
  std::optional<GashManager> manager;
  int code;
  if (o.n_gashes > 0) {
    manager.emplace(o.gash_width_bound, GivenGashes(run), run.version);
    manager->heal_wounds = o.heal_wound == QMR_EDGE_heal_wound_yes;
    manager->weigh_each_removal = run.weigh_each_removal;
    code = manager->RemoveFeatures();
  } else {
    DebugTrace(0, "Identifying and removing gashes\n");
    manager.emplace(run.faces, o.gash_width_bound, o.gash_aspect_bound, run.version);
    manager->heal_wounds = o.heal_wound == QMR_EDGE_heal_wound_yes;
    manager->weigh_each_removal = run.weigh_each_removal;
    code = manager->FindAndRemoveFeatures();
  }
  if (code == NarrowFeatureManager::kPassFailed) return 1;
  run.gashes = manager->Features();
  return 0;
}

// ---- Releases before 16.1 ----

// The trace of each stage of the run ends with a blank line.
void EndLegacyStage() { DebugTrace(0, "\n"); }

// The finders of the kinds that are switched on, made on the faces as they are before any removal.
struct LegacyFinders {
  explicit LegacyFinders(const SmallEntityRemover& run) {
    const Options& o = *run.options;
    if (IsOn(o.remove_small_edges)) chains.emplace(run.faces, o.min_length, kChainTurnTolerance);
    if (IsOn(o.remove_small_faces)) faces.emplace(run.faces, o.face_size, run.version);
    if (IsOn(o.remove_sliver_faces)) slivers.emplace(run.faces, o.sliver_tolerance, run.version);
  }

  std::optional<LoopEdgeChainFinder> chains;
  std::optional<SmallFaceFinder> faces;
  std::optional<SliverFaceFinder> slivers;
};

void FindOrTakeLegacyFeatures(SmallEntityRemover& run, const LegacyFinders& finders) {
  const Options& o = *run.options;
  if (IsOn(o.remove_small_edges)) {
    if (o.n_edge_chains == 0) {
      DebugTrace(0, "Identifying small edge chains\n");
      finders.chains->FindChains(run.edge_chains);
    } else {
      DebugTrace(0, "Using input small edge chains\n");
      TakeGivenChains(run);
    }
    EndLegacyStage();
  }
  if (IsOn(o.remove_small_faces)) {
    if (o.n_small_faces != 0) {
      DebugTrace(0, "Using input small faces\n");
      for (Tag face : Entries(o.n_small_faces, o.small_faces)) {
        run.small_faces.push_back(face);
        run.small_face_sizes.push_back(0);
        TinyFeatureFaceAttrib(face).SetSmall(0);
      }
    } else {
      DebugTrace(0, "Identifying small faces\n");
      finders.faces->FindSmallFaces(run.small_faces, run.small_face_sizes);
    }
    EndLegacyStage();
  }
  if (IsOn(o.remove_sliver_faces)) {
    if (o.n_sliver_faces != 0) {
      DebugTrace(0, "Using input sliver faces\n");
      for (Tag face : Entries(o.n_sliver_faces, o.sliver_faces)) {
        run.sliver_faces.push_back(face);
        run.sliver_widths.push_back(0);
        TinyFeatureFaceAttrib(face).SetSliver(0);
      }
    } else {
      DebugTrace(0, "Identifying sliver faces\n");
      finders.slivers->FindSliverFaces(run.sliver_faces, run.sliver_widths);
    }
    EndLegacyStage();
  }
  if (IsOn(o.remove_spikes) && o.n_spikes != 0) {
    DebugTrace(0, "Using input spikes\n");
    for (const QMR_BODY_spikes_r_t& given : Entries(o.n_spikes, o.spikes)) {
      Spike spike{.width = given.width, .tolerance = o.spike_tolerance, .version = run.version};
      if (ValidateInputSpike(ArrayOf(given.n_edges, given.edges), spike) != 0) continue;
      run.legacy_spikes.push_back(std::move(spike));
      run.legacy_spike_values.push_back(given.width);
    }
    EndLegacyStage();
  }
}

void RemoveLegacyGashes(SmallEntityRemover& run) {
  const Options& o = *run.options;
  std::optional<GashManager> manager;
  int code;
  if (o.n_gashes < 1) {
    DebugTrace(0, "Identifying and removing gashes\n");
    manager.emplace(run.body, o.gash_width_bound, o.gash_aspect_bound, run.version);
    code = manager->FindAndRemoveFeatures();
  } else {
    DebugTrace(0, "Simply removing gashes\n");
    manager.emplace(o.gash_width_bound, GivenGashes(run), run.version);
    code = manager->RemoveFeatures();
  }
  if (code != NarrowFeatureManager::kPassFailed) run.gashes = manager->RemovedFeatures();
}

void RemoveLegacyClusters(SmallEntityRemover& run) {
  const Options& o = *run.options;
  DebugTrace(0, "Identifying clusters\n");
  IdentifyClusters(run);
  DebugTrace(0, "Removing clusters\n");
  const ClusterTolerances tolerances{.face_size = o.face_size, .min_length = o.min_length};
  // A removal may change the clusters of the run, so each is removed from a copy.
  const std::vector<SmallEntityCluster> clusters = run.clusters;
  for (const SmallEntityCluster& cluster : clusters)
    RemoveSmallEntityCluster(run, cluster, tolerances);
}

// Finds every kind first, then removes them kind by kind, and last of all what is left of them in
// clusters. The results of the removers are not looked at.
int RemoveSmallEntitiesPasses(SmallEntityRemover& run) {
  const Options& o = *run.options;
  LegacyFinders finders(run);
  FindOrTakeLegacyFeatures(run, finders);

  if (IsOn(o.remove_small_edges)) {
    DebugTrace(0, "Removing Small Edge Chains\n");
    finders.chains->RemoveChains(run.edge_chains, run.edge_chain_lengths, run.edge_chain_removed);
    EndLegacyStage();
  }
  if (IsOn(o.remove_small_faces)) {
    DebugTrace(0, "Removing small faces\n");
    finders.faces->RemoveSmallFaces(run.small_faces, run.small_face_sizes, run.small_face_removed,
                                    false);
    EndLegacyStage();
  }
  if (IsOn(o.remove_sliver_faces)) {
    DebugTrace(0, "Removing sliver faces\n");
    finders.slivers->RemoveSliverFaces(run.sliver_faces, run.sliver_widths, run.sliver_removed);
    EndLegacyStage();
  }
  if (IsOn(o.remove_spikes)) {
    SpikeRemover spikes(run.faces, o.spike_tolerance, run.legacy_spikes, run.legacy_spike_values,
                        run.spike_removed, run.version);
    if (o.n_spikes == 0) {
      DebugTrace(0, "Identifying spikes\n");
      spikes.IdentifySpikes();
    }
    DebugTrace(0, "Removing spikes\n");
    spikes.RemoveSpikes();
    EndLegacyStage();
  }
  if (IsOn(o.remove_gashes)) {
    RemoveLegacyGashes(run);
    EndLegacyStage();
  }
  RemoveLegacyClusters(run);
  EndLegacyStage();
  run.DeleteTinyFeatureAttribs();
  return 0;
}

using Pass = int (*)(SmallEntityRemover&);

// Runs a pass over the whole body at once, and keeps it when it leaves the body no more faults of
// any state than `faults`, which then become the body's. Otherwise the pass is undone, with what it
// wrote to the run, and run again weighing each of its removals against the whole body, so that
// only a body that some removal harms pays for a check of the body after each.
void RunPass(SmallEntityRemover& run, Pass pass, FaultTally& faults) {
  const SmallEntityRemover before = run;
  {
    ScopedMark mark;
    if (!mark.made()) {
      pass(run);
      faults = TallyFaults(run.body);
      return;
    }
    pass(run);
    if (!ChangedSinceMark(mark.tag())) return mark.Keep();
    FaultTally after = TallyFaults(run.body);
    if (!HasNewFault(faults, after)) {
      faults = std::move(after);
      return mark.Keep();
    }
  }
  run = before;
  run.weigh_each_removal = true;
  pass(run);
  run.weigh_each_removal = false;
  faults = TallyFaults(run.body);
}

}  // namespace

bool AnyRemovalRequested(const SmallEntityRemover& run) {
  const Options& o = *run.options;
  return IsOn(o.remove_small_edges) || IsOn(o.remove_small_faces) || IsOn(o.remove_spikes) ||
         IsOn(o.remove_sliver_faces) || IsOn(o.remove_gashes);
}

int RemoveSmallEntities(SmallEntityRemover& run) {
  if (!run.options) return 1;
  if (!VersionAtLeast(run.version, Release(16, 1))) return RemoveSmallEntitiesPasses(run);
  constexpr Pass kSmallFaces = RemoveSmallFacesPass, kSliversAndSpikes = RemoveSliversAndSpikesPass,
                 kChains = RemoveSmallEdgeChainsPass, kGashes = RemoveGashesPass;
  constexpr Pass kLatestOrder[] = {kSmallFaces, kSliversAndSpikes, kChains, kGashes};
  constexpr Pass kOrderBefore28[] = {kChains, kSmallFaces, kSliversAndSpikes, kGashes};
  FaultTally faults = run.guard_removals ? TallyFaults(run.body) : FaultTally{};
  for (Pass pass : VersionAtLeast(run.version, Release(28, 0)) ? kLatestOrder : kOrderBefore28) {
    DropDeadFaces(run);
    if (run.guard_removals) {
      RunPass(run, pass, faults);
    } else {
      pass(run);
    }
  }
  return 0;
}

}  // namespace qmr
