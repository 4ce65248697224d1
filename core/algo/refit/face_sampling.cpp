/*
 * Collects points on a face, first along its boundary and then inside, by cutting cells of the
 * parameter plane until they are small or flat enough. Both samplers enclose the parameters of one
 * boundary loop in a slab box, the region, and start from four cells that cover it.
 * SampleFaceForFit takes the largest cell first from a queue and stops cutting at a limit on the
 * number of points; SampleFaceForFitRecursive goes depth first without such a limit. The version
 * passed in selects among older and newer steps, so that a given version keeps its results.
 */
#include "core/algo/refit/face_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/algo/sampling/loop_samples.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/math/containers/tag_min_heap.h"
#include "core/math/geometry/linear.h"
#include "core/math/geometry/oriented_box.h"

namespace qmr {

namespace {

// Each is the first release with the behaviour it stands for; moving one changes the points that
// the versions between the old and the new value get.
constexpr int kChordBoundarySamples = Release(28, 0);
constexpr int kPulledLeafPoints = Release(28, 0);
constexpr int kBoundaryFallbacks = Release(31, 0, 4);
constexpr int kTightFaceBox = Release(31, 1, 0);
constexpr int kBoundedBoundarySpans = Release(31, 0, 10);
constexpr int kSingleLoopFaces = Release(32, 1, 2);
constexpr int kSlenderFaceShare = Release(34, 0, 5);

// Of the boundary: a tenth of the tolerance, the longest chord, and samples of each fin in its
// parameters.
constexpr double kBoundaryToleranceShare = 0.1;
// A tolerance of 1e-7 would leave 1e-8 for the boundary; this floor holds it at 1e-7.
constexpr double kLeastBoundaryTolerance = 1e-7;
constexpr double kBoundaryMaxChord = 0.001;
constexpr int kFinParamSamples = 30;

// The largest cell, absolutely or as a share of the face; the smallest is a twentieth of it.
constexpr double kMaxCellSize = 0.001;
// A relative tolerance no greater than this counts as none, and the largest cell keeps its
// absolute size.
constexpr double kLeastRelativeTolerance = 1e-11;
constexpr double kLeastMaxCellSize = 1e-7;
constexpr double kToleranceShareOfCell = 0.001;
constexpr double kMinCellShare = 0.05;
constexpr double kLeastMinCellSize = 1e-7;
// The recursive sampling uses this square, that of 1e-7, whatever its largest cell.
constexpr double kOlderMinCellSizeSquared = 1e-14;

// A face whose box is this much longer than it is wide is slender, and gets smaller cells.
constexpr double kSlenderRatio = 1000;
constexpr double kSlenderSizeDivisor = 20;

// A cell narrower than this in a parameter cannot be cut in it.
constexpr double kLeastCellExtent = 2e-11;

// Where a cell may be cut, in the order tried; the older sampling only halves.
constexpr std::array kSplitFractions{0.5, 0.45, 0.55, 0.4, 0.6, 0.33, 0.66};
constexpr int kTriedSplitFractions = Release(31, 0, 4);

// The slab of the outline that bounds v: at 90 degrees from u.
constexpr int kSlabBoxV = 4;

// Steps of the bisection that pulls a point into the region.
constexpr int kPullSteps = 14;

// The parameters are stored even if the evaluation fails, so only a true result makes the position
// usable.
bool Evaluate(Tag surf, const Vector2& uv, CellSample& sample) {
  sample.uv = uv;
  return ToQKApi::Surf::Eval(surf, uv, sample.position) == 0;
}

Vector2 Mean(const Vector2& a, const Vector2& b) { return (a + b) * 0.5; }

bool EvaluateCentre(Tag surf, SampleCell& cell) {
  // Corners 0 and 2 are opposite. The corners run round the cell: low u and low v, high u and low
  // v, high u and high v, low u and high v.
  return Evaluate(surf, Mean(cell.corners[0].uv, cell.corners[2].uv), cell.centre);
}

// Whether the surface bends away from both diagonals by more than the tolerance at the centre.
bool BendsBeyond(const SampleCell& cell, double tolerance) {
  // The smaller distance decides, so a centre close to one diagonal passes as flat: distances of
  // 0.3 and 0.01 do not exceed a tolerance of 0.05.
  const Vector3& c = cell.centre.position;
  return std::min(PointSegmentDistance(c, {cell.corners[0].position, cell.corners[2].position}),
                  PointSegmentDistance(c, {cell.corners[1].position, cell.corners[3].position})) >
         tolerance;
}

// Which parameter to cut the cell across: 0 for u, 1 for v; empty when it has no extent in either.
std::optional<int> SplitDirection(const SampleCell& cell) {
  const CellSample* p = cell.corners;
  const bool no_u = std::abs(p[0].uv.u - p[2].uv.u) < kLeastCellExtent;
  const bool no_v = std::abs(p[0].uv.v - p[2].uv.v) < kLeastCellExtent;
  if (no_v) return no_u ? std::nullopt : std::optional(0);
  // Edges 0-1 and 2-3 run along u, the others along v, and the shorter of each pair stands for its
  // direction. Squared lengths of 4 and 1 along u against 3 and 2 along v compare as 1 to 2, so
  // the cut goes across v. An edge shrunk to a point at a pole thus makes its direction count as
  // 0.
  const double u_edge = std::min(VectorDistanceSquared(p[0].position, p[1].position),
                                 VectorDistanceSquared(p[2].position, p[3].position));
  const double v_edge = std::min(VectorDistanceSquared(p[1].position, p[2].position),
                                 VectorDistanceSquared(p[0].position, p[3].position));
  return v_edge > u_edge || no_u ? 1 : 0;
}

// Cuts the cell at a fraction across the direction into two children, whose centres are left to
// the caller. False when the new samples of the cut cannot be evaluated.
bool CutCell(Tag surf, const SampleCell& cell, int direction, double fraction, SampleCell& low,
             SampleCell& high) {
  const CellSample* p = cell.corners;
  CellSample a, b;  // On the cut: from the low side of the other parameter to its high side.
  if (direction == 0) {
    const double u = p[0].uv.u + fraction * (p[2].uv.u - p[0].uv.u);
    if (!Evaluate(surf, {u, p[0].uv.v}, a) || !Evaluate(surf, {u, p[2].uv.v}, b)) return false;
    // Both children keep the corner order of the parent, on which EvaluateCentre, SplitDirection
    // and the next cut rely. They share the two samples on the cut, so a cut costs two
    // evaluations.
    low.corners[0] = p[0], low.corners[1] = a, low.corners[2] = b, low.corners[3] = p[3];
    high.corners[0] = a, high.corners[1] = p[1], high.corners[2] = p[2], high.corners[3] = b;
  } else {
    const double v = p[0].uv.v + fraction * (p[2].uv.v - p[0].uv.v);
    if (!Evaluate(surf, {p[0].uv.u, v}, a) || !Evaluate(surf, {p[2].uv.u, v}, b)) return false;
    low.corners[0] = p[0], low.corners[1] = p[1], low.corners[2] = b, low.corners[3] = a;
    high.corners[0] = a, high.corners[1] = b, high.corners[2] = p[2], high.corners[3] = p[3];
  }
  return true;
}

bool CutCellAtFirstFraction(Tag surf, const SampleCell& cell, int direction, int version,
                            SampleCell& low, SampleCell& high) {
  const size_t tried = VersionAtLeast(version, kTriedSplitFractions) ? kSplitFractions.size() : 1;
  // Later fractions are reached only when the surface cannot be evaluated on the cut before: a
  // cell from 0 to 1 that fails at 0.5 is tried at 0.45 and then at 0.55. A failed cut leaves the
  // children unwritten.
  for (size_t i = 0; i < tried; ++i) {
    if (CutCell(surf, cell, direction, kSplitFractions[i], low, high)) return true;
  }
  return false;
}

bool CornerInside(const SampleCell& cell, const SlabBox2D& region) {
  return std::ranges::any_of(cell.corners, [&](const CellSample& corner) {
    return SlabBoxContainsPoint(corner.uv, region);
  });
}

bool MeetsRegion(const SampleCell& cell, const SlabBox2D& region) {
  if (CornerInside(cell, region)) return true;
  // The region can cross a cell without holding a corner of it; that shows where it cuts an edge.
  // The remainder leads from the last corner back to the first.
  for (int k = 0; k < 4; ++k) {
    if (ClipSegmentToSlabBox({cell.corners[k].uv, cell.corners[(k + 1) % 4].uv}, region))
      return true;
  }
  return false;
}

// From a point outside the region towards one inside, the last place still inside.
Vector2 PullInto(const SlabBox2D& region, const Vector2& outside, const Vector2& inside) {
  // `hi` stays at a place inside and `lo` at one outside, so the result is inside provided that
  // `inside` was. Fourteen halvings narrow the boundary down to 1/16384 of the distance.
  double lo = 0, hi = 1;
  for (int step = 0; step < kPullSteps; ++step) {
    const double mid = (lo + hi) / 2;
    (SlabBoxContainsPoint(Lerp(outside, inside, mid), region) ? hi : lo) = mid;
  }
  return Lerp(outside, inside, hi);
}

bool AddPointAt(Tag surf, const SlabBox2D& region, const Vector2& uv,
                std::vector<Vector3>& points) {
  Vector3 position;
  if (!SlabBoxContainsPoint(uv, region) || ToQKApi::Surf::Eval(surf, uv, position) != 0)
    return false;
  points.push_back(position);
  return true;
}

// The four cells of the halved outline, as (low, low), (low, high), (high, low), (high, high).
bool MakeStartCells(Tag surf, const SlabBox2D& region, SampleCell start[4]) {
  // The cells cover the upright box round the region, so parts of them may lie outside it; the
  // refinement has to sort those out. A u range of 0 to 4 is cut at 2.
  const Interval u = region.slabs[0], v = region.slabs[kSlabBoxV];
  const double us[3] = {u.low, (u.low + u.high) / 2, u.high};
  const double vs[3] = {v.low, (v.low + v.high) / 2, v.high};
  int made = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      SampleCell& cell = start[made++];
      const Vector2 corners[4] = {
          {us[i], vs[j]}, {us[i + 1], vs[j]}, {us[i + 1], vs[j + 1]}, {us[i], vs[j + 1]}};
      for (int k = 0; k < 4; ++k) {
        if (!Evaluate(surf, corners[k], cell.corners[k])) return false;
      }
      // RefineCellsByPriority reads the centre as soon as it queues a cell, so a start cell must
      // come with one.
      if (!Evaluate(surf, Mean(corners[0], corners[2]), cell.centre)) return false;
    }
  }
  return true;
}

