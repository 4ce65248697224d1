#include "qdkernel/edit/sew/matching.h"

#include <algorithm>
#include <map>
#include <optional>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qdkernel/topol/pair_findings.h"

namespace qk {
namespace {

// Faces that leave an edge at less than this angle to each other may be lying on each other.
constexpr double kFoldAngle = 0.02;
constexpr int kOverlapSamples = 4;
// A face that ends within this many gaps of one side of a match is no more than the strip between.
constexpr double kStripWidths = 2;
// The share of a width by which the point beyond a strip must miss its surface to lie off it.
constexpr double kOffSurfaceShare = 0.5;

// How far apart the edges' ends are, taken in that direction, if they meet.
std::optional<double> GapAtEnds(Edge a, Edge b, bool same_direction, double tolerance) {
  if (a.is_ring()) return 0;
  double gap = 0;
  for (const bool at_end : {false, true}) {
    const Vertex first = a.vertex(at_end), second = b.vertex(at_end == same_direction);
    const double distance = Distance(first.position(), second.position());
    if (distance > Reach(first, second, tolerance)) return std::nullopt;
    gap = std::max(gap, distance - first.precision() - second.precision());
  }
  return gap;
}

std::optional<EdgeMatch> MeasureMatch(Edge a, Edge b, double tolerance,
                                      const std::optional<double>& along,
                                      const std::optional<double>& against) {
  std::vector<Ball> balls = BallsOf(a);
  for (const Ball& ball : BallsOf(b)) balls.push_back(ball);
  const Course first = RequireCourse(a), second = RequireCourse(b);
  const double reach = Reach(a, b, tolerance);
  const Vec3 middle = first.Position(0.5);
  const CurvePoint across = Nearest(*second.curve, middle, second.interval);
  if (across.distance > reach && !AnyContains(balls, middle)) return std::nullopt;
  const double gap = GapBetween(first, second, {balls, reach, reach});
  if (gap > reach) return std::nullopt;
  // Where both ways could do, the curves' middles tell, which only a match needs.
  const bool same_direction =
      along && against ? RunTogether(first, second, across) : along.has_value();
  return EdgeMatch{a, b, same_direction, std::max(gap, same_direction ? *along : *against), gap};
}

std::optional<EdgeMatch> Match(Edge a, Edge b, double tolerance) {
  if (a.is_ring() != b.is_ring()) return std::nullopt;
  const std::optional<double> along = GapAtEnds(a, b, true, tolerance);
  const std::optional<double> against = GapAtEnds(a, b, false, tolerance);
  if (!along && !against) return std::nullopt;

  // Sewing asks again of the edges that it leaves free.
  return RememberedAnswer(a, b, tolerance,
                          [&] { return MeasureMatch(a, b, tolerance, along, against); });
}

// A place on a laminar edge, and the way from there into its face.
struct Shore {
  Vec3 position, inwards;
  Vec2 uv;
};

Shore ShoreNear(Edge edge, const Vec3& point) {
  const Fin fin = edge.first_fin();
  const Course course = RequireCourse(fin);
  const CurvePoint foot = Nearest(*course.curve, point, course.interval);
  const Vec2 uv = Nearest(SurfaceOf(fin.face()), foot.position).uv;
  return {foot.position, Cross(FaceNormal(fin.face(), uv), course.Tangent(foot.t)), uv};
}

Face FaceOf(Edge edge) { return edge.first_fin().face(); }

bool IsCharted(Face face) { return face.surface() && !IsMeshFace(face); }

// The way the edge leaves its vertex at that end.
Vec3 Departure(Edge edge, bool at_end) {
  const Course course = RequireCourse(edge);
  const Vec3 along = course.Tangent(course.At(at_end ? 1 : 0));
  return at_end ? -along : along;
}

// Whether the two edges leave a vertex that they share apart, at a corner of their face: joining
// them would fold the face there. The sides of a slit or of a seam leave their vertex together.
bool FlankCorner(Edge a, Edge b) {
  if (a.is_ring() || b.is_ring()) return false;
  for (const bool a_end : {false, true}) {
    for (const bool b_end : {false, true}) {
      if (a.vertex(a_end) == b.vertex(b_end) &&
          AngleBetween(Departure(a, a_end), Departure(b, b_end)) > kFoldAngle) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<MatchGroup> FindMatches(const std::vector<Edge>& edges, double tolerance) {
  DisjointSets linked(edges.size());
  std::vector<std::pair<int, EdgeMatch>> found;
  for (const auto [i, j] : TopolTree(edges).MeetingPairs(tolerance)) {
    PollAbort();
    const auto [older, newer] = std::minmax(edges[i], edges[j]);
    if (const std::optional<EdgeMatch> match = Match(older, newer, tolerance)) {
      found.emplace_back(i, *match);
      linked.Unite(i, j);
    }
  }

  std::map<std::size_t, MatchGroup> by_root;
  for (const auto& [index, match] : found) {
    MatchGroup& group = by_root[linked.Find(index)];
    group.matches.push_back(match);
    group.edges.insert(group.edges.end(), {match.survivor, match.doomed});
  }
  std::vector<MatchGroup> groups;
  for (auto& [root, group] : by_root) {
    SortUnique(group.edges);
    std::ranges::stable_sort(group.matches, {}, &EdgeMatch::gap);
    groups.push_back(std::move(group));
  }
  std::ranges::sort(groups, {}, [](const MatchGroup& group) { return group.edges.front().tag(); });
  return groups;
}

std::vector<std::pair<Edge, Edge>> FindFlaps(const std::vector<Edge>& free,
                                             const std::vector<Edge>& joined, double tolerance) {
  std::vector<std::pair<Edge, Edge>> flaps;
  if (free.empty() || joined.empty()) return flaps;
  const TopolTree tree(free);
  for (const Edge edge : joined) {
    PollAbort();
    for (const int index : tree.Meeting(BoxOf(edge), tolerance)) {
      const Edge flap = free[index];
      if (Match(flap, edge, tolerance)) flaps.emplace_back(flap, edge);
    }
  }
  std::ranges::sort(flaps);
  return flaps;
}

bool AreSidesOfStrip(const EdgeMatch& match) {
  const Face face = FaceOf(match.survivor);
  if (face != FaceOf(match.doomed)) return false;
  if (FlankCorner(match.survivor, match.doomed)) return true;
  if (!IsCharted(face)) return false;
  const Shore shore = ShoreNear(match.survivor, RequireCourse(match.survivor).Position(0.5));
  const double width = Distance(shore.position, ShoreNear(match.doomed, shore.position).position);
  const Vec3 beyond = shore.position + shore.inwards * (kStripWidths * width + kLinearResolution);
  const auto domain = DomainOf(face);
  // A face that fills its surface ends where the surface does: the point beyond is then about a
  // width off it, where a surface that goes on would pass through it.
  const SurfacePoint across = domain->chart().Project(beyond, shore.uv);
  return across.distance > kOffSurfaceShare * (width + kLinearResolution) ||
         !domain->Contains(across.uv);
}

bool FacesOverlap(const EdgeMatch& match, double tolerance) {
  const Face first = FaceOf(match.survivor), second = FaceOf(match.doomed);
  if (first == second || !IsCharted(first) || !IsCharted(second)) return false;
  const Vec3 middle = RequireCourse(match.survivor).Position(0.5);
  if (AngleBetween(ShoreNear(match.survivor, middle).inwards,
                   ShoreNear(match.doomed, middle).inwards) > kFoldAngle) {
    return false;
  }
  // The faces of a knife edge leave it together too, but they part.
  const auto lies_on = [&](Face face, Face other) {
    const std::vector<FacePoint> inside = PointsInside(face, kOverlapSamples);
    return !inside.empty() && std::ranges::all_of(inside, [&](const FacePoint& point) {
      return NearestOn(other, point.position, tolerance).has_value();
    });
  };
  return lies_on(first, second) || lies_on(second, first);
}

}  // namespace qk
