// The face manager, and how it screens faces for narrowness before their loops are searched.
#include "core/features/narrow/face/face_manager.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/polyline.h"
#include "core/math/model/edges.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

namespace Topol = ToQKApi::Topol;

// Multiples of the tolerance. A face is thin when its boxes are within 1.1 of it across, small
// when they are within 2.2 of it every way; a point is in a narrow place within 0.6 of it from the
// boundary, or 1.2 when twice the tolerance is asked.
constexpr double kThinBoxFactor = 1.1;
constexpr double kSmallBoxFactor = 2.2;
constexpr double kNarrowCentreFactor = 0.6;
constexpr double kTwiceNarrowCentreFactor = 1.2;
constexpr double kLongestEdgeReachFactor = 2.0;
constexpr int kChordsOfEdgeLength = 3;
// Sizes a reservation only; the candidate list may grow past it.
constexpr size_t kFacesPerCandidate = 5;
// The least length over which a width is compared, and the slack of that comparison.
constexpr double kLeastExtent = 1e-8;
constexpr double kAspectResolution = 1e-11;

// A value equal to the bound, or above it by less than the linear resolution, still passes.
bool Within(double value, double bound) { return value - bound < kLinearResolution; }

// An edge that cannot be measured either way counts as 0, so it never displaces a measured one in
// the choice of the longest edge.
double EdgeLengthForScreening(Tag edge) {
  double length;
  if (!EdgeVertexGap(edge, length)) return length;
  return ApproxEdgeLengthByChords(edge, length, kChordsOfEdgeLength) ? length : 0;
}

}  // namespace

FaceNarrowFeatureManager::FaceNarrowFeatureManager(std::span<const Tag> faces, double tolerance,
                                                   double aspect_bound, int version)
    : NarrowFeatureManager(faces, tolerance, aspect_bound, version) {
  group_interacting_ = true;
}

FaceNarrowFeatureManager::FaceNarrowFeatureManager(Tag body, double tolerance, double aspect_bound,
                                                   int version)
    : NarrowFeatureManager(body, tolerance, aspect_bound, version) {
  group_interacting_ = true;
}

// Goes from feature to loop, then from loop to face; a gap in either map leaves the face null and
// returns false.
bool FaceNarrowFeatureManager::FeatureFace(int feature_index, Tag& face) const {
  face = kNullTag;
  const auto loop = feature_loop_.find(feature_index);
  if (loop == feature_loop_.end()) return false;
  const auto owner = loop_face_.find(loop->second);
  if (owner == loop_face_.end()) return false;
  face = owner->second;
  return true;
}

bool FaceNarrowFeatureManager::CollectCandidates() {
  // This changes the public switch itself, and has to happen before the screening reads it.
  if (!narrow_faces_only) collect_compact_faces = false;
  if (!all_faces && !narrow_faces_only && !collect_small_faces) return false;
  std::vector<Tag> faces = faces_;
  // An empty input list stands for all faces of the body.
  if (faces.empty() && ToQKApi::Body::AskFaces(body_, faces)) return false;
  std::vector<Tag> candidate_faces;
  if (!ScreenFaces(faces, candidate_faces)) return false;
  BuildCandidateLoops(candidate_faces);
  return true;
}

bool FaceNarrowFeatureManager::ScreenFaces(std::span<const Tag> faces,
                                           std::vector<Tag>& candidate_faces) {
  candidate_faces.clear();
  // On this path faces are picked but not listed as slivers, small or compact, and one whose test
  // fails is left out without ending the screening.
  if (!VersionAtLeast(version_, Release(26, 0))) {
    if (all_faces) {
      candidate_faces.assign(faces.begin(), faces.end());
      return true;
    }
    candidate_faces.reserve(faces.size() / kFacesPerCandidate);
    for (Tag face : faces) {
      bool narrow;
      if (IsNarrowAtBoxCentre(face, tolerance_, narrow) && narrow) candidate_faces.push_back(face);
    }
    return true;
  }

  const bool sliver_search = collect_sliver_faces && narrow_faces_only;
  // With no list to fill, `all_faces` alone would decide for each face, so the geometric tests are
  // skipped.
  if (all_faces && !collect_small_faces && !sliver_search && !collect_compact_faces) {
    candidate_faces.assign(faces.begin(), faces.end());
    return true;
  }
  for (Tag face : faces) {
    const std::optional<bool> wanted = ScreenFace(face);
    // What earlier faces added to the member lists stays there after this failure.
    if (!wanted) return false;
    if (*wanted) candidate_faces.push_back(face);
  }
  return true;
}

