/*
 * Three evaluators behind one interface, each holding one property of a set of surfaces: axis
 * lines, directions or radii. CollectValues fills the maps, ClusterValues puts them in a box tree
 * where near values can be found, and CompareValuesWithin judges a pair. MergeValues or
 * SolveValues then makes a new surface with the target value, while the collected values stay as
 * they were, so one change does not affect the next. Reset has to come before each new collection.
 * Each radius of a torus has an id of its own and can be grouped separately.
 */
#include "core/solver/evaluators/property_evaluators.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/frame/version.h"
#include "core/math/geometry/linear.h"
#include "core/math/resolution.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/relation.h"

namespace qmr {
namespace {

// Each value sits in the index as a cube of this half-size; searches grow it by the tolerance.
constexpr double kValueBoxHalfSize = 5e-9;

// Near means within tolerance but not equal. The methods that make surfaces ask for kCorrected for
// that reason: an equal value needs no new surface.
ValueComparison FromRelation(RelationCode code) {
  switch (code) {
    case RelationCode::kExact:
      return ValueComparison::kEqual;
    case RelationCode::kCorrected:
      return ValueComparison::kNear;
    default:
      return ValueComparison::kApart;
  }
}

Box3 CubeAround(const Vector3& centre) { return BoxGrown({centre, centre}, kValueBoxHalfSize); }

// Both senses of a direction, the reverse under the negated id.
void InsertDirection(BoxTree& tree, Tag id, const Vector3& direction) {
  // The direction (0, 0, 1) goes in at z = 1 under its id and at z = -1 under the negated id, so a
  // search also meets surfaces that point the opposite way. Whoever reads the hits has to allow
  // for the sign.
  tree.Insert(id, CubeAround(direction));
  tree.Insert(-id, CubeAround(-direction));
}

// The tolerance is that of the solver times the factor; an unscaled test asks for a factor of 1.
RelationCode AngleTest(const Vector3& a, const Vector3& b, double target, double factor) {
  return RelationComparer::AngleWithinScaled(a, b, target, factor);
}

// Whether a torus with these radii keeps a hole round its axis.
bool HasInnerRadius(double minor, double major) { return major - minor > kLinearResolution; }

}  // namespace

// ---- The base: an evaluator that knows no values ----

ValueComparison PropertyEvaluator::CompareValuesWithin(Tag, Tag, double) const {
  return ValueComparison::kUnknown;
}
bool PropertyEvaluator::MergeValues(Tag, Tag, Tag&, const Box3*) const { return false; }
bool PropertyEvaluator::SolveValues(Tag, const std::vector<Tag>&, Tag&, const Box3*) const {
  return false;
}
bool PropertyEvaluator::MapToGroup(Tag id, Tag& surface, int& slot) const {
  surface = id;
  slot = 0;
  return true;
}
// Replaces the list and does not append to it.
bool PropertyEvaluator::AddToList(Tag id, std::vector<Tag>& ids) const {
  ids = {id};
  return true;
}
bool PropertyEvaluator::IsDerivedId(Tag) const { return false; }
bool PropertyEvaluator::IsPrimaryId(Tag) const { return true; }
// False makes GroupValues fail, so an evaluator used in a run has to supply an index.
bool PropertyEvaluator::ClusterValues(BoxTree&) const { return false; }

// ---- Axis lines ----

bool LocationEvaluator::CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) {
  ids.clear();
  for (const Tag surface : surfaces) {
    Axis axis{{0, 0, 0}, {0, 0, 1}};
    if (!AskSurfaceAxis(version_, surface, axis.direction, axis.point)) continue;
    // Feet on the axis line are taken along a direction of unit length, and the index holds
    // directions of that length too.
    axis.direction = VectorUnit(axis.direction);
    axes_[surface] = axis;
    ids.push_back(surface);
  }
  return true;
}

const LocationEvaluator::Axis* LocationEvaluator::AxisOf(Tag id) const {
  const auto found = axes_.find(id);
  return found == axes_.end() ? nullptr : &found->second;
}

