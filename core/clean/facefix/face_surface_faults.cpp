// A face whose loops bound no single region of its surface: a chain of repairs, the most local
// first, that ends at the first one that works.
#include <algorithm>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/face/loopless_face.h"
#include "core/algo/face/region_separation.h"
#include "core/algo/replace/face_surface.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/attrib_snapshot.h"
#include "core/frame/feature_groups.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/sew/merge/zip.h"
#include "qk/euler.h"
#include "qk/fill_hole.h"

namespace qmr {

namespace {

// A count that fails is treated as a fault, so a repair is not reported as done when its result
// could not be checked.
bool HasNoFaults(Tag face) {
  int count = 0;
  return ToQKApi::Face::CountFaults18331(face, count) == 0 && count == 0;
}

// Guards the steps that take a face out of the body, since the other faces must remain to close
// the gap. A failed count gives false and skips those steps.
bool BodyHasSeveralFaces(Tag body) {
  int count = 0;
  return ToQKApi::Body::CountFaces(body, count) == 0 && count >= 2;
}

// Whether no edge of the face has a type token, that is whether it lies wholly inside its body.
bool AllEdgesUntyped(Tag face) {
  // A face without edges passes, as both counts are 0.
  int untyped = 0, all = 0;
  return ToQKApi::Face::CountEdgesWithoutTypeToken(face, untyped) == 0 &&
         ToQKApi::Face::CountEdges(face, all) == 0 && untyped == all;
}

}  // namespace

// Runs the repairs in a fixed order and returns at the first that reports success, so each later
// step sees the face as the earlier ones left it.
bool RemoveFaceErrors::RemoveFaceSurfErrs() {
  const Tag face = fault_.entity_1;
  if (RemoveLooplessFaceErrs() || RepairIfVextexDisplacedFromSpinAxis(face) ||
      RemoveSliverBetweenEdgesErrs() || JoinTouchingLoopsErrs())
    return true;

  if (BodyHasSeveralFaces(body_) && IsSliverFace(face, tolerance_) &&
      RemoveSliverFace(face, tolerance_))
    return true;

  // A surface that closes on itself has no sense that a flip could mend.
  bool skip_flip = false;
  if (VersionAtLeast(version_, Release(34, 0))) {
    Tag surf = kNullTag;
    bool closed = false;
    // If either question fails, the flip is still tried; only a surface known to be closed skips
    // it.
    skip_flip = ToQKApi::Face::AskSurf(face, surf) == 0 &&
                ToQKApi::Surf::IsClosed(surf, closed) == 0 && closed;
  }
  if (!skip_flip && FlipFaceSenseErrs(kNullTag)) return true;
  if (TightenEdgePrecisionsErrs()) return true;

  // Re-attaching the surface rebuilds the boundary on it.
  {
    Tag surf = kNullTag;
    QK_LOGICAL_t sense;
    // The re-attachment alone is not enough: the face must also check without faults. It enters
    // the clean report either way, because a failed attempt goes on to the next repair.
    const bool reattached =
        ToQKApi::Face::AskOrientedSurf(face, surf, sense) == 0 &&
        ToQKApi::Face::ReattachOwnSurf(face, options_->tolerance,
                                       {.accept_partial = false, .supply_curves = true}) == 0 &&
        HasNoFaults(face);
    CleanReportEntitySet().insert(face);
    if (reattached) return true;
  }

  // Releases from 15.1 up to but not including 27.0 refill the face as a hole, and those from 27.0
  // on change the face in place. Older ones do neither.
  if (VersionAtLeast(version_, Release(15, 1)) && VersionBefore(version_, Release(27, 0))) {
    if (RefillFaceAsHoleErrs()) return true;
  } else if (VersionAtLeast(version_, Release(27, 0))) {
    const bool changed = BodyHasSeveralFaces(body_) && AllEdgesUntyped(face) &&
                         ToQKApi::Face::ChangeFace(face, options_->tolerance, true) == 0 &&
                         HasNoFaults(face);
    CleanReportEntitySet().insert(face);
    if (changed) return true;
  }

  if (ReplaceFaceByTrimSheetErrs()) return true;
  if (VersionAtLeast(version_, Release(33, 0))) return SplitNestedLoopsErrs();
  return false;
}

// Acts only on a face that has no loops at all. Success means that BoundLooplessFace gave back a
// face other than the old one.
bool RemoveFaceErrors::RemoveLooplessFaceErrs() {
  const Tag face = fault_.entity_1;
  int loops = 0;
  Tag result = kNullTag;
  bool bounded = false;
  std::optional<ScopedMark> mark;
  if (ToQKApi::Face::CountLoops(face, loops) == 0 && loops == 0) {
    // From release 30.0 the work runs under a mark that is kept only on success; older releases
    // work without one.
    const bool marked = VersionAtLeast(version_, Release(30, 0));
    if (marked) mark.emplace();
    if (!marked || mark->made())
      bounded = BoundLooplessFace(face, result, version_) && result != face;
  }
  if (options_->clean_report != QMR_clean_report_no && result != kNullTag) {
    CleanReportEntitySet().insert(result);
    std::vector<Tag> edges;
    ToQKApi::Face::AskEdges(result, edges);
    AddCleanReportEntities(edges);
  }
  if (mark && bounded) mark->Keep();
  return bounded;
}

// Looks for two edges of the face that join the same two vertices, border the same neighbour and
// nearly coincide, then removes the narrow gap between them by Euler operations. It applies only
// to a face with exactly two loops, both outer.
bool RemoveFaceErrors::RemoveSliverBetweenEdgesErrs() {
  std::vector<Tag> loops;
  if (ToQKApi::Face::AskLoops(face_, loops) != 0 || loops.size() != 2) return false;
  for (Tag loop : loops) {
    bool outer = false;
    if (ToQKApi::Loop::IsOuter(loop, outer) != 0 || !outer) return false;
  }
  std::vector<Tag> vertices;
  ToQKApi::Face::AskVertices(face_, vertices);

  struct Side {
    Tag edge, far_vertex, neighbour;
  };
  const auto side_of = [&](Tag vertex, Tag edge) {
    // A far vertex left null marks an edge that cannot be used, because it borders fewer than two
    // faces or could not be queried; the pairing below passes over it.
    Side side{edge, kNullTag, kNullTag};
    std::vector<Tag> faces;
    Tag far = kNullTag;
    if (ToQKApi::Edge::AskOtherVertex(edge, vertex, far) != 0 ||
        ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.size() < 2)
      return side;
    side.far_vertex = far;
    side.neighbour = faces[0] == face_ ? faces[1] : faces[0];
    return side;
  };

  bool tried = false;
  for (Tag vertex : vertices) {
    std::vector<Tag> edges;
    if (ToQKApi::Vertex::AskEdgesOfFace(vertex, face_, edges) != 0 || edges.size() < 2) continue;
    std::vector<Side> sides;
    sides.reserve(edges.size());
    for (Tag edge : edges) sides.push_back(side_of(vertex, edge));
    for (size_t i = 0; i < sides.size() && !tried; ++i) {
      for (size_t j = i + 1; j < sides.size() && !tried; ++j) {
        const Side &a = sides[i], &b = sides[j];
        if (a.far_vertex == kNullTag || a.far_vertex != b.far_vertex || a.neighbour != b.neighbour)
          continue;
        int neighbour_edges = 0;
        // The deviation must be strictly below the tolerance, and the neighbour must have exactly
        // two edges, so that no further boundary of it is drawn in.
        if (options_->tolerance <= QKOrDefault::Edge::FindDeviation(a.edge, b.edge) ||
            ToQKApi::Face::CountEdges(a.neighbour, neighbour_edges) != 0 || neighbour_edges != 2)
          continue;
        // One pair at most is tried. The Euler operations change the topology, so the tags
        // gathered in sides must not be relied on afterwards; both loops and the outer one stop.
        // The check of the face at the end decides, not the return codes.
        tried = true;
        if (QK_FACE_euler_unslit(a.neighbour, a.edge) == 0)
          QK_EDGE_euler_delete_with_loop(a.edge, QK_LOGICAL_true);
      }
    }
    if (tried) break;
  }
  return tried && HasNoFaults(fault_.entity_1);
}

// Merges loops of the face that meet at exactly one vertex. Pairs that share none, or two and
// more, are left alone.
bool RemoveFaceErrors::JoinTouchingLoopsErrs() {
  std::vector<Tag> loops;
  if (ToQKApi::Face::AskLoops(fault_.entity_1, loops) != 0 || loops.size() < 2) return false;
  std::vector<Tag> joined_away;
  const auto is_joined_away = [&](Tag loop) {
    return std::ranges::find(joined_away, loop) != joined_away.end();
  };
  bool joined = false;
  for (size_t i = 0; i < loops.size(); ++i) {
    // A loop merged into another must not be used again. If the first of three loops takes in the
    // second, the third is then compared with the enlarged first one and the second is passed
    // over.
    if (is_joined_away(loops[i])) continue;
    for (size_t j = i + 1; j < loops.size(); ++j) {
      if (is_joined_away(loops[j])) continue;
      std::vector<Tag> common;
      if (ToQKApi::Loop::AskCommonVertices(loops[i], loops[j], common) != 0 || common.size() != 1)
        continue;
      // Each pair has its own mark, so a merge that fails does not undo those already made.
      ScopedMark mark;
      if (!mark.made()) continue;
      if (MergeLoopsAtVertex(loops[i], loops[j], common.front()) != 0) continue;
      mark.Keep();
      joined_away.push_back(loops[j]);
      joined = true;
    }
  }
  return joined && HasNoFaults(fault_.entity_1);
}

// A null face stands for the face of the fault; SplitNestedLoopsErrs passes other faces. The flip
// is tried under a mark, and each return before the mark is kept gives it up.
bool RemoveFaceErrors::FlipFaceSenseErrs(Tag face) {
  if (face == kNullTag) face = fault_.entity_1;
  Tag surf = kNullTag;
  QK_LOGICAL_t sense;
  ToQKApi::Face::AskOrientedSurf(face, surf, sense);
  QK_CLASS_t surf_class = QK_CLASS_null;
  ToQKApi::AskClass(surf, surf_class);
  int vertices_before = 0;
  const bool counted = ToQKApi::Face::CountVertices(face, vertices_before) == 0;

  ScopedMark mark({.clear_exclusion = true});
  if (!FlipFaceSurfaceSense(face, version_, false, true)) return false;
  // A cone turned over may grow an apex vertex, which is no mend.
  int vertices_after = 0;
  if (counted && surf_class == QK_CLASS_cone &&
      ToQKApi::Face::CountVertices(face, vertices_after) == 0 && vertices_after > vertices_before)
    return false;
  std::vector<CheckRecord> faults;
  if (ToQKApi::Face::CheckFaults18331(face, faults) != 0) return false;
  // The flip is refused only if bad loops are the single fault left. Other faults, or several at
  // once, let it stand, so true does not mean that the face has no faults.
  if (faults.size() == 1 && faults.front().state == QK_check_bad_loops) return false;
  mark.Keep();
  return true;
}

// Gives the face's edges with curves a tight precision, lets each be reset within a narrow range,
// and then judges by checking the whole face.
bool RemoveFaceErrors::TightenEdgePrecisionsErrs() {
  constexpr double kTightPrecision = 1e-6;
  // Two edges within this many precisions of each other are all but one edge.
  constexpr double kNearlyOneEdge = 2;
  // A reset precision may come down to this share of the tight one.
  constexpr double kLeastResetShare = 0.5;
  // A tolerance of 1e-5 gives 1e-6, and one of 1e-7 gives 1e-7.
  const double precision = std::min(kTightPrecision, options_->tolerance);
  const Tag face = fault_.entity_1;
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face, edges) != 0 || edges.empty()) return false;
  // Two edges that nearly coincide would only be made to touch.
  if (edges.size() == 2) {
    double deviation = 0;
    // At a precision of 1e-6, two edges less than 2e-6 apart end the attempt before anything is
    // changed.
    if (ToQKApi::Edge::FindDeviation(edges[0], edges[1], deviation, false, 1.0) == 0 &&
        deviation < kNearlyOneEdge * precision)
      return false;
  }
  for (Tag edge : edges) {
    Tag curve = kNullTag;
    if (ToQKApi::Edge::AskCurve(edge, curve) != 0 || curve == kNullTag) continue;
    // The reset runs only once the tight precision is set, and may settle between 5e-7 and 1e-6
    // when that precision is 1e-6.
    if (ToQKApi::Edge::SetPrecision(edge, precision, false) == 0)
      TryResetEdgePrecision(edge, precision * kLeastResetShare, precision);
  }
  return HasNoFaults(face);
}