// The tests go from the longest edge to the box of the vertices to the sampled outline, and each
// may settle the answer before the next is run.
std::optional<bool> FaceNarrowFeatureManager::ScreenFace(Tag face) {
  const double t = tolerance_;
  const bool sliver_search = collect_sliver_faces && narrow_faces_only;
  Narrowness narrow;
  bool listed = false;  // As a sliver or a small face, which needs no search.
  // Captures by reference, so each early return judges by the flags as the tests so far have left
  // them.
  const auto decide = [&] {
    return !listed && (all_faces || (narrow_faces_only && narrow.at_tolerance));
  };
  const auto goes_on = [&] {
    return (collect_small_faces && narrow.at_twice_tolerance) ||
           (narrow.at_tolerance && narrow_faces_only);
  };
  // Both flags are still false here, so a dead face becomes a candidate only under `all_faces`.
  if (!IsEntityAlive(face)) return decide();

  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face, edges)) return std::nullopt;
  // Without a middle point the face is taken as narrow, which leaves the verdict to the later
  // tests.
  if (!IsNarrowAtLongestEdge(edges, t, narrow)) {
    narrow = {true, true};
  } else if (!goes_on()) {
    return decide();
  }
  if (!PassesVertexBox(face, edges, narrow)) return decide();

  FaceOutline outline;
  std::vector<Vector3> points;
  OrientedBox box;
  // An outline that cannot be sampled or boxed keeps the verdict reached so far.
  if (!SampleFaceOutline(face, t, collect_sliver_faces || collect_small_faces, outline, points) ||
      points.size() < 3 || !FitSegmentBox(outline, box))
    return decide();

  bool takes_part = true;
  if (((narrow.at_tolerance && box.IsThin(kThinBoxFactor * t)) ||
       (narrow.at_twice_tolerance && box.IsSmall(kSmallBoxFactor * t))) &&
      (collect_compact_faces || sliver_search || collect_small_faces)) {
    std::array<double, 3> extents;
    // The half axes are doubled to full extents. After sorting, the smallest is the thickness of
    // the box, the next its width and the last its length.
    for (int i = 0; i < 3; ++i) extents[i] = 2 * VectorLength(box.half_axes[i]);
    std::ranges::sort(extents);
    const double width = extents[1], big = extents[2];
    const double radius = MaxDistanceToPoints(box.centre, points);
    const bool long_across = narrow.at_tolerance && Within(width, t);
    // With an aspect bound of 0.25, a width of 0.01 on a length of 0.1 gives 0.1, a sliver; on a
    // length of 0.02 it gives 0.5, which is not. The floor on the length avoids division by zero.
    const bool sliver =
        long_across && width / std::max(big, kLeastExtent) - second_tolerance_ < kAspectResolution;
    const bool small = narrow.at_twice_tolerance && Within(radius, t);

    // Entries in the two vectors are final and end the matter for this face. Those in the two maps
    // are provisional, and the face can still be searched.
    if (sliver_search && sliver) {
      sliver_faces_.push_back({face, width});
      listed = true;
    } else if (collect_small_faces && !narrow_faces_only && small) {
      small_faces_.push_back({face, radius});
      listed = true;
    } else if (small) {
      if (collect_small_faces || collect_compact_faces) small_face_radii_[face] = radius;
    } else if (!sliver && long_across && collect_compact_faces) {
      compact_face_sizes_[face] = {face, width, radius};
    }
    // A face whose box is no wider than the tolerance skips the test of its halves and keeps its
    // narrow flag.
    takes_part = !long_across && !listed;
  }

  // Under `all_faces` the flag no longer affects the answer, so the costly halving is skipped.
  if (takes_part && narrow.at_tolerance && narrow_faces_only && !all_faces)
    narrow.at_tolerance = NarrowAtHalves(face, edges, outline, box);
  return decide();
}

bool FaceNarrowFeatureManager::PassesVertexBox(Tag face, std::span<const Tag> edges,
                                               Narrowness& narrow) const {
  const double t = tolerance_;
  std::vector<Tag> vertices;
  // A question that fails here returns true with the flags untouched, so it never rules a face
  // out.
  if (ToQKApi::Face::AskVertices(face, vertices)) return true;
  std::vector<Vector3> positions;
  for (Tag vertex : vertices) {
    Vector3 position;
    if (!ToQKApi::Vertex::AskPosition(vertex, position)) positions.push_back(position);
  }
  OrientedBox box;
  // A thin or small box says nothing against narrowness, so the centre is tried only for a broader
  // one.
  if (positions.size() < 3 || !box.FitPointSet(positions) || box.IsThin(kThinBoxFactor * t) ||
      box.IsSmall(kSmallBoxFactor * t))
    return true;

  QKRangeResult foot;
  if (Topol::RangeVector(face, box.centre, &foot)) return true;
  if (foot.sub_entity == kNullTag) {
    double distance;
    // A failed call here means no edge was found within the reach, so both flags drop.
    if (Topol::RangeArrayVectorDistance(edges, foot.position, distance,
                                        kTwiceNarrowCentreFactor * t)) {
      narrow = {false, false};
    } else {
      // The flags can only be cleared here, never set again. With a tolerance of 0.01 the bounds
      // are 0.006 and 0.012, so a distance of 0.009 clears the first and keeps the second.
      narrow.at_tolerance &= Within(distance, kNarrowCentreFactor * t);
      narrow.at_twice_tolerance &= Within(distance, kTwiceNarrowCentreFactor * t);
    }
  }
  return (collect_small_faces && narrow.at_twice_tolerance) ||
         (narrow.at_tolerance && narrow_faces_only);
}