ValueComparison LocationEvaluator::CompareValuesWithin(Tag a, Tag b, double factor) const {
  const Axis* first = AxisOf(a);
  const Axis* second = AxisOf(b);
  if (!first || !second) return ValueComparison::kUnknown;
  // Axes that are only nearly parallel are a matter for the direction evaluator.
  if (RelationComparer::AngleWithin(first->direction, second->direction, 0) != RelationCode::kExact)
    return ValueComparison::kApart;
  // Between parallel lines one point is enough to measure the distance. With the first axis along
  // z through the origin and the second through (0.001, 0, 50), the foot is (0, 0, 50) and the
  // distance 0.001; the offset along the axis does not count.
  const Vector3 foot = ProjectPointToLine(second->point, first->point, first->direction);
  return FromRelation(RelationComparer::DistanceWithinScaled(foot, second->point, 0, factor));
}

bool LocationEvaluator::MergeValues(Tag a, Tag b, Tag& new_surface, const Box3*) const {
  const Axis* moved = AxisOf(a);
  const Axis* target = AxisOf(b);
  if (!moved || !target ||
      RelationComparer::AngleWithin(moved->direction, target->direction, 0) != RelationCode::kExact)
    return false;
  // The axis point moves straight across to the target line, so it keeps its place along the axis:
  // (0.001, 0, 50) goes to (0, 0, 50) when the target is the z axis.
  const Vector3 foot = ProjectPointToLine(moved->point, target->point, target->direction);
  if (RelationComparer::DistanceWithin(moved->point, foot, 0) != RelationCode::kCorrected)
    return false;
  new_surface = SetSurfaceLocation(version_, a, foot);
  return new_surface != kNullTag;
}

bool LocationEvaluator::ClusterValues(BoxTree& tree) const {
  // Parallel axes lie together in this index however far apart the lines are; CompareValuesWithin
  // then separates them by distance.
  tree.Clear();
  for (const auto& [id, axis] : axes_) InsertDirection(tree, id, axis.direction);
  return true;
}

void LocationEvaluator::Reset() { axes_.clear(); }

// ---- Directions ----

bool NormalEvaluator::CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) {
  ids.clear();
  for (const Tag surface : surfaces) {
    Vector3 direction{0, 0, 1};
    if (!AskSurfaceDirection(version_, surface, direction)) continue;
    directions_[surface] = direction;
    ids.push_back(surface);
  }
  return true;
}

ValueComparison NormalEvaluator::CompareValuesWithin(Tag a, Tag b, double factor) const {
  const auto first = directions_.find(a);
  const auto second = directions_.find(b);
  if (first == directions_.end() || second == directions_.end()) return ValueComparison::kUnknown;
  return FromRelation(AngleTest(first->second, second->second, target_angle_, factor));
}

bool NormalEvaluator::MergeValues(Tag a, Tag b, Tag& new_surface, const Box3* box) const {
  const auto moved = directions_.find(a);
  const auto target = directions_.find(b);
  if (moved == directions_.end() || target == directions_.end() ||
      AngleTest(moved->second, target->second, target_angle_, 1) != RelationCode::kCorrected)
    return false;
  // A pivot amid the faces keeps their shift small, since a turn moves a point in proportion to
  // its distance from the pivot: 1e-5 radians moves a point 100 away by about 0.001.
  const std::optional<Vector3> pivot = box ? std::optional<Vector3>(BoxCentre(*box)) : std::nullopt;
  new_surface = SetSurfaceDirection(version_, a, target->second, pivot);
  return new_surface != kNullTag;
}

bool NormalEvaluator::ClusterValues(BoxTree& tree) const {
  tree.Clear();
  for (const auto& [id, direction] : directions_) InsertDirection(tree, id, direction);
  return true;
}

void NormalEvaluator::Reset() {
  directions_.clear();
  target_angle_ = 0;
}

Vector3 NormalEvaluator::AskDirection(Tag id) const {
  const auto found = directions_.find(id);
  return found == directions_.end() ? Vector3{} : found->second;
}

// ---- Radii ----

