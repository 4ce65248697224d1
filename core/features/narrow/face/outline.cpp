// The outlines of faces as the screening sees them: closed polylines along their loops, and the
// oriented boxes of those polylines and of their halves.
#include <algorithm>
#include <utility>

#include "core/algo/sampling/loop_samples.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/topol.h"
#include "core/math/geometry/linear.h"

namespace qmr {

namespace {

// The chord tolerance of the samples, as a part of the width tolerance and of the face's size.
struct SamplingFactors {
  // Both are plain factors: the first is multiplied by the width tolerance, the second by the
  // diagonal of the face's box, and the larger result becomes the chord.
  double of_tolerance, of_diagonal;
};
constexpr SamplingFactors kFineSampling{0.03, 0.01};
constexpr SamplingFactors kCoarseSampling{0.15, 0.05};
constexpr double kLeastChordTolerance = 5e-8;
constexpr double kGreatestChordTolerance = 0.0005;
constexpr int kMostSpansOfLoop = 500;
// Cut points farther apart than this are never joined.
constexpr double kFarthestCutJoinSquared = 1e6;

// Where the outline crosses the cutting plane, and whether it enters the half there (+1), leaves
// it (-1), or has been joined up already (0).
struct CutPoint {
  Vector3 position;
  int marker;
  double from_centre_squared = 0;
};

// Does not own the segments: they lie in the caller's outline or in a local of SplitAcrossBox, and
// must outlive the Half.
struct Half {
  FaceOutline* segments;
  std::vector<CutPoint> cuts;
};

// Farthest from the centre first, by a heap whose root is the nearest.
void SortFarthestFirst(std::vector<CutPoint>& cuts) {
  // True for equal distances as well, so it is not the strict order that std::sort or
  // std::make_heap would need.
  const auto nearer = [&](size_t a, size_t b) {
    return cuts[a].from_centre_squared <= cuts[b].from_centre_squared;
  };
  for (size_t i = 1; i < cuts.size(); ++i) {
    for (size_t child = i; child > 0;) {
      const size_t parent = (child - 1) / 2;
      if (!nearer(child, parent)) break;
      std::swap(cuts[child], cuts[parent]);
      child = parent;
    }
  }
  // Each turn moves the nearest cut left in the heap to the end of the unsorted part, so the
  // nearest comes last. Squared distances 1, 4, 9 end up as 9, 4, 1.
  for (size_t unsorted = cuts.size(); unsorted > 1;) {
    std::swap(cuts[0], cuts[--unsorted]);
    for (size_t node = 0;;) {
      const size_t left = 2 * node + 1, right = left + 1;
      if (left >= unsorted) break;
      const size_t child = right < unsorted && nearer(right, left) ? right : left;
      if (!nearer(child, node)) break;
      std::swap(cuts[child], cuts[node]);
      node = child;
    }
  }
}

// Runs from where the outline leaves the half to where it enters it again.
void AddClosingSegment(Half& half, const CutPoint& a, const CutPoint& b) {
  // Expects one marker of each sign, and tests only that of a.
  const CutPoint& leaving = a.marker < 0 ? a : b;
  const CutPoint& entering = a.marker < 0 ? b : a;
  // Cuts that coincide within the resolution need no segment between them.
  if (VectorDistanceSquared(leaving.position, entering.position) >= kLinearResolutionSquared)
    half.segments->push_back({leaving.position, entering.position});
}

void CloseAlongCut(Half& half, const Vector3& centre) {
  std::vector<CutPoint>& cuts = half.cuts;
  // The plain case of one way out and one way in needs no search for partners, and the limit on
  // the distance is not applied to it.
  if (cuts.size() == 2 && cuts[0].marker * cuts[1].marker < 0) {
    AddClosingSegment(half, cuts[0], cuts[1]);
    return;
  }
  for (CutPoint& cut : cuts) cut.from_centre_squared = VectorDistanceSquared(cut.position, centre);
  SortFarthestFirst(cuts);
  // Working inwards from the farthest cut keeps the joins from spanning each other. With cuts
  // along a line at 6 (-1), -5 (+1), 2 (+1) and -1 (-1) and the centre at 0, 6 joins 2, and -5
  // joins -1. A cut that finds no partner is dropped, and the half stays open there.
  for (size_t i = 0; i < cuts.size(); ++i) {
    if (cuts[i].marker == 0) continue;
    size_t partner = cuts.size();
    double nearest = kFarthestCutJoinSquared;
    for (size_t j = i + 1; j < cuts.size(); ++j) {
      const double apart = VectorDistanceSquared(cuts[i].position, cuts[j].position);
      // A joined cut has marker 0, which makes the product 0 and so rules it out here. Of equally
      // near partners the first, the one farther from the centre, is kept.
      if (cuts[j].marker * cuts[i].marker < 0 && apart < nearest) nearest = apart, partner = j;
    }
    if (partner < cuts.size()) {
      AddClosingSegment(half, cuts[i], cuts[partner]);
      cuts[partner].marker = 0;
    }
    cuts[i].marker = 0;
  }
}

}  // namespace

// Each sample appears once in points and starts one segment of the outline. A false return can
// leave the loops sampled so far in both lists.
bool FaceNarrowFeatureManager::SampleFaceOutline(Tag face, double tolerance, bool fine,
                                                 FaceOutline& outline,
                                                 std::vector<Vector3>& points) const {
  outline.clear();
  points.clear();
  const SamplingFactors factors = fine ? kFineSampling : kCoarseSampling;
  // Only the part from the tolerance is clamped; the face's size may raise the chord above the
  // greatest. A tolerance of 0.001 gives 0.00003 when fine, but a box diagonal of 0.1 then raises
  // it to 0.001.
  double chord =
      std::clamp(tolerance * factors.of_tolerance, kLeastChordTolerance, kGreatestChordTolerance);
  Box3 box;
  // Kernel calls return zero on success. Without a box the chord rests on the tolerance alone.
  if (!ToQKApi::Topol::FindBox(face, box))
    chord = std::max(chord, factors.of_diagonal * BoxDiagonal(box));
  std::vector<Tag> loops;
  if (ToQKApi::Face::AskLoops(face, loops)) return false;
  for (Tag loop : loops) {
    std::vector<Vector3> samples;
    if (!SampleLoopPolyline(loop, chord, samples, version_,
                            /*trim_at_vertices=*/VersionAtLeast(version_, Release(27, 1)),
                            kMostSpansOfLoop, /*equalize=*/false) ||
        samples.empty())
      return false;
    // The remainder closes the loop: three samples give 0-1, 1-2 and 2-0.
    for (size_t i = 0; i < samples.size(); ++i)
      outline.push_back({samples[i], samples[(i + 1) % samples.size()]});
    points.insert(points.end(), samples.begin(), samples.end());
  }
  return true;
}

// The box is cleared first, so an empty outline leaves a cleared box along with the false result.
bool FaceNarrowFeatureManager::FitSegmentBox(const FaceOutline& outline, OrientedBox& box) const {
  box.Clear();
  if (outline.empty()) return false;
  std::vector<Vector3> points;
  // Before 27.1 only the starts are fitted. In a closed outline every end is also a start, but the
  // end at an unjoined cut of a half is not among them.
  if (!VersionAtLeast(version_, Release(27, 1))) {
    for (const OutlineSegment& segment : outline) points.push_back(segment.start);
    return box.FitPointSet(points);
  }
  for (const OutlineSegment& segment : outline) {
    points.push_back(segment.start);
    points.push_back(segment.end);
  }
  return box.FitPoints(points, /*as_polyline=*/false);
}

// The outline must not be the same object as either half, since the halves are cleared before it
// is read. When the box is too short to split, the function returns before it touches any half or
// box but the chosen axis.
bool FaceNarrowFeatureManager::SplitAcrossBox(const FaceOutline& outline, const OrientedBox& box,
                                              double tolerance, OrientedBox& box_a,
                                              OrientedBox& box_b, FaceOutline* half_a,
                                              FaceOutline* half_b) const {
  int axis;
  if (!box.LongestAxisExceeds(tolerance, axis)) return false;
  FaceOutline kept_a, kept_b;
  // The halves are handed back only if both are asked for; with one pointer null, the other
  // outline is left as it was.
  const bool keep = half_a && half_b;
  Half low{keep ? half_a : &kept_a, {}}, high{keep ? half_b : &kept_b, {}};
  low.segments->clear();
  high.segments->clear();

  // Of unit length, so that the heights below are distances that can be held against the linear
  // resolution.
  const Vector3 normal = VectorUnit(box.half_axes[axis]);
  const auto side = [&](const Vector3& p) {
    const double height = VectorDot(p - box.centre, normal);
    return std::abs(height) < kLinearResolution ? 0 : height < 0 ? -1 : 1;
  };
  // Not to be asked for side 0, which would give the high half.
  const auto half_on = [&](int s) -> Half& { return s < 0 ? low : high; };
  for (const OutlineSegment& segment : outline) {
    const int from = side(segment.start), to = side(segment.end);
    // A segment lying in the plane goes to neither half; closing along the cut bridges the place
    // where it ran.
    if (from == to) {
      if (from != 0) half_on(from).segments->push_back(segment);
    } else if (from != 0 && to != 0) {
      Vector3 crossing;
      bool parallel;
      if (!LinePlaneIntersect(segment.start, segment.end - segment.start, box.centre, normal,
                              crossing, parallel) ||
          parallel)
        continue;
      // From height -2 to +3, the low half gets the part up to the crossing and a leaving cut, the
      // high half the rest and an entering cut.
      half_on(from).segments->push_back({segment.start, crossing});
      half_on(from).cuts.push_back({crossing, -1});
      half_on(to).segments->push_back({crossing, segment.end});
      half_on(to).cuts.push_back({crossing, +1});
    } else if (from == 0) {
      // Only the half that is entered is noted, as the segment that came to the plane notes its
      // own leaving. Where the outline merely touches the plane at a corner, the two cuts coincide
      // and joining them adds nothing.
      half_on(to).segments->push_back(segment);
      half_on(to).cuts.push_back({segment.start, +1});
    } else {
      half_on(from).segments->push_back(segment);
      half_on(from).cuts.push_back({segment.end, -1});
    }
  }
  // Has to wait until all segments are sorted, since partners are sought among all cuts of a half.
  CloseAlongCut(low, box.centre);
  CloseAlongCut(high, box.centre);
  // Fitted before the return expression, so that both boxes are set even when one of the fits
  // fails.
  const bool fitted_a = FitSegmentBox(*low.segments, box_a);
  return FitSegmentBox(*high.segments, box_b) && fitted_a;
}

}  // namespace qmr
