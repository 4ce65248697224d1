/*
 * Sorts faces by the class of their working surface, finds which surfaces of one class coincide,
 * and records one common surface, with the sense it needs, on the faces of each group.
 * ClassifyAnalyticFaces feeds both forms of grouping, which collect the matches of all classes
 * before the first face is touched, so a failure up to then leaves the faces as they were. The
 * newer form builds graphs and has TagGraph extract the groups; the legacy form picks its own.
 * Owner counts must rise before faces are recorded, since RecordOnFace may delete a surface whose
 * count falls to zero.
 */
#include "core/solver/grouping/surface_grouping.h"

#include <cstdlib>
#include <functional>

#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/coincidence/surface_coincidence.h"
#include "core/solver/properties/surface_properties.h"

namespace qmr {
namespace {

// The position of a class here is also its index in by_class and in kTreeBuilders, so the three
// must keep one order.
constexpr std::array<QK_CLASS_t, ClassifiedFaces::kClassCount> kClasses = {
    QK_CLASS_plane, QK_CLASS_cyl, QK_CLASS_cone, QK_CLASS_sphere, QK_CLASS_torus};

// Which surfaces may take which others' surface, and which of those face the other way.
struct Matches {
  TagGraph takes;  // an edge X -> Y lets Y take X's surface
  // Edges are entered both ways, so either surface of a pair can be asked first.
  TagGraph opposite;
};

// What stays the same over all pairs of one class. `fixed` is a reference, so the ClassifiedFaces
// it comes from must outlive the test.
struct PairTest {
  int version;
  QK_CLASS_t kind;
  const Box3* box;
  const std::set<Tag>& fixed;
  bool exact_only;
};

// Tests one pair, and enters what it finds.
void MatchPair(const PairTest& test, Tag p, Tag q, Matches& matches) {
  CoincidenceResult result;
  bool exact = false;
  if (!AnalyticSurfaceCoincidence(test.version, p, q, result, exact, test.kind, test.box) ||
      (test.exact_only && !exact)) {
    return;
  }
  // A fixed surface may take another only on an exact match. If p is fixed and the match is
  // inexact, just the edge p -> q is entered: q may take p's surface, but not the reverse. If both
  // are fixed, neither edge is entered.
  if (exact || !test.fixed.contains(p)) matches.takes.AddEdgeAndNodes(q, p);
  if (exact || !test.fixed.contains(q)) matches.takes.AddEdgeAndNodes(p, q);
  if (result.opposite) {
    matches.opposite.AddEdgeAndNodes(p, q);
    matches.opposite.AddEdgeAndNodes(q, p);
  }
}

// Tests each unordered pair once, so 4 surfaces cost 6 tests, and a class of one or none costs
// nothing.
bool MatchSurfacePairs(const PairTest& test, const std::set<Tag>& surfaces, Matches& matches) {
  for (auto p = surfaces.begin(); p != surfaces.end(); ++p) {
    for (auto q = std::next(p); q != surfaces.end(); ++q) MatchPair(test, *p, *q, matches);
  }
  return true;
}

bool MatchSurfacesByTrees(const PairTest& test, const std::set<Tag>& surfaces,
                          const SurfaceTrees& trees, Matches& matches) {
  // Surfaces whose search is done. If 7 finds 9, the pair is tested at 7, and when 9 later finds 7
  // it is skipped.
  std::set<Tag> taken;
  for (const Tag p : surfaces) {
    std::set<Tag> candidates;
    if (!QueryCommonNeighbours(p, trees, candidates)) return false;
    for (const Tag q : candidates) {
      if (!taken.contains(q)) MatchPair(test, p, q, matches);
    }
    taken.insert(p);
  }
  return true;
}

using TreeBuilder = bool (*)(const std::set<Tag>&, SurfaceTrees&);
constexpr std::array<TreeBuilder, ClassifiedFaces::kClassCount> kTreeBuilders = {
    BuildPlaneTrees, BuildCylinderTrees, BuildConeTrees, BuildSphereTrees, BuildTorusTrees};

// Gives a face the surface, in the sense, that its group decided, and lets go of the surface that
// was recorded for it before.
void RecordOnFace(Tag face, Tag surface, bool reversed, int state, std::set<Tag>& changed_faces) {
  Tag present = kNullTag;
  bool sense = true, recorded = false;
  if (!AskFaceSolverSurface(face, present, sense, recorded, nullptr)) return;
  // The sense asked above is relative to the surface the face has now, so it is inverted when the
  // new one faces the other way.
  if (reversed) sense = !sense;
  // The new record goes in before the old surface loses an owner, so the face does not name a
  // surface that is deleted below.
  ASolverFaceSimpSurfAttrib(face).Set(surface, sense, state);
  changed_faces.insert(face);
  // A face that was still on its own surface had no record, so there is no count to lower for it.
  if (!recorded) return;
  int owners = 0;
  if (ASolverSurfGroupAttrib(present).DecrementOwners(owners, 1) == 0 && owners == 0)
    ToQKApi::Geom::DeleteIfOrphan(present);
}

int FaceCount(const ClassifiedFaces& classified, Tag surface) {
  const auto found = classified.surface_faces.find(surface);
  return found == classified.surface_faces.end() ? 0 : static_cast<int>(found->second.size());
}

const std::set<Tag>& FacesOf(const ClassifiedFaces& classified, Tag surface) {
  // Static, so that the reference returned for an unknown surface stays valid after the call.
  static const std::set<Tag> kNone;
  const auto found = classified.surface_faces.find(surface);
  return found == classified.surface_faces.end() ? kNone : found->second;
}

bool RecordSurfaceGroups(const std::map<Tag, TagGraph::TagSet>& groups,
                         const ClassifiedFaces& classified, const TagGraph& opposite,
                         std::set<Tag>& changed_faces, bool copy_representatives) {
  // The first entry is read below, which needs at least one surface.
  if (classified.surface_faces.empty()) return true;
  Tag body = kNullTag, part = kNullTag;
  const auto& first_faces = classified.surface_faces.begin()->second;
  if (!first_faces.empty() && ToQKApi::Face::AskBody(*first_faces.begin(), body) != 0)
    body = kNullTag;
  part = body;
  for (const auto& [representative, members] : groups) {
    // The faces of all members take the representative's change state, or 0 if none is known for
    // it.
    const auto state = classified.surface_state.find(representative);
    const int change_state = state == classified.surface_state.end() ? 0 : state->second;
    // Moves on with each successful copy: the second copy is made from the first, and a member
    // whose copy fails shares the surface used for the member before it.
    Tag current = representative;
    for (const Tag member : members) {
      const bool reversed = opposite.HasEdge(representative, member);
      if (copy_representatives) {
        Tag copy = kNullTag;
        if (ToQKApi::Geom::CopyInPartition(current, copy) == 0 &&
            ToQKApi::Body::AddGeom(part, copy) == 0) {
          // The copy has owners of its own, not those of what it was copied from.
          ASolverSurfGroupAttrib(copy).Delete();
          current = copy;
        }
      }
      int owners = 0;
      // Counted up before the faces are recorded. If 3 faces are already recorded on this surface
      // and are recorded on it again, the count goes from 3 to 6 and back to 3; in the other order
      // it would reach 0 and the surface could be deleted while in use.
      ASolverSurfGroupAttrib(current).IncrementOwners(owners, FaceCount(classified, member));
      for (const Tag face : FacesOf(classified, member))
        RecordOnFace(face, current, reversed, change_state, changed_faces);
    }
  }
  return true;
}

// Before release 15.1 every pair is tested, and each group is a star round the surface with the
// most matches.
struct LegacyMatches {
  std::map<Tag, std::set<int>> neighbours;  // a negative neighbour faces the other way
  // Fixed surfaces with at least one accepted match, which become representatives before any
  // others.
  std::set<Tag> matched_fixed;
};

void MatchPairLegacy(const PairTest& test, Tag p, Tag q, LegacyMatches& matches) {
  CoincidenceResult result;
  bool exact = false;
  if (!AnalyticSurfaceCoincidence(test.version, p, q, result, exact, test.kind, nullptr) ||
      (test.exact_only && !exact)) {
    return;
  }
  const bool p_fixed = test.fixed.contains(p), q_fixed = test.fixed.contains(q);
  // Neither of two fixed surfaces may move on an inexact match, so such a pair leaves no entry at
  // all.
  if (p_fixed && q_fixed && !exact) return;
  if (p_fixed) matches.matched_fixed.insert(p);
  if (q_fixed) matches.matched_fixed.insert(q);
  // The sign of the stored tag carries the orientation, which relies on tags being positive. If 12
  // and 30 match facing opposite ways, 12 gets -30 and 30 gets -12.
  const int sign = result.opposite ? -1 : 1;
  matches.neighbours[p].insert(sign * q);
  matches.neighbours[q].insert(sign * p);
}

bool MatchSurfacePairsLegacy(const PairTest& test, const std::set<Tag>& surfaces,
                             LegacyMatches& matches) {
  for (auto p = surfaces.begin(); p != surfaces.end(); ++p) {
    for (auto q = std::next(p); q != surfaces.end(); ++q) MatchPairLegacy(test, *p, *q, matches);
  }
  return true;
}

}  // namespace

bool ClassifyAnalyticFaces(const std::vector<Tag>& faces, const std::set<Tag>& fixed_faces,
                           ClassifiedFaces& classified) {
  for (const Tag face : faces) {
    Tag surface = kNullTag;
    bool sense = true;
    int state = 0;
    // A surface recorded by an earlier run comes before the face's own, so a second grouping
    // builds on the first.
    if (!AskFaceSolverSurface(face, surface, sense, &state)) continue;
    QK_CLASS_t kind = QK_CLASS_null;
    if (ToQKApi::AskClass(surface, kind) != 0) return false;
    classified.surface_faces[surface].insert(face);
    classified.surface_state[surface] = state;
    // One fixed face is enough to fix the surface for all the faces on it.
    if (fixed_faces.contains(face)) classified.fixed_surfaces.insert(surface);
    // A surface of any other class enters none of these sets and so is not compared, though its
    // faces stay listed.
    for (std::size_t i = 0; i < kClasses.size(); ++i) {
      if (kClasses[i] == kind) classified.by_class[i].insert(surface);
    }
  }
  return true;
}

bool BuildAnalyticSurfaceGroups(int version, const std::vector<Tag>& faces,
                                const std::set<Tag>& fixed_faces, std::set<Tag>& changed_faces,
                                const Box3* box, bool exact_only, bool copy_representatives) {
  ClassifiedFaces classified;
  if (!ClassifyAnalyticFaces(faces, fixed_faces, classified)) return false;
  Matches matches;
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    const std::set<Tag>& surfaces = classified.by_class[i];
    // At the limit of 50 surfaces a class costs 1225 pair tests. An empty class goes this way too,
    // so the tree builders are not called for it.
    const bool pairwise = surfaces.size() <= kMostPairwiseSurfaces;
    // Spheres are compared without the box, and so are tori once they go through the trees. The
    // other classes get the box either way.
    const bool boxed =
        kClasses[i] != QK_CLASS_sphere && (kClasses[i] != QK_CLASS_torus || pairwise);
    const PairTest test{version, kClasses[i], boxed ? box : nullptr, classified.fixed_surfaces,
                        exact_only};
    if (pairwise) {
      if (!MatchSurfacePairs(test, surfaces, matches)) return false;
      continue;
    }
    SurfaceTrees trees;
    if (!kTreeBuilders[i](surfaces, trees) || !MatchSurfacesByTrees(test, surfaces, trees, matches))
      return false;
  }
  std::map<Tag, TagGraph::TagSet> groups;
  if (!matches.takes.ExtractGroups(groups, true, false)) return false;
  return RecordSurfaceGroups(groups, classified, matches.opposite, changed_faces,
                             copy_representatives);
}