// The fins are those of a single loop, so other loops of the face neither add boundary points nor
// shape the region.
struct FaceBoundary {
  Tag surf = kNullTag;
  std::vector<Tag> fins;
};

std::optional<FaceBoundary> BoundaryToSample(Tag face, int version) {
  FaceBoundary boundary;
  Tag loop = kNullTag;
  if (ToQKApi::Face::AskSurf(face, boundary.surf) != 0 ||
      ToQKApi::Face::FindOuterLoop(face, loop) != 0)
    return std::nullopt;
  // From release 32.1.2 a face without an outer loop may use its only loop instead, but not on a
  // surface that is periodic in either direction, where a lone loop can run round the surface
  // without enclosing a part of it.
  if (loop == kNullTag) {
    bool u_periodic = true, v_periodic = true;
    if (!VersionAtLeast(version, kSingleLoopFaces) ||
        ToQKApi::Surf::AskPeriodicFlags(boundary.surf, u_periodic, v_periodic) != 0 || u_periodic ||
        v_periodic || ToQKApi::Face::AskOnlyLoop(face, loop) != 0)
      return std::nullopt;
  }
  if (ToQKApi::Loop::AskFins(loop, boundary.fins) != 0) return std::nullopt;
  return boundary;
}

std::vector<Vector2> CornersOf(const UVBox& box) {
  return {box.low, {box.high.u, box.low.v}, box.high, {box.low.u, box.high.v}};
}

