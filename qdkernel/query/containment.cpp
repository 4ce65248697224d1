/*
 * Finds where a point lies against edges, faces, closed sets of faces and bodies. Boundaries are
 * tried before interiors, so that a vertex wins over an edge and an edge over a face. For a point
 * clear of all faces, LocateAmong takes the nearest face and tells from which side the point sees
 * it, moving the point when that side is unclear. ClosedSurface turns the side into inside or
 * outside by way of the direction of its normals, and LocateInBody turns it into a region.
 */
#include "qdkernel/query/containment.h"

#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "qk/errors.h"

namespace qk {
namespace {

// A direction this near a face's normal is plainly on one side of the face.
constexpr double kClearCosine = 0.7;

std::vector<Face> FacesOf(const TopolTree& tree) {
  std::vector<Face> faces;
  for (const Topol topol : tree.topols()) faces.push_back(topol.As<Face>());
  return faces;
}

bool IsOnCourse(const std::optional<Course>& course, const Vec3& point, double reach) {
  return course && Nearest(*course->curve, point, course->interval).distance <= reach;
}

bool IsAtOpenSide(const Surface& surface, Vec2 uv) {
  return std::ranges::any_of(std::array{kU, kV}, [&](int direction) {
    // A foot is held within the range, so one that belongs to a point past the end sits on the
    // limit itself; hence the comparisons include equality.
    const ParameterRange& range = surface.range(direction);
    return (range.low == Bound::kExtendable && uv[direction] <= range.interval.low) ||
           (range.high == Bound::kExtendable && uv[direction] >= range.interval.high);
  });
}

// The face round `foot` that looks most squarely at, or away from, the direction `away`. None where
// that says too little: at a vertex, and on a crease inside a face.
std::optional<FaceSide> SideSeenFrom(const Foot& foot, const Vec3& away) {
  const Face face(foot.entity.tag());
  if (foot.part.As<Vertex>()) return std::nullopt;
  if (!foot.part) {
    const double cosine = Dot(FaceNormal(face, foot.parameters), away);
    // Squarely below the point the cosine is close to 1 or -1. A foot whose normal is more than
    // about 45 degrees off that line is on a crease or a tip, where the sign could mislead.
    if (std::abs(cosine) < kClearCosine) return std::nullopt;
    return FaceSide{face, cosine > 0};
  }
  FaceSide side{face, true};
  double squarest = -1;
  for (const Face neighbour : Edge(foot.part.tag()).faces()) {
    if (!neighbour.surface()) continue;
    const Vec2 uv = Nearest(SurfaceOf(neighbour), foot.position).uv;
    const double cosine = Dot(FaceNormal(neighbour, uv), away);
    // At a thin edge the faces can disagree, and the squarer view is right. With normals 170
    // degrees apart and `away` 10 degrees from the first, the cosines are 0.98 and -0.94, so the
    // first face wins and its front is seen.
    if (std::abs(cosine) > squarest) {
      squarest = std::abs(cosine);
      side = {neighbour, cosine > 0};
    }
  }
  return side;
}

// A point beside `foot` on something that has a clearer side than the foot has.
Vec3 ClearerGround(const Foot& foot) {
  constexpr double kAlongEdge = 0.05;
  if (const Vertex vertex = foot.part.As<Vertex>()) {
    for (const EdgeEnd& end : vertex.edge_ends()) {
      const std::optional<Course> course = CourseOf(end.edge);
      if (course && !end.edge.is_wire()) {
        // A twentieth of the way along from whichever end the vertex is at. Wire edges are passed
        // over because they have no face to show a side.
        return course->Position(end.at_end ? 1 - kAlongEdge : kAlongEdge);
      }
    }
  }
  const std::optional<FacePoint> inside = InteriorPoint(Face(foot.entity.tag()));
  return inside ? inside->position : foot.position;
}

// Swings the point round its foot towards clearer ground. The step is shorter than the distance to
// the nearest face, so it crosses none.
Vec3 SwingRound(const Foot& foot, const Vec3& away) {
  constexpr double kSwing = 0.6, kShrink = 0.85, kNoDirection = 1e-3;
  const Vec3 aside = Rejection(Normalised(ClearerGround(foot) - foot.position), away);
  const Vec3 across = Norm(aside) > kNoDirection ? Normalised(aside) : AnyPerpendicular(away);
  // The new place is 0.85 of the old distance from the foot, turned by 0.6 radians, which moves it
  // about 0.57 of that distance. As the foot remains on a face, the nearest face is closer after
  // each swing.
  return foot.position +
         (away * std::cos(kSwing) + across * std::sin(kSwing)) * (kShrink * foot.distance);
}

Topol LocateOnWires(std::span<const Topol> elements, const Vec3& point) {
  for (const Topol element : elements) {
    if (IsAtVertex(element.As<Vertex>(), point)) return element;
    if (const Edge edge = element.As<Edge>()) {
      if (const Topol hit = LocateOnEdge(edge, point)) return hit;
    }
  }
  return {};
}

}  // namespace

bool IsAtVertex(Vertex vertex, const Vec3& point) {
  return vertex && vertex.point() && Distance(vertex.position(), point) <= ReachOf(vertex);
}

Topol LocateOnEdge(Edge edge, const Vec3& point) {
  if (!BoxOf(edge).Contains(point, kLinearResolution)) return {};
  // The ends go first, or a point within a vertex's reach would be reported as the edge.
  for (const Vertex vertex : {edge.start(), edge.end()}) {
    if (IsAtVertex(vertex, point)) return vertex;
  }
  for (const CurveSlot& slot : SlotsOf(edge)) {
    if (slot.role() == Role::kEdgeNominal) continue;
    if (IsOnCourse(OwnCourse(slot), point, ReachOf(edge))) return edge;
  }
  return {};
}

Topol LocateOnRim(Face face, const Vec3& point) {
  const auto rim = RimOf(face);
  Topol found;
  for (const int index : rim->Meeting(Box3::Around(point), kLinearResolution)) {
    const Topol part = rim->topols()[index];
    if (IsAtVertex(part.As<Vertex>(), point)) return part;
    const Fin fin = part.As<Fin>();
    const Topol hit = fin ? LocateOnEdge(fin.edge(), point) : Topol();
    if (hit.As<Vertex>()) return hit;
    // An edge is only remembered, since a later part of the rim may still have a vertex at the
    // point, and that takes precedence.
    if (!found) found = hit;
  }
  return found;
}

Topol LocateOnFace(Face face, Vec2 uv) {
  const Vec3 point = Chart(Share(SurfaceOf(face))).Position(uv);
  if (const Topol hit = LocateOnRim(face, point)) return hit;
  return IsMeshFace(face) || DomainOf(face)->Contains(uv) ? Topol(face) : Topol();
}

Topol LocateOnFace(Face face, const Vec3& point, double off_surface) {
  const Surface& surface = SurfaceOf(face);
  // The rim is tried with the point itself before the surface is, since the reach of an imprecise
  // edge or vertex may exceed `off_surface`.
  if (const Topol hit = LocateOnRim(face, point)) return hit;
  const std::optional<SurfacePoint> foot = NearestWithin(surface, point, off_surface);
  if (!foot) return {};
  if (foot->distance > kLinearResolution) {
    const Topol hit = LocateOnRim(face, foot->position);
    // A point beyond the side of the surface has its foot there, but not squarely below it.
    const Vec3 sideways = Rejection(point - foot->position, surface.Normal(foot->uv));
    // For a point 3 above a plane and 4 past its side, the sideways part is 4, so the foot's place
    // on the rim or at the limit does not put the point over the face.
    if (Norm(sideways) > kLinearResolution && (hit || IsAtOpenSide(surface, foot->uv))) return {};
    if (hit) return hit;
  }
  return IsMeshFace(face) || DomainOf(face)->Contains(foot->uv) ? Topol(face) : Topol();
}

std::optional<Whereabouts> LocateAmong(const TopolTree& faces, const Vec3& point) {
  constexpr int kMaxSwings = 24;
  Vec3 place = point;
  for (int swing = 0; swing <= kMaxSwings; ++swing) {
    const std::optional<Foot> foot = NearestOn(faces, place);
    if (!foot) break;
    if (swing == 0) {
      const Face face(foot->entity.tag());
      if (const Topol hit = LocateOnRim(face, point)) return Whereabouts{hit, {}};
      if (foot->distance <= kLinearResolution) return Whereabouts{face, {}};
    }
    const Vec3 away = Normalised(place - foot->position);
    if (const std::optional<FaceSide> side = SideSeenFrom(*foot, away))
      return Whereabouts{{}, *side};
    place = SwingRound(*foot, away);
  }
  return std::nullopt;
}

ClosedSurface::ClosedSurface(const std::vector<Face>& faces) : faces_(faces) {}

// A volume of zero counts as outwards, as it does where outwards() has to measure the volume
// itself.
ClosedSurface::ClosedSurface(const std::vector<Face>& faces, double volume)
    : faces_(faces), outwards_(!(volume < 0)) {}

bool ClosedSurface::outwards() const {
  if (!outwards_) {
    // A point well outside the box sees the outer side of the faces, which is far quicker to find
    // than the sign of the volume that they enclose.
    const Vec3 outside = faces_.box().max + faces_.box().extent();
    // For a box from 0 to 2 along each axis this looks from 4, 4, 4. Seeing a front there means
    // that the normals point out.
    const std::optional<Whereabouts> seen = LocateAmong(faces_, outside);
    outwards_ = seen && !seen->on ? seen->side.front : !(EnclosedVolume(FacesOf(faces_)) < 0);
  }
  return *outwards_;
}

Enclosure ClosedSurface::Locate(const Vec3& point) const {
  if (!faces_.box().Contains(point, kLinearResolution)) return Enclosure::kOutside;
  const std::optional<Whereabouts> where = LocateAmong(faces_, point);
  // A point for which no side could be settled is reported as on the surface.
  if (!where || where->on) return Enclosure::kOn;
  // Seeing a front means outside when the normals point out, but inside when they point in, as
  // round a void.
  return where->side.front != outwards() ? Enclosure::kInside : Enclosure::kOutside;
}

Topol LocateInBody(Body body, const Vec3& point) {
  // Wire edges and lone vertices are not in the tree of faces, so they need this search of their
  // own.
  if (const Topol hit = LocateOnWires(ElementsOf(body), point)) return hit;
  const TopolTree faces(body.faces());
  // A body without faces has an empty box, so a point that is on none of its wires ends here.
  if (!faces.box().Contains(point, kLinearResolution)) return body.outside();
  const std::optional<Whereabouts> where = LocateAmong(faces, point);
  Require(where.has_value(), QK_ERROR_failed, body.tag());
  // The side of the face that the point sees belongs to one shell, and the point lies in the
  // region which that shell bounds.
  return where->on ? where->on : where->side.shell().region();
}

}  // namespace qk
