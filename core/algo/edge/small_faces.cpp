/*
 * Edges are given looser precisions here, and the small faces and short edges that prevent it are
 * removed. SetEdgePrecisionWithSmallFaceRemoval tries the precision, removes the blockers the
 * kernel names and tries once more, all under one mark. ResetFaceEdgePrecisions does the like for
 * the edges of a face, without a mark of its own. RemoveSmallFacesAtEdge is the basic step: it
 * removes a tiny face at the edge or else merges the edge's vertices. Removal kills entities, so
 * anything needed from them is asked beforehand, and sets of removed edges keep later steps off
 * them.
 */
#include "core/algo/edge/small_faces.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

constexpr double kLeastPrecision = 2.5e-7;
constexpr int kLengthSamples = 21;
constexpr int kFewEdges = 2;  // A face with no more cannot lose one.

// A failed size query counts as not small, so a face is removed only when it was measured.
bool IsSmall(Tag face, double tolerance) {
  bool small = false;
  double size;
  return !IsFaceSmall(face, tolerance, small, size) && small;
}

bool Remove(Tag face, int version, double tolerance) {
  return !RemoveSmallFace(face, version, tolerance, /*check_spokes=*/true);
}

bool IsNoLongerThan(Tag edge, double tolerance) {
  Tag curve;
  Interval range;
  bool open;
  if (ToQKApi::Edge::AskCurveAndInterval(edge, curve, range) || curve == kNullTag ||
      ToQKApi::Edge::HasFirstTypeToken3650(edge, open))
    return false;
  // When `open` is false and the range is practically empty, the curve's own interval is measured
  // instead. Otherwise the length would come out near 0 and the edge would pass as short, whatever
  // the size of its curve.
  if (!open && range.Length() < kParamResolution && ToQKApi::Curve::AskInterval(curve, range))
    return false;
  double length;
  return ApproxCurveLengthByChords(curve, range, length, kLengthSamples) && length <= tolerance;
}

// Removes the edges that block a vertex, and those that block it then, for as long as each widens
// it by no more than the tolerance.
void RemoveBlockingEdges(std::vector<Tag> next, int version, double tolerance, Tag& vertex,
                         std::vector<Tag>& failed) {
  const auto precision_of = [](Tag of) {
    double precision = 0;
    ToQKApi::Vertex::AskPrecision(of, precision);
    return precision;
  };
  while (!next.empty()) {
    // The limit is renewed for each round. With a tolerance of 0.02, a vertex at 0.01 may reach
    // 0.03 in the first round; if it ends that round at 0.025, the next allows 0.045.
    const double limit = precision_of(vertex) + tolerance;
    // Emptying `next` lets it collect the edges that block the vertex during this round.
    const std::vector<Tag> work = std::exchange(next, {});
    for (auto edge = work.begin(); edge != work.end(); ++edge) {
      ScopedMark mark;
      // A copy, so that `vertex` still names the old vertex if the mark undoes this removal.
      Tag survivor = vertex;
      std::vector<Tag> blocking;
      if (!RemoveSmallFacesAtEdge(*edge, version, tolerance, /*skip_length_test=*/false, &survivor,
                                  &blocking)) {
        failed.push_back(*edge);
        continue;
      }
      if (precision_of(survivor) > limit) {
        // The vertex has grown too much, so this edge, the rest of the round and those already
        // collected for the next are all reported as failed. Leaving without Keep undoes this last
        // removal, while earlier ones stay.
        failed.insert(failed.end(), edge, work.end());
        failed.insert(failed.end(), next.begin(), next.end());
        return;
      }
      mark.Keep();
      vertex = survivor;
      next.insert(next.end(), blocking.begin(), blocking.end());
    }
  }
}

