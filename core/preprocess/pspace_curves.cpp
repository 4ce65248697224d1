// Parameter-space curves on every edge, by making the edges tolerant.
#include <optional>
#include <set>
#include <vector>

#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/rollback.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/preprocess/fault_watch.h"
#include "core/preprocess/preprocess_operations.h"
#include "core/preprocess/preprocess_options.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// From this release on, an edge of a removed face is passed over only when it has gone with it.
constexpr int kFirstAliveCheck = Release(16, 0);
// Precision calls for one edge, the first included.
constexpr int kPrecisionTries = 3;
constexpr double kCollapseRepair = 1e-4;

// Whether the edge no longer exists, or cannot be told to.
bool IsGone(Tag edge) {
  bool alive = false;
  return IsEntityBool(edge, alive) || !alive;
}

}  // namespace

bool QIM_PreProcessOperations::EnsurePspaceCurves(std::set<Tag>& failed, const std::set<Tag>* edges,
                                                  double tolerance) {
  const double tol = tolerance > 0 ? tolerance : options_->pspace_curve_tolerance;
  const bool strict = AsksStrictContinuity(*options_);
  const bool alive_check = VersionAtLeast(version_, kFirstAliveCheck);
  std::set<Tag> all_edges;
  if (!edges) {
    if (Body::AskEdgeSet(body_, all_edges)) return false;
    edges = &all_edges;
  }
  std::set<Tag> done;

  // Removes the small faces beside the entities in the way, and collapses the edges among them
  // that are left. Returns whether `edge` itself was among them.
  const auto clear_the_way = [&](Tag edge, const std::set<Tag>& problems) {
    for (Tag problem : problems) {
      if (done.contains(problem)) continue;
      std::vector<Tag> faces;
      Edge::AskFaces(problem, faces);
      for (Tag face : faces) {
        bool small = false;
        double size = 0;
        if (IsFaceSmall(face, tol, small, size) || !small) continue;
        std::vector<Tag> face_edges;
        Face::AskEdges(face, face_edges);
        RemoveSmallFace(face, version_, tol, true);
        for (Tag face_edge : face_edges)
          if (!alive_check || IsGone(face_edge)) done.insert(face_edge);
      }
    }
    for (Tag problem : problems) {
      Tag vertices[2] = {kNullTag, kNullTag};
      if (done.contains(problem) || Edge::AskVertices(problem, vertices) || !vertices[0] ||
          !vertices[1])
        continue;
      done.insert(problem);
      Edge::MergeVertices(problem, vertices[0], false, false, 0.0);
      RepairEntityGeometry(vertices[1], kCollapseRepair);
    }
    return problems.contains(edge);
  };

  for (Tag edge : *edges) {
    if (done.contains(edge)) continue;
    bool tolerant = false;
    if (Edge::IsTolerant(edge, tolerant)) continue;
    if (tolerant) {
      failed.insert(edge);
      continue;
    }
    // The kernel is asked to keep the edge clear of others: at the full precision an edge would
    // reach across features thinner than it (narrow steps, small clearances) and touch edges it
    // did not touch before. The curves it fits to the fins may still come out invalid, or kink
    // where the edge did (fins traced over a creased face). Such curves are undone and the edge
    // fails.
    std::set<Tag> problems;
    int code = QK_ERROR_none;
    bool kinked = false;
    {
      const std::optional<FaultTally> edge_faults = EdgeFaults(edge);
      ScopedMark first_try;
      code = Edge::SetPrecisionKeepingClear(edge, tol, problems, strict);
      if (code == QK_ERROR_none && edge_faults) {
        const std::optional<FaultTally> after = EdgeFaults(edge);
        kinked = !after || HasMoreOfSomeState(*edge_faults, *after);
      }
      if (kinked) first_try.RollBack();
      else first_try.Keep();
    }
    if (kinked) {
      failed.insert(edge);
      continue;
    }
    // Clearing the way may take away a feature that is real, only narrower than the precision.
    // Where what a try leaves is faultier than what was there, it is undone and the edge fails.
    for (int tries = 1; code == QK_ERROR_blocked_by_short_edges; ++tries) {
      if (tries == kPrecisionTries) {
        failed.insert(edge);
        break;
      }
      std::vector<Tag> place(problems.begin(), problems.end());
      place.push_back(edge);
      const std::set<Tag> done_before = done;
      bool swallowed = false;
      const bool stands = ChangeUnlessFaultier(
          true, [&] { return FaultWatch::AroundEdges(place); },
          [&] {
            swallowed = clear_the_way(edge, problems);
            if (!swallowed) {
              problems.clear();
              code = Edge::SetPrecisionKeepingClear(edge, tol, problems, false);
            }
            return Made{{edge}, {}};
          });
      if (!stands) {
        done = done_before;
        failed.insert(edge);
        break;
      }
      if (swallowed) break;
    }
    if (code != 0 && code != QK_ERROR_blocked_by_short_edges) failed.insert(edge);
  }
  for (Tag gone : done) failed.erase(gone);
  return true;
}

}  // namespace qmr
