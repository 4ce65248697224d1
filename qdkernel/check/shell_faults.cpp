/*
 * Checks the closed shells of a body against its regions and yields at most one fault. FindHulls
 * pairs the two shells of each closed face set and keeps the faces that can be measured. With
 * several hulls, FindNestingFault first compares where they lie with what the regions claim; only
 * if it finds nothing is each hull tested for facing the wrong way. Doubt caused by faces left out
 * of the measurement gives no fault.
 */
#include "qdkernel/check/shell_faults.h"

#include <algorithm>
#include <optional>

#include "qdkernel/check/loop_layout.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

// A closed, manifold set of faces, with the shells that the links put round and within it.
struct Hull {
  std::vector<Face> faces;  // the measurable ones
  bool whole;
  Shell outer, inner;
  Box3 box;
};

std::vector<Hull> FindHulls(Body body, const std::vector<Face>& sound) {
  const std::unordered_map<Region, int> depths = RegionDepths(body);
  const auto depth = [&](Shell shell) {
    // A region that has no depth counts as depth 0.
    return depths.contains(shell.region()) ? depths.at(shell.region()) : 0;
  };
  const auto unmeasurable = [&](Face face) {
    return !std::ranges::binary_search(sound, face) ||
           (!IsMeshFace(face) && !BoundsOneRegion(face));
  };

  std::vector<Hull> hulls;
  for (FaceSet& set : FindFaceSets(body)) {
    // The first side of each wall stands for its shell. The shell in the shallower region becomes
    // the outer one.
    if (set.walls.size() != 2) continue;
    Hull hull{std::move(set.faces), false, set.walls[0][0].shell(), set.walls[1][0].shell()};
    if (!hull.outer || !hull.inner) continue;
    if (depth(hull.outer) > depth(hull.inner)) std::swap(hull.outer, hull.inner);
    hull.whole = std::erase_if(hull.faces, unmeasurable) == 0;
    for (const Face face : hull.faces) hull.box.Include(BoxOf(face));
    // Dropping hulls without measurable faces lets FindNestingFault take faces.front().
    if (!hull.faces.empty()) hulls.push_back(std::move(hull));
  }
  return hulls;
}

// None where the faces that can be measured leave it in doubt.
std::optional<bool> FacesOutwards(const Hull& hull) {
  if (hull.whole) {
    // A box from 0 to 2 gives 4 on each axis, clear of the hull.
    const Vec3 outside = hull.box.max + hull.box.extent();
    if (const auto seen = LocateAmong(TopolTree(hull.faces), outside)) return seen->side.front;
  }
  // Seen from the middle, what is missing of a hull seldom outweighs the rest.
  constexpr double kLeastConclusiveShare = 0.05;
  double volume = 0, unsigned_volume = 0;
  for (const Face face : hull.faces) {
    // Faces turned away from the centre add volume and the others subtract it. In a hull with
    // gaps, cones of 3 and -2.9 sum to 0.1, under 5% of 5.9, so the answer stays open.
    const double cone = ConeVolume(face, hull.box.centre());
    volume += cone;
    unsigned_volume += std::abs(cone);
  }
  if (!hull.whole && std::abs(volume) <= kLeastConclusiveShare * unsigned_volume)
    return std::nullopt;
  return volume > 0;
}

bool IsInsideOut(const Hull& hull, Body body) {
  const bool filled = hull.inner.region().solid(), cavity = hull.outer.region().solid();
  // With the same material on both sides either facing is allowed, except towards the body's
  // outside, where the faces must look outwards.
  if (filled == cavity && hull.outer.region() != body.outside()) return false;
  // Faces look away from material, so round a cavity they must look inwards. An empty optional
  // equals neither bool, so doubt is no fault.
  return FacesOutwards(hull) == (cavity && !filled);
}

std::optional<Fault> FindNestingFault(Body body, const std::vector<Hull>& hulls) {
  std::vector<Box3> boxes;
  for (const Hull& hull : hulls) boxes.push_back(hull.box);
  const BoxTree tree(boxes);
  std::vector<std::optional<ClosedSurface>> surfaces(hulls.size());

  for (const Hull& hull : hulls) {
    const std::optional<FacePoint> probe = InteriorPoint(hull.faces.front());
    if (!probe) continue;
    std::vector<int> candidates;
    tree.ForEach([&](const Box3& box) { return box.Contains(probe->position); },
                 [&](int index) { candidates.push_back(index); });

    const Hull* parent = nullptr;
    for (const int index : candidates) {
      const Hull& other = hulls[index];
      if (&other == &hull) continue;
      // The probe cannot be placed against a hull with gaps, so its parent would be a guess.
      if (!other.whole) return std::nullopt;
      if (!surfaces[index]) surfaces[index].emplace(other.faces);
      const Enclosure enclosure = surfaces[index]->Locate(probe->position);
      if (enclosure == Enclosure::kOn) {
        return Fault{QK_check_shells_meet, other.outer, hull.outer, probe->position};
      }
      // Of the hulls round the probe, the one with the smallest box is the direct parent.
      const bool nearer = !parent || other.box.diagonal() < parent->box.diagonal();
      if (enclosure == Enclosure::kInside && nearer) parent = &other;
    }
    if (hull.outer.region() != (parent ? parent->inner.region() : body.outside())) {
      return Fault{QK_check_bad_nesting, body};
    }
  }
  return std::nullopt;
}

}  // namespace

Faults ShellFaults(Body body, const std::vector<Face>& sound) {
  const std::vector<Hull> hulls = FindHulls(body, sound);
  if (hulls.size() > 1) {
    if (const std::optional<Fault> fault = FindNestingFault(body, hulls)) return {*fault};
  }
  const auto inside_out = [&](const Hull& hull) { return IsInsideOut(hull, body); };
  if (std::ranges::any_of(hulls, inside_out)) return {{QK_check_inside_out, body}};
  return {};
}

}  // namespace qk