// Adds the edges of the faces that went to `removed`.
bool RemoveSmallFacesOf(Tag edge, double tolerance, std::set<Tag>& removed) {
  std::vector<Tag> faces;
  bool all_done = !ToQKApi::Edge::AskFaces(edge, faces);
  for (Tag face : faces) {
    if (!IsSmall(face, tolerance)) continue;
    std::vector<Tag> edges;
    // Asked before the face goes, as it cannot be asked afterwards. All its edges are recorded,
    // including those that may live on in a neighbouring face, so being in `removed` does not
    // prove that an edge is dead.
    if (ToQKApi::Face::AskEdges(face, edges)) all_done = false;
    if (Remove(face, BehaviourVersion(), tolerance)) {
      removed.insert(edges.begin(), edges.end());
    } else {
      all_done = false;
    }
  }
  return all_done;
}

bool CollapseIntoEndVertex(Tag edge) {
  double length;
  Tag start, end;
  if (ToQKApi::Edge::FindLength(edge, length) || ToQKApi::Edge::AskVertexPair(edge, start, end))
    return false;
  // An edge closed on one vertex, or without vertices, has no two ends to bring together, which is
  // no failure.
  if (start == kNullTag || end == kNullTag || start == end) return true;
  // The length was read before the merge, while the edge could still be measured. It serves as the
  // tolerance for repairing `end`, because bringing the two ends together can displace geometry by
  // about that much.
  return !ToQKApi::Edge::MergeVertices(edge, start, /*adjust=*/false, /*optimise=*/false, 0) &&
         RepairEntityGeometry(end, length);
}

// Adds what was removed to make room to `removed`.
bool LoosenEdge(Tag edge, double tolerance, bool repair_failures, std::set<Tag>& removed) {
  std::set<Tag> blockers;
  const int code =
      ToQKApi::Edge::SetPrecisionRecorded(edge, tolerance, blockers, /*smooth_curves=*/true);
  // Only this error names edges whose removal can help. Any other error, or repair that is not
  // wanted or does not succeed, ends in the failure of the first attempt.
  if (code != QK_ERROR_blocked_by_short_edges || !repair_failures ||
      !RemoveSmallFacesAndCollapseEdges(blockers, tolerance)) {
    return code == QK_ERROR_none;
  }
  removed.insert(blockers.begin(), blockers.end());
  // If the edge was itself among the blockers, it has been dealt with and there is nothing left to
  // loosen, which counts as success.
  return blockers.contains(edge) ||
         !ToQKApi::Edge::SetPrecision(edge, tolerance, /*smooth_curves=*/true);
}

}  // namespace

bool SetEdgePrecisionWithSmallFaceRemoval(Tag edge, double precision, double tolerance, int version,
                                          bool smooth_curves) {
  // AskPrecision overwrites the parameter, so from here on `precision` is the edge's own value if
  // the one passed in was no more than the resolution.
  if (precision <= kLinearResolution && ToQKApi::Edge::AskPrecision(edge, precision)) return false;
  const auto set = [&](std::set<Tag>* blockers) {
    return !ToQKApi::Edge::SetPrecisionWithRetry(edge, std::max(precision, kLeastPrecision),
                                                 tolerance, nullptr, blockers, smooth_curves);
  };
  std::set<Tag> blockers;
  if (set(&blockers)) return true;
  // Without named blockers there is nothing to clear away, and a second attempt would only repeat
  // the first.
  if (blockers.empty()) return false;

  ScopedMark mark;
  const auto cleared = [&](Tag blocker) {
    // The edge may block itself, but it has to survive to take the precision, so it is not
    // removed.
    return blocker == edge || RemoveSmallFacesAtEdge(blocker, version, tolerance);
  };
  // A blocker that cannot be removed stops the work before the second attempt. The mark keeps the
  // removals only if that attempt succeeds as well.
  return mark.KeepIf(std::ranges::all_of(blockers, cleared) && set(nullptr));
}

