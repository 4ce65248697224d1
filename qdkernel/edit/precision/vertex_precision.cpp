/*
 * Finds and sets the ball that a vertex needs. Surroundings collects once what the ball has to
 * reach, then tells for any trial centre how large the gap is there; Recentred uses it to walk
 * towards a better centre, and SmallestBall compares the results with staying put. OptimiseVertex
 * applies that ball and SetVertexPrecision only a radius, and both consult EdgesSwallowedBy about
 * neighbouring vertices. Surroundings holds bare surface pointers and the state at its
 * construction, so it must be built anew after the vertex or its edges change.
 */
#include "qdkernel/edit/precision/vertex_precision.h"

#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

// A vertex moves only if that shrinks its ball to this part.
constexpr double kWorthMoving = 0.9;

// How far it may move, in the larger of its gap and its precision.
constexpr double kMaxMove = 3;

constexpr int kMaxRecentrings = 20;
constexpr int kEnclosingSteps = 400;

// A ball that touches its neighbour already may still be raised by this factor.
constexpr double kHarmlessGrowth = 1.01;

// What a vertex's ball has to reach, as seen from a trial centre.
class Surroundings {
 public:
  explicit Surroundings(Vertex vertex) {
    for (const EdgeEnd end : vertex.edge_ends()) {
      least_precision_ = std::max(least_precision_, end.edge.precision());
      for (const CurveSlot slot : SlotsOf(end.edge)) Add(slot, end.at_end);
    }
    for (const Face face : vertex.faces()) {
      if (!face.surface()) continue;
      const Surface* surface = &face.surface().value();
      if (std::ranges::find(surfaces_, surface) != surfaces_.end()) continue;
      surfaces_.push_back(surface);
      feet_.push_back(Nearest(*surface, vertex.position()).uv);
    }
    // Measured before the crossings are added, so that ends and surfaces alone decide whether to
    // look for them and how far.
    const double gap = GapAt(vertex.position());
    if (gap > kLinearResolution) {
      crossings_ = CrossingsAt(vertex, std::max(vertex.precision(), kMaxMove * gap));
    }
  }

  std::span<const Surface* const> surfaces() const { return surfaces_; }

  std::vector<Vec3> NearestPoints(const Vec3& centre) const {
    std::vector<Vec3> points = fixed_ends_;
    for (const CornerCrossing& crossing : crossings_) {
      if (crossing.PersistsFrom(centre)) points.push_back(crossing.point);
    }
    for (const auto& [curve, t] : sliding_ends_) {
      points.push_back(NearestFrom(*curve, centre, t).position);
    }
    for (size_t i = 0; i < surfaces_.size(); ++i) {
      points.push_back(NearestFrom(*surfaces_[i], centre, feet_[i]).position);
    }
    return points;
  }

  double GapAt(const Vec3& centre) const {
    double gap = 0;
    for (const Vec3& point : NearestPoints(centre)) gap = std::max(gap, Distance(point, centre));
    return gap;
  }

  double PrecisionAt(const Vec3& centre, double ceiling) const {
    const double gap = GapAt(centre);
    // A gap inside the linear resolution needs nothing beyond the edges' precision, so a vertex of
    // exact edges stays exact.
    if (gap <= ReachOf(least_precision_)) return least_precision_;
    return std::max(least_precision_, PrecisionCovering(gap, ceiling));
  }

 private:
  // The end of a curve without stored bounds follows the vertex.
  void Add(CurveSlot slot, bool at_edge_end) {
    const std::optional<Course> course = OwnCourse(slot);
    if (!course) return;
    const Fin fin = slot.owner().As<Fin>();
    // A negative fin runs against the edge, so its start lies at the edge's end; a backwards
    // course swaps the ends once more.
    const bool at_end = at_edge_end == (!fin || fin.positive());
    const double t = course->Parameter(at_end != course->backwards);
    if (slot.attached().kind() == QK_CLASS_trcurve) {
      fixed_ends_.push_back(course->curve->Position(t));
    } else {
      sliding_ends_.emplace_back(course->curve, t);
    }
  }

  double least_precision_ = kExactPrecision;
  std::vector<Vec3> fixed_ends_;
  std::vector<CornerCrossing> crossings_;
  std::vector<std::pair<CurvePtr, double>> sliding_ends_;
  std::vector<const Surface*> surfaces_;
  std::vector<Vec2> feet_;
};

// The centre of nearly the smallest ball round the points: ever shorter steps to the farthest.
Vec3 EnclosingCentre(std::span<const Vec3> points) {
  Vec3 centre = points.front();
  for (int step = 2; step <= kEnclosingSteps; ++step) {
    const auto distance = [&](const Vec3& p) { return DistanceSquared(p, centre); };
    // Between points at 0 and 12 the centre goes 0, 6, 4, 6, 4.8, 6 and so closes in on 6. There
    // must be at least one point.
    centre = Lerp(centre, std::ranges::max(points, {}, distance), 1.0 / step);
  }
  return centre;
}

