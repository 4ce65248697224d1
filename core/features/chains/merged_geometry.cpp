// Giving the edge that a chain became its new geometry, and the precisions that this needs.
#include <algorithm>

#include "core/algo/query/intervals.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/sampling/deviation.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "qk/precision.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Vertex = ToQKApi::Vertex;

constexpr int kInteriorSamplesPerSpan = 2;
// A measured deviation below this is raised to it, so the edge is not asked to take a smaller
// precision.
constexpr double kLeastNeededPrecision = 5e-8;
// The needed precision is the measured deviation with this margin.
constexpr double kDeviationMargin = 1.1;
constexpr double kLegacyDeviationMargin = 1.2;
constexpr int kPrecisionRetries = 6;
// The step doubles with each retry, from 1/32 of the room left up to 32/32 on the sixth. The
// number of retries and this fraction belong together: changing one alone makes the last try miss
// the tolerance or overshoot it.
constexpr double kFirstRetryStepFraction = 1.0 / 32;

// Releases from 30.1.4 on widen a deviation of 1e-6 to 1.1e-6, and earlier ones to 1.2e-6.
double DeviationMargin(int version) {
  return VersionAtLeast(version, Release(30, 1, 4)) ? kDeviationMargin : kLegacyDeviationMargin;
}

// A vertex's ball.
struct Ball {
  Vector3 centre;
  double radius = 0;
};

// Grows the ball to reach the curve, if the curve comes within the tolerance of it.
bool GrowVertexSphereToCurve(Tag curve, double tolerance, Ball& ball, bool& unchanged) {
  Vector3 nearest;
  double distance;
  // The distance is taken from the centre, so the gap between ball and curve is what must stay
  // within the tolerance: a ball of radius 1e-5 with a tolerance of 1e-5 reaches a curve up to
  // 2e-5 away.
  if (ToQKApi::Geom::RangeVectorNearest(curve, ball.centre, nearest, distance) ||
      distance > tolerance + ball.radius)
    return false;
  unchanged = !SphereGrowToPoint(ball.centre, ball.radius, nearest);
  return true;
}

std::vector<Tag> Ascending(const std::set<Tag>& tags) { return {tags.begin(), tags.end()}; }

}  // namespace

// Takes one of three ways: with no new geometry only the vertices are fitted to the curve that the
// edge has; an exact edge limited to `only_category_2_or_3` takes its curve as it is; the rest
// goes through AttachAndSettlePrecision. Only that last way fills `new_edges`.
bool SmallEdgeChain::AttachMergedGeometry(Tag edge, const MergedGeometry& geometry,
                                          double tolerance, double wide_tolerance,
                                          std::vector<Tag>& new_edges) const {
  new_edges.clear();
  if (geometry.curve == kNullTag && geometry.fin_curves.empty())
    return SnapVerticesToCurve(edge, tolerance);
  bool tolerant;
  if (Edge::IsTolerant(edge, tolerant)) return false;
  if (tolerant) {
    // The edge is made exact before it takes the new geometry.
    std::vector<Tag> fins;
    if (Edge::AskFins(edge, fins)) return false;
    // From release 33.1.8 the nominal curve has to go before the fins give up theirs; if that
    // fails, the fins are left alone.
    bool ok = !VersionAtLeast(version, Release(33, 1, 8)) ||
              Edge::DetachNmnlCurve(edge, /*delete_curve=*/true) == 0;
    for (Tag fin : fins) {
      if (!ok) break;
      ok = ToQKApi::Topol::DetachGeom(fin, /*delete_geometry=*/true) == 0;
    }
    if (!ok || Edge::SetPrecision(edge, QK_EXACT_PRECISION, false)) return false;
  } else {
    if (ToQKApi::Topol::DetachGeom(edge, /*delete_geometry=*/true)) return false;
    // No deviation is measured on this way and the edge's precision is not touched.
    if (only_category_2_or_3)
      return Edge::AttachCurveWithSense(edge, geometry.curve, /*same_sense=*/true) == 0;
  }
  return AttachAndSettlePrecision(edge, geometry, tolerance, wide_tolerance, new_edges);
}

