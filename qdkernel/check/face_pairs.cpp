// Two faces meet either where the boundary of one reaches the other, or in a closed curve or a
// point inside both. The first is found edge by edge, the second from the cells of the two
// surfaces.
#include "qdkernel/check/face_pairs.h"

#include <algorithm>
#include <map>

#include "qdkernel/check/edge_contact.h"
#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/deviation.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"

namespace qk {
namespace {

constexpr int kSamplesAlongOverlap = 8;

// Where the strand passes through, touches or lies in the inside of the face.
std::optional<Vec3> FindPiercing(const Strand& strand, Face face,
                                 FunctionRef<bool(const Vec3&)> excused) {
  const Surface& surface = SurfaceOf(face);
  const Course& course = strand.course();
  const Box3 box = BoxOf(face);
  const auto inside = [&](const Vec3& point) {
    // The box test comes first because it is cheap. Only an answer equal to the face itself
    // counts, so a point located on anything else is not inside.
    return box.Contains(point) && !excused(point) &&
           LocateOnFace(face, point, kLinearResolution) == face;
  };
  // An edge from one of the face's own vertices may be as far off as that vertex is.
  const auto clings = [&](double t) {
    // Each vertex is tried on its own with the radius of its own ball, so a loose vertex does not
    // widen the allowance at the others.
    return std::ranges::any_of(face.vertices(), [&](Vertex vertex) {
      return strand.ClingsFrom({&vertex, 1}, t, [&](const Vec3& point) {
        return NearestWithin(surface, point, BallOf(vertex).radius).has_value();
      });
    });
  };

  for (const SurfaceContact& contact :
       IntersectCurveSurface(*course.curve, course.interval, surface)) {
    // An isolated contact counts only at its closest point, and clinging to a vertex can excuse
    // it. An overlap gets no such excuse: one sample inside the face is enough.
    if (contact.kind != ContactKind::kOverlap) {
      if (inside(contact.closest.point) && !clings(contact.closest.t)) return contact.closest.point;
      continue;
    }
    for (int i = 0; i < kSamplesAlongOverlap; ++i) {
      // The samples lie at the middles of eight equal parts, at 1/16, 3/16 and so on up to 15/16
      // of the overlap, so its two ends are not tried.
      const double t = std::lerp(contact.first.t, contact.last.t, (i + 0.5) / kSamplesAlongOverlap);
      if (const Vec3 point = course.curve->Position(t); inside(point)) return point;
    }
  }
  return std::nullopt;
}

// A face, ready to be tried against many others.
class Patch {
 public:
  // The box and the rim are needed for every pair and are fetched here. Strands and the surface
  // cell wait until a pair asks for them, and are then kept for later pairs.
  explicit Patch(Face face) : face_(face), box_(BoxOf(face)), rim_(RimOf(face)) {}

  Face face() const { return face_; }
  const Box3& box() const { return box_; }
  const Surface& surface() const { return SurfaceOf(face_); }

  // The fins that come near the box, with their curves.
  std::vector<const Strand*> StrandsNear(const Box3& box) {
    std::vector<const Strand*> near;
    for (const int index : rim_->Meeting(box, kLinearResolution)) {
      // The rim can also hold a vertex that belongs to no fin. It has no curve to try and is
      // passed over.
      if (const Fin fin = rim_->topols()[index].As<Fin>()) {
        near.push_back(&strands_.try_emplace(fin, fin).first->second);
      }
    }
    return near;
  }

  // The cell spans the box of the face's domain, which can reach beyond the loops, so a point
  // found in it must still be located in the face.
  const SurfaceCell& cell() {
    if (!cell_) {
      const auto domain = DomainOf(face_);
      cell_.emplace(surface(), domain->chart().OnSurface(domain->box()));
    }
    return *cell_;
  }

