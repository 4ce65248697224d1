/*
 * Splits a face whose loops bound several separate regions into one face per region. The loops are
 * first sorted into outer loops, winding loops and holes. One region stays on the original face; a
 * splitter moves the loops of each other region to a new face and records on which face the
 * region's first loop ended. Holes follow only then, by recorded parents or by testing points,
 * since both ways need the finished set of new faces. The topology changes in place, so a false
 * return can leave it half split.
 */
#include "core/algo/face/region_separation.h"

#include <map>
#include <set>

#include "core/algo/face/loop_nesting.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/math/sorting.h"
#include "qk/tokens.h"
#include "qk/types.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// An isolated vertex whose ball is this many times its precision from the surface is off it.
constexpr double kVertexOffSurfaceFactor = 20;

// The face that is split, and what its regions have become.
class RegionSplitter {
 public:
  RegionSplitter(Tag face, Tag surf, bool sense) : face_(face), surf_(surf), sense_(sense) {}

  // A new face of the same body for the loops, which take their region with them.
  bool MakeRegionFace(Tag first, Tag second, std::vector<Tag>& new_faces) {
    Tag region, ring, surf;
    // The chain stops at the first failure and its order matters. The new face starts with only
    // the ring's loop, the region's loops come in while that is still there, and the ring's loop
    // then goes to the old face, where its edge is deleted. The new face is thus never without a
    // loop. A surface is attached only if it came without one.
    if (Face::MakeRingFace(face_, region) != 0 || Face::AskOnlyLoop(region, ring) != 0 ||
        Loop::EulerTransfer(first, region) != 0 ||
        (second != kNullTag && Loop::EulerTransfer(second, region) != 0) ||
        Loop::EulerTransfer(ring, face_) != 0 || Loop::DeleteRingEdge(ring) != 0 ||
        Face::AskSurf(region, surf) != 0 ||
        (surf == kNullTag && Face::AttachSurf(region, surf_, sense_) != 0))
      return false;
    new_faces.push_back(region);
    // Only the first loop gets an entry; looking up the second loop of a winding pair finds
    // nothing.
    owner_[first] = region;
    return true;
  }

  void Keep(Tag loop) { owner_[loop] = face_; }
  const std::map<Tag, Tag>& owners() const { return owner_; }

 private:
  Tag face_, surf_;
  bool sense_;
  std::map<Tag, Tag> owner_;  // Of each region's first loop.
};

// Each hole to the face of the region round it.
bool MoveHolesToParents(const LoopRoles& roles, Tag face, const std::map<Tag, Tag>& owners) {
  for (Tag hole : roles.inner) {
    const auto parent = roles.parent.find(hole);
    // A hole stays where it is when it has no parent, when the parent has no entry (a lone outer
    // loop is never passed to Keep), or when the parent's region stayed on the original face.
    if (parent == roles.parent.end()) continue;
    const auto owner = owners.find(parent->second);
    if (owner == owners.end() || owner->second == face) continue;
    if (Loop::EulerTransfer(hole, owner->second) != 0) return false;
  }
  return true;
}

// The behaviour before 33.1.0: a hole goes to the new face that holds a point of it and fewest
// other holes.
bool MoveHolesByContainment(const std::vector<Tag>& holes, const std::vector<Tag>& new_faces) {
  // One point for each hole, taken before any hole moves. A single hole without a usable point
  // fails the whole separation.
  std::vector<Vector3> points(holes.size());
  for (size_t i = 0; i < holes.size(); ++i) {
    if (!PointOnLoop(holes[i], points[i])) return false;
  }
  std::vector<std::vector<Tag>> held(new_faces.size());
  std::vector<int> counts;
  std::vector<uint32_t> positions;
  for (size_t k = 0; k < new_faces.size(); ++k) {
    std::vector<Tag> topols;
    if (Face::ContainsPositions(new_faces[k], points, topols, /*on_surf=*/true) != 0) return false;
    for (size_t i = 0; i < holes.size() && i < topols.size(); ++i) {
      if (topols[i] == new_faces[k]) held[k].push_back(holes[i]);
    }
    counts.push_back(static_cast<int>(held[k].size()));
    positions.push_back(static_cast<uint32_t>(k));
  }
  // The face with the fewest holes chooses first. If one new face holds three holes and another
  // holds one of the same three, the second takes its one and the first gets the other two. A hole
  // that no new face holds stays on the original.
  HeapSortWithCompanion(counts, positions, /*ascending=*/true);
  std::set<Tag> taken;
  for (uint32_t k : positions) {
    bool ok = true;
    for (Tag hole : held[k]) {
      if (!taken.insert(hole).second) continue;
      // The transfer stands before the flag, so the face's remaining holes are still tried after
      // one has failed.
      ok = Loop::EulerTransfer(hole, new_faces[k]) == 0 && ok;
    }
    if (!ok) return false;
  }
  return true;
}

