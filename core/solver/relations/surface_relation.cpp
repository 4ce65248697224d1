#include "core/solver/relations/surface_relation.h"

#include <algorithm>

#include "core/algo/surface/faces_box.h"
#include "core/frame/version.h"
#include "core/solver/relations/orientation_relations.h"
#include "core/solver/relations/position/position_relations.h"
#include "core/solver/relations/size_relations.h"

namespace qmr {
namespace {

constexpr std::size_t kMostOthers = 3;

using Surfaces = std::vector<AnalyticSurface>;

// `relate(family, working)` gives one pass's relation.
template <class Relate>
RelationCode RunRelationPasses(const SurfaceRelation& relation, AnalyticSurface working,
                               const Vector3& scaling_point, SurfaceFrame& frame,
                               const Relate& relate) {
  RelationCode overall = RelationCode::kUndefined;
  const auto pass = [&](const auto& family) {
    const Relation found = relate(family, working);
    overall = std::max(overall, found.code);
    if (found.corrected()) {
      working = working.Moved(found.frame);
      frame = ComposeFrames(found.frame, frame);
    }
    return !found.violated();
  };
  if (pass(OrientationRelations(relation.version, relation.centre)) &&
      pass(SizeRelations(relation.version, scaling_point))) {
    pass(PositionRelations(relation.version));
  }
  return overall;
}

// The first combination whose relation holds, or else what the last single surface gives.
template <class Family>
Relation TryCombinations(const Family& family, const AnalyticSurface& working,
                         const Surfaces& others, bool try_last_two) {
  Relation found;
  if constexpr (std::is_same_v<Family, PositionRelations>) {
    if (others.size() == kMostOthers) found = family.RelateQuadruple(working, Neighbours(others));
  }
  for (std::size_t i = 0; i < (try_last_two ? others.size() : 1); ++i) {
    for (std::size_t j = i + 1; j < others.size() && !found.holds(); ++j) {
      const std::array two{others[i], others[j]};
      found = family.RelateTriple(working, Neighbours(two));
    }
  }
  for (const AnalyticSurface& other : others) {
    if (!found.holds()) found = family.RelatePair(working, other);
  }
  return found;
}

}  // namespace

SurfaceRelation::SurfaceRelation(Tag base, std::vector<Tag> others, int version)
    : base(base), others(std::move(others)), version(version) {
  if (!SurfFacesBoxCentre(base, centre)) centre = {};
}

RelationCode DispatchSurfacePairRelation(const SurfaceRelation& relation, SurfaceFrame& frame) {
  frame = {};
  const bool from_16 = VersionAtLeast(relation.version, Release(16, 0));
  if (relation.others.empty() || (relation.others.size() > kMostOthers && !from_16))
    return RelationCode::kViolated;

  const std::optional<AnalyticSurface> base = AnalyticSurface::Ask(relation.base);
  if (!base) return RelationCode::kViolated;
  Surfaces others;
  for (const Tag tag : relation.others | std::views::take(kMostOthers)) {
    const std::optional<AnalyticSurface> other = AnalyticSurface::Ask(tag);
    if (!other) return RelationCode::kViolated;
    others.push_back(*other);
  }
  return RunRelationPasses(relation, *base, from_16 ? relation.centre : Vector3{}, frame,
                           [&](const auto& family, const AnalyticSurface& working) {
                             return TryCombinations(family, working, others, !from_16);
                           });
}

RelationCode DispatchSurfaceRelationByPriority(const SurfaceRelation& relation,
                                               SurfaceFrame& frame) {
  if (relation.others.empty() || relation.others.size() > kMostOthers)
    return RelationCode::kViolated;
  const auto ask = [](Tag tag) { return AnalyticSurface::Ask(tag).value_or(AnalyticSurface{}); };
  Surfaces others;
  std::ranges::transform(relation.others, std::back_inserter(others), ask);
  return RunRelationPasses(relation, ask(relation.base), {}, frame,
                           [&](const auto& family, const AnalyticSurface& working) {
                             if (others.size() == 1)
                               return family.RelatePairByPriority(working, others[0]);
                             if (others.size() == 2)
                               return family.RelateTwoByPriority(working, Neighbours(others));
                             return family.RelateThreeByPriority(working, Neighbours(others));
                           });
}

}  // namespace qmr