 private:
  Face face_;
  Box3 box_;
  std::shared_ptr<const TopolTree> rim_;
  // Adding to a map leaves its elements where they are, so the pointers that StrandsNear hands out
  // stay good while later calls add more strands.
  std::map<Fin, Strand> strands_;
  std::optional<SurfaceCell> cell_;
};

bool IsRuled(const Surface& surface) {
  return surface.kind() == QK_CLASS_cyl || surface.kind() == QK_CLASS_cone;
}

// Looks for one clash between two patches. The constructor gathers the edges and vertices that the
// faces share, and the searches use them to excuse contacts that the topology accounts for. The
// patches are held by reference and their caches filled on the way, so they must outlive the pair.
class FacePair {
 public:
  FacePair(Patch& a, Patch& b) : a_(a), b_(b) {
    // Walking the rim of one face is enough, since whatever is shared lies on both.
    for (const Topol element : RimOf(a.face())->topols()) {
      const Fin fin = element.As<Fin>();
      if (fin && Borders(fin.edge(), b.face())) shared_edges_.push_back(fin.edge());
      // Round a loop the start of each fin is the end of the one before, so the ends alone give
      // every vertex. An edge closed on itself may have none.
      const Vertex vertex = fin ? fin.end() : element.As<Vertex>();
      if (!vertex || !b.box().Contains(vertex.position())) continue;
      if (std::ranges::count(vertex.faces(), b.face()) > 0) shared_balls_.push_back(BallOf(vertex));
    }
  }

  std::optional<Fault> FindClash() {
    if (auto fault = EdgeAgainstEdge()) return fault;
    // Pairs with a mesh face are tried edge against edge only; the searches below work on the
    // surfaces.
    if (IsMeshFace(a_.face()) || IsMeshFace(b_.face())) return std::nullopt;
    std::optional<Vec3> point = EdgeAgainstFace(a_, b_);
    if (!point) point = EdgeAgainstFace(b_, a_);
    if (!point) point = InsideAgainstInside();
    if (!point) return std::nullopt;
    return Fault{QK_check_faces_clash, a_.face(), b_.face(), *point};
  }

 private:
  static bool Borders(Edge edge, Face face) {
    return std::ranges::any_of(edge.fins(), [&](Fin fin) { return fin.face() == face; });
  }

  bool IsShared(Edge edge) const { return std::ranges::count(shared_edges_, edge) > 0; }

  // Whether a common vertex or edge stands for the point.
  bool IsCommon(const Vec3& point) const {
    return AnyContains(shared_balls_, point) || std::ranges::any_of(shared_edges_, [&](Edge edge) {
             return BoxOf(edge).Contains(point) && LocateOnEdge(edge, point);
           });
  }

  // Of open boundaries that touch, a pair that runs side by side is named first: merging it
  // clears the touching ends too, whereas ends that merely meet can be cleared by nothing alone.
  std::optional<Fault> EdgeAgainstEdge() {
    std::optional<Fault> ends_meeting;
    for (const Strand* first : a_.StrandsNear(b_.box())) {
      if (IsShared(first->edge())) continue;
      for (const Strand* second : b_.StrandsNear(BoxOf(first->edge()))) {
        if (IsShared(second->edge())) continue;
        const auto contact =
            FindContact(*first, *second, [&](const Vec3& point) { return IsCommon(point); });
        if (!contact) continue;
        // A contact with an edge that is not laminar ends the search, but a touch of laminar edges
        // found earlier is still the one reported.
        if (!first->edge().is_laminar() || !second->edge().is_laminar())
          return ends_meeting ? *ends_meeting
                              : Fault{QK_check_faces_clash, a_.face(), b_.face(), *contact};
        const Fault touch{QK_check_laminar_edges_touch, first->edge(), second->edge(), *contact};
        // Edges that overlap are reported at once. For a mere touch the first is kept and the
        // search goes on, in case a later pair overlaps.
        if (!FindOverlaps(first->edge(), second->edge()).empty()) return touch;
        if (!ends_meeting) ends_meeting = touch;
      }
    }
    return ends_meeting;
  }

