/*
 * Decides which whole bodies sewing drops or puts together. Duplicates are found by comparing
 * boxes first and faces only when those agree, and they are left out of the returned list. Solids
 * are grouped by nesting, and on request by being free of clashes; each group is then absorbed
 * into its first body and closed up.
 */
#include "qdkernel/edit/sew/gathering.h"

#include <algorithm>
#include <set>

#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/edit/sew/join.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/clash.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qdkernel/topol/shells.h"
#include "qdkernel/topol/transfer.h"
#include "qk/tokens.h"

namespace qk {
namespace {

bool IsWhole(Body body) {
  return std::ranges::all_of(body.faces(), [](Face face) { return HasAllGeometry(face); });
}

// Boxes are a little loose, so those of equal faces need only be much alike.
bool AreAlike(const Box3& a, const Box3& b, double tolerance) {
  // For a box with a diagonal of 10 and a tolerance of 0.01, matching corners may be 2.01 apart.
  constexpr double kLooseness = 0.2;
  const double slack = tolerance + kLooseness * a.diagonal();
  return Distance(a.min, b.min) <= slack && Distance(a.max, b.max) <= slack;
}

// Each face of the copy needs a counterpart, and two may share one. Bodies without faces, or with
// geometry missing, never count as repeats.
bool Repeats(Body copy, Body original, double tolerance) {
  const std::vector<Face> copies = copy.faces(), originals = original.faces();
  if (copies.empty() || copies.size() != originals.size()) return false;
  return IsWhole(copy) && IsWhole(original) && std::ranges::all_of(copies, [&](Face face) {
           return std::ranges::any_of(originals, [&](Face other) {
             return AreAlike(BoxOf(face), BoxOf(other), tolerance) &&
                    !CompareFaces(face, other, tolerance).stray;
           });
         });
}

}  // namespace

std::vector<Body> WithoutDuplicates(const std::vector<Body>& bodies, double tolerance) {
  const TopolTree tree(bodies);
  std::set<Body> repeats;
  for (const auto [earlier, later] : tree.MeetingPairs(tolerance)) {
    // The cheap tests come first, so that faces are compared only for bodies with similar boxes
    // that are not yet known to be repeats.
    if (AreAlike(tree.box(earlier), tree.box(later), tolerance) &&
        !repeats.contains(bodies[later]) && Repeats(bodies[later], bodies[earlier], tolerance)) {
      repeats.insert(bodies[later]);
    }
  }
  std::vector<Body> kept = bodies;
  std::erase_if(kept, [&](Body body) { return repeats.contains(body); });
  return kept;
}

// An empty list or a single body leaves nothing to do.
void AbsorbIntoFirst(const std::vector<Body>& bodies) {
  for (const Body body : bodies | std::views::drop(1)) AbsorbBody(bodies.front().outside(), body);
}

std::vector<Body> GatherSolids(const std::vector<Body>& bodies, bool disjoint,
                               const std::vector<Body>& others) {
  const auto solids_among = [](const std::vector<Body>& list) {
    std::vector<Body> solids = list;
    std::erase_if(solids,
                  [](Body body) { return TypeOf(body) != QK_BODY_type_solid || !IsWhole(body); });
    return solids;
  };
  std::vector<Body> solids = solids_among(bodies);
  // Indices below `joined` belong to `bodies`, the rest to `others`: with three solids and then
  // two, 0 to 2 are from `bodies`.
  const std::size_t joined = solids.size();
  std::ranges::copy(solids_among(others), std::back_inserter(solids));
  if (solids.size() < 2) return {};

  const auto among_bodies = [&](int index) { return static_cast<std::size_t>(index) < joined; };
  // A solid that meets several others is measured once, and its cones serve again in closing up.
  ConeVolumes cones;
  DisjointSets together(solids.size());
  bool any_touch = false;
  for (const auto [i, j] : TopolTree(solids).MeetingPairs()) {
    const std::optional<int> clash = ClassifyClash(solids[i], solids[j], cones);
    // Nesting unites solids from either list, whereas any other clash counts only when both are
    // from `bodies`.
    if (clash == QK_clash_target_in_tool || clash == QK_clash_tool_in_target) {
      together.Unite(i, j);
    } else if (clash && among_bodies(i) && among_bodies(j)) {
      any_touch = true;
    }
  }
  // A single clash that is not nesting stops this for all of them. Solids from `others` are not
  // united here, but one already nested with a member comes along.
  for (std::size_t i = 1; disjoint && !any_touch && i < joined; ++i) together.Unite(0, i);

  std::vector<Body> grown;
  for (const std::vector<Body>& group : together.Group(solids)) {
    if (group.size() == 1) continue;
    AbsorbIntoFirst(group);
    // Closing up follows absorption, because the shells can be nested only once they are all in
    // one body.
    CloseUp(group.front(), cones);
    if (std::ranges::count(bodies, group.front()) == 0) grown.push_back(group.front());
  }
  return grown;
}

}  // namespace qk