// Moves and widens the ball of each end vertex until it reaches the curve. A failure at the first
// end is remembered while the second is still treated, so false does not mean that nothing has
// changed.
bool SmallEdgeChain::SnapVerticesToCurve(Tag edge, double tolerance) const {
  const bool newer = VersionAtLeast(version, Release(28, 0));
  Tag curve, vertices[2];
  Vector3 positions[2];
  double precisions[2];
  bool no_vertices;
  if (Edge::AskCurveOrFinCurve(edge, curve) || Edge::AskVertices(edge, vertices) ||
      Edge::AskVertexPositionsAndPrecisions(edge, positions, precisions, no_vertices))
    return false;
  // A ring edge without vertices has nothing to fit, which counts as success.
  if (no_vertices) return true;
  bool ok = true;
  for (int end = 0; end < 2; ++end) {
    Vector3 nearest;
    double distance;
    if (ToQKApi::Geom::RangeVectorNearest(curve, positions[end], nearest, distance) ||
        distance > tolerance + precisions[end]) {
      if (end == 1) return false;
      ok = false;
      continue;
    }
    Ball ball{positions[end], precisions[end]};
    const bool grew = SphereGrowToPoint(ball.centre, ball.radius, nearest);
    // Before release 28.0 a vertex whose ball already reaches the curve is left as it is; later
    // releases set its ball all the same and then optimise it.
    if (!grew && !newer) continue;
    if (Edge::SetEndVertexPrecision(edge, end == 1, ball.centre, ball.radius)) {
      if (end == 1) return false;
      ok = false;
      continue;
    }
    if (newer)
      Vertex::OptimisePrecisionTo(vertices[end], tolerance + ball.radius, /*widen=*/true,
                                  /*allow_set=*/false);
  }
  return ok;
}

bool SmallEdgeChain::AttachAndSettlePrecision(Tag edge, const MergedGeometry& geometry,
                                              double tolerance, double wide_tolerance,
                                              std::vector<Tag>& new_edges) const {
  // Before release 31.1.3 the ceiling is passed as 0 instead of the tolerance.
  const double ceiling = VersionAtLeast(version, Release(31, 1, 3)) ? tolerance : 0;
  // Gathers the edges reported by all the precision calls below; being a set, it drops repeats and
  // hands them on in ascending order of tag.
  std::set<Tag> changed;
  if (geometry.fin_curves.empty()) {
    double needed;
    if (Edge::AttachCurve(edge, geometry.curve, false, false) ||
        !CurveToFacesDeviation(geometry.curve, edge, needed) || needed > tolerance)
      return false;
    bool set = Edge::SetPrecisionWithRetry(edge, needed, ceiling, &changed, nullptr, true) == 0;
    // The retries close in on the tolerance itself.
    double step = (tolerance - needed) * kFirstRetryStepFraction;
    // With needed = 2e-6 and a tolerance of 1e-5, the tries run from 2.25e-6 through 2.5e-6 and
    // 3e-6 up to 1e-5.
    for (int attempt = 0; !set && attempt < kPrecisionRetries; ++attempt, step *= 2)
      set = Edge::SetPrecisionCollect(edge, needed + step, &changed, nullptr, true) == 0;
    if (!set) return false;
    new_edges = Ascending(changed);
    return true;
  }

  Tag vertices[2];
  double needed;
  Vector3 positions[2];
  double precisions[2];
  bool no_vertices;
  // The order matters: the vertices are asked only after the edge has its precision, so the balls
  // start from what that call left behind.
  if (Edge::AskVertices(edge, vertices) || !FinCurveDeviation(edge, geometry.fin_curves, needed) ||
      needed > tolerance || Edge::SetPrecisionCollect(edge, needed, &changed, nullptr, true) ||
      Edge::AskVertexPositionsAndPrecisions(edge, positions, precisions, no_vertices))
    return false;
  // The balls carry over from one fin curve to the next and only grow, so in the end each reaches
  // all the curves that were accepted.
  Ball balls[2] = {{positions[0], precisions[0]}, {positions[1], precisions[1]}};
  bool attached = true;
  for (const auto& [fin, curve] : geometry.fin_curves) {
    if (curve == kNullTag) continue;
    bool unchanged;
    Interval interval;
    // The chain stops at the first failure, so a curve goes onto its fin only once both balls
    // reach it and its interval is known.
    attached =
        (no_vertices || (GrowVertexSphereToCurve(curve, wide_tolerance, balls[0], unchanged) &&
                         GrowVertexSphereToCurve(curve, wide_tolerance, balls[1], unchanged))) &&
        FinIntervalOnCurve(fin, curve, interval) == 0 &&
        AttachFinCurveUnchecked(fin, curve, interval) == 0;
    if (!attached) break;
  }
  // The vertices take their balls even when a curve would not go on.
  if (!no_vertices && (Edge::SetEndVertexPrecision(edge, false, balls[0].centre, balls[0].radius) ||
                       Edge::SetEndVertexPrecision(edge, true, balls[1].centre, balls[1].radius)))
    return false;
  // Set once more, now that the fins have their curves and the vertices their balls.
  if (Edge::SetPrecisionWithRetry(edge, needed, ceiling, &changed, nullptr, true)) return false;
  for (int end = 0; end < 2 && !no_vertices; ++end)
    Vertex::OptimisePrecisionTo(vertices[end], balls[end].radius + tolerance, /*widen=*/true,
                                /*allow_set=*/false);
  // A curve that would not go on is reported only here, after edge and vertices have been settled.
  if (!attached) return false;
  new_edges = Ascending(changed);
  return true;
}

