/*
 * Finds places where a curve or surface loses its tangent direction within the part that an edge
 * or face uses. Candidate parameters come from FindDiscontinuities, and BreaksIn keeps those in
 * the used interval. Kinks of edges and fins are then checked against the balls of the vertices,
 * while creases of surfaces are sampled along their line to learn whether they cross the face, how
 * sharp they are and whether they fade out.
 */
#include "qdkernel/check/tangent_breaks.h"

#include <optional>

#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/store/derived.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

constexpr int kSamplesAlongCrease = 64;
// Below this angle a crease is only the roundoff of the data.
constexpr double kLeastCreaseAngle = 1e-9;
// Refitting the surface smooths a crease below this angle away without moving it noticeably.
constexpr double kShallowCreaseAngle = 1e-3;

// The images of `breaks` that lie strictly inside `part`, or at its start if it is a whole cycle.
std::vector<double> BreaksIn(const std::vector<double>& breaks, double period, Interval part,
                             bool cyclic) {
  std::vector<double> inside;
  for (const double t : breaks) {
    // With a period of 10 and a part from 8 to 12, a break at 1 becomes 11 and counts. The
    // negative tolerance leaves out breaks at the ends, where the curve merely stops; a whole
    // cycle has no such ends.
    const double image = NearestImage(t, part.mid(), period);
    if (cyclic || part.Contains(image, -kParameterResolution)) inside.push_back(image);
  }
  return inside;
}

std::optional<Vec3> FirstKink(const Course& course, Edge edge) {
  const Curve& curve = *course.curve;
  const std::vector<double> kinks = FindDiscontinuities(curve, Continuity::kG1);
  if (kinks.empty()) return std::nullopt;
  const std::vector<Ball> balls = BallsOf(edge);
  for (const double t :
       BreaksIn(kinks, curve.period(), course.interval, edge.is_ring() && curve.periodic())) {
    const Vec3 position = curve.Position(t);
    // A kink inside a vertex's ball is hidden by the vertex and is passed over.
    if (!AnyContains(balls, position)) return position;
  }
  return std::nullopt;
}

// What there is in a face of one line on which its surface may be creased.
struct Crease {
  Interval extent = Interval::Empty();  // of the other parameter
  double angle = 0;                     // the greatest
  Vec3 position;                        // of that
  bool fades = false;                   // somewhere in the face the line is smooth
};

Crease SurveyCrease(Face face, const FaceDomain& domain, int direction, double value) {
  const Surface& surface = domain.surface();
  const auto normal = [&](Vec2 uv, Side side) {
    return surface.Normal(uv, SidesAcross(direction, side));
  };
  Crease crease;
  for (int i = 0; i < kSamplesAlongCrease; ++i) {
    // Samples sit in the middle of 64 equal steps, from 1/128 to 127/128, so none falls on the
    // border of the box.
    const double other = domain.box()[1 - direction].At((i + 0.5) / kSamplesAlongCrease);
    const Vec2 uv = domain.chart().Wrap(UvWith(direction, value, other));
    // Points outside the face, or on one of its edges or vertices, say nothing of its inside.
    if (LocateOnFace(face, uv) != face) continue;
    const double angle = AngleBetween(normal(uv, Side::kBelow), normal(uv, Side::kAbove));
    if (angle < kLeastCreaseAngle) {
      crease.fades = true;
      continue;
    }
    crease.extent.Include(other);
    if (angle > crease.angle) {
      crease.angle = angle;
      crease.position = surface.Position(uv);
    }
  }
  return crease;
}

}  // namespace

Faults TangentBreaks(Edge edge) {
  struct Kinks : Faults {};
  return *Derived<Kinks>(edge, [&] {
    Kinks faults;
    // A polyline is expected to have corners, so they are no fault.
    if (const auto course = OwnCourse(edge); course && course->curve->kind() != QK_CLASS_pline) {
      if (const auto kink = FirstKink(*course, edge)) {
        faults.push_back({QK_check_tangent_break, edge, {}, *kink});
      }
    }
    for (const Fin fin : edge.fins()) {
      const auto course = OwnCourse(fin);
      if (course && course->curve->kind() != QK_CLASS_pline && FirstKink(*course, edge)) {
        faults.push_back({QK_check_not_smooth, fin});
      }
    }
    return faults;
  });
}

std::optional<Vec3> FirstKinkOf(Edge edge) {
  const Faults kinks = TangentBreaks(edge);
  if (kinks.empty()) return std::nullopt;
  // A fault on a fin carries no position, so the kink is sought again. The fin's course exists, or
  // TangentBreaks would not have reported it.
  const Fin fin = kinks.front().first.As<Fin>();
  return fin ? FirstKink(*OwnCourse(fin), edge) : kinks.front().position;
}

Faults TangentBreaks(Face face) {
  if (!face.surface() || IsMeshFace(face)) return {};
  const Surface& surface = SurfaceOf(face);
  for (const int direction : {kU, kV}) {
    const std::vector<double> lines = FindDiscontinuities(surface, direction, Continuity::kG1);
    // The boundary is checked only once the surface has lines to survey, and before the domain is
    // asked for.
    if (lines.empty() || !HasAllGeometry(face)) continue;
    const auto domain = DomainOf(face);
    for (const double value : BreaksIn(lines, surface.periods()[direction],
                                       domain->box()[direction], domain->Wraps(direction))) {
      const Crease crease = SurveyCrease(face, *domain, direction, value);
      // The extent stays empty if the line misses the face or is smooth wherever it was sampled.
      if (crease.extent.empty()) continue;
      // A shallow crease that fades gets a state of its own: 5e-4 with a smooth stretch does, 2e-3
      // does not. One that never fades is a tangent break at any angle.
      if (!crease.fades || crease.angle > kShallowCreaseAngle) {
        return {{QK_check_tangent_break, face, {}, crease.position}};
      }
      // A line of constant v runs along u. The position of this fault holds the crease's low end,
      // high end and line parameter, not a point in space.
      const int state = direction == kV ? QK_check_crease_along_u : QK_check_crease_along_v;
      return {{state, face, {}, {crease.extent.low, crease.extent.high, value}}};
    }
  }
  return {};
}

}  // namespace qk
