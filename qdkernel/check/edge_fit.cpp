#include "qdkernel/check/edge_fit.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "qdkernel/check/face_pairs.h"
#include "qdkernel/check/loop_layout.h"
#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/check/self_contact.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/store/derived.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

// The turn that the two ends of a ring's curve may make where they meet.
constexpr double kRingJoinAngle = 1e-6;
// Tangents this close to opposite turn straight back.
constexpr double kFoldCosine = 0.9998;  // about a degree
// Gaps are measured, so they are judged with this much allowance.
constexpr double kGapNoise = 1e-3 * kLinearResolution;

// The curves that an edge really has, each running the way of the edge.
struct EdgeCourses {
  std::optional<Course> own, nominal;
  std::vector<Course> of_fins;

  explicit EdgeCourses(Edge edge)
      : own(OwnCourse(edge)), nominal(OwnCourse(CurveSlot::Nominal(edge))) {
    for (const Fin fin : edge.fins()) {
      if (const auto course = OwnCourse(fin)) {
        of_fins.push_back(fin.positive() ? *course : course->Reversed());
      }
    }
  }

  // All but the nominal one.
  std::vector<Course> defining() const {
    std::vector<Course> courses = of_fins;
    if (own) courses.push_back(*own);
    return courses;
  }
};

bool ClosesSmoothly(const Course& course, Edge edge) {
  if (Distance(course.start(), course.end()) > edge.precision() + kExactPrecision) return false;
  if (edge.is_tolerant() || course.curve->kind() == QK_CLASS_pline) return true;
  return AngleBetween(course.Tangent(course.At(0)), course.Tangent(course.At(1))) <= kRingJoinAngle;
}

bool Reaches(const Course& course, Edge edge, bool at_end) {
  const Vertex vertex = edge.vertex(at_end);
  if (!vertex.point()) return true;
  return BallOf(vertex).Contains(course.Position(at_end != course.backwards ? 1 : 0));
}

// One fault for each vertex that any of the courses misses.
void FindMissedVertices(Edge edge, std::span<const Course> courses, int state, Faults& faults) {
  for (const bool at_end : {false, true}) {
    const Fault fault{state, edge, edge.vertex(at_end)};
    const auto reaches = [&](const Course& course) { return Reaches(course, edge, at_end); };
    if (!std::ranges::all_of(courses, reaches) && std::ranges::count(faults, fault) == 0) {
      faults.push_back(fault);
    }
  }
}

bool VerticesTouch(Edge edge) {
  const Vertex start = edge.start(), end = edge.end();
  return edge.is_open() && start.point() && end.point() &&
         Distance(start.position(), end.position()) < start.precision() + end.precision();
}

bool LiesApartFromAny(const Course& course, std::span<const Course> others, Edge edge) {
  const std::vector<Ball> balls = BallsOf(edge);
  const double allowed = std::max(edge.precision(), kLinearResolution) + kGapNoise;
  return std::ranges::any_of(others, [&](const Course& other) {
    return GapBetween(course, other, {balls, allowed, allowed}) > allowed;
  });
}

bool AnyLieApart(std::span<const Course> courses, Edge edge) {
  for (std::size_t i = 0; i + 1 < courses.size(); ++i) {
    if (LiesApartFromAny(courses[i], courses.subspan(i + 1), edge)) return true;
  }
  return false;
}

void FindEndFaults(Edge edge, std::span<const Course> courses, Faults& faults) {
  if (edge.is_ring()) {
    const auto closes = [&](const Course& course) { return ClosesSmoothly(course, edge); };
    if (!std::ranges::all_of(courses, closes)) faults.push_back({QK_check_open_ring, edge});
    return;
  }
  FindMissedVertices(edge, courses, QK_check_vertex_off_curve, faults);
  if (faults.empty() && std::ranges::any_of(courses, &Course::backwards) && !VerticesTouch(edge)) {
    faults.push_back({QK_check_edge_reversed, edge});
  }
}

void FindNominalFaults(Edge edge, Course nominal, std::span<const Course> others, Faults& faults) {
  const std::size_t before = faults.size();
  // A nominal curve that runs the wrong way counts as missing its vertices.
  nominal.backwards = false;
  if (!edge.is_ring()) FindMissedVertices(edge, {&nominal, 1}, QK_check_vertex_off_nominal, faults);
  if (faults.size() == before && LiesApartFromAny(nominal, others, edge)) {
    faults.push_back({QK_check_nominal_apart, edge});
  }
}

