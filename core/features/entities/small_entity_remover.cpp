/*
 * Sets up the record of a run and, after the passes have filled it, turns its parallel lists into
 * one result per feature. The constructors settle the body, the faces and the tolerance; the
 * passes in driver.cpp then write the features, flags and input indices. Most Ask methods hand
 * those to Convert, which chooses between answering per entry of the caller's list and per feature
 * found. Spikes before 16.1 and gashes are listed directly. The options are read again at that
 * time, so they and the caller's arrays must outlive the last question.
 */
#include "core/features/entities/small_entity_remover.h"

#include <span>

#include "core/features/narrow/narrow_feature.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/memory.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Where a run has no options to give it one.
constexpr double kDefaultTolerance = 1e-8;

// On a failed inquiry the list is emptied, so that no partial list reaches a pass.
std::vector<Tag> FacesOfBody(Tag body) {
  std::vector<Tag> faces;
  if (Body::AskFaces(body, faces) != 0) faces.clear();
  return faces;
}

// Only the first face is asked, so the faces given for a run must all belong to one body.
Tag BodyOfFirstFace(const std::vector<Tag>& faces) {
  Tag body = kNullTag;
  if (faces.empty() || Face::AskBody(faces.front(), body) != 0) return kNullTag;
  return body;
}

SmallEntityResult::Status StatusOf(bool removed) {
  return removed ? SmallEntityResult::kRemoved : SmallEntityResult::kNotRemoved;
}

// The results of one kind: for each of the caller's entities where the caller listed them and the
// kind is switched on, else for each that was found.
struct KindResults {
  bool switched_on;
  int gate;  // The release from which the caller's list is followed.
  int given_count;
  bool given;
  // Both references point into the run, so this record must not outlive the call that it is built
  // for.
  const InputIndex& input_index;
  const std::vector<bool>& removed;
  size_t found_count;
};

// `found(j)` builds a result from a place among the features found, and `given(i)` yields the
// entities of a place in the caller's list. With three faces given and an index of {0: 0, 2: 1},
// the results are found 0, then kNotFound with the caller's second face and size 0, then found 1.
// Two places that map to the same feature each get its result.
std::vector<SmallEntityResult> Convert(const KindResults& kind, int version, const auto& found,
                                       const auto& given) {
  std::vector<SmallEntityResult> results;
  // All four conditions must hold. A count of 3 with a null array falls back to the features
  // found, so `given(i)` never indexes a null array.
  const bool per_input =
      kind.switched_on && kind.given_count >= 1 && kind.given && VersionAtLeast(version, kind.gate);
  const auto found_result = [&](int j) {
    SmallEntityResult result = found(j);
    // A pass that stopped early may leave fewer flags than features. With two flags for three
    // features, the third counts as not removed.
    result.status = StatusOf(j < std::ssize(kind.removed) && kind.removed[j]);
    return result;
  };
  if (!per_input) {
    for (size_t j = 0; j < kind.found_count; ++j) results.push_back(found_result(int(j)));
    return results;
  }
  for (int i = 0; i < kind.given_count; ++i) {
    const auto place = kind.input_index.find(i);
    if (place != kind.input_index.end()) {
      results.push_back(found_result(place->second));
    } else {
      results.push_back({.topols = given(i), .size = 0, .status = SmallEntityResult::kNotFound});
    }
  }
  return results;
}

std::vector<Tag> EdgesOf(const auto& record) {
  const std::span edges = ArrayOf(record.n_edges, record.edges);
  return {edges.begin(), edges.end()};
}

}  // namespace

SmallEntityRemover::SmallEntityRemover(Tag body, const RemoveOptions* options, int version)
    : SmallEntityRemover(body, options, options ? options->min_length : kDefaultTolerance,
                         version) {}

// An explicit tolerance does not replace `min_length` in the options: the chain pass hands both to
// its finder from release 27.0 on.
SmallEntityRemover::SmallEntityRemover(Tag body, const RemoveOptions* options, double tolerance,
                                       int version)
    : body(body),
      faces(FacesOfBody(body)),
      options(options),
      tolerance(tolerance),
      version(version) {}

// Members are initialised in the order of their declaration, and `body` is declared before
// `faces`. BodyOfFirstFace therefore reads the parameter before it is moved from; with the
// declarations swapped it would see an empty list and give a null body.
SmallEntityRemover::SmallEntityRemover(std::vector<Tag> faces, const RemoveOptions* options,
                                       int version)
    : body(BodyOfFirstFace(faces)),
      faces(std::move(faces)),
      options(options),
      tolerance(options ? options->min_length : kDefaultTolerance),
      version(version) {}

// `options` stays null and `tolerance` stays 0 in a run that finds, so every question about
// removal results gets an empty answer.
SmallEntityRemover::SmallEntityRemover(Tag body, const FindOptions* options, int version)
    : body(body), faces(FacesOfBody(body)), find_options(options), version(version) {}

