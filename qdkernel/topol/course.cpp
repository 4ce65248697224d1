#include "qdkernel/topol/course.h"

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/store/derived.h"
#include "qk/errors.h"

namespace qk {
namespace {

// A vertex this close to an end of its curve takes that end's very parameter.
constexpr double kSnapDistance = kLinearResolution / 10;

bool HasPoint(Vertex vertex) { return vertex && vertex.point(); }

// The parameter nearest the vertex, which is expected at the curve's parameter `end`.
double FootOf(const Curve& curve, Vertex vertex, double end) {
  if (!HasPoint(vertex)) return end;
  const Vec3 position = vertex.position();
  if (Distance(curve.Position(end), position) <= kSnapDistance) return end;
  return Nearest(curve, position).t;
}

Interval PeriodicBounds(const Curve& curve, Vertex low, Vertex high) {
  const Interval base = curve.interval();
  const double period = curve.period();
  const double start = FootOf(curve, HasPoint(low) ? low : high, base.low);
  const double from = start < base.high ? start : base.low;
  if (low == high || !HasPoint(low) || !HasPoint(high)) return {from, from + period};

  // Vertices that have slipped past each other bound a short edge, not nearly a whole turn.
  const double to = NearestImage(FootOf(curve, high, base.high), from, period);
  const bool touching =
      Distance(curve.Position(from), curve.Position(to)) <= low.precision() + high.precision();
  return {from, to >= from || touching ? to : to + period};
}

// Where a curve comes back to the vertex, the passage nearest `end` may serve as well as `foot`.
double FootNearEnd(const Curve& curve, Vertex vertex, double foot, double end) {
  if (!HasPoint(vertex)) return foot;
  const CurvePoint local = NearestFrom(curve, vertex.position(), end, curve.interval());
  const double least = Distance(curve.Position(foot), vertex.position());
  return local.distance <= least + vertex.precision() ? local.t : foot;
}

template <Role kRole>
struct RememberedBounds {
  Interval interval;
};

template <Role kRole>
Interval Remembered(Edge edge, FunctionRef<Interval()> compute) {
  using Bounds = RememberedBounds<kRole>;
  return Derived<Bounds>(edge, [&] { return Bounds{compute()}; })->interval;
}

Interval DerivedBounds(CurveSlot slot, const Curve& curve) {
  const auto compute = [&] {
    return BoundsBetween(curve, slot.vertex(!slot.sense()), slot.vertex(slot.sense()));
  };
  // A line's feet cost less than looking them up; a circle's angles are worth keeping.
  if (curve.kind() == QK_CLASS_line || slot.role() == Role::kFinCurve) return compute();
  const Edge edge(slot.owner().tag());
  return slot.role() == Role::kEdgeCurve ? Remembered<Role::kEdgeCurve>(edge, compute)
                                         : Remembered<Role::kEdgeNominal>(edge, compute);
}

// The course as seen from the fin's edge, or the other way round.
std::optional<Course> Across(Fin fin, std::optional<Course> course) {
  if (course && !fin.positive()) course->sense = !course->sense;
  return course;
}

Course Required(std::optional<Course> course, Topol owner) {
  Require(course.has_value(), QK_ERROR_missing_geometry, owner.tag());
  return *std::move(course);
}

}  // namespace

Vertex CurveSlot::vertex(bool at_end) const {
  if (role_ != Role::kFinCurve) return Edge(owner_.tag()).vertex(at_end);
  const Fin fin(owner_.tag());
  return at_end ? fin.end() : fin.start();
}

CurveEntity CurveSlot::attached() const {
  if (role_ == Role::kFinCurve) return Fin(owner_.tag()).curve();
  const Edge edge(owner_.tag());
  return role_ == Role::kEdgeCurve ? edge.curve() : edge.nominal();
}

CurveEntity CurveSlot::curve() const {
  const CurveEntity linked = attached();
  if (!linked || !linked.holds_bounds()) return linked;
  return CurveEntity(store.Get<ShapeRecord>(linked.tag()).link<Role::kGeomFirstDependent>());
}

bool CurveSlot::sense() const {
  if (role_ == Role::kFinCurve) return Fin(owner_.tag()).curve_sense();
  const Edge edge(owner_.tag());
  return role_ == Role::kEdgeCurve ? edge.curve_sense() : edge.nominal_sense();
}

void CurveSlot::set(CurveEntity attached, bool sense) const {
  if (role_ == Role::kFinCurve) {
    Fin(owner_.tag()).set_curve(attached, sense);
  } else if (role_ == Role::kEdgeCurve) {
    Edge(owner_.tag()).set_curve(attached, sense);
  } else {
    Edge(owner_.tag()).set_nominal(attached, sense);
  }
}

std::vector<CurveSlot> SlotsOf(Edge edge) {
  std::vector<CurveSlot> slots{edge, CurveSlot::Nominal(edge)};
  for (const Fin fin : edge.fins()) slots.emplace_back(fin);
  return slots;
}

Vec3 Course::Tangent(double t) const {
  const Vec3 tangent = curve->Tangent(t, t >= interval.high ? Side::kBelow : Side::kAbove);
  return sense ? tangent : -tangent;
}

Interval BoundsBetween(const Curve& curve, Vertex low, Vertex high) {
  if (curve.periodic()) return PeriodicBounds(curve, low, high);
  const Interval whole = curve.interval();
  const Interval feet{FootOf(curve, low, whole.low), FootOf(curve, high, whole.high)};
  if (feet.low < feet.high || curve.range().low == Bound::kUnbounded) return feet;
  // On a curve whose ends meet, a vertex off the meeting point may find its foot at the wrong end.
  // The vertex nearer that point then takes the end where the edge expects it.
  const Vec3 meeting = curve.Position(whole.low);
  if (HasPoint(low) && HasPoint(high) &&
      Distance(meeting, curve.Position(whole.high)) <= kLinearResolution) {
    Interval ends = feet;
    if (Distance(high.position(), meeting) < Distance(low.position(), meeting)) {
      ends.high = NearestFrom(curve, high.position(), whole.high, whole).t;
    } else {
      ends.low = NearestFrom(curve, low.position(), whole.low, whole).t;
    }
    if (ends.low < ends.high) return ends;
  }
  return {FootNearEnd(curve, low, feet.low, whole.low),
          FootNearEnd(curve, high, feet.high, whole.high)};
}

std::optional<Course> OwnCourse(CurveSlot slot) {
  const CurveEntity attached = slot.attached();
  if (!attached) return std::nullopt;
  const Curve& value = attached.value();
  const Interval bounds =
      value.kind() == QK_CLASS_trcurve ? value.interval() : DerivedBounds(slot, value);
  const CurveEntity curve = slot.curve();
  return Course{curve, curve.shared(), Interval::Spanning(bounds.low, bounds.high), slot.sense(),
                bounds.empty()};
}

std::optional<Course> CourseOf(Edge edge) {
  if (edge.curve()) return OwnCourse(edge);
  for (const Tag tag : store.Referrers(edge.tag(), Role::kFinEdge)) {
    const Fin fin(tag);
    if (fin.curve()) return Across(fin, OwnCourse(fin));
  }
  return std::nullopt;
}

std::optional<Course> CourseOf(Fin fin) {
  return fin.curve() ? OwnCourse(fin) : Across(fin, OwnCourse(fin.edge()));
}

CurveSlot NominalSlotOf(Edge edge) {
  const bool exact = edge.curve() && !edge.is_tolerant();
  return exact || !edge.nominal() ? CurveSlot(edge) : CurveSlot::Nominal(edge);
}

std::optional<Course> NominalCourseOf(Edge edge) { return OwnCourse(NominalSlotOf(edge)); }

Course RequireCourse(Edge edge) { return Required(CourseOf(edge), edge); }
Course RequireCourse(Fin fin) { return Required(CourseOf(fin), fin); }

}  // namespace qk
