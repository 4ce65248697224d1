/*
 * Finds the first place where the curves of two edges come within reach of each other without a
 * reason that the topology or the caller gives. A Strand pairs an edge's curve, running the way of
 * the edge, with the cells used to search it. FindContact intersects the cells of two strands and
 * drops the contacts that a shared vertex, a slow parting from one, or the caller's excuse
 * accounts for. It gives the midpoint between the curves at the first contact that is left.
 */
#include "qdkernel/check/edge_contact.h"

#include <algorithm>

#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

constexpr int kClingSamples = 4;

// An edge that starts and ends at one vertex may list it twice, which does no harm: the list is
// only searched for a match.
std::vector<Vertex> SharedVertices(Edge a, Edge b) {
  std::vector<Vertex> shared;
  for (const Vertex vertex : {a.start(), a.end()}) {
    if (vertex && (vertex == b.start() || vertex == b.end())) shared.push_back(vertex);
  }
  return shared;
}

}  // namespace

Strand::Strand(Fin fin, const Course& course)
    : Strand(fin.edge(), fin.positive() ? course : course.Reversed()) {}

Strand::Strand(Edge edge, Course course) : edge_(edge), course_(std::move(course)) {
  const Curve& curve = *course_.curve;
  const Interval whole = Interval::Spanning(curve.interval().low, curve.interval().high);
  if (course_.interval.low == whole.low && course_.interval.high == whole.high) {
    cell_ = &curve.root_cell();
  } else {
    // The cell lives on the heap, so cell_ still points at it after the strand is moved.
    own_cell_ = std::make_unique<CurveCell>(curve, course_.interval);
    cell_ = own_cell_.get();
  }
}

bool Strand::ClingsFrom(std::span<const Vertex> vertices, double t,
                        FunctionRef<bool(const Vec3&)> near) const {
  const auto clings = [&](bool at_end) {
    const Vertex vertex = edge_.vertex(at_end);
    if (std::ranges::count(vertices, vertex) == 0) return false;
    const Ball ball = BallOf(vertex);
    for (int i = 1; i < kClingSamples; ++i) {
      // With the end at parameter 0 and t at 0.8, the samples fall at 0.2, 0.4 and 0.6. The place
      // at t is the caller's own finding and is not tested again.
      const double between = std::lerp(course_.Parameter(at_end), t, 1.0 * i / kClingSamples);
      const Vec3 point = course_.curve->Position(between);
      if (!ball.Contains(point) && !near(point)) return false;
    }
    return true;
  };
  return clings(false) || clings(true);
}

std::optional<Vec3> FindContact(const Strand& a, const Strand& b,
                                FunctionRef<bool(const Vec3&)> excused) {
  const double reach = a.edge().precision() + b.edge().precision();
  const std::vector<Vertex> shared = SharedVertices(a.edge(), b.edge());
  const Course& other = b.course();
  const auto near_other = [&](const Vec3& point) {
    return Nearest(*other.curve, point, other.interval).distance <= reach;
  };
  const auto explained = [&](const Vec3& point) {
    const auto holds = [&](Vertex vertex) { return BallOf(vertex).Contains(point); };
    return std::ranges::any_of(shared, holds) || excused(point);
  };
  const auto between = [&](const Vec3& point) {
    return Midpoint(point, Nearest(*other.curve, point, other.interval).position);
  };

  // A vertex whose ball reaches the place reported, to within the resolution with which a distance
  // to it is measured, explains the contact as well as one that holds the point on `a`: a repair
  // widens the ball to the place that it is told of.
  const auto reaches = [&](const Vec3& place) {
    const auto holds = [&](Vertex vertex) {
      const Ball ball = BallOf(vertex);
      return Distance(place, ball.centre) <= ball.radius + kLinearResolution;
    };
    return std::ranges::any_of(shared, holds) || excused(place);
  };
  const auto unexplained = [&](const Vec3& point) -> std::optional<Vec3> {
    if (explained(point)) return std::nullopt;
    // The place reported lies halfway between the curves, so it can fall within a vertex's ball
    // that the point on `a` misses, and is tested in its own right.
    const Vec3 place = between(point);
    if (reaches(place)) return std::nullopt;
    return place;
  };
  for (const CurveContact& contact : IntersectCurves(a.cell(), b.cell(), reach)) {
    if (contact.kind != ContactKind::kOverlap) {
      const Touch<double>& touch = contact.closest;
      if (explained(touch.point) || a.ClingsFrom(shared, touch.t, near_other)) continue;
      if (const std::optional<Vec3> place = unexplained(touch.point)) return place;
      continue;
    }
    // An overlap that runs from one shared vertex to another has both ends explained, and the
    // middle alone can give it away. Parameters 0.2 and 0.6 put it at 0.4.
    const Vec3 middle = a.course().curve->Position((contact.first.t + contact.last.t) / 2);
    // The repairs cut at the point, so an end of the overlap serves them best.
    for (const Vec3& point : {contact.first.point, contact.last.point, middle}) {
      if (const std::optional<Vec3> place = unexplained(point)) return place;
    }
  }
  return std::nullopt;
}

std::optional<Vec3> FindContact(const Strand& a, const Strand& b) {
  return FindContact(a, b, [](const Vec3&) { return false; });
}

}  // namespace qk