bool ScaleEvaluator::CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) {
  ids.clear();
  // Torus ids are numbered from just above the highest surface tag, so they cannot clash with a
  // surface of the run. For surfaces 12, 30 and 21 they start at 31.
  largest_surface_ = surfaces.empty() ? kNullTag : *std::ranges::max_element(surfaces);
  next_id_ = largest_surface_ + 1;
  for (const Tag surface : surfaces) {
    SurfaceSizes sizes;
    if (!AskSurfaceSizes(version_, surface, sizes)) continue;
    const double minor = sizes.a, major = sizes.b;
    if (std::abs(major) < kLinearResolution) {
      values_[surface] = minor;
      ids.push_back(surface);
      continue;
    }
    // A torus with minor 2 and major 5 gets three ids, for its minor radius 2, outer radius 7 and
    // inner radius 3. With minor 5 and major 5 there is no hole, so it gets two ids and a null
    // inner slot.
    const bool inner = HasInnerRadius(minor, major);
    const TorusIds torus{next_id_, next_id_ + 1, inner ? next_id_ + 2 : kNullTag};
    next_id_ += inner ? 3 : 2;
    values_[torus[kMinor]] = minor;
    values_[torus[kOuter]] = major + minor;
    if (inner) values_[torus[kInner]] = major - minor;
    torus_ids_[surface] = torus;
    for (const Tag id : torus) {
      if (id == kNullTag) continue;
      torus_of_id_[id] = surface;
      ids.push_back(id);
    }
  }
  return true;
}

const double* ScaleEvaluator::ValueOf(Tag id) const {
  const auto found = values_.find(id);
  return found == values_.end() ? nullptr : &found->second;
}

ValueComparison ScaleEvaluator::CompareValuesWithin(Tag a, Tag b, double factor) const {
  const double* first = ValueOf(a);
  const double* second = ValueOf(b);
  if (!first || !second) return ValueComparison::kUnknown;
  return FromRelation(RelationComparer::RadiusWithinScaled(*first, *second, factor));
}

bool ScaleEvaluator::SolveValues(Tag surface, const std::vector<Tag>& roots, Tag& new_surface,
                                 const Box3* box) const {
  new_surface = kNullTag;
  if (IsDerivedId(surface)) return false;
  if (roots.size() == 1) return SolveRadius(surface, roots[0], new_surface, box);
  if (roots.size() == 3) return SolveTorus(surface, roots, new_surface, box);
  return false;
}

bool ScaleEvaluator::SolveRadius(Tag surface, Tag root, Tag& new_surface, const Box3* box) const {
  const double* own = ValueOf(surface);
  const double* target = ValueOf(root);
  if (!own || !target || RelationComparer::RadiusWithin(*own, *target) != RelationCode::kCorrected)
    return false;
  // A major radius of zero stands for a single size, as in CollectValues.
  new_surface = SetSurfaceSize(version_, surface, {*target, 0}, box);
  return new_surface != kNullTag;
}