  std::optional<Vec3> EdgeAgainstFace(Patch& edges_of, const Patch& other) const {
    for (const Strand* strand : edges_of.StrandsNear(other.box())) {
      // A shared edge lies on the other face by right, so its contact with that face says nothing.
      if (IsShared(strand->edge())) continue;
      const auto common = [&](const Vec3& point) { return IsCommon(point); };
      if (auto point = FindPiercing(*strand, other.face(), common)) return point;
    }
    return std::nullopt;
  }

  // Whether the classes of the surfaces allow a meeting that reaches neither boundary.
  bool MayMeetInsideOnly() const {
    // Both orders are tried, so it does not matter which face is the plane. Two planes meet in a
    // straight line, which cannot stay inside a bounded face. A plane cuts a cylinder or cone in a
    // closed curve only by going right round it, so that face must wrap in u.
    for (const auto& [flat, other] : {std::pair{&a_, &b_}, std::pair{&b_, &a_}}) {
      if (flat->surface().kind() != QK_CLASS_plane) continue;
      if (other->surface().kind() == QK_CLASS_plane) return false;
      if (IsRuled(other->surface()))
        return shared_edges_.empty() && DomainOf(other->face())->Wraps(kU);
    }
    // Cylinders with parallel axes meet along straight lines, which run out to a boundary. The
    // norm is the sine of the angle for unit axes, so (0,0,1) and (0,0,-1) give 0 and count as
    // parallel, while perpendicular axes give 1 and are searched.
    const auto *first = a_.surface().As<Cylinder>(), *second = b_.surface().As<Cylinder>();
    return !first || !second ||
           Norm(Cross(first->frame().axis, second->frame().axis)) > kAngularResolution;
  }

  bool IsInsideBoth(const Vec3& point) const {
    return a_.box().Contains(point) && b_.box().Contains(point) &&
           LocateOnFace(a_.face(), point, kLinearResolution) == a_.face() &&
           LocateOnFace(b_.face(), point, kLinearResolution) == b_.face();
  }

  // Whether the faces cling together all the way from the point to a common edge or vertex, as
  // those of a knife edge do for a while.
  bool ClingsToCommon(const Vec3& point) const {
    // One place stands for the whole way: the midpoint between the point and the root, dropped on
    // the first surface, must have the second within reach. With the point at (2,0,0) and the root
    // at the origin, the test starts from (1,0,0).
    const auto clings = [&](const Vec3& root, double reach) {
      const Vec3 on_first = Nearest(a_.surface(), Midpoint(point, root)).position;
      return NearestWithin(b_.surface(), on_first, reach).has_value();
    };
    const auto clings_to_edge = [&](Edge edge) {
      return clings(NearestOn(edge, point)->position, edge.precision() + kExactPrecision);
    };
    const auto clings_to_ball = [&](const Ball& ball) { return clings(ball.centre, ball.radius); };
    return std::ranges::any_of(shared_edges_, clings_to_edge) ||
           std::ranges::any_of(shared_balls_, clings_to_ball);
  }

