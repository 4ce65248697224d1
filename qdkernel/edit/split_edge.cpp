#include "qdkernel/edit/split_edge.h"

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

// How much wider than its curves' ends need a new vertex is made.
constexpr double kBallMargin = 1.01;
// The least part of its interval that each half of a curve gets.
constexpr double kLeastPart = 1e-12;
// A curve that is remade gets no end span shorter than this, which would be degenerate.
constexpr double kShortestSpan = 1e-7;

// Where one of an edge's curves is to be parted.
struct Notch {
  CurveSlot slot;
  Course course;  // its sense is against the edge
  double t = 0;

  Vec3 position() const { return course.curve->Position(t); }
  double fraction() const {
    const double rising = (t - course.interval.low) / course.interval.length();
    return course.sense ? rising : 1 - rising;
  }
};

bool RunsWithEdge(CurveSlot slot) {
  const auto fin = slot.owner().As<Fin>();
  return !fin || fin.positive();
}

// One for each of the edge's curves; the first is that of CourseOf.
std::vector<Notch> NotchesOf(Edge edge) {
  RequireCourse(edge);
  std::vector<Notch> notches;
  for (const CurveSlot slot : SlotsOf(edge)) {
    if (const std::optional<Course> course = OwnCourse(slot)) {
      Require(course->interval.length() > 0, QK_ERROR_empty_interval, edge.tag());
      notches.push_back({slot, RunsWithEdge(slot) ? *course : course->Reversed()});
    }
  }
  std::ranges::stable_partition(
      notches, [](const Notch& notch) { return notch.slot.role() != Role::kEdgeNominal; });
  return notches;
}

// Aims all the notches at the position, and puts the nearest first.
void AimAt(std::vector<Notch>& notches, const Vec3& position) {
  for (Notch& notch : notches)
    notch.t = Nearest(*notch.course.curve, position, notch.course.interval).t;
  std::ranges::stable_sort(
      notches, {}, [&](const Notch& notch) { return Distance(notch.position(), position); });
}

// Aims the other notches at the first. Where the edge comes by twice, they take the same passage.
void FollowFirst(std::vector<Notch>& notches, double precision) {
  const Vec3 position = notches.front().position();
  const double fraction = notches.front().fraction();
  for (Notch& notch : notches | std::views::drop(1)) {
    const Course& course = notch.course;
    const CurvePoint local =
        NearestFrom(*course.curve, position, course.At(fraction), course.interval);
    notch.t =
        local.distance <= precision ? local.t : Nearest(*course.curve, position, course.interval).t;
  }
}

// `part` of a B-curve that closes, up to `shift`, started at `t` instead.
BCurvePtr Restarted(const BCurve& curve, Interval part, double t, double slack, const Vec3& shift) {
  BCurveData data = Cut(curve.data(), {t, part.high}, slack);
  BCurveData rest = Cut(curve.data(), {part.low, t}, slack);
  for (Vec4& vertex : rest.vertices) vertex.xyz += shift * vertex.w;
  Append(data, rest);
  data.DeriveClosure();
  return std::make_shared<const BCurve>(std::move(data));
}

// A curve over [t, t + the part's length] that goes round as `part` of the given one does.
CurvePtr Restarted(const Curve& curve, Interval part, double t) {
  const double speed = Norm(curve.Evaluate(t, 1).d1);
  const double slack = speed > 0 ? kShortestSpan / speed : 0;
  if (const auto* spline = curve.As<BCurve>()) return Restarted(*spline, part, t, slack, {});
  const auto* trace = curve.As<SpCurve>();
  Require(trace != nullptr, QK_ERROR_unsupported);
  const Vec2 first = trace->Uv(part.low);
  const Vec2 shift = trace->surface()->Near(first, trace->Uv(part.high)) - first;
  return std::make_shared<const SpCurve>(
      trace->surface(), Restarted(*trace->uv_curve(), part, t, slack, InSpace(shift)));
}

// Makes the curve of a former ring start and end at its new vertex.
void StartRingAt(const Notch& notch, double precision) {
  const Course& course = notch.course;
  const bool sense = notch.slot.sense();
  if (course.curve->periodic()) {
    const double from = course.curve->range().Wrap(notch.t);
    return AttachCurveOver(notch.slot, course.entity, sense,
                           {from, from + course.interval.length()});
  }
  if (Distance(notch.position(), course.start()) <= precision) {
    return AttachCurveOver(notch.slot, course.entity, sense, course.interval);
  }
  const auto restarted = CurveEntity::Create(Restarted(*course.curve, course.interval, notch.t));
  InheritOnSplit(course.entity, restarted);
  AttachCurveOver(notch.slot, restarted, sense, restarted.value().interval());
}

