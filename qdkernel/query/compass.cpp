#include "qdkernel/query/compass.h"

#include "qdkernel/geom/measure/length.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"

namespace qk {
namespace {

// Edges are told apart at this fraction of the shortest one's length, but no nearer than a few
// radii of the vertex's ball.
constexpr double kRayFraction = 1.0 / 16;
constexpr double kRayBallRadii = 4;

// At a tip, the mean of the normals round it.
Vec3 NormalAt(Face face, const Ball& ball) {
  constexpr int kSamples = 12;
  const Surface& surface = SurfaceOf(face);
  for (const Pole& pole : surface.poles()) {
    if (!pole.sharp || !ball.Contains(pole.position)) continue;
    Vec3 sum;
    for (int i = 0; i < kSamples; ++i) {
      const double other = surface.range(1 - pole.direction).interval.At((i + 0.5) / kSamples);
      sum += FaceNormal(face, UvWith(pole.direction, pole.parameter, other));
    }
    return Normalised(sum);
  }
  return FaceNormal(face, Nearest(surface, ball.centre).uv);
}

}  // namespace

Compass::Compass(Face face, Vertex vertex, std::span<const Edge> edges) {
  const Ball ball = BallOf(vertex);
  double shortest = kInfinity;
  for (const Edge edge : edges) {
    const Course course = RequireCourse(edge);
    shortest = std::min(shortest, Length(*course.curve, course.interval));
  }
  reach_ = std::min(std::max(kRayFraction * shortest, kRayBallRadii * ball.radius), shortest / 2);
  frame_ = Frame::About(ball.centre, NormalAt(face, ball));
}

double Compass::AngleOf(EdgeEnd end) const {
  const Course course = RequireCourse(end.edge);
  const double along = end.at_end == course.sense ? -reach_ : reach_;
  const Vec3 local = frame_.ToLocal(course.curve->Position(
      ParameterAtLength(*course.curve, course.Parameter(end.at_end), along, course.interval)));
  return std::atan2(local.y, local.x);
}

}  // namespace qk
