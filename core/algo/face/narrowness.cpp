#include "core/algo/face/narrowness.h"

#include <algorithm>
#include <optional>

#include "core/algo/sampling/loop_samples.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/math/containers/box_tree.h"
#include "core/math/geometry/linear.h"
#include "core/math/geometry/oriented_box.h"
#include "qk/errors.h"

namespace qmr {

namespace {

constexpr int kFacetedSamples = Release(26, 0);
constexpr int kFlatBoxIsNarrow = Release(31, 0, 4);
constexpr int kBoundaryPolylineTest = Release(31, 1, 0);
constexpr int kRefusedFacetingFails = Release(31, 1, 1);

// Facets of a twentieth of the width, within limits that keep the counts sane.
constexpr double kFacetStepFraction = 0.05;
constexpr Interval kFacetStepLimits{5e-8, 5e-4};
// The boundary is sampled far more finely than it is measured against.
constexpr double kBoundaryStepFraction = 0.01;
constexpr Interval kBoundaryStepLimits{5e-8, 1e-5};

// The grid over the parameter box when there are no facets.
constexpr int kGridCount = 17;

// A box this many times longer in its middle axis than in its shortest lies in a plane.
constexpr double kFlatBoxRatio = 20;

// Above this many samples, measuring each against the edges costs too much.
constexpr size_t kMostSamplesForEdgeDistances = 300;
constexpr int kMostBoundarySpans = 50000;

// Nearer than this beyond the tolerance counts as near.
constexpr double kNearSlack = 1e-8;

double FacetStep(double tolerance) {
  return std::clamp(kFacetStepFraction * tolerance, kFacetStepLimits.low, kFacetStepLimits.high);
}

double BoundaryStep(double tolerance) {
  return std::clamp(kBoundaryStepFraction * tolerance, kBoundaryStepLimits.low,
                    kBoundaryStepLimits.high);
}

bool SampleFaceGrid(Tag face, std::vector<Vector3>& points) {
  UVBox box;
  Tag surf = kNullTag;
  std::vector<Vector3> grid;
  std::vector<Tag> containing;
  if (ToQKApi::Face::FindUvBox(face, box) != 0 || ToQKApi::Face::AskSurf(face, surf) != 0 ||
      ToQKApi::Surf::EvalGrid(surf, kGridCount, kGridCount, box, grid) != 0 ||
      ToQKApi::Face::ContainsPositions(face, grid, containing, /*on_surf=*/true) != 0)
    return false;
  for (size_t i = 0; i < grid.size() && i < containing.size(); ++i) {
    if (containing[i] == face) points.push_back(grid[i]);
  }
  return true;
}

// Whether the box of the samples already shows the face to be narrow: thin, flat, or thin in both
// halves along its length.
bool PrincipalBoxIsNarrow(std::span<const Vector3> points, double tolerance, int version) {
  const OrientedBox box = OrientedBox::FromPoints(points);
  if (box.IsThin(tolerance)) return true;
  if (VersionAtLeast(version, kFlatBoxIsNarrow) &&
      VectorLength(box.half_axes[1]) > kFlatBoxRatio * VectorLength(box.half_axes[2]))
    return true;
  int axis = 0;
  if (!box.LongestAxisExceeds(2 * tolerance, axis)) return false;
  OrientedBox low, high;
  return box.Split(points, axis, 0.5, low, high) && low.IsThin(tolerance) && high.IsThin(tolerance);
}

template <class IsNear>
bool AllInsideSamplesNear(std::span<const Vector3> points, const std::set<int>& on_boundary,
                          IsNear&& is_near) {
  for (size_t i = 0; i < points.size(); ++i) {
    if (!on_boundary.contains(static_cast<int>(i)) && !is_near(points[i])) return false;
  }
  return true;
}

// Against the segments of one polyline round every loop, found through a box tree. Empty when the
// boundary cannot be sampled or searched.
std::optional<bool> NearBoundaryPolyline(Tag face, std::span<const Vector3> points,
                                         const std::set<int>& on_boundary, double tolerance,
                                         int version) {
  const double step = BoundaryStep(tolerance);
  std::vector<Tag> loops;
  if (ToQKApi::Face::AskLoops(face, loops) != 0) return std::nullopt;
  std::vector<Vector3> polyline;
  for (const Tag loop : loops) {
    std::vector<Vector3> samples;
    if (!SampleLoopPolyline(loop, step, samples, version, /*trim_at_vertices=*/true,
                            kMostBoundarySpans, /*equalize=*/false))
      return std::nullopt;
    polyline.insert(polyline.end(), samples.begin(), samples.end());
  }
  BoxTree segments;
  for (size_t i = 1; i < polyline.size(); ++i) {
    Box3 box{polyline[i - 1], polyline[i - 1]};
    segments.Insert(static_cast<Tag>(i), BoxAddPoint(box, polyline[i]));
  }
  bool searched = true;
  const bool near = AllInsideSamplesNear(points, on_boundary, [&](const Vector3& p) {
    std::vector<Tag> found;
    if (!segments.FindInBox({p, p}, found, tolerance)) {
      searched = false;  // Ends the walk: the verdict is lost either way.
      return false;
    }
    return std::ranges::any_of(found, [&](Tag i) {
      return PointSegmentDistance(p, {polyline[i - 1], polyline[i]}) + step <= tolerance;
    });
  });
  if (!searched) return std::nullopt;
  return near;
}

// Against the face's edges, one kernel call a sample.
std::optional<bool> NearEdges(Tag face, std::span<const Vector3> points,
                              const std::set<int>& on_boundary, double tolerance) {
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face, edges) != 0) return std::nullopt;
  return AllInsideSamplesNear(points, on_boundary, [&](const Vector3& p) {
    double distance = 0;
    // A sample that cannot be measured keeps the verdict of those before it.
    if (ToQKApi::Topol::RangeArrayVectorDistance(edges, p, distance, 0) != 0) return true;
    return distance - tolerance < kNearSlack;
  });
}

}  // namespace

