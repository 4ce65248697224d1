/*
 * Finds the nearest point of one entity, or of a tree of them, by narrowing a reach as nearer
 * points turn up. NearestOn picks the method by kind: vertices and curves are measured directly, a
 * face tries its rim and then its inside, and anything else becomes a tree of its elements, each
 * of which comes back to NearestOn. AsFootOf then restates what was found on an element as a foot
 * on the whole.
 */
#include "qdkernel/query/range.h"

#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/store/derived.h"

namespace qk {
namespace {

// Where descents into a free-form face start.
struct Seeds {
  static constexpr int kDensity = 8;
  static constexpr size_t kTried = 3;
  std::vector<FacePoint> points;
};

// The search keeps to the interval of the course, so the ends of an edge count but the curve
// beyond them does not.
std::optional<Foot> NearestOnCurveOf(Topol edge_or_fin, const Vec3& point) {
  const std::optional<Course> course = CourseOfEither(edge_or_fin);
  if (!course) return std::nullopt;
  return FootOn(edge_or_fin, *course, Nearest(*course->curve, point, course->interval));
}

// The nearest of the points inside the face at which the distance has a minimum, if within reach.
std::optional<SurfacePoint> NearestInside(Face face, const Vec3& point, double reach) {
  const Surface& surface = SurfaceOf(face);
  const std::optional<SurfacePoint> nearest = NearestWithin(surface, point, reach);
  // On a mesh the nearest point is taken as it is, with no test against a domain.
  if (!nearest || IsMeshFace(face)) return nearest;
  const auto domain = DomainOf(face);
  if (domain->Contains(nearest->uv)) return nearest;
  // The distance to an analytic surface has no other minimum.
  if (IsAnalytic(surface)) return std::nullopt;

  // The vector is a copy, because the sort below reorders it while the derived seeds are kept with
  // the face for later calls.
  std::vector<FacePoint> seeds =
      Derived<Seeds>(face, [&] { return Seeds{PointsInside(face, Seeds::kDensity)}; })->points;
  const auto last = seeds.begin() + std::min(seeds.size(), Seeds::kTried);
  std::ranges::partial_sort(seeds, last, {}, [&](const FacePoint& seed) {
    return DistanceSquared(seed.position, point);
  });
  std::optional<SurfacePoint> best;
  for (const FacePoint& seed : std::span(seeds.begin(), last)) {
    const SurfacePoint local = domain->chart().Project(point, seed.uv);
    if (local.distance > reach || !domain->Contains(local.uv)) continue;
    best = {domain->chart().Wrap(local.uv), local.position, local.distance};
    // Each accepted minimum shortens the reach, so a later seed counts only if it ends no farther
    // away.
    reach = local.distance;
  }
  return best;
}

std::optional<Foot> NearestOnFace(Face face, const Vec3& point, double reach) {
  if (!face.surface()) return std::nullopt;
  // The rim goes first because its distance then limits the search of the inside, which can be
  // refused early.
  const std::optional<Foot> on_rim = NearestOn(*RimOf(face), point, reach);
  if (const auto inside = NearestInside(face, point, on_rim ? on_rim->distance : reach)) {
    return Foot{face, LocateOnRim(face, inside->position), inside->position, inside->uv,
                inside->distance};
  }
  if (!on_rim) return std::nullopt;
  return AsFootOf(face, *on_rim);
}

}  // namespace

Foot FootOn(Topol edge_or_fin, const Course& course, const CurvePoint& point) {
  const Fin fin = edge_or_fin.As<Fin>();
  Foot foot{edge_or_fin, {}, point.position, {point.t, 0}, point.distance};
  for (const bool at_end : {false, true}) {
    const Vertex vertex =
        (fin ? CurveSlot(fin) : CurveSlot(Edge(edge_or_fin.tag()))).vertex(at_end);
    // A parameter exactly at an end decides the part, even over a vertex matched before. The test
    // by position only fills a part that is still empty.
    if (vertex && point.t == course.Parameter(at_end)) foot.part = vertex;
    if (!foot.part && IsAtVertex(vertex, point.position)) foot.part = vertex;
  }
  return foot;
}

Foot AsFootOf(Topol whole, Foot foot) {
  if (foot.entity == whole) return foot;
  // A null part means the interior of an edge or fin. Seen from the whole, that edge is itself the
  // part, and a fin is replaced by its edge.
  if (!foot.part) {
    const Fin fin = foot.entity.As<Fin>();
    foot.part = fin ? fin.edge() : Topol(foot.entity.tag());
  }
  if (const Face face = whole.As<Face>()) {
    // The old parameters may lie along a curve of the rim, so they are found again on the face's
    // surface. For other wholes they stay those of the element.
    foot.parameters = Nearest(SurfaceOf(face), foot.position).uv;
  }
  foot.entity = whole;
  return foot;
}

std::optional<Foot> NearestOn(Topol topol, const Vec3& point, double reach) {
  std::optional<Foot> foot;
  if (const Vertex vertex = topol.As<Vertex>()) {
    if (!vertex.point()) return std::nullopt;
    foot = Foot{vertex, {}, vertex.position(), {}, Distance(vertex.position(), point)};
  } else if (topol.As<Edge>() || topol.As<Fin>()) {
    foot = NearestOnCurveOf(topol, point);
  } else if (const Face face = topol.As<Face>()) {
    foot = NearestOnFace(face, point, reach);
  } else if ((foot = NearestOn(TopolTree(ElementsOf(topol)), point, reach))) {
    foot = AsFootOf(topol, *foot);
  }
  // Vertices and curves were measured without regard to the reach, so it is applied here.
  return foot && foot->distance <= reach ? foot : std::nullopt;
}

std::optional<Foot> NearestOn(const TopolTree& topols, const Vec3& point, double reach) {
  std::optional<Foot> best;
  topols.VisitNearestFirst(point, [&](Topol topol) {
    // With a foot already at distance 5, a box 6 away is skipped, as 36 > 25. One exactly 5 away
    // is still looked at, so that ties can be settled by entity.
    if (BoxOf(topol).DistanceSquaredTo(point) > Square(reach)) return kInfinity;
    const std::optional<Foot> foot = NearestOn(topol, point, reach);
    if (!foot) return kInfinity;
    // Of equals that are looked at, the oldest wins.
    if (!best || foot->distance < best->distance || foot->entity < best->entity) best = foot;
    // A foot that came back lies within the reach, so this can only shrink it.
    reach = foot->distance;
    return reach;
  });
  return best;
}

}  // namespace qk