// The diagonal of a close box round the face, and whether the face is slender.
struct FaceSize {
  // Both members keep these values when no box can be found, and the size then rests on the
  // boundary points alone.
  double diagonal = 0;
  bool slender = false;
};

FaceSize SizeOfBox(const Vector3& sides) {
  std::array<double, 3> sorted{sides.x, sides.y, sides.z};
  std::ranges::sort(sorted);
  const double diagonal = VectorLength(sides);
  // The middle side is the measure, so the face must be narrow in two directions: sides of 5000, 2
  // and 1 are slender, as about 5000 exceeds 2000, but a thin sheet of 5000 by 5000 by 1 is not.
  return {diagonal, diagonal > kSlenderRatio * sorted[1]};
}

FaceSize MeasureFace(Tag face, int version) {
  QK_NABOX_t nabox;
  if (ToQKApi::Topol::FindNonAlignedBox(face, nabox, VersionAtLeast(version, kTightFaceBox)) == 0) {
    const Box3 box = nabox.box;
    return SizeOfBox(box.max - box.min);
  }
  Box3 box;
  // The plain box is only a substitute for the close one, and older versions go without it.
  if (VersionAtLeast(version, kBoundaryFallbacks) && ToQKApi::Topol::FindBox(face, box) == 0)
    return SizeOfBox(box.max - box.min);
  return {};
}

}  // namespace

