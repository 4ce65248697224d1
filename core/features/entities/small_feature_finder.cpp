/*
 * Runs the searches that the find options of a SmallEntityRemover ask for and gathers the results
 * in its feature list. The face search comes first and serves slivers, small faces and narrow
 * regions with one pass of a manager; the search for edge chains follows unless the face search
 * failed. Both work from the faces, tolerance and version of the run, and the append helpers turn
 * what they find into records in a fixed order.
 */
#include "core/features/entities/small_feature_finder.h"

#include <algorithm>

#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/entities/feature_records.h"
#include "core/features/narrow/face/face_manager.h"

namespace qmr {

namespace {

// The chains are merged to within this part of the tolerance, but no closer than this.
constexpr double kChainGeomTolPerTolerance = 0.1;
constexpr double kLeastChainGeomTol = 5e-8;

// The narrow and small faces, in the order of the records: slivers, small faces, narrow regions.
bool FindFaceFeatures(SmallEntityRemover& run) {
  const SmallEntityRemover::FindOptions& options = *run.find_options;
  const bool slivers = options.identify_sliver_faces == QMR_find_sliver_face_yes;
  const bool small_faces = options.identify_small_faces == QMR_find_small_face_yes;
  const bool whole_faces = options.method == QMR_find_small_method_whole_faces;
  FaceNarrowFeatureManager manager(run.faces, options.tolerance, kNarrowAspectBound, run.version);
  manager.all_faces = false;
  manager.narrow_faces_only = slivers;
  manager.collect_compact_faces = slivers;
  manager.collect_small_faces = small_faces;
  manager.collect_sliver_faces = whole_faces;
  if (manager.FindFeatures() == NarrowFeatureManager::kPassFailed) return false;

  std::vector<Tag> sliver_faces, small, compact;
  std::vector<double> sliver_widths, radii, compact_widths, compact_sizes;
  std::vector<NarrowFeature> closed;
  // The results are all fetched before the first record is appended, so a failure of
  // ClosedFeatures leaves the run without face records.
  if (slivers) {
    if (whole_faces)
      manager.SliverResults(sliver_faces, sliver_widths);
    else if (!manager.ClosedFeatures(closed))
      return false;
  }
  if (small_faces) manager.SmallFaceResults(small, radii);
  if (slivers) manager.CompactFaceResults(compact, compact_widths, compact_sizes);

  if (slivers) {
    if (whole_faces)
      AppendTaggedFeatures(run, sliver_faces, sliver_widths, SmallFeature::kSliverFace);
    else
      AppendNarrowFeatures(run, manager, closed, SmallFeature::kSliverFace);
  }
  if (small_faces) AppendTaggedFeatures(run, small, radii, SmallFeature::kSmallFace);
  if (slivers)
    AppendTaggedFeaturesWithTwoValues(run, compact, compact_widths, compact_sizes,
                                      SmallFeature::kCompactFace);
  return true;
}

}  // namespace

bool FindSmallFeatures(SmallEntityRemover& run) {
  if (!run.find_options) return false;
  // The old features are dropped only once there are options to search by; without them the list
  // stays as it was.
  run.features.clear();
  const SmallEntityRemover::FindOptions& options = *run.find_options;
  if ((options.identify_small_faces == QMR_find_small_face_yes ||
       options.identify_sliver_faces == QMR_find_sliver_face_yes) &&
      !FindFaceFeatures(run))
    return false;
  if (options.identify_small_edges != QMR_find_small_edge_yes) return true;
  // With a tolerance of 1e-6 the chains merge to within 1e-7; with 1e-7 the tenth part would be
  // 1e-8, so the floor of 5e-8 applies.
  SmallEdgeChainFinder finder(
      run.faces, options.tolerance, options.tolerance,
      std::max(kChainGeomTolPerTolerance * options.tolerance, kLeastChainGeomTol), run.version);
  if (!finder.FindChains()) return false;
  AppendEdgeChainFeatures(run, finder);
  return true;
}

}  // namespace qmr
