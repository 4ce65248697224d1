// The nearest points of two sets of entities.
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"

namespace qk {
namespace {

// Points per piece, or per direction of a face, from which FromSeeds starts.
constexpr int kSeedDensity = 6;
constexpr size_t kSeedsTried = 3;
// Bounds the rounds from one seed where the gains become ever smaller without ending.
constexpr int kMaxAlternations = 100;

using Pair = std::optional<FootPair>;

// Both feet of a pair have the same distance, so the first speaks for it. At equal distances the
// pair found earlier stays.
void KeepNearer(Pair& best, const Pair& other) {
  if (other && (!best || (*other)[0].distance < (*best)[0].distance)) best = other;
}

Pair Swapped(const Pair& pair) { return pair ? Pair({(*pair)[1], (*pair)[0]}) : pair; }

// Feet found separately carry distances to whatever point was asked about, so both are given the
// distance between the two.
FootPair Paired(Foot first, Foot second) {
  first.distance = second.distance = Distance(first.position, second.position);
  return {first, second};
}

// What is neither a point nor a surface counts as a curve, so bodies and the like must be broken
// into elements first.
int DimensionOf(Entity entity) {
  if (entity.As<Vertex>() || entity.As<PointEntity>()) return 0;
  return entity.As<Face>() || entity.As<SurfaceEntity>() ? 2 : 1;
}

// A bare curve has its whole interval as its course. Anything else must be an edge or fin.
std::optional<Course> CourseOfAny(Entity entity) {
  const CurveEntity curve = entity.As<CurveEntity>();
  if (!curve) return CourseOfEither(Topol(entity.tag()));
  return Course{curve, curve.shared(), curve.value().interval()};
}

Foot FootOnAny(Entity entity, const Course& course, const CurvePoint& point) {
  if (const Topol topol = entity.As<Topol>()) return FootOn(topol, course, point);
  return {entity, {}, point.position, {point.t, 0}, point.distance};
}

std::optional<Foot> NearestOnAny(Entity entity, const Vec3& point) {
  if (const Topol topol = entity.As<Topol>()) return NearestOn(topol, point);
  if (const CurveEntity curve = entity.As<CurveEntity>()) {
    // The empty course does no harm, since FootOnAny reads it for topology alone.
    return FootOnAny(curve, {}, Nearest(curve.value(), point));
  }
  if (const SurfaceEntity surface = entity.As<SurfaceEntity>()) {
    const SurfacePoint nearest = Nearest(surface.value(), point);
    return Foot{entity, {}, nearest.position, nearest.uv, nearest.distance};
  }
  const Vec3 position = PointEntity(entity.tag()).position();
  return Foot{entity, {}, position, {}, Distance(position, point)};
}

// Fins are compared through their edges. Null vertices are passed over, so two edges without ends
// do not seem to meet, and a vertex without a point is no use as a place.
Vertex SharedVertex(Entity first, Entity second) {
  const auto edge_of = [](Entity entity) {
    const Fin fin = entity.As<Fin>();
    return fin ? fin.edge() : entity.As<Edge>();
  };
  const Edge a = edge_of(first), b = edge_of(second);
  if (!a || !b) return {};
  for (const Vertex vertex : {a.start(), a.end()}) {
    if (vertex && vertex.point() && (vertex == b.start() || vertex == b.end())) return vertex;
  }
  return {};
}

Pair BetweenCurves(Entity first, Entity second) {
  const std::optional<Course> a = CourseOfAny(first), b = CourseOfAny(second);
  if (!a || !b) return std::nullopt;
  // The distance is set to 0 at the vertex and not measured, even if the curves themselves stop
  // short of it. Only the parameters are searched for, and as both courses exist that search finds
  // a foot.
  if (const Vertex vertex = SharedVertex(first, second)) {
    const auto foot = [&](Entity entity) {
      const Vec2 parameters = NearestOnAny(entity, vertex.position())->parameters;
      return Foot{entity, vertex, vertex.position(), parameters, 0};
    };
    return FootPair{foot(first), foot(second)};
  }
  const CurvePair nearest = Nearest(*a->curve, a->interval, *b->curve, b->interval);
  return Paired(FootOnAny(first, *a, {nearest.t[0], nearest.position[0]}),
                FootOnAny(second, *b, {nearest.t[1], nearest.position[1]}));
}

// Goes to and fro between the two, from a point of the first, for as long as that brings them
// nearer.
Pair Alternate(Entity first, Entity second, Vec3 start, int rounds) {
  Pair best;
  for (int i = 0; i < rounds; ++i) {
    const std::optional<Foot> b = NearestOnAny(second, start);
    const std::optional<Foot> a = b ? NearestOnAny(first, b->position) : std::nullopt;
    // A round that brings no gain ends the search, and the pair of the round before stands.
    if (!a || (best && a->distance >= (*best)[0].distance)) break;
    best = Paired(*a, *b);
    start = a->position;
  }
  return best;
}

// One round from each seed gives a pair by which the seeds are ranked. Only the best few go on to
// full alternation, so most seeds cost two searches each. `first` has to be topology, as the seeds
// are spread over it.
Pair FromSeeds(Entity first, Entity second) {
  std::vector<FootPair> starts;
  for (const Vec3& seed : PointsOver(Topol(first.tag()), kSeedDensity)) {
    if (const Pair pair = Alternate(first, second, seed, 1)) starts.push_back(*pair);
  }
  std::ranges::stable_sort(starts, {}, [](const FootPair& pair) { return pair[0].distance; });
  Pair best;
  for (size_t i = 0; i < std::min(starts.size(), kSeedsTried); ++i) {
    KeepNearer(best, Alternate(first, second, starts[i][0].position, kMaxAlternations));
  }
  return best;
}

// `first` is a vertex, edge, fin or face; `second` is one of those, or geometry.
Pair Between(Entity first, Entity second);

// Between may come back here for the other face, but each time a face has given way to its rim, so
// the recursion ends. The pair then names an edge, fin or vertex of the rim and is restated for
// the face.
Pair FromRim(Face face, Entity other) {
  Pair best;
  const auto rim = RimOf(face);
  for (const Topol part : rim->topols()) KeepNearer(best, Between(part, other));
  if (best) (*best)[0] = AsFootOf(face, (*best)[0]);
  return best;
}

Pair Between(Entity first, Entity second) {
  // A vertex is its own only seed, so this is one search from its position. Without a point there
  // are no seeds and no pair.
  if (DimensionOf(first) == 0) return FromSeeds(first, second);
  // The start does not matter, because the nearest place on a point is that point. One round is
  // then enough.
  if (DimensionOf(second) == 0) return Alternate(first, second, {}, 1);
  if (DimensionOf(first) == 1 && DimensionOf(second) == 1) return BetweenCurves(first, second);
  Pair best;
  // With a face involved, the minimum may lie on either rim or inside both, so all three are tried
  // and the nearest kept.
  if (const Face face = first.As<Face>()) KeepNearer(best, FromRim(face, second));
  if (const Face face = second.As<Face>()) KeepNearer(best, Swapped(FromRim(face, first)));
  KeepNearer(best, FromSeeds(first, second));
  return best;
}

struct Element {
  // `whole` is what the caller named, and `entity` the piece of it that is measured.
  Entity whole, entity;
  std::optional<Box3> box;  // geometry has none
};

template <class T>
std::vector<Element> ElementsOfAll(std::span<const T> entities) {
  std::vector<Element> elements;
  for (const Entity entity : entities) {
    const Topol topol = entity.As<Topol>();
    if (!topol) {
      elements.push_back({entity, entity, std::nullopt});
      continue;
    }
    for (const Topol element : ElementsOf(topol))
      elements.push_back({topol, element, BoxOf(element)});
  }
  return elements;
}

// Pairs of elements are taken in order of the gap between their boxes, which is never more than
// their true distance. The first set must be topology, since its boxes are read without a test.
Pair BetweenSets(const std::vector<Element>& first, const std::vector<Element>& second) {
  struct Candidate {
    double least_squared;
    std::array<const Element*, 2> elements;
  };
  std::vector<Candidate> candidates;
  for (const Element& a : first) {
    for (const Element& b : second) {
      // Geometry has no box, so its bound is 0 and its pairs are passed over only once a contact
      // at distance 0 is found.
      candidates.push_back({b.box ? a.box->DistanceSquaredTo(*b.box) : 0, {&a, &b}});
    }
  }
  std::ranges::stable_sort(candidates, {}, &Candidate::least_squared);
  Pair best;
  for (const auto& [least_squared, elements] : candidates) {
    // The order makes every later pair at least as far. With a best distance of 2, a gap whose
    // square is 4 ends the search.
    if (best && least_squared >= Square((*best)[0].distance)) break;
    PollAbort();
    Pair pair = Between(elements[0]->entity, elements[1]->entity);
    // The feet are on elements, so each is restated on the entity the caller gave. Bare geometry
    // needs no change.
    for (int end = 0; pair && end < 2; ++end) {
      if (const Topol whole = elements[end]->whole.As<Topol>()) {
        (*pair)[end] = AsFootOf(whole, (*pair)[end]);
      }
    }
    KeepNearer(best, pair);
  }
  return best;
}

}  // namespace

Pair NearestBetween(std::span<const Topol> first, std::span<const Topol> second) {
  return BetweenSets(ElementsOfAll(first), ElementsOfAll(second));
}

Pair NearestBetween(std::span<const Topol> topols, std::span<const GeomEntity> geoms) {
  return BetweenSets(ElementsOfAll(topols), ElementsOfAll(geoms));
}

}  // namespace qk
