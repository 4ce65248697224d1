/*
 * Merges tool bodies one after another into a target, and keeps the transaction only once every
 * one of them has gone in. Between sheets, the tool loses what the target already covers, and the
 * rest is sewn on, joined at touching corners and tested for clashes. As soon as either body has a
 * solid region, the two may not meet at all, and the tool is either absorbed as separate shells or
 * dropped.
 */
#include "qdkernel/edit/boolean/unite.h"

#include "qdkernel/check/face_pairs.h"
#include "qdkernel/edit/imprint/projection.h"
#include "qdkernel/edit/nesting.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/replace/local_check.h"
#include "qdkernel/edit/sew/matching.h"
#include "qdkernel/edit/sew/sew.h"
#include "qdkernel/edit/split_edge.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/ownership.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"
#include "qdkernel/topol/transfer.h"

namespace qk {
namespace {

bool IsSolid(Body body) { return std::ranges::any_of(body.regions(), &Region::solid); }

// Once the target's border is imprinted, a face is covered all over or not at all.
bool IsCovered(Face face, const TopolTree& target, double tolerance) {
  constexpr int kDensity = 3;
  return std::ranges::all_of(PointsInside(face, kDensity), [&](const FacePoint& point) {
    return NearestOn(target, point.position, tolerance).has_value();
  });
}

// Leaves of the tool what the target does not cover; it dies if that is nothing.
void TrimTool(Body target, Body tool, double tolerance) {
  ImprintEdges(tool, LaminarEdgesOf(target), tolerance);
  const TopolTree cover(target.faces());
  std::vector<Face> covered = tool.faces();
  std::erase_if(covered, [&](Face face) { return !IsCovered(face, cover, tolerance); });
  if (covered.size() == tool.faces().size()) {
    DeleteBody(tool);
  } else if (!covered.empty()) {
    DeleteFaces(covered);
  }
}

// The vertex of `face` at the place of `vertex`, made if need be; null if its border is not there.
Vertex MeetingVertex(Face face, Vertex vertex, double tolerance) {
  const std::optional<Foot> foot = NearestOn(*RimOf(face), vertex.position(), tolerance);
  const Fin fin = foot ? foot->entity.As<Fin>() : Fin();
  // An edge with faces on both sides is no longer border, so only a laminar one may be split or
  // lend its vertex.
  if (!fin || !fin.edge().is_laminar()) return {};
  // An end within reach is reused, since splitting beside it would leave a tiny edge.
  for (const Vertex end : {fin.start(), fin.end()}) {
    if (end && Distance(end.position(), vertex.position()) <= Reach(end, vertex, tolerance))
      return end;
  }
  return SplitEdgeNear(fin.edge(), foot->position).vertex;
}

// Where a corner of one of `faces` only touches the border of one of `others`, they share a vertex.
void JoinCorners(std::span<const Face> faces, const std::vector<Face>& others, double tolerance) {
  const TopolTree tree(others);
  for (const Face face : faces) {
    for (const Vertex corner : face.vertices()) {
      // The list of vertices was taken before the loop, and an earlier fusion may have removed
      // this one.
      if (!corner.alive()) continue;
      const std::vector<int> near = tree.Meeting(BoxOf(corner), tolerance);
      const auto shares = [&](int i) { return std::ranges::count(corner.faces(), others[i]) > 0; };
      if (std::ranges::any_of(near, shares)) continue;
      for (const int index : near) {
        const Vertex met = MeetingVertex(others[index], corner, tolerance);
        if (!met) continue;
        // The lesser of the two in sort order survives, whichever body it came from. As `corner`
        // may be the one that goes, the loop over neighbours stops after a fusion.
        const Vertex older = std::min(corner, met);
        FuseVertices(older, std::max(corner, met));
        older.set_precision(std::max(older.precision(), NeededPrecision(older)));
        break;
      }
    }
  }
}

// The tree leaves only pairs whose boxes meet for the costlier exact test.
bool AnyClash(std::span<const Face> faces, const std::vector<Face>& others) {
  const TopolTree tree(others);
  return std::ranges::any_of(faces, [&](Face face) {
    return std::ranges::any_of(tree.Meeting(BoxOf(face)), [&](int index) {
      return FindClash(face, others[index]).has_value();
    });
  });
}

bool HasSoundBoundaries(Body body) {
  return std::ranges::all_of(body.faces(), [](Face face) { return BoundaryFaults(face).empty(); });
}

bool UniteSheets(Body target, Body tool, double tolerance) {
  // Taken before anything changes, so that faults the bodies brought along do not count against
  // the union.
  const bool was_sound = HasSoundBoundaries(target) && HasSoundBoundaries(tool);
  TrimTool(target, tool, tolerance);
  if (!tool.alive()) return true;
  // Listed after trimming, when only surviving faces are left, and before sewing, after which the
  // two sets could not be told apart by body.
  const std::vector<Face> old = target.faces(), added = tool.faces();
  Sew({target, tool}, {.tolerances = {tolerance}, .ambiguity = Ambiguity::kNearest});
  if (tool.alive()) AbsorbBody(target.outside(), tool);
  // Run both ways, as a corner of either sheet may touch the middle of the other's border edge.
  JoinCorners(added, old, tolerance);
  JoinCorners(old, added, tolerance);
  NestShells(target, /*solid=*/false);
  return (!was_sound || HasSoundBoundaries(target)) && !AnyClash(added, old);
}

// The region of `body` in which another lies that meets it nowhere.
Region RegionRound(Body inner, Body body) {
  const std::optional<FacePoint> point = InteriorPoint(inner.faces().front());
  return point ? LocateInBody(body, point->position).As<Region>() : Region();
}

bool UniteApart(Body target, Body tool) {
  // Without contact, one point of a body is enough to tell which region of the other it lies in,
  // so this test comes first.
  if (AnyClash(tool.faces(), target.faces())) return false;
  const Region round_tool = RegionRound(tool, target), round_target = RegionRound(target, tool);
  // A target that lies within the tool is refused, even in a hollow of it.
  if (!round_tool || !round_target || !round_target.is_outside()) return false;
  // In solid material the tool adds nothing. In a void, or outside the target, its shells become
  // part of the target's boundary there.
  round_tool.solid() ? DeleteBody(tool) : AbsorbBody(round_tool, tool);
  return true;
}

}  // namespace

bool Unite(Body target, std::span<const Body> tools, double tolerance, Tracking& tracking) {
  const std::vector<Face> old = target.faces();
  std::vector<Face> given;
  Transaction attempt;
  for (const Body tool : tools) {
    // Collected before uniting, which may delete the tool or take its faces away.
    Append(given, tool.faces());
    // Asked afresh for each tool, because a sheet target that has absorbed a solid counts as solid
    // for the next.
    const bool united = IsSolid(target) || IsSolid(tool) ? UniteApart(target, tool)
                                                         : UniteSheets(target, tool, tolerance);
    if (!united) return false;
  }
  RectifyIdentifiers(target);
  attempt.Keep();

  std::vector<Face> added;
  // Both lists must be in ascending order for this, so it relies on faces() returning them that
  // way.
  std::ranges::set_difference(target.faces(), old, std::back_inserter(added));
  tracking.Derived(given, added);
  return true;
}

}  // namespace qk
