// The working record of one run that finds or removes small features.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "core/math/tag.h"
#include "qmr/small_features.h"

namespace qmr {

struct NarrowFeature;
struct Spike;

// A feature found by QMR_TOPOL_find_small_ents.
struct SmallFeature {
  enum Kind { kSmallFace, kSliverFace, kSpike, kCompactFace, kEdgeChain };

  Kind kind = kSmallFace;
  Tag topol = kNullTag;  // The face; for a chain, the body.
  double scale = 0;
  double tolerance = 0;
  std::array<std::vector<Tag>, 4> topols{};  // The edges of a chain are the second list.
};

// Small features that touch, and can only be removed together.
struct SmallEntityCluster {
  std::vector<Tag> cluster_small_faces;
  std::vector<Tag> cluster_sliver_faces;
  std::vector<Tag> cluster_small_edges;
  std::vector<int> cluster_spikes;  // Places in `legacy_spikes`.
  int version = 0;
};

// What became of one feature.
struct SmallEntityResult {
  enum Status { kRemoved, kNotRemoved, kNotFound };

  std::vector<Tag> topols;  // One face, or the edges of a chain or a spike.
  double size = 0;
  Status status = kNotFound;
};

// From the place of a feature in the caller's list to its place among those found.
using InputIndex = std::map<int, int>;

// Fill it with RemoveSmallEntities or FindSmallFeatures, then ask for the results. The options are
// borrowed. `body` is null, or `faces` empty, when the kernel cannot say.
struct SmallEntityRemover {
  using RemoveOptions = QMR_BODY_remove_small_entity_o_t;
  using FindOptions = QMR_TOPOL_find_small_ents_o_t;

  // Where no tolerance is given it is the options' `min_length`.
  SmallEntityRemover(Tag body, const RemoveOptions* options, int version);
  SmallEntityRemover(Tag body, const RemoveOptions* options, double tolerance, int version);
  SmallEntityRemover(std::vector<Tag> faces, const RemoveOptions* options, int version);
  SmallEntityRemover(Tag body, const FindOptions* options, int version);
  SmallEntityRemover(std::vector<Tag> faces, const FindOptions* options, int version);
  ~SmallEntityRemover();

  // Where the caller listed features of the kind there is a result for each, in the caller's order;
  // otherwise one for each that was found. There are none without options for removal.
  std::vector<SmallEntityResult> AskSliverFaceResults() const;
  std::vector<SmallEntityResult> AskSmallFaceResults() const;
  std::vector<SmallEntityResult> AskSpikeResults() const;
  std::vector<SmallEntityResult> AskEdgeChainResults() const;
  // One for each gash. Its topols are the edges that the removal deleted.
  std::vector<SmallEntityResult> AskGashResults() const;

  // None without options for finding.
  std::vector<SmallFeature> AskSmallFeatures() const;

  // From every edge, face and vertex of the body. Returns the code of the inquiry for the vertices.
  int DeleteTinyFeatureAttribs();

  std::vector<SmallFeature> features;
  Tag body = kNullTag;
  std::vector<Tag> faces;
  const FindOptions* find_options = nullptr;
  const RemoveOptions* options = nullptr;
  double tolerance = 0;
  std::vector<SmallEntityCluster> clusters;
  int version = 0;

  // For each kind, the features, their sizes and their flags run in parallel.
  std::vector<Tag> sliver_faces;
  std::vector<double> sliver_widths;
  std::vector<bool> sliver_removed;
  InputIndex sliver_input_index;

  std::vector<Tag> small_faces;
  std::vector<double> small_face_sizes;
  std::vector<bool> small_face_removed;
  InputIndex small_face_input_index;

  std::vector<NarrowFeature> spikes;
  std::vector<bool> spike_removed;
  InputIndex spike_input_index;

  std::vector<NarrowFeature> gashes;

  // The spikes of releases before 16.1; their flags are `spike_removed`.
  std::vector<Spike> legacy_spikes;
  std::vector<double> legacy_spike_values;

  std::vector<std::vector<Tag>> edge_chains;
  std::vector<double> edge_chain_lengths;
  std::vector<bool> edge_chain_removed;
  InputIndex edge_chain_input_index;

  // Whether a pass that leaves the body with more faults of some state than it had is undone and
  // run again, weighing each of its removals against the faults of the whole body.
  bool guard_removals = false;
  // Whether the passes weigh each removal so; set while a pass runs again.
  bool weigh_each_removal = false;
};

}  // namespace qmr