// The longer diagonal, not an edge, is what the cell limits bound. It stays squared, so the limits
// must be passed squared as well.
double SampleCell::SizeSquared() const {
  return std::max(VectorDistanceSquared(corners[0].position, corners[2].position),
                  VectorDistanceSquared(corners[1].position, corners[3].position));
}

// The way from corner to corner through the centre is longer than the diagonal where the surface
// bulges, so of two cells of equal size the more bent is cut first. Corners 2 apart with the
// centre 1 above their middle give about 2.83. The centre must have been evaluated.
double SampleCell::Priority() const {
  const Vector3& c = centre.position;
  const auto via_centre = [&](int a, int b) {
    return VectorDistance(corners[a].position, c) + VectorDistance(corners[b].position, c);
  };
  return std::max(via_centre(0, 2), via_centre(1, 3));
}

bool SampleFinsByChord(std::span<const Tag> fins, double chord_tolerance,
                       std::vector<Vector3>& points, double max_chord, int max_spans) {
  points.clear();
  for (const Tag fin : fins) {
    std::vector<Vector3> samples;
    // The first fin that cannot be sampled ends the work, and the points of the fins before it
    // stay in the list.
    if (!SampleFinPoints(fin, chord_tolerance, samples, /*clip=*/true, max_chord, nullptr,
                         max_spans))
      return false;
    points.insert(points.end(), samples.begin(), samples.end());
  }
  return true;
}