// Runs the edge's curve the other way while it lives, and puts it back as it was. What was known
// of the edge and its faces before holds again afterwards, so it is kept over the turn.
class ReversedForNow {
 public:
  explicit ReversedForNow(Edge edge) : edge_(edge) {
    // A change to the edge alone touches nothing but the edge and the faces that it bounds.
    kept_.Add(edge);
    for (const Face face : edge.faces()) kept_.Add(face);
    Flip();
  }
  ~ReversedForNow() { Flip(); }
  ReversedForNow(const ReversedForNow&) = delete;
  ReversedForNow& operator=(const ReversedForNow&) = delete;

 private:
  void Flip() const { edge_.set_curve(edge_.curve(), !edge_.curve_sense()); }
  DerivedPutAway kept_;
  Edge edge_;
};

// Both ends of both parameters are joined or collapsed, so that nothing but loops bounds a face.
bool IsClosedSurface(const Surface& surface) {
  const auto shut = [](Bound bound) {
    return bound == Bound::kJoined || bound == Bound::kCollapsed;
  };
  return std::ranges::all_of(std::array{kU, kV}, [&](int direction) {
    const ParameterRange& range = surface.range(direction);
    return shut(range.low) && shut(range.high);
  });
}

bool OnClosedSurface(std::span<const Face> faces) {
  return std::ranges::any_of(faces, [](Face face) { return IsClosedSurface(SurfaceOf(face)); });
}

// Whether two faces meet where the topology does not say so.
using Clash = FunctionRef<bool(Face, Face)>;

bool Clashes(Face a, Face b) { return FindClash(a, b).has_value(); }

// Whether two of the faces clash.
bool AnyClash(std::span<const Face> faces, Clash clash) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      if (clash(faces[i], faces[j])) return true;
    }
  }
  return false;
}

bool IsSoundFace(Face face) { return BoundsOneRegion(face) && FindSelfContacts(face).empty(); }

// On a closed surface the loops bound a region whichever way the curve runs, and the wrong way
// shows only as faces of the edge that overlap each other.
bool FacesOfEdgeClash(std::span<const Face> faces, Clash clash) {
  return OnClosedSurface(faces) && AnyClash(faces, clash);
}

// How dear the face's domain is to find again, roughly: curves are projected onto a surface of
// closed form at little cost, and the more ways the surface closes on itself, the more sweeps
// laying the loops out may take.
std::pair<bool, int> CostOfDomain(Face face) {
  const Surface& surface = SurfaceOf(face);
  const Vec2 periods = surface.periods();
  return {!IsAnalytic(surface), (periods.u > 0) + (periods.v > 0)};
}

// Whether, with the edge turned round, one of its faces would bound no region, as a face seldom
// does; then turning it mends nothing. Only the loops through the edge are traced again, which
// costs much less than the search for a clash between the faces as they are that the answer
// spares. A face of one loop on a sphere is not asked, since turned round it bounds the rest. One
// face that bounds no region answers, so those whose domains are found soonest are asked first.
bool LeavesAFaceWithoutRegion(Edge edge, std::span<const Face> faces) {
  const auto asked_about = [](Face face) {
    return SurfaceOf(face).kind() != QK_CLASS_sphere || face.loops().size() > 1;
  };
  std::vector<std::pair<Face, std::shared_ptr<const FaceDomain>>> asked;
  for (const Face face : faces) {
    if (asked_about(face)) asked.emplace_back(face, DomainOf(face));
  }
  if (asked.empty()) return false;
  std::ranges::stable_sort(asked, {}, [](const auto& face_and_domain) {
    return CostOfDomain(face_and_domain.first);
  });
  const ReversedForNow reversed(edge);
  return std::ranges::any_of(asked, [&](const auto& face_and_domain) {
    const auto& [face, before] = face_and_domain;
    DomainOf(face, *before, edge);
    return !BoundsOneRegion(face);
  });
}

// Whether the faces of an exact edge on a closed curve are at fault, and would all be sound with
// the curve the other way round. The faces must be whole and charted; an edge with faults of its
// own fit is left to those. `clash` tells of faces as they are.
bool TurningRoundMends(Edge edge, Clash clash) {
  if (edge.is_tolerant()) return false;
  const std::optional<Course> own = OwnCourse(edge);
  if (!own || (edge.is_open() && !own->curve->closed()) || !EdgeFitFaults(edge).empty()) {
    return false;
  }
  const std::vector<Face> faces = edge.faces();
  const auto judged = [](Face face) { return HasAllGeometry(face) && !IsMeshFace(face); };
  if (faces.empty() || !std::ranges::all_of(faces, judged)) return false;
  const bool all_bound = std::ranges::all_of(faces, BoundsOneRegion);
  if (all_bound && OnClosedSurface(faces) && LeavesAFaceWithoutRegion(edge, faces)) return false;
  if (all_bound && !FacesOfEdgeClash(faces, clash)) return false;
  // Of two edges that share a closed curve, the sound one turned round would bound a region too,
  // but would run over the other.
  const ReversedForNow reversed(edge);
  const auto afresh = [](Face a, Face b) { return Clashes(a, b); };
  // The search for contact costs far more than the test of the region, so it waits for all faces
  // to pass that.
  return std::ranges::all_of(faces, BoundsOneRegion) &&
         std::ranges::none_of(faces, HasSelfContacts) && !FacesOfEdgeClash(faces, afresh);
}

