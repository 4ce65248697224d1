/*
 * Runs the orientation, size and position families over one surface and its neighbours, and
 * gathers their corrections into one frame. Both entry points ask for the analytic surfaces and
 * hand RunRelationPasses a rule for choosing relations. The pair dispatch searches combinations
 * until one holds, while the priority dispatch lets each family choose by the number of
 * neighbours. `frame` is cleared by the first and added to by the second.
 */
#include "core/solver/relations/surface_relation.h"

#include <algorithm>
#include <optional>

#include "core/algo/surface/faces_box.h"
#include "core/frame/version.h"
#include "core/solver/relations/orientation_relations.h"
#include "core/solver/relations/position/position_relations.h"
#include "core/solver/relations/size_relations.h"

namespace qmr {
namespace {

constexpr std::size_t kMostOthers = 3;

using Surfaces = std::vector<AnalyticSurface>;
// None for a surface that the kernel could not tell.
using Neighbour = std::optional<AnalyticSurface>;

// `relate(family, working)` gives one pass's relation.
template <class Relate>
RelationCode RunRelationPasses(const SurfaceRelation& relation, AnalyticSurface working,
                               const Vector3& scaling_point, SurfaceFrame& frame,
                               const Relate& relate) {
  RelationCode overall = RelationCode::kUndefined;
  const auto pass = [&](const auto& family) {
    const Relation found = relate(family, working);
    // Taking the greatest relies on the order of the codes, in which violated must outrank
    // corrected.
    overall = std::max(overall, found.code);
    if (found.corrected()) {
      // `working` is a copy, so moving it lets the next family see the correction without touching
      // the caller's surface.
      working = working.Moved(found.frame);
      frame = ComposeFrames(found.frame, frame);
    }
    // A violation stops the later passes; corrections already in `frame` stay there.
    return !found.violated();
  };
  if (pass(OrientationRelations(relation.version, relation.centre)) &&
      pass(SizeRelations(relation.version, scaling_point))) {
    pass(PositionRelations(relation.version));
  }
  return overall;
}

// The surfaces, unless the kernel could not tell one of them.
std::optional<Surfaces> AllKnown(std::initializer_list<Neighbour> some) {
  Surfaces known;
  for (const Neighbour& surface : some) {
    if (!surface) return std::nullopt;
    known.push_back(*surface);
  }
  return known;
}

// The first combination whose relation holds, or else what the last single surface gives. A
// surface that the kernel could not tell violates each combination that it is in, and the others
// are still tried.
template <class Family>
Relation TryCombinations(const Family& family, const AnalyticSurface& working,
                         const std::vector<Neighbour>& others, bool try_last_two) {
  const auto relate = [](std::initializer_list<Neighbour> some, const auto& how) {
    const std::optional<Surfaces> known = AllKnown(some);
    // Neighbours only views `known`, which dies on return, so `how` must not hand back anything
    // that points into it.
    return known ? how(Neighbours(*known)) : kViolatedRelation;
  };
  Relation found;
  // No other family is asked about three neighbours at once.
  if constexpr (std::is_same_v<Family, PositionRelations>) {
    if (others.size() == kMostOthers) {
      found = relate({others[0], others[1], others[2]}, [&](const Neighbours& three) {
        return family.RelateQuadruple(working, three);
      });
    }
  }
  // For three others, the pairs are 0-1 and 0-2, and 1-2 only with `try_last_two`. With a single
  // other the inner loop never runs.
  for (std::size_t i = 0; i < (try_last_two ? others.size() : 1); ++i) {
    for (std::size_t j = i + 1; j < others.size() && !found.holds(); ++j) {
      found = relate({others[i], others[j]},
                     [&](const Neighbours& two) { return family.RelateTriple(working, two); });
    }
  }
  for (const Neighbour& other : others) {
    if (found.holds()) break;
    // A new try replaces the last result, so a violated pair is forgotten once a single surface
    // holds.
    found =
        relate({other}, [&](const Neighbours& one) { return family.RelatePair(working, one[0]); });
  }
  return found;
}

}  // namespace

SurfaceRelation::SurfaceRelation(Tag base, std::vector<Tag> others, int version)
    : base(base), others(std::move(others)), version(version) {
  if (!SurfFacesBoxCentre(base, centre)) centre = {};
}

RelationCode DispatchSurfacePairRelation(const SurfaceRelation& relation, SurfaceFrame& frame) {
  // Cleared first, so that a refusal leaves the identity.
  frame = {};
  const bool from_16 = VersionAtLeast(relation.version, Release(16, 0));
  if (relation.others.empty() || (relation.others.size() > kMostOthers && !from_16))
    return RelationCode::kViolated;

  const std::optional<AnalyticSurface> base = AnalyticSurface::Ask(relation.base);
  if (!base) return RelationCode::kViolated;
  std::vector<Neighbour> others;
  for (const Tag tag : relation.others | std::views::take(kMostOthers))
    others.push_back(AnalyticSurface::Ask(tag));
  // Before release 16.0 sizes scale about the origin and the last two neighbours are tried as a
  // pair; from then on the centre is used and that pair is left out.
  return RunRelationPasses(relation, *base, from_16 ? relation.centre : Vector3{}, frame,
                           [&](const auto& family, const AnalyticSurface& working) {
                             return TryCombinations(family, working, others, !from_16);
                           });
}

RelationCode DispatchSurfaceRelationByPriority(const SurfaceRelation& relation,
                                               SurfaceFrame& frame) {
  if (relation.others.empty() || relation.others.size() > kMostOthers)
    return RelationCode::kViolated;
  // A surface that the kernel cannot tell becomes a default one rather than a refusal, unlike in
  // the pair dispatch.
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