bool CellSamplePoint(const SampleCell& cell, Tag surf, const SlabBox2D& region, Vector3& point) {
  if (SlabBoxContainsPoint(cell.centre.uv, region)) {
    point = cell.centre.position;
    return true;
  }
  // The middle of what the cell's edges have inside the region, in the order of the edges from
  // the last corner round.
  Vector2 sum;
  int crossings = 0;
  for (int k = 0; k < 4; ++k) {
    const int from = (k + 3) % 4;
    Vector2 midpoint;
    if (ClipSegmentToSlabBox({cell.corners[from].uv, cell.corners[k].uv}, region, &midpoint)) {
      sum += midpoint;
      ++crossings;
    }
  }
  if (crossings == 0) return false;
  // The region is an intersection of slabs and therefore convex, so the mean of midpoints inside
  // it is inside too. That gives PullInto the inner end it needs, and the result is a place near
  // the cell's centre. The test that follows guards against rounding.
  const Vector2 uv = PullInto(region, cell.centre.uv, sum / crossings);
  return SlabBoxContainsPoint(uv, region) && ToQKApi::Surf::Eval(surf, uv, point) == 0;
}

bool RefineCellsByPriority(const SlabBox2D& region, Tag surf, double tolerance, int version,
                           double min_size_squared, double max_size_squared,
                           const SampleCell start[4], int max_count, std::vector<Vector3>& points) {
  // The queue holds only indices into this pool. Slots of cells already taken out are used again,
  // so the pool grows no larger than the greatest number of cells queued at one time.
  std::vector<SampleCell> pool;
  std::vector<Tag> free_cells;
  size_t queued = 0;
  TagMinHeap queue;
  const auto enqueue = [&](const SampleCell& cell) {
    Tag index;
    if (free_cells.empty()) {
      index = static_cast<Tag>(pool.size());
      pool.push_back(cell);
    } else {
      index = free_cells.back();
      free_cells.pop_back();
      pool[index] = cell;
    }
    ++queued;
    // The heap yields its smallest key first; the minus sign makes that the cell of highest
    // priority.
    queue.Push(index, -cell.Priority());
  };
  const auto add_point = [&](const SampleCell& cell) {
    Vector3 point;
    if (CellSamplePoint(cell, surf, region, point)) points.push_back(point);
  };

  for (int k = 0; k < 4; ++k) enqueue(start[k]);
  Tag index;
  while (queue.Pop(index)) {
    --queued;
    free_cells.push_back(index);
    // Must be a copy: its slot has just been released, so queuing a child may overwrite it, and a
    // growing pool may move it.
    const SampleCell cell = pool[index];
    const double size = cell.SizeSquared();
    // With limits of 0.00005 and 0.001, a diagonal of 0.0004 is cut only if the cell bends, a
    // longer one than 0.001 in any case, and one below 0.00005 not at all.
    const bool split =
        size >= min_size_squared && (size > max_size_squared || BendsBeyond(cell, tolerance));
    if (!split) {
      add_point(cell);
    } else {
      const std::optional<int> direction = SplitDirection(cell);
      SampleCell low, high;
      if (!direction || !CutCellAtFirstFraction(surf, cell, *direction, version, low, high))
        return false;
      for (SampleCell* child : {&low, &high}) {
        // Tested on the corners before the centre is evaluated, so that a child outside the region
        // costs no evaluation and cannot fail the whole sampling.
        if (!MeetsRegion(*child, region)) continue;
        if (!EvaluateCentre(surf, *child)) return false;
        enqueue(*child);
      }
    }
    // Each queued cell can still give one point, so this sum is the most that the list would hold
    // if cutting stopped now. On reaching the limit the waiting cells give their points uncut.
    // Boundary points count too: 400 of them under a limit of 1000 leave 600 for the inside.
    if (points.size() + queued >= static_cast<size_t>(max_count)) {
      for (const Tag pending : queue.StoredTags()) add_point(pool[pending]);
      return true;
    }
  }
  return true;
}

