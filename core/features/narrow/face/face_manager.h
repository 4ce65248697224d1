#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/features/narrow/narrow_feature_manager.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/interval.h"
#include "qmr/small_features.h"

namespace qmr {

// The ratio of width to length up to which a part of a face counts as a sliver or a spike.
inline constexpr double kNarrowAspectBound = 0.25;

// A piece of the closed polylines that follow the loops of a face.
struct OutlineSegment {
  Vector3 start, end;
};
using FaceOutline = std::vector<OutlineSegment>;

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

  // Merges the vertices at both ends of the edges and zips them, or collapses both where they are
  // short. Pairs of laminar edges of concave features that rest on facets are knitted instead.
  bool JoinEdges(Tag edge_1, Tag edge_2, Tag face, int kind, double gap) override;
  bool FeatureFace(int feature_index, Tag& face) const override;
  // Two open laminar edges, knitted across the gap. `face` and `kind` are not looked at.
  virtual bool KnitTolerantEdges(Tag edge_1, Tag edge_2, Tag face, int kind, double gap);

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
  struct Narrowness {
    bool at_tolerance = false;
    bool at_twice_tolerance = false;
  };
  // The fins and curves that meet at the mouth of an open feature: before the inward side, its
  // first, the last of the outward side, and after it.
  using MouthFins = std::array<Tag, 4>;
  struct MouthCurves {
    std::vector<Tag> curves;
    std::vector<Interval> intervals;
    std::vector<bool> forward;  // Whether each leaves the mouth at the start of its interval.
    std::vector<double> precisions;
    std::vector<Vector3> end_points;
  };

  bool CollectCandidates() override;
  bool TestCandidate(NarrowFeature& feature, int loop_index) override;
  bool EndFind() override;
  bool BeginRemoval(int feature_count) override;
  bool EndRemoval() override;
  bool FeaturesInteract(const NarrowFeature& a, const NarrowFeature& b) const override;

  // Picks the faces worth a search, and lists those that are narrow or small as a whole. False
  // when the edges of a face cannot be asked, which ends the screening.
  bool ScreenFaces(std::span<const Tag> faces, std::vector<Tag>& candidate_faces);
  // Whether the face is to be searched; none when its edges cannot be asked.
  std::optional<bool> ScreenFace(Tag face);
  // Whether the face may still be narrow by the box of its vertices: then it may be at its centre.
  bool PassesVertexBox(Tag face, std::span<const Tag> edges, Narrowness& narrow) const;
  // Whether the centres of the outline's box, and of its halves and quarters, are near the edges.
  bool NarrowAtHalves(Tag face, std::span<const Tag> edges, const FaceOutline& outline,
                      const OrientedBox& box) const;
  bool IsNarrowAtCentre(Tag face, std::span<const Tag> edges, const Vector3& centre,
                        double bound) const;
  // Whether the other edges come within the tolerance, and twice that, of the middle of the
  // longest. False when that middle cannot be found.
  bool IsNarrowAtLongestEdge(std::span<const Tag> edges, double tolerance,
                             Narrowness& narrow) const;
  // The test before release 26.0. False, and not narrow, when a question fails.
  bool IsNarrowAtBoxCentre(Tag face, double tolerance, bool& narrow) const;

  // Clears its outputs first. False when a loop cannot be sampled.
  bool SampleFaceOutline(Tag face, double tolerance, bool fine, FaceOutline& outline,
                         std::vector<Vector3>& points) const;
  bool FitSegmentBox(const FaceOutline& outline, OrientedBox& box) const;
  // Cuts the outline across the longest axis of its box, closes each half along the cut and boxes
  // it. False when that axis is no longer than the tolerance.
  bool SplitAcrossBox(const FaceOutline& outline, const OrientedBox& box, double tolerance,
                      OrientedBox& box_a, OrientedBox& box_b, FaceOutline* half_a = nullptr,
                      FaceOutline* half_b = nullptr) const;

  void BuildCandidateLoops(std::span<const Tag> candidate_faces);
  // None when the face cannot be asked.
  std::vector<CandidateLoop> FaceCandidateLoops(Tag face);
  // Returns its index.
  int AddCandidateLoop(Tag face, CandidateLoop loop);
  // One cycle round both loops, across the place where they come within the tolerance of each
  // other, imprinting vertices there where need be. Empty when they do not, or cannot be joined.
  std::vector<Tag> JoinTwoLoops(Tag face, std::span<const Tag> loops);
  // Puts the new edges of the imprints into the loops of the faces searched before.
  void InsertImprintedEdges();
  // Takes out again the imprinted vertices that no feature came to use.
  void UndoUnusedImprints();

  // kFeatureUnclassified when it cannot be told, or the face is null.
  int ClassifyOnFace(const NarrowFeature& feature, Tag face);
  bool ClassifyFeature(const NarrowFeature& feature, Tag face, int& kind);
  // By the order of the curves round the mouth of an open feature.
  bool ClassifyOpenEnd(const NarrowFeature& feature, Tag face, int& kind);
  // A mouth fin that reaches past the other mouth point stands in for its neighbour too, cut at the
  // parameter given.
  bool OpenEndFins(const NarrowFeature& feature, Tag face, MouthFins& fins, double& clip_inward,
                   double& clip_outward) const;
  bool OpenEndCurves(const MouthFins& fins, double clip_inward, double clip_outward,
                     MouthCurves& mouth) const;
  void EnsureKind(NarrowFeature& feature);
  bool ChooseSpikeFace(const NarrowFeature& feature, Tag& face);
  // A closed feature too stubby to be a sliver makes its face a compact one.
  void NoteStubbyFace(Tag face, NarrowFeature& feature);

  // Whether the narrow place has gone from its face. False when that cannot be told.
  bool IsFeatureGone(const NarrowFeature& feature, bool& gone) const;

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
