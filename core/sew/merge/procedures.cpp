/*
 * Merges two edges by a way that depends on how many vertices they share. Laminar pairs are
 * knitted in one call. For the others, edges that share no vertex first get a face between them,
 * which turns them into the case with both ends shared, where that face is removed; edges with one
 * common vertex are zipped, or have their far ends brought together. Each change is recorded after
 * the kernel has made it, except where an existing link is about to be collapsed.
 */
#include "core/sew/merge/procedures.h"

#include <algorithm>

#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/sew/merge/edge_pair.h"
#include "core/sew/merge/euler_steps.h"

namespace qmr {
namespace {

constexpr int kBothEndsShared = 2;

// For edges that share no vertex.
int MakeFaceBetween(Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  const Tag face = FindCommonFace(edge_1, edge_2);
  return face == kNullTag ? kMergeNoCommonFace : ConnectEdgeEnds(face, edge_1, edge_2, changes);
}

// A new face without a surface takes the two fins at the vertex, and `link` closes it.
bool CutOffCorner(Tag vertex, Tag loop, Tag& link, MergeChangeLists& changes) {
  Tag face = kNullTag, arriving, leaving, before = kNullTag, corner = kNullTag;
  // With fins p, a, b in a row and the vertex between a and b, `before` is p and `leaving` is b.
  // The new edge joins the end of p to the end of b, so that a, b and the new edge bound the
  // corner.
  if (ToQKApi::Loop::AskFace(loop, face) || FindFinsAtVertex(vertex, loop, arriving, leaving) ||
      ToQKApi::Fin::AskPreviousInLoop(arriving, before) ||
      ToQKApi::Loop::EulerMakeEdgeFace(loop, before, leaving, corner, link))
    return false;
  changes.RecordCreatedFace(corner, face);
  return true;
}

int UnslitCommonFace(Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  const Tag face = FindCommonFace(edge_1, edge_2);
  // A missing face is a kernel failure here and not kMergeNoCommonFace: edges that share both
  // ends, or were just connected, are expected to have one.
  if (face == kNullTag || ToQKApi::Face::Unslit(face, 0)) return kMergeKernelFailure;
  changes.RecordDeletedFace(face);
  return kMerged;
}

}  // namespace

int MergeLaminarPair(Tag edge_1, Tag edge_2, bool allow_common_face, MergeChangeLists& changes) {
  const int shared = CountSharedVertices(edge_1, edge_2);
  if (shared > kBothEndsShared) return kMergeBadPattern;
  // Only a pair with exactly one common vertex is refused for lying on one face; with none or two
  // shared, it is knitted all the same.
  if (shared == 1 && !allow_common_face && FindCommonFace(edge_1, edge_2) != kNullTag)
    return kMergeWithinOneFace;
  if (ToQKApi::Edge::ApplyKnitPattern(edge_1, edge_2)) return kMergeKernelFailure;
  changes.RecordDeletedEdge(edge_2);
  return kMerged;
}

int MergeLaminarWithManifold(Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  switch (CountSharedVertices(edge_1, edge_2)) {
    case 0:
      if (int code = MakeFaceBetween(edge_1, edge_2, changes)) return code;
      // The ends are now joined, so the edges bound a face by themselves, just as if they had
      // shared both vertices from the start.
      [[fallthrough]];
    case kBothEndsShared:
      return DeleteLaminarEdgeFace(edge_1, edge_2, changes);
    case 1:
      return MergeAtSharedVertex(edge_1, edge_2, changes);
    default:
      return kMergeBadPattern;
  }
}

int MergeManifoldPair(Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  switch (CountSharedVertices(edge_1, edge_2)) {
    case 0:
      if (int code = MakeFaceBetween(edge_1, edge_2, changes)) return code;
      [[fallthrough]];
    case kBothEndsShared:
      return UnslitCommonFace(edge_1, edge_2, changes);
    case 1:
      if (ToQKApi::Edge::EulerCloseZip(edge_1, edge_2)) return kMergeKernelFailure;
      changes.RecordDeletedEdge(edge_2);
      return kMerged;
    default:
      return kMergeBadPattern;
  }
}

int DeleteLaminarEdgeFace(Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  std::vector<Tag> faces, other_faces;
  ToQKApi::Edge::AskFaces(edge_1, faces);
  ToQKApi::Edge::AskFaces(edge_2, other_faces);
  const Tag laminar = faces.size() == 1 ? edge_1 : edge_2;
  // After this, `faces` belongs to the laminar edge. If edge_1 has {A, B} and edge_2 has {A}, the
  // lists are swapped, A is found among {A, B} and deleted, and edge_1 stays on B.
  if (laminar == edge_2) std::swap(faces, other_faces);
  if (faces.size() != 1 || std::ranges::count(other_faces, faces.front()) == 0 ||
      ToQKApi::Face::DeleteFromSheet(faces.front(), /*keep_together=*/false,
                                     /*allow_last_face=*/false))
    return kMergeKernelFailure;
  changes.RecordDeletedEdge(laminar);
  changes.RecordDeletedFace(faces.front());
  return kMerged;
}

int MergeAtSharedVertex(Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  std::vector<Tag> loops;
  if (FindSharedLoops(edge_1, edge_2, loops) == 0) return kMergeNoCommonFace;
  const Tag loop = loops.front();
  Tag ends_1[2], ends_2[2];
  // Exactly one pair of ends may match. Index 0 then holds the shared vertex and index 1 the far
  // end of each edge.
  if (loops.size() > 1 || PairEdgeEnds(edge_1, edge_2, ends_1, ends_2) != 1)
    return kMergeKernelFailure;
  Tag link = FindStraightLink(ends_1[1], edge_1, ends_2[1], edge_2, loop);
  // Recorded before CutOffCorner can set `link`, so that only an edge that was already in the
  // model is listed as deleted. One made for the cut comes and goes within this merge.
  changes.RecordDeletedEdge(link);
  if (link == kNullTag && !CutOffCorner(ends_1[0], loop, link, changes)) return kMergeKernelFailure;
  // Collapsing the link brings the far ends together; the edges then bound a face by themselves,
  // as DeleteLaminarEdgeFace requires.
  CollapseEdgeToMidpoint(link);
  return DeleteLaminarEdgeFace(edge_1, edge_2, changes);
}

}  // namespace qmr
