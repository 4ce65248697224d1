/*
 * Keeps vertices and the curves of their edges together in two ways. FitNeighbourVerticesToCurve
 * walks the fins beside an edge and hands each exact one to GrowFinVertexTolerances, which widens
 * vertex precisions to reach crossings; a rollback mark around the walk makes it all or nothing.
 * RelocateVertexToEdgeCrossings goes the other way: it intersects the curves at a vertex in pairs
 * through IntersectEdgeCurvesNearVertex and moves the point to their mean. Results come back as
 * bool in the first pair and as 0 or 1 in the second, so callers must not mix the two conventions.
 */
#include "core/solver/rebuild/vertex_repair.h"

#include <algorithm>
#include <vector>

#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/edges.h"
#include "core/math/model/vertices.h"
#include "qk/tokens.h"
#include "qk/types.h"

namespace qmr {
namespace {

// The least precision that a grown vertex is given, from release 32.1.7.
constexpr double kGrownPrecisionFloor = 5e-8;
// A vertex may grow to at most this many times its old precision.
constexpr double kMostGrowth = 1000;
// Below release 31.0, a vertex grown beyond this many times is optimised at once.
constexpr double kOptimiseGrowth = 5;
// Of several crossings, the one nearest the vertex counts only within this distance.
constexpr double kNearCrossing = 0.001;
// The starting value of the nearest-crossing search, so a crossing this far away or farther is
// never picked.
constexpr double kFarAway = 1000.0;
// A spread of crossings widens a vertex up to this many times its precision.
constexpr double kMostSpreadGrowth = 10;
// Tied to the table of pairs in RelocateVertexToEdgeCrossings, which has rows for two, three and
// four edges; raising this needs a new row there.
constexpr std::size_t kMostEdgesAtVertex = 4;

struct Ball {
  Vector3 centre;
  double radius = 0;

  // Compares squares to avoid a root. A point exactly on the boundary counts as held and causes no
  // growth.
  bool Holds(const Vector3& p) const { return VectorLengthSquared(p - centre) <= radius * radius; }
};

bool AskBall(Tag vertex, Ball& ball) {
  return ToQKApi::Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius) == 0;
}

}  // namespace

// Crossings are handled in turn against the balls as already grown, so one growth may cover later
// crossings. Growths made before a refusal or a failed question are not undone here; that is left
// to the caller's mark.
bool GrowFinVertexTolerances(int version, Tag fin, Tag curve, const Interval& interval,
                             double tolerance, std::set<Tag>& changed_vertices, bool& refused) {
  refused = false;
  Tag start = kNullTag, end = kNullTag, fin_curve = kNullTag;
  Ball balls[2];
  Interval fin_interval;
  bool same_sense = true;
  if (ToQKApi::Fin::AskVertexPair(fin, start, end) != 0 || !AskBall(start, balls[0]) ||
      !AskBall(end, balls[1]) ||
      ToQKApi::Fin::AskGeometryWithInterval(fin, fin_curve, fin_interval, same_sense) != 0) {
    return false;
  }
  std::vector<Vector3> crossings;
  std::vector<int> kinds;
  if (ToQKApi::Curve::IntersectCurvePositionsAndTypes(curve, interval, fin_curve, fin_interval,
                                                      crossings, kinds) != 0) {
    return false;
  }
  const double floor = VersionAtLeast(version, Release(32, 1, 7)) ? kGrownPrecisionFloor : 0.0;
  const Tag vertices[2] = {start, end};
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const Vector3& crossing = crossings[i];
    const bool overlap =
        kinds[i] == QK_intersection_overlap_start || kinds[i] == QK_intersection_overlap_end;
    // From release 31.0, curves that run along each other cannot be mended by growing a vertex, so
    // the fit is refused. Earlier releases treat the ends of the overlap as ordinary crossings.
    if (overlap && VersionAtLeast(version, Release(31, 0))) {
      refused = true;
      return true;
    }
    if (balls[0].Holds(crossing) || balls[1].Holds(crossing)) continue;
    // On equal distances the end vertex is taken, since the comparison is strict.
    const int nearer =
        VectorDistance(crossing, balls[0].centre) < VectorDistance(crossing, balls[1].centre) ? 0
                                                                                              : 1;
    Ball& ball = balls[nearer];
    const double old_precision = ball.radius;
    // The limit is taken from the radius before this growth. With a tolerance of 1e-4 and an old
    // precision of 1e-8 it is min(1e-4, 1e-5) = 1e-5. The radius must therefore be saved before
    // SphereGrowToPoint changes it.
    const double limit = std::min(tolerance, kMostGrowth * old_precision);
    SphereGrowToPoint(ball.centre, ball.radius, crossing);
    changed_vertices.insert(vertices[nearer]);
    // The floor comes before the limit test, so a floored radius can be refused too. From 32.1.7 a
    // radius grown to 3e-8 becomes 5e-8; in earlier releases the floor of 0 changes nothing.
    ball.radius = std::max(ball.radius, floor);
    if (ball.radius > limit ||
        ToQKApi::Vertex::SetPrecision(vertices[nearer], ball.centre, ball.radius) != 0) {
      refused = true;
      return true;
    }
    if (!VersionAtLeast(version, Release(31, 0)) && ball.radius > kOptimiseGrowth * old_precision)
      ToQKApi::Vertex::OptimisePrecision(vertices[nearer], false, false);
  }
  return true;
}

