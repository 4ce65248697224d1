#include "qdkernel/edit/precision/gaps.h"

#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/query/gap.h"

namespace qk {
namespace {

// Covers what sampling may have missed.
constexpr double kPrecisionMargin = 1.05;

}  // namespace

double PrecisionCovering(double distance) {
  return std::max(kPrecisionMargin * distance, kLeastTolerantPrecision);
}

double PrecisionCovering(double distance, double ceiling) {
  const double covering = PrecisionCovering(distance);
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
