#include "qdkernel/check/loop_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/compass.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/store/derived.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

// How far beside a loop the face is looked for, as a fraction of the loop's extent.
constexpr double kSideStep = 1e-7;

// One side of a corner of the face.
struct Ray {
  double angle;
  bool opens;  // the face lies counter-clockwise from it
  int corner;

  // Where one edge is the side of two corners, the corner that it closes comes first.
  // The check takes the 0 of the comparison that the compiler writes for a null pointer.
  auto operator<=>(const Ray&) const = default;  // NOLINT(modernize-use-nullptr)
};

// `arriving` has the fin that ends each of the face's corners at the vertex.
bool CornersAreInOrder(Face face, Vertex vertex, std::span<const Fin> arriving) {
  const Surface& surface = SurfaceOf(face);
  const Ball ball = BallOf(vertex);
  const auto at_tip = [&](const Pole& pole) { return pole.sharp && ball.Contains(pole.position); };
  if (std::ranges::any_of(surface.poles(), at_tip)) return true;

  std::vector<Edge> edges;
  for (const Fin fin : arriving) edges.insert(edges.end(), {fin.edge(), fin.next().edge()});
  const Compass compass(face, vertex, edges);

  std::vector<Ray> rays;
  for (int corner = 0; const Fin fin : arriving) {
    rays.push_back({compass.AngleOf({fin.edge(), fin.positive()}), false, corner});
    rays.push_back({compass.AngleOf({fin.next().edge(), !fin.next().positive()}), true, corner++});
  }
  std::sort(rays.begin(), rays.end());
  for (std::size_t i = 0; i < rays.size(); ++i) {
    if (rays[i].opens && rays[(i + 1) % rays.size()].corner != rays[i].corner) return false;
  }
  return true;
}

// A place just beside the loop, on the side that its fins claim for the face.
std::optional<Vec2> PlaceBeside(const FaceDomain& domain, const UvLoop& loop) {
  const auto follows_fin = [](const UvArc& arc) { return arc.kind == UvArc::Kind::kFin; };
  const auto arc = std::ranges::find_if(loop.arcs, follows_fin);
  if (arc == loop.arcs.end()) return std::nullopt;
  const UvJet middle = arc->At(domain.chart(), arc->interval().mid());
  const Vec2 heading = arc->front().t < arc->back().t ? middle.rate : -middle.rate;
  const UvBox box = loop.Box();
  const double step = kSideStep * std::max(box.u.length(), box.v.length()) * domain.side();
  return middle.uv + LeftOf(Normalised(heading)) * step;
}

bool LiesInFace(const FaceDomain& domain, const UvLoop& loop) {
  if (const Vertex vertex = loop.loop.isolated_vertex()) {
    const Ball ball = BallOf(vertex);
    for (const Pole& pole : domain.surface().poles()) {
      if (!ball.Contains(pole.position)) continue;
      return domain.box()[pole.direction].Contains(pole.parameter, kParameterResolution);
    }
    return domain.Contains(Nearest(domain.surface(), ball.centre).uv);
  }
  const std::optional<Vec2> beside = PlaceBeside(domain, loop);
  return !beside || domain.Contains(*beside);
}

// Two loops that wind bound a band only if each has the face on the side towards the other.
bool BoundBand(const FaceDomain& domain, const UvLoop& a, const UvLoop& b) {
  if (a.turns[kU] != -b.turns[kU] || a.turns[kV] != -b.turns[kV]) return false;
  const int across = a.turns[kU] != 0 ? kV : kU;
  if (domain.chart().periods()[across] > 0) return true;
  const int towards_face = domain.side() * (across == kV ? a.turns[kU] : -a.turns[kV]);
  return towards_face * (b.Box()[across].mid() - a.Box()[across].mid()) > 0;
}

bool IsOuter(const UvLoop& loop) { return loop.type == QK_LOOP_type_outer; }

// Normals this close to opposite, and ways into the faces this close to the same, are a fold.
constexpr double kFoldCosine = 0.9998;  // about a degree

// The way from the middle of the fin's edge into its face, and the face's normal there.
struct Shore {
  Vec3 inwards, normal;
};

std::optional<Shore> ShoreOf(Fin fin) {
  const std::optional<Course> course = CourseOf(fin);
  if (!course || !fin.face().surface() || IsMeshFace(fin.face())) return std::nullopt;
  const double t = course->At(0.5);
  const Vec3 normal =
      FaceNormal(fin.face(), Nearest(SurfaceOf(fin.face()), course->curve->Position(t)).uv);
  return Shore{Cross(normal, course->Tangent(t)), normal};
}

