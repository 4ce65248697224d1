// The actions that follow a loop rebuild: cutting the face, zipping stretches that run together,
// sliding a vertex, and removing the short edges and slivers that a break leaves.
#include <algorithm>
#include <vector>

#include "core/algo/curve/vertex_bridge.h"
#include "core/algo/edge/edge_precision.h"
#include "core/algo/edge/edge_repair.h"
#include "core/algo/edge/knit.h"
#include "core/algo/edge/small_faces.h"
#include "core/algo/query/lengths.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/topology/face_split.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/features/narrow/gash_manager.h"
#include "core/features/slivers/sliver_face_record.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "core/qd/qd_face.h"
#include "core/sew/merge/zip.h"

namespace qmr {
namespace {

// Returned by RemoveShortEdge, TidyAfterRepair and ApplyCutNext when an action must not go ahead.
// It is kept apart from 0 for done and from the 1 that RemoveShortEdge gives when a step fails.
constexpr int kRefused = 2;
// These four are version gates, compared with version_ through VersionAtLeast, so a run set to an
// older version keeps the older behaviour. Moving one changes results for the versions in between.
constexpr int kNewSliverRemoval = Release(28, 1);
constexpr int kSheetDeleteOptions = Release(33, 1, 1);
constexpr int kPrecisionMerge = Release(33, 1, 1);
constexpr int kSliverCheckFaults = Release(30, 0);
constexpr double kMinUnslitTolerance = 5e-8;
constexpr double kUnslitGapShare = 0.33;
constexpr double kSliverWidthFactor = 1.5;
constexpr double kSliverAspectBound = 0.25;
constexpr double kMinResetPrecision = 1e-8;
constexpr double kSlideSphereRadius = 1e-8;
constexpr int kShortEdgeChords = 21;

// The previous fin ends at the vertex where the given fin starts. The cuts below use this to name
// the start of a stretch by a fin that ends there.
Tag PreviousFin(Tag fin) {
  Tag previous = kNullTag;
  ToQKApi::Fin::AskPreviousInLoop(fin, previous);
  return previous;
}

bool IsOnlyFaceOfBody(Tag face) {
  Tag body;
  int count = 0;
  return ToQKApi::Face::AskBody(face, body) == 0 && ToQKApi::Body::CountFaces(body, count) == 0 &&
         count == 1;
}

// True when a side has some typed fins but not all of them. With 3 fins on a side, 1 typed fin
// gives true, while 0 or 3 give false. Each side is judged by itself, so one fully typed side
// facing an untyped one is not mixed.
bool Mixed(const LoopRepairAction& action) {
  for (int side = 0; side < 2; ++side)
    if (action.typed_fin_count[side] > 0 && action.typed_fin_count[side] != action.fin_count[side])
      return true;
  return false;
}

// At least one side is typed, and every side with typed fins is typed throughout. It is weaker
// than AllTyped, which wants both sides.
bool SomeTyped(const LoopRepairAction& action) {
  return !Mixed(action) && (action.typed_fin_count[0] > 0 || action.typed_fin_count[1] > 0);
}

bool AllTyped(const LoopRepairAction& action) {
  return action.fin_count[0] == action.typed_fin_count[0] &&
         action.fin_count[1] == action.typed_fin_count[1];
}

// One fin faces one fin, the case where a pair of edges can be handled directly without walking a
// chain.
bool Single(const LoopRepairAction& action) {
  return action.fin_count[0] == 1 && action.fin_count[1] == 1;
}

}  // namespace

double QD_RepairBody::EffectiveGap(const LoopRepairAction& action) const {
  const double larger = std::max(action.max_precision[0], action.max_precision[1]);
  const double smaller = std::min(action.max_precision[0], action.max_precision[1]);
  return std::max(0.0, action.max_gap - (larger + smaller));
}

// True only when the body of face_ is a sheet and each edge of face_ carries the type token. A
// query that fails counts as false, so the caller then leaves the new piece in place.
bool QD_RepairBody::SheetTest() {
  Tag body;
  bool sheet = false;
  int count = 1;
  return ToQKApi::Face::AskBody(face_, body) == 0 && ToQKApi::Body::IsSheet(body, sheet) == 0 &&
         sheet && ToQKApi::Face::CountEdgesWithoutTypeToken(face_, count) == 0 && count == 0;
}

// Gets rid of the strip between two stretches in one of three ways. If a side is typed, the strip
// is deleted from the sheet. If neither is and a side has several fins, it goes through sliver
// removal. One untyped fin against another is closed by unslitting the face. The return value is 0
// on each path and does not tell whether the kernel call succeeded.
int QD_RepairBody::CloseCutFace(const LoopRepairAction& action, Tag face, int kind) {
  if (SomeTyped(action)) {
    if (kind == kCloseLoopFace && VersionAtLeast(version_, kNewSliverRemoval)) {
      ToQKApi::Face::DeleteFromSheet(face, true, false);
    } else {
      ToQKApi::Face::DeleteFromSheetBody(
          face, kind == kCutStretches && VersionAtLeast(version_, kSheetDeleteOptions));
    }
  } else if (!Single(action)) {
    RemoveSliverFace(face, action.max_gap,
                     kind == kCloseLoopFace && VersionAtLeast(version_, kSliverCheckFaults));
  } else {
    // A third of the gap, but not less than 5e-8. A gap of 1e-6 gives 3.3e-7, while a gap of 1e-7
    // would give 3.3e-8 and is raised to 5e-8.
    ToQKApi::Face::Unslit(face, std::max(kMinUnslitTolerance, kUnslitGapShare * action.max_gap));
  }
  return 0;
}

// Closes two typed stretches without making a face. Several fins on a side go to ZipStretches, and
// a single pair is knitted directly at repair_tolerance_. The result is 0 even when the knit does
// not take place, so callers can't use it to detect that.
int QD_RepairBody::KnitOrZip(const LoopRepairAction& action) {
  if (!Single(action)) {
    ZipStretches(action.stretch[0], action.stretch[1], action.stretch[2], action.stretch[3],
                 action.max_gap);
    return 0;
  }
  Tag edge_1, edge_3;
  if (ToQKApi::Fin::AskEdge(action.stretch[0], edge_1) != 0 ||
      ToQKApi::Fin::AskEdge(action.stretch[2], edge_3) != 0 ||
      !KnitEdgesAtTolerance(edge_1, edge_3, repair_tolerance_, true, true, false))
    return 0;
  Tag vertices[2];
  // The knit can leave the vertices off the joined geometry, so they are repaired before the
  // precision of the edge is reset. An edge without vertices gives null tags, which are skipped.
  if (ToQKApi::Edge::AskVertices(edge_1, vertices) == 0)
    for (Tag vertex : vertices)
      if (vertex != kNullTag) RepairEntityGeometry(vertex, repair_tolerance_);
  TryResetEdgePrecision(edge_1, kMinResetPrecision, repair_tolerance_);
  return 0;
}

// Carries out one action chosen by the loop repair. A refusal gives kRefused. A kernel query that
// fails mostly just leaves the switch, and the result is then 0. new_face starts as null and is
// set only by the kinds that hand a cut-off face back to the caller.
int QD_RepairBody::TidyAfterRepair(LoopRepairAction& action, Tag& new_face) {
  new_face = kNullTag;
  // A cut that fails leaves a half-made edge and face for its caller to roll back, so any failed
  // cut refuses the action and the step is undone.
  bool cut_failed = false;
  // Each cut goes through here so that a failure is remembered in cut_failed even when the case
  // simply breaks afterwards. The last line of the method turns that into a refusal.
  const auto cut = [&](Tag fin_1, Tag fin_2, double tolerance, bool move_loops, Tag& made) {
    made = kNullTag;
    if (SplitFaceByEdge(fin_1, fin_2, tolerance, made, move_loops)) return true;
    cut_failed = true;
    return false;
  };
  const auto flip = [&](Tag face) {
    if (face != kNullTag) FlipFaceSurfaceSense(face, version_, true, false);
  };
  const auto sliver_test = [&](Tag face) {
    double width = 0;
    if (face != kNullTag && QD_Face(face).IsSliver(repair_tolerance_, width))
      RemoveSliverFace(face, width, true);
  };
  // The limit is tested on the gap left after the precisions, so wide tolerant edges may lie
  // further apart than repair_tolerance_ and still be accepted.
  const auto gap_refused = [&] { return EffectiveGap(action) > repair_tolerance_; };
  // s1 and s2 are the first and last fins of one stretch, s4 and s3 those of the other. The two
  // run in opposite directions, so the start of s1 faces the end of s3 and the end of s2 faces the
  // start of s4.
  const Tag& s1 = action.stretch[0];
  const Tag& s2 = action.stretch[1];
  const Tag& s3 = action.stretch[2];
  const Tag& s4 = action.stretch[3];

  int result = 0;
  switch (action.kind) {
    case kCutAcross: {
      Tag face;
      if (ToQKApi::Fin::AskFace(action.tag1, face) == 0)
        cut(action.tag1, action.tag2, tolerance_, true, new_face);
      break;
    }
    case kJoinVertices:
    case kJoinAdjacentVertices: {
      bool laminar_a = false, laminar_b = false;
      if (ToQKApi::Fin::EdgeHasTypeToken(action.tag1, laminar_a) != 0 ||
          ToQKApi::Fin::EdgeHasTypeToken(action.tag2, laminar_b) != 0)
        break;
      // Both edges must carry the type token before their vertices are zipped. A lacking token
      // refuses the action, whereas a failed query above only leaves it undone.
      if (!laminar_a || !laminar_b) return kRefused;
      Tag survivor = kNullTag;
      if (ZipVertexPair(action.tag3, action.tag4, &survivor) && survivor != kNullTag)
        RepairEntityGeometry(survivor, repair_tolerance_);
      break;
    }
    // Two cuts isolate the strip between the stretches. The first joins the end of s2 to the start
    // of s4, and the second joins the start of s1 to the end of s3. The second runs only if the
    // first worked, and its face is the one closed, while new_face keeps the result of the first.
    case kCutStretches: {
      if (gap_refused() || Mixed(action)) return kRefused;
      Tag face;
      if (cut(s2, PreviousFin(s4), tolerance_, true, new_face) &&
          cut(PreviousFin(s1), s3, tolerance_, false, face))
        CloseCutFace(action, face, action.kind);
      break;
    }
    case kZipStretches:
    case kWrapZip:
      // Zipping joins edges pairwise, so every fin on both sides must be typed. The cutting kinds
      // only ask that neither side is mixed.
      if (gap_refused() || !AllTyped(action)) return kRefused;
      KnitOrZip(action);
      break;
    case kCutFlipSeparate:
    case kCutSeparate: {
      const bool flip_it = action.kind == kCutFlipSeparate;
      // The test must come before the cut, because the cut adds an edge to face_ and the test
      // counts its edges without the token.
      const bool sheet = SheetTest();
      // The fin order here is the opposite of the one in the sliver kinds below: an action that is
      // not reversed cuts from tag2 to tag1 here and from tag1 to tag2 there.
      const Tag first = action.reversed ? action.tag1 : action.tag2;
      const Tag second = action.reversed ? action.tag2 : action.tag1;
      if (!cut(first, second, repair_tolerance_, !flip_it, new_face)) break;
      if (flip_it) flip(new_face);
      if (sheet) SeparateSheetPiece(face_, new_face, flip_it);
      break;
    }
    case kCutSliver:
    case kCutFlipSliver: {
      const bool flip_it = action.kind == kCutFlipSliver;
      const Tag first = action.reversed ? action.tag2 : action.tag1;
      const Tag second = action.reversed ? action.tag1 : action.tag2;
      if (!cut(first, second, repair_tolerance_, !flip_it, new_face)) break;
      if (flip_it) flip(new_face);
      sliver_test(new_face);
      break;
    }
    case kJoinLoops: {
      // The merge at the start takes the start vertex away with the edge; the end one stays.
      Tag edge, survivor;
      if (ToQKApi::Loop::EulerDeleteMakeEdge(action.tag1, action.tag2, edge) != 0 ||
          ToQKApi::Edge::AskEndVertex(edge, true, survivor) != 0)
        break;
      ToQKApi::Edge::MergeVerticesAtEnd(edge, false, true, true, 0);
      OptimiseVertex(survivor, repair_tolerance_);
      break;
    }
    // Works like kCutStretches, but the first joint is an edge that merges two loops into one, so
    // no face comes from it. Its ends are then merged, and a single cut at the start of s1 is
    // enough to isolate the strip. new_face stays null.
    case kJoinLoopsStretches: {
      if (gap_refused() || Mixed(action)) return kRefused;
      Tag edge, face;
      if (ToQKApi::Loop::EulerDeleteMakeEdge(s2, PreviousFin(s4), edge) != 0) break;
      ToQKApi::Edge::MergeVerticesAtEnd(edge, true, true, true, 0);
      if (cut(PreviousFin(s1), s3, tolerance_, false, face))
        CloseCutFace(action, face, action.kind);
      break;
    }
    case kCutBeforeBreak:
      cut(PreviousFin(action.tag1), action.tag2, tolerance_, true, new_face);
      break;
    // Only the start of s1 and the end of s3 are joined by a cut. The face it makes is closed at
    // once and is not handed back through new_face.
    case kWrapCut: {
      if (gap_refused() || Mixed(action)) return kRefused;
      Tag face;
      if (cut(PreviousFin(s1), s3, tolerance_, false, face))
        CloseCutFace(action, face, action.kind);
      break;
    }
    case kShortEdges: {
      Tag edge_1 = kNullTag, edge_2 = kNullTag;
      if (action.tag1 != kNullTag) ToQKApi::Fin::AskEdge(action.tag1, edge_1);
      if (action.tag2 != kNullTag) ToQKApi::Fin::AskEdge(action.tag2, edge_2);
      // With two edges the sum of the lengths must fit the tolerance. At a tolerance of 0.01,
      // lengths 0.006 and 0.005 are refused although each would pass alone. The second edge is
      // touched only when the first was removed.
      if (edge_1 != kNullTag && edge_2 != kNullTag) {
        double length_1 = 0, length_2 = 0;
        if (!ApproxEdgeLengthByChords(edge_1, length_1, kShortEdgeChords) ||
            !ApproxEdgeLengthByChords(edge_2, length_2, kShortEdgeChords) ||
            length_1 + length_2 > repair_tolerance_)
          return kRefused;
        if (RemoveShortEdge(edge_1, repair_tolerance_) == 0)
          RemoveShortEdge(edge_2, repair_tolerance_);
      } else if (edge_1 != kNullTag || edge_2 != kNullTag) {
        // A lone edge needs no length test here, since RemoveShortEdge makes its own. A refusal
        // from it is not passed on.
        RemoveShortEdge(edge_1 != kNullTag ? edge_1 : edge_2, repair_tolerance_);
      } else {
        return kRefused;
      }
      break;
    }
    case kSlideVertex: {
      // Exactly one of the two vertices must be given. Both or neither is refused, as it would not
      // be clear which one slides.
      if ((action.tag3 != kNullTag) == (action.tag4 != kNullTag)) return kRefused;
      const Tag vertex = action.tag3 != kNullTag ? action.tag3 : action.tag4;
      // The repair comes first because it may change the position and precision that are read next
      // and that the growth limit is measured from.
      RepairEntityGeometry(vertex, repair_tolerance_);
      Vector3 at, centre;
      double precision, radius;
      if (ToQKApi::Vertex::AskPositionAndPrecision(vertex, at, precision) != 0 ||
          !SphereEnclosingTwoSpheres(at, precision, action.position, kSlideSphereRadius, centre,
                                     radius))
        break;
      // The new sphere covers the old one and a tiny sphere at the target, and only its growth is
      // limited. With precision 1e-5 and a target 4e-5 away, the smallest enclosing radius is
      // about 2.5e-5, a growth of 1.5e-5. If that exceeds repair_tolerance_, the vertex stays
      // where it is.
      if (radius - precision <= repair_tolerance_)
        ToQKApi::Vertex::SetPrecision(vertex, centre, radius);
      break;
    }
    case kCutNext:
    case kCutNextFlipSeparate:
    case kCutNextFlip:
    case kCutNextSeparate:
      result = ApplyCutNext(action, new_face);
      break;
    case kCloseLoopFace: {
      if (gap_refused() || Mixed(action)) return kRefused;
      Tag loop, face;
      if (ToQKApi::Fin::AskLoop(s1, loop) != 0 || ToQKApi::Loop::AskFace(loop, face) != 0) break;
      // Closing the face takes it out of its body, so the last face of a body is refused.
      if (IsOnlyFaceOfBody(face)) return kRefused;
      CloseCutFace(action, face, action.kind);
      break;
    }
    case kZipLoop: {
      if (gap_refused() || !AllTyped(action)) return kRefused;
      Tag loop;
      ToQKApi::Fin::AskLoop(action.tag1, loop);
      KnitOrZip(action);
      break;
    }
    case kOptimiseLoop: {
      Tag loop;
      std::vector<Tag> edges;
      bool changed = false;
      if (ToQKApi::Fin::AskLoop(action.tag1, loop) == 0 &&
          ToQKApi::Loop::AskEdges(loop, edges) == 0)
        OptimiseEdgeAndVertexPrecisions(edges, changed);
      break;
    }
    case kUnslitSmallLoop: {
      Tag face, edge;
      if (ToQKApi::Fin::AskFace(action.tag1, face) != 0) break;
      if (IsOnlyFaceOfBody(face)) return kRefused;
      if (ToQKApi::Fin::AskEdge(action.tag1, edge) == 0 &&
          ToQKApi::Face::EulerUnslit(face, edge) == 0)
        ToQKApi::Edge::MergeVerticesAtEnd(edge, true, true, true, tolerance_);
      break;
    }
    case kDeleteIsolatedLoop:
      ToQKApi::Loop::EulerDeleteIsolated(action.tag5);
      break;
    case kWideVertices:
      // tag4 is looked at only when tag3 is given, so a single vertex has to be passed in tag3.
      if (action.tag3 != kNullTag) {
        BridgeTolerantVertexGap(action.tag3, tolerance_, version_);
        if (action.tag4 != kNullTag) BridgeTolerantVertexGap(action.tag4, tolerance_, version_);
      }
      break;
    default:
      return kRefused;
  }
  return cut_failed ? kRefused : result;
}

// Cuts between the start of tag1 and the end of tag2, then deals with the piece. If the two fins
// already met, the strip between them is closed or zipped. Otherwise the piece is tested as a
// sliver or moved to its own sheet, depending on the kind.
int QD_RepairBody::ApplyCutNext(LoopRepairAction& action, Tag& new_face) {
  const int kind = action.kind;
  const bool separating = kind == kCutNextFlipSeparate || kind == kCutNextSeparate;
  bool met = false, sheet = false, cut_failed = false;
  double gap = 0;
  if (kind != kCutNextFlip) {
    Tag loop;
    int fins = 0;
    // The meeting test is made only on loops with more than 4 fins and is skipped for
    // kCutNextFlip. In the other cases met stays false and the plain handling at the end applies.
    if (ToQKApi::Fin::AskLoop(action.tag1, loop) == 0 &&
        ToQKApi::Loop::CountFins(loop, fins) == 0 && fins > 4)
      FinsMeet(action.tag1, action.tag2, met, repair_tolerance_, nullptr, &gap);
    if (separating) sheet = SheetTest();
  }
  // Taken before the cut, since the cut changes which fin comes before tag1.
  const Tag before = PreviousFin(action.tag1);
  Tag first = before, second = action.tag2;
  bool move_loops = false;
  switch (kind) {
    case kCutNext:
      move_loops = true;
      break;
    case kCutNextFlipSeparate:
      first = action.tag2;
      second = before;
      break;
    default:
      break;
  }
  // Reversal swaps whatever order the switch chose. A reversed kCutNextFlipSeparate thus returns
  // to before then tag2, while kCutNextSeparate ignores the flag.
  if (action.reversed && kind != kCutNextSeparate) std::swap(first, second);
  new_face = kNullTag;
  if (!SplitFaceByEdge(first, second, repair_tolerance_, new_face, move_loops)) cut_failed = true;
  if (!cut_failed && (kind == kCutNextFlipSeparate || kind == kCutNextFlip))
    FlipFaceSurfaceSense(new_face, version_, true, false);
  if (cut_failed) return kRefused;

  if (met) {
    // A copy is used so that the caller's action keeps its own stretches, counts and kind. Each
    // stretch is one fin, so its first and last fins are the same.
    LoopRepairAction stretch = action;
    stretch.stretch[0] = stretch.stretch[1] = action.tag1;
    stretch.stretch[2] = stretch.stretch[3] = action.tag2;
    stretch.max_gap = gap;
    ScanFinChain(action.tag1, action.tag1, stretch.fin_count[0], stretch.typed_fin_count[0],
                 stretch.max_precision[0]);
    ScanFinChain(action.tag2, action.tag2, stretch.fin_count[1], stretch.typed_fin_count[1],
                 stretch.max_precision[1]);
    // Both possible kinds are handled directly in TidyAfterRepair and do not lead back here, so
    // the recursion is one level deep.
    stretch.kind = kind == kCutNext && action.reversed ? kZipLoop : kCloseLoopFace;
    Tag ignored;
    const int code = TidyAfterRepair(stretch, ignored);
    // After a result of 0 the piece counts as dealt with, so its tag is cleared and the caller
    // won't work on it. On a refusal the cut is kept, and a separating kind falls back to moving
    // the piece to its own sheet.
    if (code == 0) new_face = kNullTag;
    if (code == kRefused && separating && sheet)
      SeparateSheetPiece(face_, new_face, kind == kCutNextFlipSeparate);
  } else if (kind == kCutNext || kind == kCutNextFlip) {
    double width = 0;
    if (new_face != kNullTag && QD_Face(new_face).IsSliver(repair_tolerance_, width))
      RemoveSliverFace(new_face, width, true);
  } else if (sheet) {
    SeparateSheetPiece(face_, new_face, kind == kCutNextFlipSeparate);
  }
  return 0;
}

// Zips two facing chains by first joining their end vertices and then handing the edges between to
// the gash manager as one feature. True only when the manager reports kPassDone.
bool QD_RepairBody::ZipStretches(Tag s1, Tag s2, Tag s3, Tag s4, double gap) {
  Tag start_1, end_2, end_3, start_4;
  if (ToQKApi::Fin::AskEndVertex(s1, false, start_1) != 0 ||
      ToQKApi::Fin::AskEndVertex(s2, true, end_2) != 0 ||
      ToQKApi::Fin::AskEndVertex(s3, true, end_3) != 0 ||
      ToQKApi::Fin::AskEndVertex(s4, false, start_4) != 0)
    return false;
  for (auto [a, b] : {std::pair{start_1, end_3}, std::pair{end_2, start_4}}) {
    // A pair that already shares its vertex needs no zip, as when the stretches meet at one end.
    if (a == b) continue;
    Tag survivor = kNullTag;
    if (!ZipVertexPair(a, b, &survivor)) return false;
    if (survivor != kNullTag) RepairEntityGeometry(survivor, repair_tolerance_);
  }
  std::vector<Tag> inward, outward;
  // The second chain is walked from s4 to s3 because s4 is its first fin in loop order.
  if (!ChainEdges(s1, s2, true, inward) || !ChainEdges(s4, s3, true, outward)) return false;
  NarrowFeature gash(version_);
  if (!gash.SetFromSides({}, {}, inward, outward, gap)) return false;
  GashManager manager(repair_tolerance_, {gash}, version_);
  return manager.RemoveFeatures() == NarrowFeatureManager::kPassDone;
}

// Collects the edges from first to last in loop order. If first equals last, the result is one
// edge with include_last and none without it. Coming back to first without meeting last means that
// last is not in the loop, and gives false with edges partly filled.
bool QD_RepairBody::ChainEdges(Tag first, Tag last, bool include_last, std::vector<Tag>& edges) {
  edges.clear();
  for (Tag fin = first;;) {
    Tag edge;
    if (fin != last || include_last) {
      if (ToQKApi::Fin::AskEdge(fin, edge) != 0) return false;
      edges.push_back(edge);
    }
    if (fin == last) return true;
    if (ToQKApi::Fin::AskNextInLoop(fin, fin) != 0 || fin == first) return false;
  }
}

// Older versions take the single-face routine, where check_faults has no effect. Newer ones search
// for a feature up to 1.5 times the measured width, which leaves room for a strip slightly wider
// than measured.
bool QD_RepairBody::RemoveSliverFace(Tag face, double width, bool check_faults) {
  if (!VersionAtLeast(version_, kNewSliverRemoval)) return RemoveSliverFaceOld(face, width);
  const Tag faces[] = {face};
  FaceNarrowFeatureManager manager(faces, kSliverWidthFactor * width, kSliverAspectBound, version_);
  manager.check_faults = check_faults;
  manager.FindFeatures();
  return manager.RemoveFeatures() == NarrowFeatureManager::kPassDone;
}

bool QD_RepairBody::RemoveSliverFaceOld(Tag face, double width) {
  int loops = 0;
  double precision = 0;
  if (ToQKApi::Face::CountLoops(face, loops) != 0 || loops != 1 ||
      ToQKApi::Face::FindMaxPrecision(face, precision) != 0)
    return false;
  // Scaled to the face and capped by repair_tolerance_. Precision 1e-5 and width 3e-5 give 2 *
  // (2e-5 + 3e-5) = 1e-4. Only faces with a single loop get this far.
  const double tolerance = std::min(repair_tolerance_, 2 * (2 * precision + width));
  std::vector<Tag> touched;
  const int code =
      RemoveSliver(SliverFaceRecord(face, tolerance, version_, {true, true, true}), touched);
  std::vector<Tag> vertices;
  ToQKApi::Edge::AskVerticesOfEdges(touched, vertices);
  for (Tag edge : touched) EdgePrecisionCanBeReduced(edge, version_);
  for (Tag vertex : vertices) ToQKApi::Vertex::OptimisePrecision(vertex, false, true);
  return code == 0;
}

// Gives 0 when done, kRefused when the edge is longer than tolerance, and 1 when its length can't
// be measured or the last step fails.
int QD_RepairBody::RemoveShortEdge(Tag edge, double tolerance) {
  double length = 0;
  if (!ApproxEdgeLengthByChords(edge, length, kShortEdgeChords)) return 1;
  if (length > tolerance) return kRefused;
  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge, faces);
  // Small faces bounded by just two edges are removed before the edge itself is dealt with.
  for (Tag face : faces) {
    std::vector<Tag> edges;
    bool small = false;
    double size = 0;
    if (ToQKApi::Face::AskEdges(face, edges) == 0 && edges.size() == 2 &&
        IsFaceSmall(face, tolerance, small, size) == 0 && small)
      RemoveSmallFace(face, version_, tolerance, true);
  }
  if (VersionAtLeast(version_, kPrecisionMerge)) {
    std::vector<Tag> failed;
    return RemoveSmallFacesAroundEdge(edge, version_, tolerance, failed) ? 0 : 1;
  }
  return ToQKApi::Edge::MergeVerticesAtEnd(edge, true, true, true, tolerance) == 0 ? 0 : 1;
}

// Moves new_face out of the sheet into a body of its own, then combines that body into the region
// of the shell. On success new_face holds the tag of the face in the new piece, because the old
// face has been deleted.
bool QD_RepairBody::SeparateSheetPiece(Tag face, Tag& new_face, bool reverse) {
  Tag shells[2], piece, region;
  // The sheet body has to be made before the face is deleted, as it is made from that face. Both
  // sides of the face must lie on the same shell, otherwise nothing is changed.
  if (new_face == kNullTag || ToQKApi::Face::AskShells(face, shells) != 0 ||
      shells[0] != shells[1] || ToQKApi::Face::MakeSheetBodyOfFace(new_face, piece) != 0 ||
      ToQKApi::Face::DeleteFromSheetBody(new_face, false) != 0)
    return false;
  if (reverse && ToQKApi::Body::ReverseOrientation(piece) != 0) return false;
  if (ToQKApi::Body::AskAnyFace(piece, new_face) != 0 ||
      ToQKApi::AskShellRegion(shells[0], region) != 0)
    return false;
  return ToQKApi::CombineRegionBodies(region, piece) == 0;
}

}  // namespace qmr