bool SmallEdgeChain::CurveToFacesDeviation(Tag curve, Tag edge, double& deviation) const {
  deviation = 0;
  Interval interval;
  std::vector<Tag> faces, surfs;
  if (ToQKApi::Curve::AskInterval(curve, interval) || Edge::AskFaces(edge, faces) ||
      ToQKApi::Face::AskSurfsOfFaces(faces, surfs))
    return false;
  // The curve is compared with the surfaces of all faces at the edge, over its whole interval.
  const double measured = SampledDeviationFromList(curve, interval, surfs, kInteriorSamplesPerSpan,
                                                   /*refine=*/true);
  // A measured 1e-6 becomes 1.1e-6 with the newer margin, while 2e-8 would give 2.2e-8 and is
  // raised to 5e-8.
  deviation = std::max(DeviationMargin(version) * measured, kLeastNeededPrecision);
  return true;
}

bool SmallEdgeChain::FinCurveDeviation(Tag edge, const std::map<Tag, Tag>& fin_curves,
                                       double& deviation) const {
  // A value far above a usual tolerance, left in place when the function fails early.
  deviation = 1000.0;
  if (fin_curves.empty()) return false;
  // A single entry has no other fin curve to differ from, so the least precision is enough.
  if (fin_curves.size() == 1) {
    deviation = kLeastNeededPrecision;
    return true;
  }
  std::vector<Tag> fins, others, surfs;
  if (Edge::AskFins(edge, fins) || fins.size() < 2) return false;
  Tag reference = kNullTag;
  // The first fin with a curve gives the reference. Further curves are measured against it, not
  // against each other, and a fin without a curve is represented by its surface.
  for (Tag fin : fins) {
    const auto entry = fin_curves.find(fin);
    const Tag curve = entry == fin_curves.end() ? kNullTag : entry->second;
    if (curve == kNullTag) {
      Tag surf;
      ToQKApi::Fin::AskSurf(fin, surf);
      surfs.push_back(surf);
    } else if (reference == kNullTag) {
      reference = curve;
    } else {
      others.push_back(curve);
    }
  }
  Interval interval;
  if (ToQKApi::Curve::AskInterval(reference, interval)) return false;
  const double to_curves = others.empty() ? 0
                                          : SampledDeviationFromOthers(reference, interval, others,
                                                                       kInteriorSamplesPerSpan,
                                                                       /*refine=*/true);
  const double to_surfs =
      surfs.empty() ? 0
                    : SampledDeviationFromList(reference, interval, surfs, kInteriorSamplesPerSpan,
                                               /*refine=*/true);
  // The worse of the two decides, since the edge's precision has to cover both curves and
  // surfaces.
  deviation =
      std::max(DeviationMargin(version) * std::max(to_curves, to_surfs), kLeastNeededPrecision);
  return true;
}

}  // namespace qmr