bool ScaleEvaluator::SolveTorus(Tag surface, const std::vector<Tag>& roots, Tag& new_surface,
                                const Box3* box) const {
  const auto ids = torus_ids_.find(surface);
  if (ids == torus_ids_.end()) return false;
  const auto value_at = [&](Tag id) {
    const double* value = id == kNullTag ? nullptr : ValueOf(id);
    return value ? std::optional<double>(*value) : std::nullopt;
  };
  const TorusIds& own = ids->second;
  // A torus without a hole gets 0 as its inner value, which goes unused because its inner slot has
  // no root either.
  const double r = value_at(own[kMinor]).value_or(0);
  const double o = value_at(own[kOuter]).value_or(0);
  const double i = value_at(own[kInner]).value_or(0);
  // A target counts only where it is near, but not equal to, what the torus has now.
  const auto near_target = [&](int slot, double current) -> std::optional<double> {
    const std::optional<double> target = value_at(roots[slot]);
    if (!target || RelationComparer::RadiusWithin(current, *target) != RelationCode::kCorrected)
      return std::nullopt;
    return target;
  };
  const std::optional<double> t1 = near_target(kMinor, r);
  const std::optional<double> t2 = near_target(kOuter, o);
  const std::optional<double> t3 = near_target(kInner, i);

  double minor = r, major = o - r;
  const bool horn = own[kInner] == kNullTag && std::abs(r - (o - r)) < kLinearResolution &&
                    VersionAtLeast(version_, Release(16, 1));
  if (horn) {
    // The radii stay equal.
    if (!t1) {
      // The outer radius is twice the minor when the radii are equal, so a target of 10.02 makes
      // both 5.01.
      if (t2) minor = *t2 / 2;
    } else if (t2) {
      const double half = *t2 / 2;
      // Two targets that agree within the resolution are averaged; otherwise the minor target
      // wins.
      minor = std::abs(*t1 - half) < kLinearResolution ? (half + *t1) / 2 : *t1;
    } else {
      minor = *t1;
    }
    major = minor;
  } else if (!t1) {
    if (!t2 && !t3) return false;
    if (t2 && t3) {
      // Outer is major plus minor and inner is major minus minor, so these two targets fix both
      // radii: 7.02 and 3 give minor 2.01 and major 5.01.
      minor = (*t2 - *t3) / 2;
      major = (*t2 + *t3) / 2;
    } else if (t2) {
      // The minor radius is kept and the major takes up the change: an outer target of 7.02 with
      // minor 2 gives major 5.02.
      major = *t2 - r;
    } else {
      major = *t3 + r;
    }
  } else {
    // A minor target is met in every case below. If it is the only one, the major radius stays as
    // it was.
    minor = *t1;
    if (t2 && t3) {
      // Three targets for two radii, so the outer and inner ones must ask for the same major. With
      // minor 2.01, outer 7.02 and inner 3 both ask for 5.01.
      const double from_outer = *t2 - *t1, from_inner = *t3 + *t1;
      if (std::abs(from_outer - from_inner) < kLinearResolution) {
        major = (from_outer + from_inner) / 2;
      } else if (VersionAtLeast(version_, Release(16, 0))) {
        // The targets contradict each other. From 16.0 a major that matches the new minor is
        // taken, the outer one being tried first; failing that, the torus keeps its present major.
        if (std::abs(*t1 - from_outer) < kLinearResolution) {
          major = from_outer;
        } else if (std::abs(*t1 - from_inner) < kLinearResolution) {
          major = from_inner;
        }
      }
    } else if (t2) {
      major = *t2 - *t1;
    } else if (t3) {
      major = *t3 + *t1;
    }
  }
  new_surface = SetSurfaceSize(version_, surface, {minor, major}, box);
  return new_surface != kNullTag;
}

bool ScaleEvaluator::MapToGroup(Tag id, Tag& surface, int& slot) const {
  if (!IsDerivedId(id)) {
    surface = id;
    slot = 0;
    return true;
  }
  const auto torus = torus_of_id_.find(id);
  if (torus == torus_of_id_.end()) return false;
  const TorusIds& ids = torus_ids_.at(torus->second);
  const auto at = std::ranges::find(ids, id);
  if (at == ids.end()) return false;
  surface = torus->second;
  // The slot is the position in TorusIds. CollectSizeTargets stores the root at the same position,
  // where SolveTorus looks for it.
  slot = static_cast<int>(at - ids.begin());
  return true;
}

bool ScaleEvaluator::AddToList(Tag id, std::vector<Tag>& ids) const {
  const auto torus = torus_ids_.find(id);
  if (torus == torus_ids_.end()) {
    ids = {id};
  } else {
    // All three slots are copied, so the list for a torus without a hole contains kNullTag.
    ids.assign(torus->second.begin(), torus->second.end());
  }
  return true;
}

bool ScaleEvaluator::ClusterValues(BoxTree& tree) const {
  // Plain radii and torus values share one tree, so they can be grouped with each other. A radius
  // of 2 spans 2 - 5e-9 to 2 + 5e-9 in x.
  tree.Clear();
  // Only x tells the boxes apart.
  for (const auto& [id, value] : values_)
    tree.Insert(id, {{value - kValueBoxHalfSize, 0, 0}, {value + kValueBoxHalfSize, 1, 1}});
  return true;
}

void ScaleEvaluator::Reset() {
  // The next collection numbers its torus ids afresh, so an entry left behind could answer for a
  // different torus.
  values_.clear();
  torus_ids_.clear();
  torus_of_id_.clear();
  largest_surface_ = kNullTag;
  next_id_ = kNullTag;
}

}  // namespace qmr
