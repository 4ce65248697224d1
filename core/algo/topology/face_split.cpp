/*
 * Cuts a face in two with an Euler operation and completes what that operation leaves open. It
 * makes a new edge and a new face; the edge's ends are then merged into one vertex, the new face
 * is given the old one's surface if it has none, and other loops are moved over on request. The
 * loops come last, because their points are tested against the new face once it has its surface.
 */
#include "core/algo/topology/face_split.h"

#include <cmath>
#include <vector>

#include "core/algo/face/region_separation.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The other loops of the face, with a point of each.
struct OtherLoops {
  // Parallel lists: points[i] lies on loops[i], and MoveLoopsInto matches them by index.
  std::vector<Tag> loops;
  std::vector<Vector3> points;
};

bool GatherOtherLoops(Tag face, Tag loop, OtherLoops& others) {
  std::vector<Tag> loops;
  if (Face::AskLoops(face, loops) != 0) return false;
  std::erase(loops, loop);
  for (Tag other : loops) {
    Vector3 point;
    if (!PointOnLoop(other, point)) return false;
    others.loops.push_back(other);
    others.points.push_back(point);
  }
  return true;
}

// Joins the ends of the new edge into its start vertex, and lets that grow to the tolerance.
bool PinchNewEdge(Tag edge, double tolerance) {
  Tag start;
  if (Edge::AskEndVertex(edge, /*at_end=*/false, start) != 0 ||
      Edge::MergeVerticesAtEnd(edge, /*at_end=*/true, /*adjust=*/true, /*optimise=*/false,
                               /*tolerance=*/0.0) != 0)
    return false;
  // Whether the ball can shrink again matters not: the split stands either way.
  if (std::abs(tolerance) >= kLinearResolution) OptimiseVertex(start, tolerance);
  return true;
}

// A surface that the new face already has is left alone. If the old face has none either, the new
// one stays bare and that counts as success.
bool GiveSurfaceOf(Tag face, Tag new_face) {
  Tag surf;
  bool sense;
  if (Face::AskSurf(new_face, surf) != 0) return false;
  if (surf != kNullTag) return true;
  if (Face::AskOrientedSurfSense(face, surf, sense) != 0) return false;
  return surf == kNullTag || Face::AttachSurf(new_face, surf, sense) == 0;
}

bool MoveLoopsInto(Tag new_face, const OtherLoops& others) {
  std::vector<Tag> topols;
  if (Face::ContainsPositions(new_face, others.points, topols, /*on_surf=*/true) != 0) return false;
  bool ok = true;
  // One point decides for its whole loop: with two holes, and only the first one's point in the
  // new face, only that hole moves. A failed transfer does not stop the later ones.
  for (size_t i = 0; i < others.loops.size() && i < topols.size(); ++i) {
    if (topols[i] == new_face) ok = Loop::EulerTransfer(others.loops[i], new_face) == 0 && ok;
  }
  return ok;
}

}  // namespace

bool SplitFaceByEdge(Tag fin_1, Tag fin_2, double tolerance, Tag& new_face, bool move_loops) {
  new_face = kNullTag;
  Tag face = kNullTag, loop = kNullTag;
  int n_loops = 0;
  bool ok = Fin::AskFace(fin_1, face) == 0 && Face::CountLoops(face, n_loops) == 0 &&
            Fin::AskLoop(fin_1, loop) == 0;
  // A face with a single loop has no others to carry over, so no points are gathered.
  const bool moving = move_loops && n_loops >= 2;
  OtherLoops others;
  if (ok && moving) ok = GatherOtherLoops(face, loop, others);

  Tag edge = kNullTag;
  if (Loop::EulerMakeEdgeFace(loop, fin_1, fin_2, new_face, edge) != 0) return false;
  if (edge != kNullTag && !PinchNewEdge(edge, tolerance)) return false;
  if (!ok) return false;
  if (new_face != kNullTag && !GiveSurfaceOf(face, new_face)) return false;
  return !moving || MoveLoopsInto(new_face, others);
}

}  // namespace qmr
