/*
 * Puts loose edges into the order and direction in which they follow each other, and makes one
 * B-curve along them. The ordered uses become courses that run with the chain; their converted
 * pieces are joined with their kinks, and smoothed if that is wanted. Smoothing gets what joining
 * leaves of the tolerance, and the deviation returned adds up both.
 */
#include "qdkernel/edit/refit/edge_chain.h"

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/fit/conversion.h"
#include "qdkernel/geom/spline/join.h"
#include "qdkernel/geom/spline/knots.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Of the tolerance: what converting the single courses may use up.
constexpr double kConversionShare = 0.1;

// A vertex met by a single edge end is the end of an open chain. A closed chain has none, so the
// start is chosen to leave the first edge at a vertex of the second; a lone closed edge is
// compared with itself and gives its start.
Vertex StartOfChain(std::span<const Edge> edges) {
  const auto degree = [&](Vertex vertex) {
    return std::ranges::count(edges, vertex, &Edge::start) +
           std::ranges::count(edges, vertex, &Edge::end);
  };
  for (const Edge edge : edges) {
    if (degree(edge.start()) == 1) return edge.start();
    if (degree(edge.end()) == 1) return edge.end();
  }
  const Edge first = edges.front(), second = edges[1 % edges.size()];
  return first.end() == second.start() || first.end() == second.end() ? first.start() : first.end();
}

}  // namespace

std::vector<EdgeUse> OrderChain(std::span<const Edge> edges, Vertex start) {
  Require(!edges.empty(), QK_ERROR_bad_value);
  std::vector<Edge> left(edges.begin(), edges.end());
  std::vector<EdgeUse> chain;
  for (Vertex at = start ? start : StartOfChain(edges); !left.empty();) {
    const auto next = std::ranges::find_if(
        left, [&](Edge edge) { return edge.start() == at || edge.end() == at; });
    // A null `at` belongs to a ring edge, which has no vertices and can only be a chain by itself.
    Require(next != left.end() && (at || edges.size() == 1), QK_ERROR_bad_value);
    chain.push_back({*next, next->start() == at});
    at = next->OtherVertex(at);
    left.erase(next);
  }
  return chain;
}

std::vector<Course> CoursesOf(std::span<const EdgeUse> chain) {
  std::vector<Course> courses;
  for (const EdgeUse use : chain) {
    const Course course = RequireCourse(use.edge);
    courses.push_back(use.positive ? course : course.Reversed());
  }
  return courses;
}

CurveFit JoinCourses(std::span<const Course> courses, double tolerance) {
  std::vector<BCurveData> pieces;
  double deviation = 0;
  for (const Course& course : courses) {
    if (course.interval.length() <= kParameterResolution) continue;
    CurveFit piece = ConvertCurve(*course.curve, course.interval, {tolerance});
    deviation = std::max(deviation, piece.deviation);
    pieces.push_back(course.sense ? std::move(piece.data) : Reversed(std::move(piece.data)));
  }
  Require(!pieces.empty(), QK_ERROR_zero_length);
  JoinedCurve joined = Join(pieces);
  // The worst piece counts, not the sum: pieces off by 1e-7 and 3e-7 with a gap of 4e-7 give 3e-7
  // + 2e-7 = 5e-7.
  return {std::move(joined.data), deviation + joined.gap / 2};
}

CurveFit FitAlongCourses(std::span<const Course> courses, double tolerance) {
  const CurveFit joined = JoinCourses(courses, kConversionShare * tolerance);
  // An infinite deviation makes the caller's comparison with the tolerance fail.
  if (joined.deviation >= tolerance) return {joined.data, kInfinity};
  const BCurve kinked(joined.data);
  CurveFit fit = FitSmoothCurve(kinked, kinked.interval(), tolerance - joined.deviation);
  fit.deviation += joined.deviation;
  return fit;
}

}  // namespace qk