bool RefineCellRecursive(const CellRefinement& context, SampleCell cell,
                         std::vector<Vector3>& points, int version) {
  const SlabBox2D& region = context.region;
  // Stricter than MeetsRegion: a cell that the region only crosses gives nothing here. It also
  // ensures that at least one corner is counted below, so the mean does not divide by zero.
  if (!CornerInside(cell, region)) return true;
  // CutCell leaves the centres of its children unset, so each call fills in its own; this is why
  // the cell is taken by value.
  if (!EvaluateCentre(context.surf, cell)) return false;
  const double size = cell.SizeSquared();
  const bool split = size > context.max_size_squared ||
                     (size >= context.min_size_squared && BendsBeyond(cell, context.tolerance));
  if (!split) {
    const bool all_corners_inside = std::ranges::all_of(
        cell.corners, [&](const CellSample& c) { return SlabBoxContainsPoint(c.uv, region); });
    if (all_corners_inside || SlabBoxContainsPoint(cell.centre.uv, region)) {
      points.push_back(cell.centre.position);
      return true;
    }
    Vector2 sum;
    int inside = 0;
    for (const CellSample& corner : cell.corners) {
      if (SlabBoxContainsPoint(corner.uv, region)) sum += corner.uv, ++inside;
    }
    // The mean of corners inside a convex region is inside as well; with a single such corner it
    // is that corner. From release 28.0 the point is moved from there towards the cell's centre,
    // as far as the region reaches.
    const Vector2 mean = sum / inside;
    const Vector2 uv =
        VersionAtLeast(version, kPulledLeafPoints) ? PullInto(region, cell.centre.uv, mean) : mean;
    // The result is not used: a cell whose place cannot be evaluated gives no point, and the
    // sampling goes on.
    AddPointAt(context.surf, region, uv, points);
    return true;
  }
  const std::optional<int> direction = SplitDirection(cell);
  SampleCell low, high;
  // The low child is finished before the high one is begun, and the first failure stops the rest.
  // Only the halving cut is tried here.
  return direction && CutCell(context.surf, cell, *direction, 0.5, low, high) &&
         RefineCellRecursive(context, low, points, version) &&
         RefineCellRecursive(context, high, points, version);
}

bool SampleFaceForFit(Tag face, double tolerance, double relative_tolerance,
                      std::vector<Vector3>& points, int max_count, int version) {
  points.clear();
  // A limit of 10000 points allows each fin 200 spans, so that the boundary does not use up the
  // count before the inside is reached.
  const int span_bound = VersionAtLeast(version, kBoundedBoundarySpans)
                             ? 2 * static_cast<int>(std::sqrt(static_cast<double>(max_count)))
                             : kAnySpanCount;
  // Taken from the tolerance as passed, before it is raised to suit the cell size further down.
  const double boundary_tolerance =
      std::max(tolerance * kBoundaryToleranceShare, kLeastBoundaryTolerance);

  const std::optional<FaceBoundary> boundary = BoundaryToSample(face, version);
  if (!boundary) return false;
  const Tag surf = boundary->surf;

  std::vector<Vector2> uvs;
  const bool sampled =
      SampleFinsByChord(boundary->fins, boundary_tolerance, points, kBoundaryMaxChord, span_bound);
  // Parameters sampled on the fins are preferred; failing that, the boundary points are projected
  // onto the surface. Neither is tried when the boundary could not be sampled.
  const bool have_uvs =
      sampled && (ToQKApi::Fin::SampleUVsOfFins(boundary->fins, kFinParamSamples, uvs, true) == 0 ||
                  ToQKApi::Surf::ParameterisePoints(surf, points, uvs, true) == 0);
  if (!have_uvs) {
    UVBox box;
    if (!VersionAtLeast(version, kBoundaryFallbacks) || ToQKApi::Face::FindUvBox(face, box) != 0)
      return false;
    // The corners of the face's parameter box stand in for the loop, so the region then covers
    // that whole box.
    uvs = CornersOf(box);
  }
  SlabBox2D region;
  if (!SlabBoxOfPoints(uvs, region)) return false;

  double max_cell = kMaxCellSize;
  if (relative_tolerance > kLeastRelativeTolerance) {
    const FaceSize measured = MeasureFace(face, version);
    double size = measured.diagonal;
    OrientedBox box;
    if (box.FitPointSet(points)) {
      // The axes are half sides, so twice the root is the full diagonal: half axes of 3, 4 and 0
      // give 10. The larger of both diagonals is kept, which also covers a face for which
      // MeasureFace found no box.
      size = std::max(size, 2 * std::sqrt(VectorLengthSquared(box.half_axes[0]) +
                                          VectorLengthSquared(box.half_axes[1]) +
                                          VectorLengthSquared(box.half_axes[2])));
    }
    if (measured.slender && VersionAtLeast(version, kSlenderFaceShare)) size /= kSlenderSizeDivisor;
    // A size of 2 at a relative tolerance of 0.01 gives cells of 0.02, or of 0.001 once a slender
    // face has had its size divided by 20.
    max_cell = std::max(kLeastMaxCellSize, size * relative_tolerance);
    // Cells of 0.02 raise the tolerance to at least 2e-5, so that bending far finer than the cells
    // does not force cuts.
    tolerance = std::max(tolerance, max_cell * kToleranceShareOfCell);
  }

  SampleCell start[4];
  if (!MakeStartCells(surf, region, start)) return false;
  // A largest cell of 1e-6 would give a smallest one of 5e-8, which is raised to 1e-7.
  const double min_cell = std::max(max_cell * kMinCellShare, kLeastMinCellSize);
  return RefineCellsByPriority(region, surf, tolerance, version, min_cell * min_cell,
                               max_cell * max_cell, start, max_count, points);
}

