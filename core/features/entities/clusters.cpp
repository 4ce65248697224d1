/*
 * Groups small faces, sliver faces, small edges and spikes that neighbour one another, and removes
 * such a group as one step that is rolled back if a member fails. IdentifyClusters starts from
 * faces and spikes that are in no cluster, and ClusterGrowth follows the neighbours stored in
 * their attributes. Small edges only join a cluster and do not start one. A flag on each entity's
 * attribute records membership and is shared by all growths, so it must be set before growth goes
 * on from that entity.
 */
#include "core/features/entities/clusters.h"

#include <algorithm>

#include "core/algo/vertex/collapse.h"
#include "core/features/faces/small_face_removal.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/errors.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

// A cluster with more members is too dense to remove.
constexpr size_t kMostClusterMembers = 10;

// Fills one cluster, starting from a single entity. It holds references only, so the run and the
// cluster must outlive it, and the cluster may be moved away only after growth has ended.
class ClusterGrowth {
 public:
  ClusterGrowth(SmallEntityRemover& run, SmallEntityCluster& cluster)
      : run_(run), cluster_(cluster) {}

  // The start is marked before its neighbours are followed, since they may name it as a neighbour
  // in turn and would add it a second time.
  void StartClusterFromSmallFace(Tag face) {
    cluster_.cluster_small_faces.push_back(face);
    GrowCluster(Mark(TinyFeatureFaceAttrib(face)));
  }
  void StartClusterFromSliverFace(Tag face) {
    cluster_.cluster_sliver_faces.push_back(face);
    GrowCluster(Mark(TinyFeatureFaceAttrib(face)));
  }
  void StartClusterFromSpike(int spike) {
    cluster_.cluster_spikes.push_back(spike);
    GrowCluster(Mark(TipOf(spike)));
  }

 private:
  // Callers may discard the returned handle and build a new one for the same entity later, so the
  // flag has to be kept with the entity and not in the handle.
  template <class Attrib>
  static Attrib Mark(Attrib attrib) {
    attrib.SetClusterisedFlag();
    return attrib;
  }

  // A spike is known by its place in legacy_spikes, but its flag and neighbours are kept at its
  // tip vertex.
  TinyFeatureVertexAttrib TipOf(int spike) const {
    return TinyFeatureVertexAttrib(run_.legacy_spikes[spike].tip);
  }

  // Joins the neighbours that are in no cluster yet, marking them all before it grows from any, so
  // that each ends in one cluster only.
  void GrowCluster(const TinyFeatureAttrib& attrib) {
    const auto unclustered = [](auto items, auto attrib_of) {
      std::erase_if(items, [&](auto item) { return attrib_of(item).IsClusterised(); });
      return items;
    };
    const auto edge_attrib = [](Tag edge) { return TinyFeatureEdgeAttrib(edge); };
    const auto face_attrib = [](Tag face) { return TinyFeatureFaceAttrib(face); };
    const auto tip_attrib = [&](int spike) { return TipOf(spike); };
    std::vector<Tag> edges = unclustered(attrib.AskSmallEdgeNeighbours(), edge_attrib);
    std::vector<Tag> small_faces = unclustered(attrib.AskSmallFaceNeighbours(), face_attrib);
    std::vector<Tag> sliver_faces = unclustered(attrib.AskSliverFaceNeighbours(), face_attrib);
    // The attributes outlive a run, so an index may be one of an earlier run's spikes. It is
    // dropped before its tip is looked up.
    std::vector<int> spikes = attrib.AskSpikeNeighbours();
    std::erase_if(spikes,
                  [&](int spike) { return spike < 0 || spike >= std::ssize(run_.legacy_spikes); });
    spikes = unclustered(std::move(spikes), tip_attrib);
    std::erase_if(edges, [](Tag edge) { return !IsEntityAlive(edge); });
    std::erase_if(small_faces, [](Tag face) { return !IsEntityAlive(face); });
    std::erase_if(sliver_faces, [](Tag face) { return !IsEntityAlive(face); });

    // If a has the neighbours b and c, which also neighbour each other, both are flagged here.
    // Growth from b then no longer finds c, and c is added once.
    const auto join = [](auto& members, const auto& joining, auto attrib_of) {
      for (auto member : joining) {
        members.push_back(member);
        Mark(attrib_of(member));
      }
    };
    join(cluster_.cluster_small_edges, edges, edge_attrib);
    join(cluster_.cluster_small_faces, small_faces, face_attrib);
    join(cluster_.cluster_sliver_faces, sliver_faces, face_attrib);
    join(cluster_.cluster_spikes, spikes, tip_attrib);

    // The recursion ends because each call goes on only from entities that it has just flagged.
    // Nothing limits the size here; a cluster that is too large is turned away at removal.
    for (Tag edge : edges) GrowCluster(edge_attrib(edge));
    for (Tag face : small_faces) GrowCluster(face_attrib(face));
    for (Tag face : sliver_faces) GrowCluster(face_attrib(face));
    for (int spike : spikes) GrowCluster(TipOf(spike));
  }

  SmallEntityRemover& run_;
  SmallEntityCluster& cluster_;
};

// The list of removed flags may be shorter than the list of entities; a place beyond its end
// counts as not removed.
bool IsRemoved(const std::vector<bool>& removed, size_t i) {
  return i < removed.size() && removed[i];
}

size_t MemberCount(const SmallEntityCluster& cluster) {
  return cluster.cluster_small_faces.size() + cluster.cluster_sliver_faces.size() +
         cluster.cluster_small_edges.size() + cluster.cluster_spikes.size();
}

}  // namespace