// Whether the face's boundary turns straight back where it passes an end of the edge, as it does
// where an arc that leaves a side tangentially runs the long way round instead.
bool FoldsBackAtEdge(Face face, Edge edge) {
  const auto folds = [](Fin arriving, Fin leaving) {
    const std::optional<Course> in = CourseOf(arriving), out = CourseOf(leaving);
    return in && out && Dot(in->Tangent(in->At(1)), out->Tangent(out->At(0))) < -kFoldCosine;
  };
  return std::ranges::any_of(face.fins(), [&](Fin fin) {
    return fin.edge() == edge && fin.next() != fin &&
           (folds(fin.previous(), fin) || folds(fin, fin.next()));
  });
}

// Whether each face of the edge bounds no region, has contact or folds back at the edge, or all
// are sound but overlap. Faces that bound no region have no extent that could be said to overlap.
bool AllFacesAtFault(Edge edge, Clash clash) {
  const std::vector<Face> faces = edge.faces();
  const auto at_fault = [&](Face face) {
    return !IsSoundFace(face) || FoldsBackAtEdge(face, edge);
  };
  if (std::ranges::all_of(faces, at_fault)) return true;
  return std::ranges::all_of(faces, IsSoundFace) && FacesOfEdgeClash(faces, clash);
}

}  // namespace

bool ReversedEdgeFinder::TurnedRoundMendsFaces(Edge edge) {
  const auto [known, fresh] = mends_.try_emplace(edge, false);
  if (fresh) {
    known->second = TurningRoundMends(edge, [&](Face a, Face b) { return FaceClash(a, b); });
  }
  return known->second;
}

bool ReversedEdgeFinder::FaceClash(Face a, Face b) {
  const auto [known, fresh] = clashes_.try_emplace(std::minmax(a, b), false);
  if (fresh) known->second = Clashes(a, b);
  return known->second;
}

Faults ReversedEdgeFinder::Of(Edge edge) {
  if (!TurnedRoundMendsFaces(edge)) return {};
  const auto clash = [&](Face a, Face b) { return FaceClash(a, b); };
  // Two edges on closed curves of one face may each, turned round, make it bound a region. The
  // one whose faces are all at fault as they are is the one that runs backwards.
  const auto meant_instead = [&](Edge other) {
    return other != edge && TurnedRoundMendsFaces(other) && AllFacesAtFault(other, clash);
  };
  const auto another_meant = [&](Face face) {
    return !IsSoundFace(face) && std::ranges::any_of(face.edges(), meant_instead);
  };
  if (!AllFacesAtFault(edge, clash) && std::ranges::any_of(edge.faces(), another_meant)) return {};
  return {{QK_check_edge_reversed, edge}};
}

Faults EdgeFitFaults(Edge edge) {
  struct Misfits : Faults {};
  return *Derived<Misfits>(edge, [&] {
    const EdgeCourses courses(edge);
    const std::vector<Course> defining = courses.defining();
    Misfits faults;
    FindEndFaults(edge, defining, faults);
    if (AnyLieApart(defining, edge)) faults.push_back({QK_check_fin_curves_apart, edge});
    if (VerticesTouch(edge)) {
      faults.push_back({QK_check_vertices_touch, edge});
    } else if (courses.nominal && edge.is_tolerant()) {
      FindNominalFaults(edge, *courses.nominal, defining, faults);
    }
    return faults;
  });
}

bool JoinsMeshToOrdinaryFace(Edge edge) {
  const std::vector<Face> faces = edge.faces();
  const auto ordinary = [](Face face) { return face.surface() && !IsMeshFace(face); };
  return std::ranges::any_of(faces, IsMeshFace) && std::ranges::any_of(faces, ordinary);
}

Faults ExactEdgeOnMesh(Edge edge) {
  if (edge.is_tolerant() || !JoinsMeshToOrdinaryFace(edge)) return {};
  return {{QK_check_exact_mesh_edge, edge}};
}

}  // namespace qk