bool LoopsBoundOneRegion(Face face) {
  const auto domain = DomainOf(face);
  if (domain->closure() != FaceDomain::Closure::kLoops) return false;
  // Two outer loops bound two regions, whatever the others do; that is told before any loop is
  // placed against the outline, which costs the most on a face with many holes.
  const auto lone_outer = [](const UvLoop& loop) { return !loop.winds() && IsOuter(loop); };
  if (std::ranges::count_if(domain->loops(), lone_outer) > 1) return false;

  std::vector<const UvLoop*> winding;
  int outer = 0;
  for (const UvLoop& loop : domain->loops()) {
    if (loop.type == QK_LOOP_type_error) return false;
    if (loop.winds()) {
      if (loop.type != QK_LOOP_type_inner_pole) winding.push_back(&loop);
    } else if (IsOuter(loop)) {
      ++outer;
    } else if (!LiesInFace(*domain, loop)) {
      return false;
    }
  }
  if (outer > 0) return outer == 1 && winding.empty();
  return winding.size() < 2 ||
         (winding.size() == 2 && BoundBand(*domain, *winding[0], *winding[1]));
}

}  // namespace

bool HasCornersOutOfOrder(Face face) {
  std::map<Vertex, std::vector<Fin>> arriving;
  for (const Fin fin : face.fins()) {
    if (fin.end()) arriving[fin.end()].push_back(fin);
  }
  return std::ranges::any_of(arriving, [&](const auto& entry) {
    const auto& [vertex, fins] = entry;
    return fins.size() > 1 && !CornersAreInOrder(face, vertex, fins);
  });
}

bool HasStrayLoop(Face face) {
  const auto domain = DomainOf(face);
  const std::vector<UvLoop>& loops = domain->loops();
  if (loops.size() == 1) {
    return loops[0].type == QK_LOOP_type_inner && domain->closure() != FaceDomain::Closure::kLoops;
  }
  if (loops.size() != 2 || !std::ranges::all_of(loops, IsOuter)) return false;

  const auto encloses = [&](const UvLoop& outer, const UvLoop& other) {
    const FaceDomain alone(face.surface().shared(), face.sense(), {&outer.loop, 1});
    return LiesInFace(alone, other);
  };
  return !encloses(loops[0], loops[1]) && !encloses(loops[1], loops[0]);
}

bool BoundsOneRegion(Face face) {
  // A face with many holes is asked once for each closed edge round them, and each answer tests
  // every hole against the outline.
  struct OneRegion {
    bool bounds;
  };
  return Derived<OneRegion>(face, [&] { return OneRegion{LoopsBoundOneRegion(face)}; })->bounds;
}

// Whether the surface closes on itself in both parameters, each by a period or by a pole at either
// end, so that any loops on it that bound a region bound a finite one on their other side too.
bool IsClosedAllRound(const Surface& surface) {
  const Vec2 periods = surface.periods();
  const auto closes = [&](int direction) {
    if ((direction == kU ? periods.u : periods.v) > 0) return true;
    const auto at = [&](bool high) {
      return std::ranges::any_of(surface.poles(), [&](const Pole& pole) {
        return pole.direction == direction && pole.at_high_end == high;
      });
    };
    return at(false) && at(true);
  };
  return closes(kU) && closes(kV);
}

bool LiesOverItsNeighbours(Face face) {
  // On a surface that runs on without end, as a cylinder does along its axis, loops bound a finite
  // region on one side only, and the sense has no other side to claim: a fold against a neighbour
  // is then a cusp of the solid, not a face turned over.
  if (!IsClosedAllRound(SurfaceOf(face))) return false;
  int measured = 0, folded = 0;
  for (const Fin fin : face.fins()) {
    const Edge edge = fin.edge();
    if (!edge || edge.fin_count() != 2) continue;
    const Fin mate = fin.mate();
    if (mate.face() == face) continue;
    const std::optional<Shore> own = ShoreOf(fin), other = ShoreOf(mate);
    if (!own || !other) continue;
    // Only where the faces meet smoothly, one way or the other, does the fold show.
    const double facing = Dot(own->normal, other->normal);
    if (std::abs(facing) < kFoldCosine) continue;
    ++measured;
    if (facing < 0 && Dot(own->inwards, other->inwards) > kFoldCosine) ++folded;
  }
  return folded > 0 && 2 * folded > measured;
}

}  // namespace qk
