/*
 * Hangs points, surfaces and curves on vertices, faces, edges and fins, takes them off again, and
 * keeps the geometry's body in step. Attaching takes the new geometry into the body, sets the
 * link, and only then discards the former geometry, whose remaining uses decide whether it is
 * destroyed, released from the body or left. Detaching clears the link and hands the geometry back
 * alive. A curve that needs explicit bounds is attached through a holder, a trimmed curve made for
 * that one slot.
 */
#include "qdkernel/topol/attachment.h"

#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/ownership.h"
#include "qk/errors.h"

namespace qk {
namespace {

// How far short of a vertex's ball a nominal curve may stop.
constexpr double kNominalShortfall = 5e-8;
// Bounds that differ by more than this part of the interval select another stretch of the curve.
constexpr double kSameStretch = 0.25;

std::vector<ShapeEntity> DependentsOf(GeomEntity geom) {
  const auto shape = geom.As<ShapeEntity>();
  return shape ? shape.dependents() : std::vector<ShapeEntity>();
}

// A link from topology counts wherever it comes from, but an owning shape counts only while it is
// in the same body.
bool IsUsedInItsBody(GeomEntity geom) {
  constexpr std::array kTopologyRoles{Role::kFaceSurface, Role::kEdgeCurve, Role::kEdgeNominal,
                                      Role::kFinCurve, Role::kVertexPoint};
  if (std::ranges::any_of(kTopologyRoles, [&](Role r) { return geom.CountReferrers(r) > 0; })) {
    return true;
  }
  const auto shape = geom.As<ShapeEntity>();
  return shape && std::ranges::any_of(shape.owners(), [&](ShapeEntity owner) {
           return owner.body() == geom.body();
         });
}

// Geometry that topology holds is no longer construction geometry.
void TakeForTopology(Body body, GeomEntity geom) {
  TakeIntoBody(body, geom);
  if (geom.is_construction()) geom.set_construction(false);
}

void SetAndDiscardFormer(CurveSlot slot, CurveEntity attached, bool sense) {
  const CurveEntity former = slot.attached();
  slot.set(attached, sense);
  DiscardIfUnused(former);
}

// Whether the bounds that follow the slot's vertices are `part`, as far as their balls can tell.
bool VerticesSelect(CurveSlot slot, const Curve& curve, bool sense, Interval part) {
  const Vertex low = slot.vertex(!sense);
  const Vertex high = slot.vertex(sense);
  const Interval derived =
      curve.kind() == QK_CLASS_trcurve ? curve.interval() : BoundsBetween(curve, low, high);
  const auto agree = [&](double wanted, double found, Vertex vertex) {
    const double reach = 2 * (vertex ? vertex.precision() : kExactPrecision);
    return std::abs(curve.range().Near(found, wanted) - wanted) <= kSameStretch * part.length() &&
           Distance(curve.Position(wanted), curve.Position(found)) <= reach;
  };
  if (std::abs(derived.length() - part.length()) > kSameStretch * part.length()) return false;
  // Without vertices on a periodic curve, it matters only that the part is one full period, not
  // where it starts: with a period of 10, a part from 3 to 13 will do.
  if (!low && curve.periodic()) return agree(part.high, part.low + curve.period(), low);
  return agree(part.low, derived.low, low) && agree(part.high, derived.high, high);
}

// The vertices cannot tell which way round a closed curve the edge goes, but its other curves can.
bool RunsAlong(const Course& course, Edge edge) {
  if (course.backwards) return false;
  const std::optional<Course> guide = CourseOf(edge);
  // An open edge on a curve that is not closed needs no guide: its two ends, checked beforehand by
  // ReachesVertices, already settle the direction.
  if (!guide || (edge.is_open() && !course.curve->closed())) return true;
  const double foot = Nearest(*course.curve, guide->Position(0.5)).t;
  return Dot(course.curve->Tangent(foot), guide->Tangent(guide->At(0.5))) >= 0;
}

// Follows trimmed curves down to their users, so an edge attached through a holder of bounds is
// also found from the curve beneath. One user can be reached by several ways, hence the
// SortUnique.
template <class T>
std::vector<T> UsersOf(CurveEntity curve, Role role) {
  std::vector<T> users = curve.Referrers<T>(role);
  for (const ShapeEntity owner : curve.owners()) {
    if (owner.kind() != QK_CLASS_trcurve) continue;
    Append(users, UsersOf<T>(CurveEntity(owner.tag()), role));
  }
  SortUnique(users);
  return users;
}

}  // namespace

void TakeIntoBody(Body body, GeomEntity geom) {
  if (geom.body() == body) return;
  // Geometry can be taken only from outside any body; another body's is refused. Dependents that
  // already have a body are passed over instead.
  Require(!geom.body(), QK_ERROR_has_parent, geom.tag());
  geom.set_body(body);
  if (geom.partition() != body.partition()) MoveToPartition(geom, body.partition());
  for (const ShapeEntity dependent : DependentsOf(geom)) {
    if (!dependent.body()) TakeIntoBody(body, dependent);
  }
}

void ReleaseIfUnused(GeomEntity geom) {
  if (!geom.alive() || !geom.body() || geom.is_construction() || IsUsedInItsBody(geom)) return;
  // The body is cleared before the dependents are looked at, or this entity would still count as
  // their owner in the body and hold them there.
  geom.set_body(Body());
  for (const ShapeEntity dependent : DependentsOf(geom)) ReleaseIfUnused(dependent);
}

void DiscardIfUnused(GeomEntity geom) {
  if (!geom.alive() || geom.is_construction()) return;
  if (geom.in_use()) return ReleaseIfUnused(geom);
  // Both are read now because the entity cannot be asked once it is destroyed.
  const Body body = geom.body();
  const std::vector<ShapeEntity> dependents = DependentsOf(geom);
  store.Destroy(geom.tag());
  for (const ShapeEntity dependent : dependents) {
    // An earlier round may have destroyed this dependent by way of another one.
    if (dependent.alive() && dependent.body() == body) DiscardIfUnused(dependent);
  }
}

void AttachPoint(Vertex vertex, PointEntity point) {
  const PointEntity former = vertex.point();
  // This comes before the check below, which would refuse the vertex's own point as being in use.
  if (point == former) return;
  Require(!point.in_use(), QK_ERROR_bad_sharing, point.tag());
  TakeForTopology(vertex.body(), point);
  vertex.set_point(point);
  DiscardIfUnused(former);
}

// An existing point is moved rather than replaced, so it keeps its tag.
void PlaceVertex(Vertex vertex, const Vec3& position) {
  if (vertex.point()) {
    vertex.point().set_position(position);
  } else {
    AttachPoint(vertex, PointEntity::Create(position));
  }
}

void AttachSurface(Face face, SurfaceEntity surface, bool sense) {
  const SurfaceEntity former = face.surface();
  TakeForTopology(face.body(), surface);
  // The link is set before the former surface is discarded, since discarding runs on to
  // dependents: if the new surface is among them, the face's link now keeps it.
  face.set_surface(surface);
  face.set_sense(sense);
  DiscardIfUnused(former);
}

void AttachCurve(CurveSlot slot, CurveEntity curve, bool sense, std::optional<Interval> bounds) {
  Require(!curve.holds_bounds(), QK_ERROR_bad_sharing, curve.tag());
  const Body body = slot.owner().body();
  TakeForTopology(body, curve);
  if (!bounds) return SetAndDiscardFormer(slot, curve, sense);

  const auto trimmed = std::make_shared<const TrimmedCurve>(curve.shared(), *bounds);
  // The slot already has this curve through a holder, so only the holder's value changes and its
  // tag stays. Nothing is replaced, so there is nothing to discard.
  if (slot.curve() == curve && slot.attached() != curve) {
    slot.attached().SetValue(trimmed);
    return slot.set(slot.attached(), sense);
  }
  const CurveEntity holder = CurveEntity::Create(trimmed);
  holder.set_holds_bounds(true);
  TakeIntoBody(body, holder);
  SetAndDiscardFormer(slot, holder, sense);
}

void AttachCurveOver(CurveSlot slot, CurveEntity curve, bool sense, Interval part) {
  // Bounds are stored only where the vertices would not select the same part, except that a fin's
  // curve has them regardless, unless it is a QK_CLASS_pline.
  const bool always_bounded = slot.role() == Role::kFinCurve && curve.kind() != QK_CLASS_pline;
  const bool bounded = always_bounded || !VerticesSelect(slot, curve.value(), sense, part);
  AttachCurve(slot, curve, sense, bounded ? std::optional(part) : std::nullopt);
}

bool ReachesVertices(const Course& course, CurveSlot slot, double slack) {
  const auto reaches = [&](Vertex vertex, const Vec3& end) {
    // An end with no vertex, or whose vertex has no point yet, passes. With a precision of 1e-5
    // and a slack of 5e-8, a gap of up to 1.005e-5 is accepted.
    return !vertex || !vertex.point() ||
           Distance(end, vertex.position()) <= vertex.precision() + slack;
  };
  return reaches(slot.vertex(false), course.start()) && reaches(slot.vertex(true), course.end());
}

void AttachFinCurve(Fin fin, CurveEntity curve, Interval bounds) {
  const Course forwards{curve, curve.shared(), bounds};
  // The sense is turned only when the curve misses the vertices forwards and meets them backwards.
  // If both ways fit or neither does, it stays forwards.
  const bool swapped = fin.edge().is_open() && !ReachesVertices(forwards, fin, kExactPrecision) &&
                       ReachesVertices(forwards.Reversed(), fin, kExactPrecision);
  AttachCurveOver(fin, curve, !swapped, bounds);
}

void AttachFittingNominal(Edge edge, CurveEntity curve, std::optional<Interval> bounds) {
  const CurveSlot slot = CurveSlot::Nominal(edge);
  AttachCurve(slot, curve, true, bounds);
  // The course is read from the slot, so the curve has to be attached before it can be checked.
  // When a check fails the slot has already changed, and bringing back the former nominal is left
  // to an undo scope.
  const Course course = *OwnCourse(slot);
  Require(ReachesVertices(course, slot, kNominalShortfall), QK_ERROR_not_on_curve, curve.tag());
  Require(RunsAlong(course, edge), QK_ERROR_unsuitable_entity, curve.tag());
}

PointEntity DetachPoint(Vertex vertex) {
  const PointEntity point = vertex.point();
  vertex.set_point(PointEntity());
  ReleaseIfUnused(point);
  return point;
}

SurfaceEntity DetachSurface(Face face) {
  const SurfaceEntity surface = face.surface();
  face.set_surface(SurfaceEntity());
  ReleaseIfUnused(surface);
  return surface;
}

CurveEntity DetachCurve(CurveSlot slot) {
  const CurveEntity attached = slot.attached();
  const CurveEntity curve = slot.curve();
  if (!attached) return curve;
  slot.set(CurveEntity(), true);
  if (attached != curve) {
    // A caller may have built on the holder of the bounds, which is then a curve like any other.
    attached.set_holds_bounds(false);
    attached.in_use() ? ReleaseIfUnused(attached) : store.Destroy(attached.tag());
  }
  // The curve beneath comes after its holder, which would otherwise still count as an owner in the
  // same body.
  ReleaseIfUnused(curve);
  return curve;
}

// Unlike DetachCurve, this destroys the curve if nothing else uses it, and a holder's underlying
// curve goes the same way as its dependent.
void DiscardCurve(CurveSlot slot) {
  if (slot.attached()) SetAndDiscardFormer(slot, CurveEntity(), true);
}

std::vector<Edge> EdgesOn(CurveEntity curve) { return UsersOf<Edge>(curve, Role::kEdgeCurve); }
std::vector<Edge> EdgesWithNominal(CurveEntity curve) {
  return UsersOf<Edge>(curve, Role::kEdgeNominal);
}
std::vector<Fin> FinsOn(CurveEntity curve) { return UsersOf<Fin>(curve, Role::kFinCurve); }

}  // namespace qk
