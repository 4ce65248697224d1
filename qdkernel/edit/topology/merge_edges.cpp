/*
 * Takes a vertex out of the topology where the curves that meet there can run on without it. A
 * vertex with no edge ends loses its isolated loops, a single closed edge becomes a ring, and two
 * edges become one. For the last two, the course in each curve slot is tested first, then the
 * edges are merged, then the curves are attached over their new extent. A refusal leaves the model
 * as it was: MakeRing tests every slot before it changes anything, and JoinEdges works inside a
 * transaction.
 */
#include "qdkernel/edit/topology/merge.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surface.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/euler.h"

namespace qk {
namespace {

// Directions that differ by no more, in radians, make no corner.
constexpr double kSmoothAngle = 1e-8;

// The vertex's own precision widens the test, so a loosely placed vertex still counts as lying on
// the tip. Without a point there is nothing to compare.
bool IsAtSharpTip(Vertex vertex) {
  if (!vertex.point()) return false;
  return std::ranges::any_of(vertex.faces(), [&](Face face) {
    return face.surface() &&
           std::ranges::any_of(face.surface().value().poles(), [&](const Pole& pole) {
             return pole.sharp && Distance(pole.position, vertex.position()) <=
                                      vertex.precision() + kLinearResolution;
           });
  });
}

bool IsPolyline(const Course& course) { return course.curve->As<Polyline>() != nullptr; }

// Both tangents are taken in the direction of travel, so the courses must be given head to tail.
// The result is 0 where they run straight on and pi where the second doubles back.
double Bend(const Course& arriving, const Course& leaving) {
  return AngleBetween(arriving.Tangent(arriving.Parameter(true)),
                      leaving.Tangent(leaving.Parameter(false)));
}

// ---- The vertex of a closed edge ----

bool ClosesWithoutVertex(const Course& course, double facet_angle) {
  if (Distance(course.start(), course.end()) > kLinearResolution) return false;
  // Passed twice, the course is measured against itself, its tangent at the end against that at
  // the start.
  return Bend(course, course) <= (IsPolyline(course) ? facet_angle : kSmoothAngle);
}

bool MakeRing(Edge edge, double facet_angle) {
  std::vector<std::pair<CurveSlot, Course>> courses;
  for (const CurveSlot slot : SlotsOf(edge)) {
    const std::optional<Course> course = OwnCourse(slot);
    if (!course) continue;
    // One slot that fails refuses the whole edge, while nothing has been changed yet.
    if (!ClosesWithoutVertex(*course, facet_angle)) return false;
    courses.emplace_back(slot, *course);
  }
  if (courses.empty()) return false;
  MergeEdges(edge.start(), edge);
  for (const auto& [slot, course] : courses) {
    AttachCurveOver(slot, course.entity, course.sense, course.interval);
  }
  return true;
}

// ---- The vertex between two edges ----

// What is to be attached for two courses, one following the other, that are to become one.
struct Joined {
  CurveEntity curve;
  Interval interval;
  bool sense;  // with the courses
};

// Strings the corners together in the direction of travel, so the result has sense true whatever
// the senses of the two courses. A corner that coincides with the one before is dropped: A, B, C
// followed by C, D gives A, B, C, D.
Joined JoinPolylines(const Course& first, const Course& second) {
  std::vector<Vec3> points;
  for (const Course& course : {first, second}) {
    std::vector<double> corners = course.curve->Pieces(course.interval);
    if (!course.sense) std::ranges::reverse(corners);
    for (const double t : corners) {
      const Vec3 point = course.curve->Position(t);
      if (points.empty() || Distance(points.back(), point) > kLinearResolution)
        points.push_back(point);
    }
  }
  const auto joined =
      CurveEntity::Create(std::make_shared<const Polyline>(std::move(points), false));
  return {joined, joined.value().interval(), true};
}

// `course` carried on over `next`, if its curve goes that way.
std::optional<Joined> CarryOn(const Course& course, const Course& next) {
  const Curve& curve = *course.curve;
  if (course.entity != next.entity &&
      !LiesOn(*next.curve, next.interval, curve, kLinearResolution)) {
    return std::nullopt;
  }
  const double joint = course.Parameter(true);
  const Interval limits =
      curve.periodic() ? Interval{joint, joint}.Grown(curve.period()) : curve.interval();
  const double gap = Distance(course.end(), next.start());
  const double length = Length(*next.curve, next.interval) + gap;
  // At unit speed, a course over [0, 4] with sense true that is followed by a length of 3 should
  // end near 7. With sense false its joint is at 0 and the guess is -3.
  const double guess = ParameterAtLength(curve, joint, course.sense ? length : -length, limits);
  const CurvePoint far = NearestFrom(curve, next.end(), guess, limits);
  // The far end must lie on the curve and beyond the joint in the direction of travel, or the new
  // interval would not cover both courses.
  if (far.distance > kLinearResolution || (far.t > joint) != course.sense) return std::nullopt;
  return Joined{course.entity, Interval::Spanning(course.Parameter(false), far.t), course.sense};
}

std::optional<Joined> Join(const Course& first, const Course& second, double facet_angle) {
  const double bend = Bend(first, second);
  if (IsPolyline(first) && IsPolyline(second)) {
    return bend <= facet_angle ? std::optional(JoinPolylines(first, second)) : std::nullopt;
  }
  if (bend > kHalfPi) return std::nullopt;
  if (const std::optional<Joined> joined = CarryOn(first, second)) return joined;
  // The second curve may reach over the first where the first cannot reach over the second. Both
  // courses are turned round for this, so the sense that comes back is against the direction of
  // travel and is flipped.
  std::optional<Joined> joined = CarryOn(second.Reversed(), first.Reversed());
  if (joined) joined->sense = !joined->sense;
  return joined;
}

// The slots of the survivor, each with the one that it meets at the vertex.
std::vector<std::pair<CurveSlot, CurveSlot>> MeetingSlots(Vertex vertex, Edge survivor,
                                                          Edge doomed) {
  std::vector<std::pair<CurveSlot, CurveSlot>> pairs{
      {survivor, doomed}, {CurveSlot::Nominal(survivor), CurveSlot::Nominal(doomed)}};
  for (const Fin fin : survivor.fins()) {
    pairs.emplace_back(fin, fin.end() == vertex ? fin.next() : fin.previous());
  }
  return pairs;
}

// The slot's course, turned so that it arrives at the vertex.
std::optional<Course> Arriving(CurveSlot slot, Vertex vertex) {
  const std::optional<Course> course = OwnCourse(slot);
  return course && slot.vertex(true) != vertex ? course->Reversed() : course;
}

bool JoinEdges(Vertex vertex, Edge survivor, Edge doomed, double facet_angle) {
  if (!CourseOf(survivor)) return false;
  Transaction attempt;
  std::vector<std::pair<CurveSlot, Joined>> joins;
  for (const auto& [slot, other] : MeetingSlots(vertex, survivor, doomed)) {
    const std::optional<Course> first = Arriving(slot, vertex);
    const std::optional<Course> second = Arriving(other, vertex);
    if (!first && !second) continue;
    std::optional<Joined> joined =
        first && second ? Join(*first, second->Reversed(), facet_angle) : std::nullopt;
    // Only the nominal curve is optional and may be dropped. A failure in another slot gives up
    // the join, and the transaction restores nominal curves already discarded.
    if (!joined && slot.role() != Role::kEdgeNominal) return false;
    if (!joined) {
      DiscardCurve(slot);
      continue;
    }
    // The join was made for a course that arrives at the vertex. A slot that starts there runs the
    // other way, so its sense is inverted: true becomes false.
    joined->sense = joined->sense == (slot.vertex(true) == vertex);
    joins.emplace_back(slot, *joined);
  }

  // The curves go on first, so that none that is needed dies with the other edge.
  for (const auto& [slot, joined] : joins)
    AttachCurve(slot, joined.curve, joined.sense, joined.interval);
  survivor.set_precision(std::max(survivor.precision(), doomed.precision()));
  MergeEdges(vertex, survivor);
  for (const auto& [slot, joined] : joins)
    AttachCurveOver(slot, joined.curve, joined.sense, joined.interval);
  // Raising the survivor's precision may have left its end vertices tighter than the edge, so they
  // are brought up to it.
  for (const Vertex end : {survivor.start(), survivor.end()}) {
    if (end.precision() < survivor.precision()) end.set_precision(survivor.precision());
  }
  attempt.Keep();
  return true;
}

}  // namespace

bool DissolveVertex(Vertex vertex, double facet_angle) {
  if (IsAtSharpTip(vertex)) return false;
  if (vertex.edge_end_count() == 0) {
    const std::vector<Loop> loops = vertex.isolated_loops();
    std::ranges::for_each(loops, DeleteIsolatedLoop);
    return !loops.empty();
  }
  if (!CanMergeEdges(vertex)) return false;
  // The first edge listed survives. Dissolver in redundancy.cpp records the merge in the same
  // order, so the two must stay in step.
  const std::vector<Edge> edges = vertex.edges();
  return edges.size() == 1 ? MakeRing(edges[0], facet_angle)
                           : JoinEdges(vertex, edges[0], edges[1], facet_angle);
}

}  // namespace qk
