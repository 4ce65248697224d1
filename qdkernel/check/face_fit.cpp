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

// A fin of the face, with its course where it has one.
struct FinCourse {
  Fin fin;
  std::optional<Course> course;
};

// The points of the surface at the ends of the fins' traces on it, whose ends lie at vertices.
std::vector<Vec3> TraceEnds(std::span<const FinCourse> fins, const Surface& surface) {
  std::vector<Vec3> ends;
  for (const auto& [fin, course] : fins) {
    const auto* trace = course ? Untrimmed(*course->curve).As<SpCurve>() : nullptr;
    if (!trace || trace->surface().get() != &surface) continue;
    for (const double fraction : {0.0, 1.0}) {
      const Vec2 uv = trace->Uv(course->At(fraction));
      if (surface.uv_box().Contains(uv)) ends.push_back(surface.Position(uv));
    }
  }
  return ends;
}

// A point of the surface within the ball, but for rounding, settles it without a search.
bool LiesOnSurface(Vertex vertex, const Surface& surface, std::span<const Vec3> surface_points) {
  if (!vertex.point()) return true;
  const Ball ball = BallOf(vertex);
  const auto within = [&](const Vec3& point) {
    return Distance(point, ball.centre) + 64 * Noise(point) <= ball.radius;
  };
  if (std::ranges::any_of(surface_points, within)) return true;
  return ComesWithin(surface, ball.centre, ball.radius);
}

bool LiesOnSurface(const FinCourse& fin_course, const Surface& surface) {
  const auto& [fin, course] = fin_course;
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
    const std::vector<Fin> face_fins = face.fins();
    std::vector<FinCourse> fins;
    fins.reserve(face_fins.size());
    for (const Fin fin : face_fins) fins.push_back({fin, CourseOf(fin)});
    const std::vector<Vec3> trace_ends = TraceEnds(fins, surface);
    for (const Vertex vertex : face.vertices()) {
      if (!LiesOnSurface(vertex, surface, trace_ends))
        faults.push_back({QK_check_vertex_off_face, face, vertex});
    }
    for (const FinCourse& fin : fins) {
      const Fault fault{QK_check_edge_off_face, face, fin.fin.edge()};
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