bool FitNeighbourVerticesToCurve(int version, Tag edge, Tag curve, double tolerance,
                                 std::set<Tag>& changed_vertices) {
  changed_vertices.clear();
  Interval interval;
  double end_distances[2];
  std::vector<Tag> fins;
  // The interval confines the crossings to the stretch of the new curve that the edge covers. The
  // end distances are an output of the call and are not used here.
  if (EdgeIntervalOnCurve(curve, edge, interval, end_distances) != 0 ||
      ToQKApi::Edge::AskFins(edge, fins) != 0) {
    return false;
  }
  // Every growth of the walk is undone when one is refused.
  ScopedMark mark;
  for (const Tag fin : fins) {
    Tag neighbours[2] = {kNullTag, kNullTag};
    if (ToQKApi::Fin::AskNextInLoop(fin, neighbours[0]) != 0 ||
        ToQKApi::Fin::AskPreviousInLoop(fin, neighbours[1]) != 0) {
      return false;
    }
    // Both neighbours in the loop are visited, one for each end of the edge. A fin that is alone
    // in its loop is its own neighbour and is skipped, as are edges whose precision is looser than
    // exact.
    for (const Tag neighbour : neighbours) {
      double precision = 0;
      if (neighbour == fin || ToQKApi::Fin::AskEdgePrecision(neighbour, precision) != 0 ||
          precision > QK_EXACT_PRECISION) {
        continue;
      }
      bool refused = false;
      if (!GrowFinVertexTolerances(version, neighbour, curve, interval, tolerance, changed_vertices,
                                   refused) ||
          refused) {
        return false;
      }
    }
  }
  // Must stay the last step: every earlier return leaves the mark unkept, which is what undoes the
  // growths.
  mark.Keep();
  return true;
}

// Intersects the curves over their whole intervals, not just the parts the edges use. `point` has
// meaning only when 0 is returned, as the search may write to it before the distance test fails.
int IntersectEdgeCurvesNearVertex(Tag vertex, Tag edge_a, Tag edge_b, Vector3& point) {
  Tag curves[2] = {kNullTag, kNullTag};
  Interval intervals[2];
  const Tag edges[2] = {edge_a, edge_b};
  for (int i = 0; i < 2; ++i) {
    if (ToQKApi::Edge::AskCurve(edges[i], curves[i]) != 0 || curves[i] == kNullTag ||
        ToQKApi::Curve::AskInterval(curves[i], intervals[i]) != 0) {
      return 1;
    }
  }
  std::vector<Vector3> crossings;
  std::vector<double> ts_a, ts_b;
  if (ToQKApi::Curve::IntersectCurvesFull(curves[0], intervals[0], curves[1], intervals[1],
                                          crossings, ts_a, ts_b) != 0 ||
      crossings.empty()) {
    return 1;
  }
  // A sole crossing is taken however far it lies from the vertex; the distance limit applies only
  // when there is a choice.
  if (crossings.size() == 1) {
    point = crossings.front();
    return 0;
  }
  Vector3 at;
  if (ToQKApi::Vertex::AskPosition(vertex, at) != 0) return 1;
  double nearest = kFarAway;
  for (const Vector3& crossing : crossings) {
    if (const double distance = VectorDistance(crossing, at); distance < nearest) {
      nearest = distance;
      point = crossing;
    }
  }
  return nearest < kNearCrossing ? 0 : 1;
}

int RelocateVertexToEdgeCrossings(int /*version*/, Tag vertex) {
  std::vector<Tag> edges;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  if (edges.size() < 2) return 1;
  if (edges.size() > kMostEdgesAtVertex) return 0;
  // Indexed by the number of edges less two. Each row lists every pair once, so three edges give
  // three pairs and four give six.
  static const std::vector<std::pair<int, int>> kPairs[] = {
      {{0, 1}}, {{0, 1}, {1, 2}, {2, 0}}, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
  std::vector<Vector3> crossings;
  for (const auto& [a, b] : kPairs[edges.size() - 2]) {
    Vector3 crossing;
    if (IntersectEdgeCurvesNearVertex(vertex, edges[a], edges[b], crossing) == 0)
      crossings.push_back(crossing);
  }
  // With no crossing to go by, the vertex stays where it is and this still counts as success.
  if (crossings.empty()) return 0;
  Vector3 target;
  for (const Vector3& crossing : crossings) target += crossing;
  target /= static_cast<double>(crossings.size());
  double spread = 0;
  for (const Vector3& crossing : crossings)
    spread = std::max(spread, VectorDistance(target, crossing));

  MoveVertexPoint(vertex, target);
  double precision = 0;
  // Precision only ever grows here, and only within a factor of ten. At 1e-5, a spread of 5e-5 is
  // taken up, while 2e-4 leaves the precision alone although the point has moved. Two edges give
  // one crossing at most, so their spread is 0 and nothing is set.
  if (ToQKApi::Vertex::AskPrecision(vertex, precision) == 0 && precision < spread &&
      spread < kMostSpreadGrowth * precision) {
    ToQKApi::Vertex::SetPrecisionOnly(vertex, spread);
  }
  return 0;
}

}  // namespace qmr
