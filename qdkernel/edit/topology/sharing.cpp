/*
 * Finds surfaces and curves of a body that are the same parameter for parameter and makes their
 * users refer to a single one. ShareAmong sorts the shapes by the projection of their middles,
 * AreIdentical compares near neighbours by sampling, and Replace moves the users of the duplicate
 * over. Surfaces are dealt with first, and the curves are collected only afterwards.
 */
#include "qdkernel/edit/topology/sharing.h"

#include <map>

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

constexpr double kSamePlace = kLinearResolution / 10;
constexpr int kProbesPerPiece = 4;
// Not along any direction in which the parts of a model are likely to be lined up.
constexpr Vec3 kSortingDirection{0.3713, 0.5571, 0.7428};

bool AreSame(const ParameterRange& a, const ParameterRange& b) {
  return a.periodic == b.periodic &&
         std::abs(a.interval.low - b.interval.low) <= kParameterResolution &&
         std::abs(a.interval.high - b.interval.high) <= kParameterResolution;
}

Vec3 MiddleOf(const Curve& curve) { return curve.Position(curve.interval().mid()); }
Vec3 MiddleOf(const Surface& surface) { return surface.Position(surface.uv_box().mid()); }

// Equal shape is not enough: the users keep their parameters when the curve under them is
// exchanged, so equal parameters must give equal points.
bool AreIdentical(const Curve& a, const Curve& b) {
  if (!AreSame(a.range(), b.range()) || a.breaks() != b.breaks()) return false;
  return std::ranges::all_of(ProbeParameters(a, a.interval(), kProbesPerPiece), [&](double t) {
    return Distance(a.Position(t), b.Position(t)) <= kSamePlace;
  });
}

bool AreIdentical(const Surface& a, const Surface& b) {
  if (a.kind() == QK_CLASS_mesh) return false;
  for (const int direction : {kU, kV}) {
    if (!AreSame(a.range(direction), b.range(direction))) return false;
    if (a.breaks(direction) != b.breaks(direction)) return false;
  }
  // The parameters come from one surface and are used on both, which the equal ranges and breaks
  // allow.
  const std::vector<double> along_v = ProbeParameters(a, kV, a.uv_box(), kProbesPerPiece);
  for (const double u : ProbeParameters(a, kU, a.uv_box(), kProbesPerPiece)) {
    for (const double v : along_v) {
      if (Distance(a.Position({u, v}), b.Position({u, v})) > kSamePlace) return false;
    }
  }
  return true;
}

// Geometry built on the doomed shape is rebuilt on the survivor, but only within the same body.
// Then the faces and edges are linked over, and the attributes are merged before the doomed shape
// can be discarded.
void Replace(ShapeEntity doomed, ShapeEntity survivor) {
  for (const ShapeEntity owner : doomed.owners()) {
    if (owner.body() != doomed.body()) continue;
    std::vector<GeometryPtr> dependents = owner.geometry()->Dependents();
    std::ranges::replace(dependents, doomed.geometry(), survivor.geometry());
    owner.SetValue(owner.geometry()->With(dependents));
  }
  for (const Role role : {Role::kFaceSurface, Role::kEdgeCurve, Role::kEdgeNominal}) {
    for (const Entity user : doomed.Referrers<Entity>(role)) {
      store.Link(user.tag(), role, survivor.tag());
    }
  }
  InheritOnMerge(survivor, doomed);
  DiscardIfUnused(doomed);
}

// Only shapes whose middles project to the same place are compared. The oldest of a set survives.
template <class Shape>
int ShareAmong(std::vector<Shape> shapes) {
  // Faces without a surface and edges without a curve leave null entries. Repeats must go too, or
  // a shape used twice would be found as its own twin and replaced by itself.
  std::erase(shapes, Shape());
  SortUnique(shapes);
  std::multimap<double, Shape> kept;
  int replaced = 0;
  for (const Shape shape : shapes) {
    // An earlier replacement may have taken this one away.
    if (!shape.alive()) continue;
    // The direction is no longer than a unit vector, so middles within kSamePlace have keys within
    // kSamePlace, and the search window misses no twin.
    const double key = Dot(MiddleOf(shape.value()), kSortingDirection);
    if (!std::isfinite(key)) continue;
    const auto last = kept.upper_bound(key + kSamePlace);
    const auto twin =
        std::find_if(kept.lower_bound(key - kSamePlace), last, [&](const auto& entry) {
          return entry.second.kind() == shape.kind() &&
                 AreIdentical(entry.second.value(), shape.value());
        });
    if (twin == last) {
      kept.emplace(key, shape);
    } else {
      Replace(shape, twin->second);
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace

int ShareGeometry(Body body) {
  std::vector<SurfaceEntity> surfaces;
  for (const Face face : body.faces()) surfaces.push_back(face.surface());
  const int shared_surfaces = ShareAmong(std::move(surfaces));

  std::vector<CurveEntity> curves;
  for (const Edge edge : body.edges()) {
    // Both kinds go into one list, so an edge's nominal curve can end up shared with the curve of
    // another edge.
    curves.insert(curves.end(), {CurveSlot(edge).curve(), CurveSlot::Nominal(edge).curve()});
  }
  return shared_surfaces + ShareAmong(std::move(curves));
}

}  // namespace qk