bool SampleFaceForFitRecursive(Tag face, double tolerance, double relative_tolerance,
                               std::vector<Vector3>& points, int version) {
  points.clear();
  double max_cell = kMaxCellSize;
  if (relative_tolerance > kLeastRelativeTolerance) {
    QK_NABOX_t nabox;
    if (ToQKApi::Topol::FindNonAlignedBox(face, nabox, /*tight=*/false) == 0) {
      const Box3 box = nabox.box;
      // Here neither slenderness nor the boundary points affect the size, and without a box the
      // absolute cell size stays.
      max_cell = std::max(kLeastMaxCellSize, relative_tolerance * BoxDiagonal(box));
    }
    tolerance = std::max(tolerance, max_cell * kToleranceShareOfCell);
  }

  Tag loop = kNullTag;
  CellRefinement context;
  std::vector<Tag> fins;
  std::vector<Vector2> uvs;
  // Everything here is required: there is no substitute for a missing outer loop or for parameters
  // that the fins cannot give.
  if (ToQKApi::Face::AskSurf(face, context.surf) != 0 ||
      ToQKApi::Face::FindOuterLoop(face, loop) != 0 || loop == kNullTag ||
      ToQKApi::Loop::AskFins(loop, fins) != 0 ||
      ToQKApi::Fin::SampleUVsOfFins(fins, kFinParamSamples, uvs, true) != 0 ||
      !SlabBoxOfPoints(uvs, context.region))
    return false;

  // From release 28.0 the boundary points follow the fins by chords no longer than the largest
  // cell; before that they are the surface's points at the very parameters that outline the
  // region.
  const bool boundary_sampled =
      VersionAtLeast(version, kChordBoundarySamples)
          ? SampleFinsByChord(fins, tolerance, points, max_cell, kAnySpanCount)
          : ToQKApi::Surf::EvalPoints(context.surf, uvs, points) == 0;
  if (!boundary_sampled) return false;

  context.max_size_squared = max_cell * max_cell;
  context.min_size_squared = kOlderMinCellSizeSquared;
  context.tolerance = tolerance;
  SampleCell start[4];
  if (!MakeStartCells(context.surf, context.region, start)) return false;
  // Stops at the first start cell that fails; the points found up to then remain in the list
  // beside the false result.
  return std::ranges::all_of(start, [&](const SampleCell& cell) {
    return RefineCellRecursive(context, cell, points, version);
  });
}

}  // namespace qmr