bool RemoveSmallFacesAtEdge(Tag edge, int version, double tolerance, bool skip_length_test,
                            Tag* vertex, std::vector<Tag>* next_edges) {
  // Before release 33.1.4 the list is not emptied here, so entries that the caller left in it
  // remain.
  if (next_edges && VersionAtLeast(version, Release(33, 1, 4))) next_edges->clear();
  if (!IsEntity(edge)) return true;
  if (!skip_length_test && !IsNoLongerThan(edge, tolerance)) return false;

  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge, faces);
  bool face_removed = false;
  for (Tag face : faces) {
    int n_edges;
    if (ToQKApi::Face::CountEdges(face, n_edges) || n_edges > kFewEdges ||
        !IsSmall(face, tolerance))
      continue;
    std::vector<Tag> corners;
    // The corners have to be read while the face exists. Without `vertex` the list stays empty,
    // which also keeps the null pointer from being written through below.
    if (vertex) ToQKApi::Face::AskVertices(face, corners);
    if (!Remove(face, version, tolerance)) return false;
    face_removed = true;
    if (const auto survivor = std::ranges::find_if(corners, IsEntity); survivor != corners.end())
      *vertex = *survivor;
  }
  // Removing a face of one or two edges stands for removing the edge, so its vertices are not
  // merged as well.
  if (face_removed) return true;

  // The end vertex is merged away, so the start is the survivor, read while the edge can still be
  // asked.
  if (vertex) ToQKApi::Edge::AskEndVertex(edge, /*at_end=*/false, *vertex);
  return !ToQKApi::Edge::MergeVerticesAtEnd(edge, /*at_end=*/true, /*adjust=*/true,
                                            /*optimise=*/false, 0, next_edges);
}

bool RemoveSmallFacesAroundEdge(Tag edge, int version, double tolerance,
                                std::vector<Tag>& failed_edges) {
  failed_edges.clear();
  Tag vertex = kNullTag;
  std::vector<Tag> blocking;
  const bool removed = RemoveSmallFacesAtEdge(edge, version, tolerance, /*skip_length_test=*/false,
                                              &vertex, &blocking);
  if (blocking.empty()) return removed;
  if (removed) RemoveBlockingEdges(blocking, version, tolerance, vertex, failed_edges);
  // `vertex` may have changed during the removals. The ball is computed anew for the one that is
  // left, even if some blocking edges failed.
  if (PrecisionBall ball; VertexBallAll(vertex, ball.centre, ball.radius, /*stop_at_first=*/false))
    ball.GiveTo(vertex);
  return removed;
}

bool RemoveSmallFacesAndCollapseEdges(const std::set<Tag>& edges, double tolerance) {
  bool all_done = true;
  std::set<Tag> removed;
  for (Tag edge : edges) {
    // One that went with the face of an earlier edge has no faces to ask for, and is no failure.
    if (!removed.contains(edge) || IsEntity(edge))
      all_done &= RemoveSmallFacesOf(edge, tolerance, removed);
  }
  // Collapsing waits until the faces of every edge have been handled, so an edge that went with a
  // small face, its own or that of another edge, is skipped here.
  for (Tag edge : edges) {
    if (!removed.contains(edge)) all_done &= CollapseIntoEndVertex(edge);
  }
  return all_done;
}

bool ResetFaceEdgePrecisions(Tag face, double tolerance, bool include_below_tolerance,
                             bool repair_failures, const std::set<Tag>* only) {
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face, edges)) return false;
  bool all_set = true;
  std::set<Tag> removed;
  for (Tag edge : edges) {
    // The list of edges was read at the start, and loosening an earlier edge may since have
    // removed this one.
    if ((only && !only->contains(edge)) || removed.contains(edge)) continue;
    double precision = 0;
    if (ToQKApi::Edge::AskPrecision(edge, precision)) {
      all_set = false;
    } else if (precision <= QK_EXACT_PRECISION ||
               (include_below_tolerance && precision < tolerance)) {
      all_set &= LoosenEdge(edge, tolerance, repair_failures, removed);
    }
  }
  return all_set;
}

}  // namespace qmr
