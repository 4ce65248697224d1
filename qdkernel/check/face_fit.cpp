#include "qdkernel/check/face_fit.h"

#include <algorithm>

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/store/derived.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

bool LiesOnSurface(Vertex vertex, const Surface& surface) {
  if (!vertex.point()) return true;
  const Ball ball = BallOf(vertex);
  return ComesWithin(surface, ball.centre, ball.radius);
}

bool LiesOnSurface(Fin fin, const Surface& surface) {
  const std::optional<Course> course = CourseOf(fin);
  if (!course) return true;
  if (const auto* trace = Untrimmed(*course->curve).As<SpCurve>()) {
    if (trace->surface().get() == &surface) return true;
    if (fin.curve()) return false;
  }
  const double allowed = fin.edge().precision() + kExactPrecision;
  // Only the stray can find a fin off its surface, but a bound from the shapes can clear it sooner.
  if (StaysWithin(surface, *course->curve, course->interval, allowed)) return true;
  const std::vector<Ball> balls = BallsOf(fin.edge());
  return Stray(*course, surface, {balls, allowed, allowed}) <= allowed;
}

}  // namespace

Faults BoundaryOffSurface(Face face) {
  struct Misfits : Faults {};
  return *Derived<Misfits>(face, [&] {
    const Surface& surface = SurfaceOf(face);
    Misfits faults;
    for (const Vertex vertex : face.vertices()) {
      if (!LiesOnSurface(vertex, surface))
        faults.push_back({QK_check_vertex_off_face, face, vertex});
    }
    for (const Fin fin : face.fins()) {
      const Fault fault{QK_check_edge_off_face, face, fin.edge()};
      if (!LiesOnSurface(fin, surface) && std::ranges::count(faults, fault) == 0) {
        faults.push_back(fault);
      }
    }
    return faults;
  });
}

Faults TipsWithoutVertex(Face face) {
  Faults faults;
  for (const Pole& pole : SurfaceOf(face).poles()) {
    if (!pole.sharp) continue;
    const auto domain = DomainOf(face);
    const bool reached =
        domain->closure() == FaceDomain::Closure::kLoops &&
        domain->box()[pole.direction].Contains(pole.parameter, kParameterResolution);
    const auto holds_tip = [&](Vertex vertex) { return BallOf(vertex).Contains(pole.position); };
    if (reached && std::ranges::none_of(face.vertices(), holds_tip)) {
      faults.push_back({QK_check_missing_vertex, face, {}, pole.position});
    }
  }
  return faults;
}

}  // namespace qk