bool SampleFacePoints(Tag face, double tolerance, std::vector<Vector3>& points,
                      std::set<int>& on_boundary, int version) {
  if (VersionAtLeast(version, kFacetedSamples)) {
    const double step = FacetStep(tolerance);
    points.clear();
    on_boundary.clear();
    const int code =
        ToQKApi::Face::FacetFace(face, step, step, points, &on_boundary, /*size_factor=*/0);
    if (code == 0) return true;
    if (code == QK_ERROR_no_facets) {
      points.clear();
      on_boundary.clear();
      return true;
    }
    if (code == QK_ERROR_not_applicable && VersionAtLeast(version, kRefusedFacetingFails)) {
      points.clear();
      on_boundary.clear();
      return false;
    }
  }
  points.clear();
  on_boundary.clear();
  return SampleFaceGrid(face, points);
}

bool ClassifyFaceNarrowness(Tag face, double tolerance, int& result, int version) {
  result = kNarrownessUndecided;
  std::vector<Vector3> points;
  std::set<int> on_boundary;
  if (!SampleFacePoints(face, tolerance, points, on_boundary, version)) return false;

  const auto verdict = [&](bool narrow) {
    result = narrow ? kFaceNarrow : kFaceNotNarrow;
    return true;
  };
  if (on_boundary.size() >= points.size()) return verdict(true);
  if (VersionAtLeast(version, kFacetedSamples) && PrincipalBoxIsNarrow(points, tolerance, version))
    return verdict(true);

  const std::optional<bool> near =
      points.size() > kMostSamplesForEdgeDistances && VersionAtLeast(version, kBoundaryPolylineTest)
          ? NearBoundaryPolyline(face, points, on_boundary, tolerance, version)
          : NearEdges(face, points, on_boundary, tolerance);
  if (!near) {
    result = kFaceNotNarrow;
    return false;
  }
  return verdict(*near);
}

}  // namespace qmr