SmallEntityRemover::SmallEntityRemover(std::vector<Tag> faces, const FindOptions* options,
                                       int version)
    : body(BodyOfFirstFace(faces)),
      faces(std::move(faces)),
      find_options(options),
      version(version) {}

// Defined here because the header only forward-declares NarrowFeature and Spike, and destroying
// the vectors of them needs the complete types. Declaring it also suppresses the implicit moves,
// so a run is always copied.
SmallEntityRemover::~SmallEntityRemover() = default;

// Also called in the middle of a run: driver.cpp uses it to drop removed slivers from `faces`, so
// the flags and the input index must be written before that.
std::vector<SmallEntityResult> SmallEntityRemover::AskSliverFaceResults() const {
  if (!options) return {};
  return Convert(
      {options->remove_sliver_faces == QK_LOGICAL_true, Release(16, 1), options->n_sliver_faces,
       options->sliver_faces != nullptr, sliver_input_index, sliver_removed, sliver_faces.size()},
      version,
      [&](int j) {
        return SmallEntityResult{.topols = {sliver_faces[j]}, .size = sliver_widths[j]};
      },
      [&](int i) { return std::vector<Tag>{options->sliver_faces[i]}; });
}

std::vector<SmallEntityResult> SmallEntityRemover::AskSmallFaceResults() const {
  if (!options) return {};
  return Convert(
      {options->remove_small_faces == QK_LOGICAL_true, Release(16, 1), options->n_small_faces,
       options->small_faces != nullptr, small_face_input_index, small_face_removed,
       small_faces.size()},
      version,
      [&](int j) {
        return SmallEntityResult{.topols = {small_faces[j]}, .size = small_face_sizes[j]};
      },
      [&](int i) { return std::vector<Tag>{options->small_faces[i]}; });
}

std::vector<SmallEntityResult> SmallEntityRemover::AskSpikeResults() const {
  if (!options) return {};
  // These releases keep no input index. A given spike that failed validation has no result at all,
  // and those after it move up: if the second of three is rejected, the caller's third is result
  // 1.
  if (!VersionAtLeast(version, Release(16, 1))) {
    std::vector<SmallEntityResult> results;
    for (size_t k = 0; k < legacy_spikes.size(); ++k) {
      results.push_back({.topols = legacy_spikes[k].edges,
                         .size = legacy_spikes[k].width,
                         .status = StatusOf(k < spike_removed.size() && spike_removed[k])});
    }
    return results;
  }
  return Convert(
      {options->remove_spikes == QK_LOGICAL_true, Release(16, 1), options->n_spikes,
       options->spikes != nullptr, spike_input_index, spike_removed, spikes.size()},
      version,
      [&](int j) {
        return SmallEntityResult{.topols = spikes[j].BoundaryEdges(), .size = spikes[j].Width()};
      },
      [&](int i) { return EdgesOf(options->spikes[i]); });
}

// The gate is later than for the other kinds. At 27.0 the finder already fills the index, yet
// results are still listed per chain found; before that no index is written, and following the
// caller's list would report every chain as kNotFound.
std::vector<SmallEntityResult> SmallEntityRemover::AskEdgeChainResults() const {
  if (!options) return {};
  return Convert(
      {options->remove_small_edges == QK_LOGICAL_true, Release(27, 1), options->n_edge_chains,
       options->edge_chains != nullptr, edge_chain_input_index, edge_chain_removed,
       edge_chains.size()},
      version,
      [&](int j) {
        // The lengths can be missing when a pass ended before they were written, and the size is
        // then 0.
        return SmallEntityResult{
            .topols = edge_chains[j],
            .size = j < std::ssize(edge_chain_lengths) ? edge_chain_lengths[j] : 0.0};
      },
      [&](int i) { return EdgesOf(options->edge_chains[i]); });
}

std::vector<SmallEntityResult> SmallEntityRemover::AskGashResults() const {
  if (!options) return {};
  std::vector<SmallEntityResult> results;
  // Each gash carries its own removed state, so no flags or index are needed, and kNotFound never
  // occurs here.
  for (const NarrowFeature& gash : gashes) {
    results.push_back({.topols = gash.DeletedEdges(),
                       .size = gash.Width(),
                       .status = StatusOf(gash.IsRemoved())});
  }
  return results;
}

std::vector<SmallFeature> SmallEntityRemover::AskSmallFeatures() const {
  return find_options ? features : std::vector<SmallFeature>{};
}

// The run for releases before 16.1 calls this last, because clusters grow along the neighbours
// noted on these attributes and would lose them if it came sooner.
int SmallEntityRemover::DeleteTinyFeatureAttribs() {
  std::vector<Tag> entities;
  Body::AskEdges(body, entities);
  for (Tag edge : entities) TinyFeatureEdgeAttrib(edge).DeleteAttribs();
  Body::AskFaces(body, entities);
  for (Tag face : entities) TinyFeatureFaceAttrib(face).DeleteAttribs();
  const int code = Body::AskVertices(body, entities);
  for (Tag vertex : entities) TinyFeatureVertexAttrib(vertex).DeleteAttribs();
  return code;
}

}  // namespace qmr