  std::optional<Vec3> InsideAgainstInside() {
    // Faces that cover each other have nothing but their common edges to give them away.
    if (!shared_edges_.empty() && shared_edges_.size() >= a_.face().edges().size()) {
      const std::optional<FacePoint> middle = InteriorPoint(a_.face());
      if (middle && IsInsideBoth(middle->position)) return middle->position;
    }
    // Faces that share one surface object coincide wherever both reach, so a search for where the
    // surfaces meet would tell nothing.
    if (&a_.surface() == &b_.surface() || !MayMeetInsideOnly()) return std::nullopt;

    const Box3 common = a_.box().Intersection(b_.box()).Grown(kLinearResolution);
    std::optional<Vec3> found;
    std::vector<const SurfaceCell*> tried;
    const auto wanted = [&](const SurfaceCell& first, const SurfaceCell& second) {
      // Once a point is found no further pair is wanted, which cuts the rest of the walk short.
      return !found && first.box().Overlaps(common) && second.box().Overlaps(common) &&
             MayComeWithin(first, second, kLinearResolution);
    };
    ForEachSimplePair(a_.cell(), b_.cell(), wanted, [&](const auto& first, const auto& second) {
      // The smaller cell gives the closer starting point. One cell can turn up in many pairs, so
      // it is remembered by address and used as a seed once; this relies on cells staying in place
      // during the walk.
      const SurfaceCell& seed = first.box().diagonal() < second.box().diagonal() ? first : second;
      if (std::ranges::count(tried, &seed) > 0) return;
      tried.push_back(&seed);
      const std::array surfaces{&a_.surface(), &b_.surface()};
      const CommonPoint meeting =
          FindCommonPoint(surfaces, seed.surface().Position(seed.part().mid()));
      // The surfaces must truly meet at the point, and it must lie inside both faces, away from
      // what they share. The clinging test comes last, so it runs only for points that pass the
      // others.
      if (meeting.gap <= kExactPrecision && !IsCommon(meeting.point) &&
          IsInsideBoth(meeting.point) && !ClingsToCommon(meeting.point)) {
        found = meeting.point;
      }
    });
    return found;
  }

  Patch &a_, &b_;
  std::vector<Edge> shared_edges_;
  std::vector<Ball> shared_balls_;
};

}  // namespace

std::optional<Fault> FindClash(Face a, Face b) {
  if (a == b || !HasAllGeometry(a) || !HasAllGeometry(b)) return std::nullopt;
  // The lower handle goes first, so swapping the arguments changes neither the search nor the
  // order of the faces in the fault.
  Patch first(std::min(a, b)), second(std::max(a, b));
  if (!first.box().Overlaps(second.box(), kLinearResolution)) return std::nullopt;
  return FacePair(first, second).FindClash();
}

Faults FindClashes(const std::vector<Face>& faces, int most) {
  // Patches keep the order of the faces, so one index serves both. Each is reused in every pair
  // its face takes part in.
  std::vector<Patch> patches(faces.begin(), faces.end());
  Faults faults;
  for (const auto [i, j] : TopolTree(faces).MeetingPairs(kLinearResolution)) {
    // A pair adds at most one fault, so testing before each pair keeps the count within the limit,
    // and a limit of 0 gives none.
    if (std::ssize(faults) >= most) break;
    PollAbort();
    const auto [older, newer] = faces[i] < faces[j] ? std::pair{i, j} : std::pair{j, i};
    if (auto fault = FacePair(patches[older], patches[newer]).FindClash()) faults.push_back(*fault);
  }
  return faults;
}

Faults FindWireClashes(Body body, const std::vector<Face>& faces) {
  std::vector<Edge> wires = body.edges();
  std::erase_if(wires, [](Edge edge) { return !edge.is_wire() || !HasAllGeometry(edge); });
  if (wires.empty()) return {};

  // Made after the edges are filtered, so that strands, wires and the indices from the tree all
  // agree.
  const std::vector<Strand> strands(wires.begin(), wires.end());
  Faults faults;
  for (const auto [i, j] : TopolTree(wires).MeetingPairs(kLinearResolution)) {
    if (const auto point = FindContact(strands[i], strands[j])) {
      faults.push_back({QK_check_wires_meet, wires[i], wires[j], *point});
    }
  }
  const TopolTree tree(faces);
  for (const Strand& wire : strands) {
    for (const int index : tree.Meeting(BoxOf(wire.edge()), kLinearResolution)) {
      if (IsMeshFace(faces[index])) continue;
      // Nothing is excused here except clinging to a vertex of the face. Each wire gives at most
      // one fault per face.
      if (const auto point = FindPiercing(wire, faces[index], [](const Vec3&) { return false; })) {
        faults.push_back({QK_check_wire_meets_face, wire.edge(), faces[index], *point});
      }
    }
  }
  return faults;
}

}  // namespace qk