// The faces whose every loop the kernel types against the role that it bounds.
void FindSuspectFaces(const LoopRoles& roles, Tag face, const std::map<Tag, Tag>& owners,
                      const std::vector<Tag>& new_faces, std::vector<Tag>& suspect_faces) {
  std::set<Tag> contrary;
  const auto add_if = [&](Tag loop, int wrong_type) {
    int type;
    if (Loop::AskType(loop, type) == 0 && type == wrong_type) contrary.insert(loop);
  };
  // A region's first loop bounds it from outside, so the type inner contradicts it; for a hole it
  // is the type outer. A loop whose type cannot be read, or that is unclear or winding, counts as
  // agreeing.
  for (const auto& [loop, owner] : owners) add_if(loop, QK_LOOP_type_inner);
  for (Tag hole : roles.inner) add_if(hole, QK_LOOP_type_outer);
  if (contrary.empty()) return;
  std::vector<Tag> faces = new_faces;
  faces.push_back(face);
  for (Tag candidate : faces) {
    std::vector<Tag> loops;
    if (Face::AskLoops(candidate, loops) != 0) continue;
    // One loop that agrees with its role is enough to clear the face.
    if (std::ranges::all_of(loops, [&](Tag loop) { return contrary.contains(loop); }))
      suspect_faces.push_back(candidate);
  }
}

// Goes once round the loop from its first fin. A fin without a curve, or whose curve cannot be
// evaluated, is passed over; false means that a whole lap gave no point or the walk broke off.
bool PointOnFinLoop(Tag loop, Vector3& point) {
  Tag first, fin;
  if (Loop::AskFirstFin(loop, first) != 0) return false;
  fin = first;
  do {
    Tag curve;
    Interval interval;
    bool same_sense;
    if (Fin::AskGeometryWithInterval(fin, curve, interval, same_sense) == 0 && curve != kNullTag) {
      // The middle reached from the end the fin starts at.
      const double half = (interval.high - interval.low) * 0.5;
      const double middle = same_sense ? interval.low + half : interval.high - half;
      if (Curve::Eval(curve, middle, point) == 0) return true;
    }
    if (Fin::AskNextInLoop(fin, fin) != 0) return false;
  } while (fin != first);
  return false;
}

bool PointOfIsolatedLoop(Tag loop, Vector3& point) {
  std::vector<Tag> vertices;
  double precision;
  if (Loop::AskVertices(loop, vertices) != 0 || vertices.empty() ||
      Vertex::AskPositionAndPrecision(vertices.front(), point, precision) != 0)
    return false;
  // An exact vertex is taken as it is. A tolerant one must be near the surface: with a precision
  // of 1e-5 it may be up to 2e-4 away.
  if (precision <= QK_EXACT_PRECISION) return true;
  Tag surf;
  double distance;
  return Loop::AskSurf(loop, surf) == 0 && surf != kNullTag &&
         Geom::RangeVectorDistance(surf, point, distance) == 0 &&
         distance <= kVertexOffSurfaceFactor * precision;
}

}  // namespace