// A centre of the outline that is far from the edges shows a broad place. Only a centre in the
// face counts: one that falls outside it, as in a bent face, says nothing.
bool FaceNarrowFeatureManager::IsNarrowAtCentre(Tag face, std::span<const Tag> edges,
                                                const Vector3& centre, double bound) const {
  QKRangeResult foot;
  if (Topol::RangeVector(face, centre, &foot) || foot.sub_entity != kNullTag) return true;
  double distance;
  // Unlike the failure above, finding no edge within the bound counts as broad.
  return !Topol::RangeArrayVectorDistance(edges, foot.position, distance, bound) &&
         Within(distance, bound);
}

// The face is narrow everywhere only if the centres of its halves and quarters are, too.
bool FaceNarrowFeatureManager::NarrowAtHalves(Tag face, std::span<const Tag> edges,
                                              const FaceOutline& outline,
                                              const OrientedBox& box) const {
  const double t = tolerance_, bound = kNarrowCentreFactor * t;
  if (!IsNarrowAtCentre(face, edges, box.centre, bound)) return false;
  OrientedBox box_a, box_b;
  FaceOutline half_a, half_b;
  // The halves keep their outlines because they are split again; the quarters need only boxes. If
  // no split is possible, the centre already tested decides.
  if (!SplitAcrossBox(outline, box, t, box_a, box_b, &half_a, &half_b)) return true;
  for (const auto& [half, half_box] : {std::pair{&half_a, &box_a}, std::pair{&half_b, &box_b}}) {
    // A thin half is passed over together with its quarters.
    if (half_box->IsThin(t)) continue;
    if (!IsNarrowAtCentre(face, edges, half_box->centre, bound)) return false;
    OrientedBox quarter_a, quarter_b;
    if (!SplitAcrossBox(*half, *half_box, t, quarter_a, quarter_b)) continue;
    for (const OrientedBox* quarter : {&quarter_a, &quarter_b}) {
      if (!quarter->IsThin(t) && !IsNarrowAtCentre(face, edges, quarter->centre, bound))
        return false;
    }
  }
  return true;
}

bool FaceNarrowFeatureManager::IsNarrowAtLongestEdge(std::span<const Tag> edges, double tolerance,
                                                     Narrowness& narrow) const {
  // A face with fewer than two edges has nothing to measure against, so it stays narrow for the
  // later tests.
  narrow = {true, true};
  if (edges.size() < 2) return true;
  size_t longest = 0;
  double greatest = EdgeLengthForScreening(edges[0]);
  for (size_t i = 1; i < edges.size(); ++i) {
    const double length = EdgeLengthForScreening(edges[i]);
    if (length > greatest) greatest = length, longest = i;
  }
  std::vector<Tag> others(edges.begin(), edges.end());
  // The longest edge must be left out, or its own middle would be at distance zero.
  others.erase(others.begin() + longest);
  Vector3 middle;
  if (!PointAtEdgeFraction(edges[longest], 0.5, middle)) return false;
  double distance;
  if (Topol::RangeArrayVectorDistance(others, middle, distance,
                                      kLongestEdgeReachFactor * tolerance)) {
    narrow = {false, false};
  } else {
    // Distances are measured from one side to the other, so the full tolerance applies, not half.
    // At a tolerance of 0.01, a distance of 0.015 gives false and true.
    narrow = {Within(distance, tolerance), Within(distance, kLongestEdgeReachFactor * tolerance)};
  }
  return true;
}

bool FaceNarrowFeatureManager::IsNarrowAtBoxCentre(Tag face, double tolerance, bool& narrow) const {
  narrow = false;
  Box3 box;
  std::vector<Tag> edges;
  if (Topol::FindBox(face, box) || ToQKApi::Face::AskEdges(face, edges)) return false;
  Vector3 on_face;
  double to_face;
  // The box centre may lie off the face, so its nearest point on the face is measured instead.
  if (Topol::RangeVectorNearest(face, BoxCentre(box), on_face, to_face)) return false;
  QKRangeResult foot;
  // Starts from a large distance, so that one left unset does not read as narrow.
  foot.distance = kModelSize;
  if (Topol::RangeArrayVector(edges, on_face, &foot)) return false;
  narrow = Within(foot.distance, kNarrowCentreFactor * tolerance);
  return true;
}

}  // namespace qmr