// The slot of the new edge that corresponds to one of the old.
CurveSlot SlotBeyond(CurveSlot slot, Edge piece) {
  if (const auto fin = slot.owner().As<Fin>()) return fin.positive() ? fin.next() : fin.previous();
  return slot.role() == Role::kEdgeNominal ? CurveSlot::Nominal(piece) : CurveSlot(piece);
}

void ShareOut(const Notch& notch, Edge piece) {
  const Course& course = notch.course;
  const double t = course.interval.Grown(-kLeastPart * course.interval.length()).Clamp(notch.t);
  const bool sense = notch.slot.sense();
  AttachCurveOver(SlotBeyond(notch.slot, piece), course.entity, sense,
                  Interval::Spanning(t, course.Parameter(true)));
  AttachCurveOver(notch.slot, course.entity, sense, Interval::Spanning(course.Parameter(false), t));
}

// Grows the new vertex over the curves of the old edge, all of which now end at it.
void HoldCurveEnds(Vertex vertex, Edge edge) {
  double reach = 0;
  for (const CurveSlot slot : SlotsOf(edge)) {
    const std::optional<Course> course = OwnCourse(slot);
    if (!course) continue;
    for (const bool at_end : {false, true}) {
      if (slot.vertex(at_end) != vertex) continue;
      reach = std::max(reach, Distance(course->Position(at_end ? 1 : 0), vertex.position()));
    }
  }
  if (reach > std::max(vertex.precision(), kLinearResolution)) {
    vertex.set_precision(kBallMargin * reach);
  }
}

// The first of `notches` is aimed already.
EdgeSplit Split(Edge edge, std::vector<Notch> notches, PointEntity point) {
  FollowFirst(notches, edge.precision());
  const EdgeSplit split = SplitEdge(edge, /*new_at_end=*/true);
  AttachPoint(split.vertex, point);
  split.vertex.set_precision(edge.precision());
  if (split.edge) split.edge.set_precision(edge.precision());
  for (const Notch& notch : notches) {
    split.edge ? ShareOut(notch, split.edge) : StartRingAt(notch, edge.precision());
  }
  HoldCurveEnds(split.vertex, edge);
  return split;
}

bool DividesEdge(const Notch& notch, Edge edge) {
  const Interval interval = notch.course.interval;
  return edge.is_ring() ? interval.Contains(notch.t)
                        : interval.low < notch.t && notch.t < interval.high;
}

}  // namespace

EdgeSplit SplitEdgeAt(Edge edge, double t) {
  std::vector<Notch> notches = NotchesOf(edge);
  Notch& notch = notches.front();
  notch.t = notch.course.curve->range().Near(t, notch.course.interval.mid());
  Require(DividesEdge(notch, edge), QK_ERROR_bad_parameter, edge.tag());
  return Split(edge, notches, PointEntity::Create(notch.position()));
}

EdgeSplit SplitEdgeNear(Edge edge, const Vec3& position) {
  std::vector<Notch> notches = NotchesOf(edge);
  AimAt(notches, position);
  Require(DividesEdge(notches.front(), edge), QK_ERROR_at_vertex, edge.tag());
  return Split(edge, notches, PointEntity::Create(position));
}

EdgeSplit ImprintPoint(Edge edge, PointEntity point) {
  const Vec3 position = point.position();
  for (const Vertex vertex : {edge.start(), edge.end()}) {
    if (!vertex || !vertex.point()) continue;
    Require(Distance(vertex.position(), position) > vertex.precision(), QK_ERROR_at_vertex,
            vertex.tag());
  }
  std::vector<Notch> notches = NotchesOf(edge);
  AimAt(notches, position);
  const double distance = Distance(notches.front().position(), position);
  Require(distance <= edge.precision() + kExactPrecision, QK_ERROR_not_on_curve, edge.tag());
  Require(DividesEdge(notches.front(), edge), QK_ERROR_at_vertex, edge.tag());
  return Split(edge, notches, point);
}

Vertex ImprintPoint(Face face, PointEntity point) {
  const Topol place = LocateOnFace(face, point.position(), kLinearResolution);
  Require(static_cast<bool>(place), QK_ERROR_not_on_surface, face.tag());
  Require(!place.As<Vertex>(), QK_ERROR_at_vertex, place.tag());
  if (const auto edge = place.As<Edge>()) return ImprintPoint(edge, point).vertex;
  const Vertex vertex = MakeIsolatedVertex(face);
  AttachPoint(vertex, point);
  return vertex;
}

}  // namespace qk