bool BuildAnalyticSurfaceGroupsLegacy(int version, const std::vector<Tag>& faces,
                                      const std::set<Tag>& fixed_faces,
                                      std::set<Tag>& changed_faces, bool exact_only) {
  ClassifiedFaces classified;
  if (!ClassifyAnalyticFaces(faces, fixed_faces, classified)) return false;
  LegacyMatches matches;
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    const PairTest test{version, kClasses[i], nullptr, classified.fixed_surfaces, exact_only};
    if (!MatchSurfacePairsLegacy(test, classified.by_class[i], matches)) return false;
  }
  // The surfaces with the most matches first, and matched fixed surfaces before all others.
  std::multimap<int, Tag, std::greater<>> by_key;
  for (const auto& [surface, neighbours] : matches.neighbours) {
    int key = static_cast<int>(neighbours.size());
    // A surface has fewer neighbours than there are faces, so this puts every matched fixed
    // surface ahead. With 10 faces an unfixed surface reaches at most key 9, while a fixed one
    // with a single match gets 12.
    if (matches.matched_fixed.contains(surface)) key += static_cast<int>(faces.size()) + 1;
    by_key.emplace(key, surface);
  }
  std::set<Tag> taken;
  for (const auto& [key, representative] : by_key) {
    // A surface already taken into an earlier star cannot start one of its own. Since the fixed
    // surfaces come first, each is taken before an unfixed representative could claim it.
    if (!taken.insert(representative).second) continue;
    for (const int neighbour : matches.neighbours[representative]) {
      const Tag member = std::abs(neighbour);
      if (!taken.insert(member).second) continue;
      int owners = 0;
      // Raised before the faces are recorded, as in RecordSurfaceGroups. The representative's own
      // faces get no record and are not counted here.
      AddSurfOwnersCount(owners, representative, FaceCount(classified, member));
      for (const Tag face : FacesOf(classified, member))
        RecordOnFace(face, representative, neighbour < 0, 0, changed_faces);
    }
  }
  return true;
}

bool AddSurfOwnersCount(int& count, Tag surface, int delta) {
  count = 0;
  return ASolverSurfGroupAttrib(surface).IncrementOwners(count, delta) == 0;
}

}  // namespace qmr
