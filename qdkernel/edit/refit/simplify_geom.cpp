/*
 * Replaces B-surfaces and B-curves by analytic shapes where these are recognised within the linear
 * resolution. Each face or edge is changed in an attempt of its own, kept only if none of the
 * edges and vertices concerned loses its accuracy; a failed attempt leaves that one as it was and
 * the rest go on. Faces come first, and their fins get new curves to suit the new surface. The
 * entities put to use are returned without duplicates.
 */
#include "qdkernel/edit/refit/simplify_geom.h"

#include <map>

#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/geom/fit/points/analytic_fit.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

// Of an edge's precision: how closely its new fin curves follow the old ones.
constexpr double kFinCurveShare = 0.01;

// Which of some edges and their vertices are accurate, in a fixed order.
std::vector<bool> Soundness(std::span<const Edge> edges) {
  // Three entries for each edge, for itself, its start and its end, so that two results can be
  // compared one by one; a missing vertex counts as accurate.
  std::vector<bool> sound;
  for (const Edge edge : edges) {
    sound.push_back(CoversItsGap(edge));
    for (const Vertex vertex : {edge.start(), edge.end()}) {
      sound.push_back(!vertex || NeededPrecision(vertex) <= vertex.precision());
    }
  }
  return sound;
}

// Keeps `change` if it succeeds and leaves all the edges and vertices accurate that were so.
bool TryHarmless(std::span<const Edge> edges, FunctionRef<bool()> change) {
  const std::vector<bool> before = Soundness(edges);
  Transaction attempt;
  // On bools, less_equal admits false to true but not true to false. Returning without Keep undoes
  // the change.
  if (!change() || !std::ranges::equal(before, Soundness(edges), std::less_equal{})) return false;
  attempt.Keep();
  return true;
}

bool MoveOnto(Face face, const SurfacePtr& analytic) {
  const auto old = DomainOf(face);
  const std::optional<Vec2> inside = old->InteriorPoint();
  if (!inside) return false;
  const Vec2 there = Nearest(*analytic, old->chart().Position(*inside)).uv;
  // The analytic normal may point the other way, so one inside point decides the sense that keeps
  // the face's normal.
  const bool sense = Dot(FaceNormal(face, *inside), analytic->Normal(there)) > 0;

  const SurfaceEntity former = face.surface();
  // Faces recognised from one surface get the same value, so a later one can share the entity made
  // for the first.
  const auto shared = ShapeEntity::Holding(*analytic).As<SurfaceEntity>();
  AttachSurface(face, shared ? shared : SurfaceEntity::Create(analytic), sense);
  for (const Fin fin : face.fins()) {
    const std::optional<Course> own = OwnCourse(fin);
    const double tolerance = kFinCurveShare * fin.edge().precision();
    // Giving up here leaves the face half changed, which TryHarmless undoes.
    if (own && !GiveFinCurve(fin, fin.positive() ? *own : own->Reversed(), tolerance)) return false;
  }
  DiscardIfUnused(former.As<SurfaceEntity>());
  return DomainOf(face)->closure() == FaceDomain::Closure::kLoops || face.loops().empty();
}

// The stretch of `analytic`, which runs with the course's curve, that the course covers.
Interval StretchOn(const Curve& analytic, const Course& course) {
  const auto parameter = [&](double fraction) {
    return Nearest(analytic, course.curve->Position(course.interval.At(fraction))).t;
  };
  const double low = parameter(0);
  if (!analytic.periodic()) return {low, parameter(1)};
  const auto after = [&](double from, double t) {
    return Interval{from, from + analytic.period()}.Wrap(t);
  };
  // In degrees, a course from 350 to 10 with its middle at 0 gives 350, 360 and 370. For a full
  // turn from 0, the middle at 180 takes the end to 360; without it the stretch could come out
  // empty.
  return {low, after(after(low, parameter(0.5)), parameter(1))};
}

CurveEntity SimplifyCurve(Edge edge) {
  const std::optional<Course> course = OwnCourse(edge);
  if (!course || course->backwards || course->entity.kind() != QK_CLASS_bcurve) return {};
  const CurvePtr analytic = RecogniseCurve(*course->curve, course->interval, kLinearResolution);
  if (!analytic) return {};
  const Interval stretch = edge.is_ring() ? analytic->interval() : StretchOn(*analytic, *course);
  const bool done = TryHarmless(std::array{edge}, [&] {
    AttachCurveOver(edge, CurveEntity::Create(analytic), course->sense, stretch);
    // A closed edge needs a periodic curve, and a stretch that came out empty or backwards is
    // refused.
    return stretch.length() > 0 && (analytic->periodic() || edge.is_open());
  });
  return done ? CurveSlot(edge).curve() : CurveEntity();
}

}  // namespace

std::vector<ShapeEntity> SimplifyGeometry(std::span<const Face> faces,
                                          std::span<const Edge> edges) {
  std::vector<ShapeEntity> made;
  std::map<SurfaceEntity, SurfacePtr> recognised;
  for (const Face face : faces) {
    PollAbort();
    const SurfaceEntity surface = face.surface();
    if (!surface || surface.kind() != QK_CLASS_bsurf) continue;
    const auto [entry, is_new] = recognised.try_emplace(surface);
    // Refers to the map's entry, filled just below for a surface met first. A null result is kept
    // as well, so recognition runs once per surface.
    const SurfacePtr& analytic = entry->second;
    if (is_new)
      entry->second =
          RecogniseSurface(surface.value(), surface.value().uv_box(), kLinearResolution);
    if (analytic && TryHarmless(face.edges(), [&] { return MoveOnto(face, analytic); })) {
      made.push_back(face.surface());
    }
  }
  for (const Edge edge : edges) {
    PollAbort();
    if (const CurveEntity curve = SimplifyCurve(edge)) made.push_back(curve);
  }
  SortUnique(made);
  return made;
}

}  // namespace qk