bool SeparateFaceRegions(Tag face, int version, std::vector<Tag>& new_faces,
                         std::vector<Tag>& suspect_faces) {
  new_faces.clear();
  suspect_faces.clear();
  LoopRoles roles;
  Tag surf;
  bool sense;
  const bool classified = VersionAtLeast(version, Release(33, 0, 4))
                              ? AnalyseLoopNesting(face, version, roles)
                              : ClassifyLoopsByKernelType(face, roles);
  if (!classified || Face::AskOrientedSurfSense(face, surf, sense) != 0) return false;

  RegionSplitter splitter(face, surf, sense);
  // A lone outer loop needs no new face, as it simply stays. With two or more, the first stays and
  // each other one founds a face.
  if (roles.outer.size() >= 2) {
    splitter.Keep(roles.outer.front());
    for (size_t i = 1; i < roles.outer.size(); ++i) {
      if (!splitter.MakeRegionFace(roles.outer[i], kNullTag, new_faces)) return false;
    }
  }
  if (roles.winding.size() >= 2) {
    size_t first_pair = 0;
    // Winding loops bound regions in consecutive pairs, so their sorted order matters. Without an
    // outer loop the original face keeps the first pair: of six loops, 0 and 1 stay, while 2 with
    // 3 and 4 with 5 move. With an outer loop it keeps that instead, and all three pairs move.
    if (roles.outer.empty()) {
      splitter.Keep(roles.winding.front());
      first_pair = 1;
    }
    for (size_t k = first_pair; 2 * k < roles.winding.size(); ++k) {
      const Tag second = 2 * k + 1 < roles.winding.size() ? roles.winding[2 * k + 1] : kNullTag;
      if (!splitter.MakeRegionFace(roles.winding[2 * k], second, new_faces)) return false;
    }
  }

  // Parents come only from the nesting analysis, which starts at 33.0.4, so this switch must not
  // be set below that release. Between the two releases the loops are nested but holes still move
  // by containment.
  const bool by_parents = VersionAtLeast(version, Release(33, 1, 0));
  if (!roles.inner.empty() && !new_faces.empty()) {
    const bool moved = by_parents ? MoveHolesToParents(roles, face, splitter.owners())
                                  : MoveHolesByContainment(roles.inner, new_faces);
    if (!moved) return false;
  }
  // Must follow the moving of the holes, because it reads the loops that each face has now.
  if (by_parents) FindSuspectFaces(roles, face, splitter.owners(), new_faces, suspect_faces);
  return true;
}

bool ClassifyLoopsByKernelType(Tag face, LoopRoles& roles) {
  roles = {};
  std::vector<Tag> loops;
  if (Face::AskLoops(face, loops) != 0) return false;
  for (Tag loop : loops) {
    int type = QK_LOOP_type_unclear;
    if (Loop::AskType(loop, type) != 0 || type == QK_LOOP_type_error) return false;
    if (type == QK_LOOP_type_outer) {
      roles.outer.push_back(loop);
    } else if (type == QK_LOOP_type_winding) {
      roles.winding.push_back(loop);
    } else {
      // Holes, and also loops the kernel calls unclear, which therefore never found a region.
      roles.inner.push_back(loop);
    }
  }
  if (roles.winding.size() % 2 != 0) return false;
  // The kernel's order will do when the loops cannot be sorted.
  SortWindingLoops(roles.winding);
  return true;
}

bool PointOnLoop(Tag loop, Vector3& point) {
  point = {};
  bool isolated;
  if (Loop::IsIsolated(loop, isolated) != 0) return false;
  return isolated ? PointOfIsolatedLoop(loop, point) : PointOnFinLoop(loop, point);
}

bool HeapSortWithCompanion(std::vector<int>& keys, std::vector<uint32_t>& companion,
                           bool ascending) {
  if (keys.size() != companion.size()) return false;
  // The order is taken once, before either list moves, and applied to both. Ascending, keys 3, 1,
  // 2 with companions 0, 1, 2 become 1, 2, 3 with 1, 2, 0.
  const std::vector<int> order = HeapSortOrder(keys, std::greater(), ascending);
  Permute(keys, order);
  Permute(companion, order);
  return true;
}

}  // namespace qmr