// Deletes the face and has the kernel fill the hole, with a sheet cut from the face's own surface
// as the filling.
bool RemoveFaceErrors::RefillFaceAsHoleErrs() {
  AttribSnapshot attribs(body_);
  // The destructor runs on every return. As this object is declared before the mark, it is
  // destroyed after it, so missing attributes are restored once the mark has been kept or given
  // up.
  struct RestoreOnExit {
    AttribSnapshot& attribs;
    ~RestoreOnExit() { attribs.RestoreMissing(); }
  } restore{attribs};

  const Tag face = fault_.entity_1;
  if (!BodyHasSeveralFaces(body_) || !AllEdgesUntyped(face)) return false;
  Tag surf = kNullTag;
  UVBox box;
  // The surface and its parameter box must be read while the face still exists; the same goes for
  // the edges below, which become the rim of the hole.
  if (ToQKApi::Face::AskSurf(face, surf) != 0 || ToQKApi::Face::FindUvBox(face, box) != 0)
    return false;
  ScopedMark mark({.clear_exclusion = true});
  if (!mark.made()) return false;
  Tag sheet = kNullTag;
  if (ToQKApi::Surf::MakeSheetBodyInBox(surf, box, sheet) != 0 || sheet == kNullTag) return false;
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face, edges) != 0 || edges.empty() ||
      ToQKApi::Face::Delete(face) != 0)
    return false;

  QK_BODY_fill_hole_o_t fill = QK_BODY_fill_hole_o_default();
  fill.sheet = sheet;
  ScopedTrackResult tracking;
  KernelArray<Tag> faces;
  int status = 0;
  const int code =
      QK_BODY_fill_hole(body_, static_cast<int>(edges.size()), edges.data(), tolerance_, &fill,
                        &tracking, &status, faces.count_out(), faces.out());
  // The call can return without an error and still not fill the hole, so its status must be right
  // as well.
  return mark.KeepIf(code == 0 && status == QK_fill_hole_ok);
}

// Separates the regions of the face into faces of their own and flips those whose sense is in
// doubt. The answer is true only if the face and all the new ones check without faults.
bool RemoveFaceErrors::SplitNestedLoopsErrs() {
  const Tag face = fault_.entity_1;
  ScopedMark mark;
  std::vector<Tag> made, suspects;
  if (!SeparateFaceRegions(face, version_, made, suspects)) return false;
  // The mark is kept before the faces are checked, so the separation stands even when the answer
  // is false.
  mark.Keep();
  if (made.empty() && suspects.empty()) return false;
  for (Tag suspect : suspects) FlipFaceSenseErrs(suspect);
  const bool clean = HasNoFaults(face) && std::ranges::all_of(made, HasNoFaults);
  // The tag of the mark tells the collector where the changes began; the records are added
  // whatever the check found.
  CurrentFeatureGroupCollector().AddFaceRecords(mark.tag());
  return clean;
}

}  // namespace qmr
