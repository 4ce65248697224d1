#pragma once

#include <map>
#include <span>
#include <vector>

#include "core/features/narrow/narrow_feature_manager.h"
#include "qmr/small_features.h"

namespace qmr {

// The ratio of width to length up to which a part of a face counts as a sliver or a spike.
inline constexpr double kNarrowAspectBound = 0.25;

// Finds and removes the narrow parts of faces: slivers, which are closed features, and spikes,
// which are open. It also lists the faces that are narrow or small as a whole. Set the switches,
// run the passes, then read the results.
//
// The search may imprint vertices where the two loops of a face come close.
class FaceNarrowFeatureManager : public NarrowFeatureManager {
 public:
  FaceNarrowFeatureManager(std::span<const Tag> faces, double tolerance, double aspect_bound,
                           int version);
  FaceNarrowFeatureManager(Tag body, double tolerance, double aspect_bound, int version);

  bool all_faces = true;          // Search every face, for spikes.
  bool narrow_faces_only = true;  // Search the narrow faces, for slivers.
  // From release 26.0, list the faces that are narrow but not long, small, or slivers as a whole.
  // The first and the last need `narrow_faces_only`.
  bool collect_compact_faces = false;
  bool collect_small_faces = false;
  bool collect_sliver_faces = false;
  bool preset_sliver_kind = false;  // Take a sliver for convex without asking.

  // ---- Results. Each clears its outputs first. ----

  // From the place of a feature among the features to its place in a result; from the place of an
  // input to that of the feature made of it.
  using Places = std::map<int, int>;

  void SmallFaceResults(std::vector<Tag>& faces, std::vector<double>& radii) const;
  void CompactFaceResults(std::vector<Tag>& faces, std::vector<double>& widths,
                          std::vector<double>& sizes) const;
  // The slivers as a whole, then the face of each closed feature.
  void SliverResults(std::vector<Tag>& faces, std::vector<double>& widths,
                     Places* feature_position = nullptr) const;
  std::vector<bool> SliverRemovedFlags() const;
  // False with `collect_sliver_faces`, which leaves slivers without features.
  bool ClosedFeatures(std::vector<NarrowFeature>& features) const;
  std::vector<NarrowFeature> SpikeFeatures(Places* feature_position = nullptr) const;
  std::vector<bool> SpikeRemovedFlags() const;

  // ---- Features that the caller found earlier. What proves to be none is passed over. ----

  void TakeSliverFaces(std::span<const Tag> faces, Places* input_to_feature = nullptr);
  void TakeSpikes(std::span<const QMR_BODY_spikes_r_t> spikes, Places* input_to_feature = nullptr);

  bool JoinEdges(Tag edge_1, Tag edge_2, Tag face, int kind, double gap) override;
  bool FeatureFace(int feature_index, Tag& face) const override;

 private:
  struct MeasuredFace {
    Tag face;
    double measure;
  };
  struct CompactFace {
    Tag face;
    double width;
    double size;
  };
  struct CandidateLoop {
    std::vector<Tag> edges;
    int type;  // QK_LOOP_type_outer for any that bounds its face from outside.
  };
  struct Imprint {
    Tag new_edge;
    Tag face;  // For whose sake it was made.
  };
  struct LoopRange {
    int first = 0;
    int count = 0;
  };

  bool CollectCandidates() override;
  bool TestCandidate(NarrowFeature& feature, int loop_index) override;
  bool EndFind() override;
  bool BeginRemoval(int feature_count) override;
  bool EndRemoval() override;
  bool FeaturesInteract(const NarrowFeature& a, const NarrowFeature& b) const override;

  // Picks the faces worth a search, and lists those that are narrow or small as a whole.
  bool ScreenFaces(std::span<const Tag> faces, std::vector<Tag>& candidate_faces);
  bool ScreenFace(Tag face, std::span<const Tag> edges);

  void BuildCandidateLoops(std::span<const Tag> candidate_faces);
  // None when the face cannot be asked.
  std::vector<CandidateLoop> FaceCandidateLoops(Tag face);
  // Returns its index.
  int AddCandidateLoop(Tag face, CandidateLoop loop);
  // One cycle round both loops; empty unless they come within the tolerance of each other.
  std::vector<Tag> JoinTwoLoops(Tag face, Tag loop_1, Tag loop_2);
  void InsertImprintedEdges();

  // kFeatureUnclassified when it cannot be told, or the face is null.
  int ClassifyOnFace(const NarrowFeature& feature, Tag face);
  void EnsureKind(NarrowFeature& feature);
  bool ChooseSpikeFace(const NarrowFeature& feature, Tag& face);
  void NoteStubbyFace(Tag face, NarrowFeature& feature);

  bool ListAsSmall(Tag face);
  bool ListAsCompact(Tag face);
  bool IsFeatureGone(const NarrowFeature& feature) const;

  std::vector<MeasuredFace> sliver_faces_;  // With their widths.
  std::vector<MeasuredFace> small_faces_;   // With their radii.
  std::vector<CompactFace> compact_faces_;
  // Faces that join those lists when the search ends, unless they turn out to be slivers.
  std::map<Tag, double> small_face_radii_;
  std::map<Tag, CompactFace> compact_face_sizes_;

  std::map<int, Tag> loop_face_;  // Both by the index of a candidate loop.
  std::map<int, int> loop_type_;
  std::map<Tag, LoopRange> face_loops_;
  std::map<Tag, Imprint> imprinted_edges_;
};

}  // namespace qmr