void IdentifyClusters(SmallEntityRemover& run) {
  const auto grow = [&](auto start) {
    SmallEntityCluster cluster{.version = run.version};
    ClusterGrowth growth(run, cluster);
    start(growth);
    run.clusters.push_back(std::move(cluster));
  };
  // The order of the three loops decides where a cluster starts. A sliver or spike reached from a
  // small face is flagged by then and starts none of its own, while an entity without neighbours
  // forms a cluster of one.
  for (size_t i = 0; i < run.small_faces.size(); ++i) {
    const Tag face = run.small_faces[i];
    if (IsRemoved(run.small_face_removed, i) || TinyFeatureFaceAttrib(face).IsClusterised())
      continue;
    grow([&](ClusterGrowth& growth) { growth.StartClusterFromSmallFace(face); });
  }
  for (size_t i = 0; i < run.sliver_faces.size(); ++i) {
    const Tag face = run.sliver_faces[i];
    if (IsRemoved(run.sliver_removed, i) || !IsEntityAlive(face) ||
        TinyFeatureFaceAttrib(face).IsClusterised())
      continue;
    grow([&](ClusterGrowth& growth) { growth.StartClusterFromSliverFace(face); });
  }
  for (size_t i = 0; i < run.legacy_spikes.size(); ++i) {
    if (IsRemoved(run.spike_removed, i)) continue;
    const Tag tip = run.legacy_spikes[i].tip;
    if (!IsEntityAlive(tip)) {
      DebugTrace(0, "Spike tip is dead!\n");
      continue;
    }
    if (TinyFeatureVertexAttrib(tip).IsClusterised()) continue;
    grow([&](ClusterGrowth& growth) { growth.StartClusterFromSpike(static_cast<int>(i)); });
  }
}

int RemoveSmallEntityCluster(SmallEntityRemover& run, const SmallEntityCluster& cluster,
                             const ClusterTolerances& tolerances) {
  // Ten members are still tried and eleven are not. This comes before any change to the model, so
  // there is nothing to roll back.
  if (MemberCount(cluster) > kMostClusterMembers) {
    DebugTrace(0, "Too dense cluster\n");
    return kLeftAlone;
  }
  DebugTrace(0, "\nTrying to remove cluster\n");
  DebugTrace(0, "Removing cluster of\n");
  DebugTrace(0, "%d Small faces, %d Sliver Faces, %d Small Edges %d Spikes\n",
             cluster.cluster_small_faces.size(), cluster.cluster_sliver_faces.size(),
             cluster.cluster_small_edges.size(), cluster.cluster_spikes.size());
  // The removal writes to these flags by spike index, so there must be one for each spike. Flags
  // already there keep their values.
  if (run.spike_removed.size() < run.legacy_spikes.size())
    run.spike_removed.resize(run.legacy_spikes.size(), false);
  int hinged = 0, invalidated = 0;
  // Works through edges, small faces, spikes and slivers in that order, and the first failure ends
  // it. The counts restart here so that they describe this pass alone.
  const auto remove_all = [&] {
    hinged = invalidated = 0;
    const auto failed = [] {
      DebugTrace(0, "Error in cluster removal,Rollback\n");
      return kFailed;
    };
    for (Tag edge : cluster.cluster_small_edges) {
      if (RepairSingleVertex(edge) != 0) return failed();
    }
    for (Tag face : cluster.cluster_small_faces) {
      if (RemoveSmallFace(face, cluster.version, tolerances.face_size, false) != 0) return failed();
    }
    for (int index : cluster.cluster_spikes) {
      Spike& spike = run.legacy_spikes[index];
      if (spike.hinged) {
        ++hinged;
        continue;
      }
      const SpikeState state = ValidateSpikeFins(spike);
      // Earlier steps for the same cluster can take a spike with them, so one that is gone counts
      // as removed.
      if (state == SpikeState::kGone) {
        run.spike_removed[index] = true;
        continue;
      }
      if (state == SpikeState::kBroken) {
        ++invalidated;
        continue;
      }
      spike.check_neighbours = false;
      const int result = RemoveSpike(spike);
      if (result == 0) {
        run.spike_removed[index] = true;
      } else if (result == kLeftAlone && spike.hinged) {
        // The attempt itself can find the spike hinged. That is tolerated like a spike hinged from
        // the start, whereas any other nonzero result fails the whole cluster.
        DebugTrace(0, "Unhinged spike num %d has been hinged\n", index);
        ++hinged;
      } else {
        return failed();
      }
    }
    for (Tag face : cluster.cluster_sliver_faces) {
      std::vector<Tag> touched_edges;
      SliverFaceRecord record(
          face, tolerances.min_length, cluster.version,
          {.check_spokes = false, .retrim_edges = true, .try_chain_collapse = true});
      if (RemoveSliver(record, touched_edges) != 0) return failed();
    }
    return 0;
  };
  const int status = ProtectedRemoval(remove_all);
  if (hinged > 0) DebugTrace(0, "No attempt to remove  %d hinged spikes\n", hinged);
  if (invalidated > 0) DebugTrace(0, "No attempt to remove  %d invalidated spikes\n", invalidated);
  if (status == 0) {
    // Zero does not mean that every member is gone, as hinged and invalidated spikes are skipped
    // without failing. A cluster of two hinged spikes returns zero but prints no success.
    if (size_t(hinged) < MemberCount(cluster)) DebugTrace(0, "Cluster Removed successfully\n");
    return 0;
  }
  // The rollback took back the spikes that the cluster had removed.
  for (int index : cluster.cluster_spikes) run.spike_removed[index] = false;
  DebugTrace(0, "Failed to remove cluster\n");
  return status;
}

}  // namespace qmr
