/*
 * Measures how far an edge's curves, surfaces and vertices miss each other, and turns such
 * distances into precisions. EdgeGap and EndGap take their curves from CoursesAlong, which gives
 * them all the edge's direction, so that they can be compared end for end. CrossingsAt visits the
 * corners of loops at a vertex and asks CrossingAfter for the point where the two edges there
 * meet.
 */
#include "qdkernel/edit/precision/gaps.h"

#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/gap.h"

namespace qk {
namespace {

// Covers what sampling may have missed.
constexpr double kPrecisionMargin = 1.05;

// Edges that meet more flatly than this merely run together into their vertex.
constexpr double kLeastCrossingSine = 0.02;

// One of the two fins at a corner of a loop.
struct Leg {
  Course course;
  Interval part;
  double end;  // the parameter at the corner
  Vec3 inwards;

  static std::optional<Leg> Of(Fin fin, bool at_end) {
    const std::optional<Course> course = CourseOf(fin);
    if (!course) return std::nullopt;
    const double end = course->Parameter(at_end);
    // Stored bounds end a curve for good. Only an unbounded curve is continued past the corner,
    // and only then is `inwards` set, since such an edge adapts its end to the vertex.
    if (fin.curve() || fin.edge().curve().kind() == QK_CLASS_trcurve) {
      return Leg{*course, course->interval, end, {}};
    }
    const Interval longer = course->interval.Grown(course->interval.length() / 2);
    const ParameterRange& range = course->curve->range();
    return Leg{*course,
               {range.Confine(longer.low), range.Confine(longer.high)},
               end,
               course->Tangent(end) * (at_end ? -1 : 1)};
  }
};

std::optional<CornerCrossing> CrossingAfter(Fin fin) {
  const std::optional<Leg> a = Leg::Of(fin, true), b = Leg::Of(fin.next(), false);
  if (!a || !b) return std::nullopt;
  const Curve &on_a = *a->course.curve, &on_b = *b->course.curve;
  if (Norm(Cross(on_a.Tangent(a->end), on_b.Tangent(b->end))) < kLeastCrossingSine) {
    return std::nullopt;
  }
  const CurvePair pair = NearestFrom(on_a, a->part, on_b, b->part, {a->end, b->end});
  // Curves farther apart than both precisions together do not cross here.
  if (pair.distance > fin.edge().precision() + fin.next().edge().precision()) return std::nullopt;
  return CornerCrossing{Midpoint(pair.position[0], pair.position[1]), {a->inwards, b->inwards}};
}

}  // namespace

double PrecisionCovering(double distance) {
  // 1e-7 gives 1.05e-7, but 1e-8 gives the floor of 5e-8.
  return std::max(kPrecisionMargin * distance, kLeastTolerantPrecision);
}

double PrecisionCovering(double distance, double ceiling) {
  const double covering = PrecisionCovering(distance);
  // With a ceiling of 1.02e-6, a distance of 1e-6 gives 1.02e-6 instead of 1.05e-6, while 1.1e-6
  // is past the ceiling and keeps its full margin. An exact ceiling cuts nothing.
  return distance <= ceiling && ceiling > kExactPrecision ? std::min(covering, ceiling) : covering;
}

double EdgeGap(Edge edge, double concern) {
  const std::vector<Course> courses = CoursesAlong(edge);
  const std::vector<Ball> balls = BallsOf(edge);
  const GapOptions options{balls, concern};
  double gap = 0;
  for (size_t i = 0; i < courses.size(); ++i) {
    for (size_t j = 0; j < i; ++j) gap = std::max(gap, GapBetween(courses[i], courses[j], options));
  }
  for (const Fin fin : edge.fins()) {
    const SurfaceEntity surface = fin.face().surface();
    // No curve is farther from a surface than from a curve that lies in it.
    if (!surface || HasCurveInFace(fin)) continue;
    for (const Course& course : courses)
      gap = std::max(gap, Stray(course, surface.value(), options));
  }
  return gap;
}

std::vector<CornerCrossing> CrossingsAt(Vertex vertex, double reach) {
  std::vector<CornerCrossing> crossings;
  for (const EdgeEnd end : vertex.edge_ends()) {
    for (const Fin fin : end.edge.fins()) {
      // Takes only the fin that arrives at the vertex, a positive one at the edge's end and a
      // negative one at its start, so that a corner is not visited from both sides.
      if (fin.positive() != end.at_end) continue;
      const std::optional<CornerCrossing> crossing = CrossingAfter(fin);
      if (crossing && Distance(crossing->point, vertex.position()) <= reach) {
        crossings.push_back(*crossing);
      }
    }
  }
  return crossings;
}

double EndGap(EdgeEnd end) {
  const Vertex vertex = end.vertex();
  if (!vertex || !vertex.point()) return 0;
  double gap = 0;
  for (const Course& course : CoursesAlong(end.edge)) {
    gap = std::max(gap, Distance(course.Position(end.at_end ? 1 : 0), vertex.position()));
  }
  return gap;
}

}  // namespace qk