// Each round centres a ball on the points that were nearest, so the gap can only fall.
Vec3 Recentred(const Surroundings& surroundings, Vec3 centre) {
  constexpr double kProgress = 0.99;
  double gap = surroundings.GapAt(centre);
  for (int i = 0; i < kMaxRecentrings && gap > kExactPrecision; ++i) {
    const Vec3 next = EnclosingCentre(surroundings.NearestPoints(centre));
    const double next_gap = surroundings.GapAt(next);
    // Each round has to gain more than 1%; a gap that is not a number also ends the walk.
    if (!(next_gap < kProgress * gap)) break;
    centre = next;
    gap = next_gap;
  }
  return centre;
}

}  // namespace

double NeededPrecision(Vertex vertex) {
  return Surroundings(vertex).PrecisionAt(vertex.position(), kInfinity);
}

Ball SmallestBall(Vertex vertex, double ceiling) {
  const Surroundings surroundings(vertex);
  const Vec3 here = vertex.position();
  Ball best{here, surroundings.PrecisionAt(here, ceiling)};
  if (best.radius <= kExactPrecision) return best;

  const double max_move = kMaxMove * std::max(best.radius, vertex.precision());
  // The walk only descends from where it starts, so it is tried from the surfaces' common point as
  // well as from the present one.
  for (const Vec3& start : {FindCommonPoint(surroundings.surfaces(), here).point, here}) {
    const Vec3 centre = Recentred(surroundings, start);
    if (!(Distance(centre, here) <= max_move)) continue;
    const double radius = surroundings.PrecisionAt(centre, ceiling);
    // A small gain suffices if it brings the ball under the ceiling: with a ceiling of 1e-5, going
    // from 1.02e-5 to 9.9e-6 is taken although it saves less than a tenth.
    if (radius < kWorthMoving * best.radius || (radius <= ceiling && best.radius > ceiling)) {
      best = {centre, radius};
    }
  }
  return best;
}

std::vector<Edge> EdgesSwallowedBy(Vertex vertex, const Ball& ball) {
  std::vector<Edge> edges = vertex.edges();
  std::erase_if(edges, [&](Edge edge) {
    const Vertex far = edge.OtherVertex(vertex);
    return far == vertex || !far.point() ||
           Distance(far.position(), ball.centre) > ball.radius + far.precision();
  });
  return edges;
}

bool SetVertexPrecision(Vertex vertex, double precision) {
  precision = std::max(precision, kExactPrecision);
  const double present = vertex.precision();
  if (precision > present && vertex.point()) {
    const std::vector<Edge> swallowed = EdgesSwallowedBy(vertex, {vertex.position(), precision});
    // An overlap that exists already blocks growth beyond 1%, and growth that reaches another
    // neighbour is refused even below that.
    const bool harmless = precision <= kHarmlessGrowth * present &&
                          swallowed == EdgesSwallowedBy(vertex, {vertex.position(), present});
    if (!swallowed.empty() && !harmless) return false;
  }
  if (precision != present) vertex.set_precision(precision);
  return true;
}

bool OptimiseVertex(Vertex vertex, double ceiling) {
  const Ball present{vertex.position(), vertex.precision()};
  const Ball ball = SmallestBall(vertex, ceiling);
  if (ball.radius > ceiling ||
      EdgesSwallowedBy(vertex, ball).size() > EdgesSwallowedBy(vertex, present).size()) {
    return false;
  }
  // Growth in place still has to pass the stricter neighbour test of SetVertexPrecision, and may
  // fail there.
  if (ball.centre == present.centre && ball.radius >= present.radius) {
    return SetVertexPrecision(vertex, ball.radius);
  }

  // Noted before the change: a smaller or moved ball may uncover gaps that the present one spares
  // in EdgeGap.
  std::vector<Edge> tight_edges = vertex.edges();
  std::erase_if(tight_edges, std::not_fn(CoversItsGap));
  const bool sound_as_it_is =
      Surroundings(vertex).PrecisionAt(present.centre, present.radius) <= present.radius;
  Transaction change;
  if (ball.centre != present.centre) PlaceVertex(vertex, ball.centre);
  vertex.set_precision(ball.radius);
  // If the old ball was enough and the new one would uncover a tight edge, the change is not kept,
  // yet the answer is true. If the old one was too small, the new one stays regardless.
  if (!sound_as_it_is || std::ranges::all_of(tight_edges, CoversItsGap)) change.Keep();
  return true;
}

}  // namespace qk
