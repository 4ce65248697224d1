// Loops of a face that are broken where two of their fins touch.
#include <algorithm>
#include <set>

#include "core/algo/query/intervals.h"
#include "core/algo/query/lengths.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/features/slivers/sliver_face_record.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/frame/errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/protected_call.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "core/qd/qd_face.h"
#include "core/sew/merge/merge_codes.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// The first two gates switch a step on from their release. kJoinMakesFaceBefore works the other
// way round: the join that makes a second face runs only for versions below it.
constexpr int kRepairBodyFrom = Release(15, 0);
constexpr int kKnitFrom = Release(30, 1, 2);
constexpr int kJoinMakesFaceBefore = Release(27, 0);
// Compared with squared distances, so it stands for a distance of 1e-8: points 5e-9 apart give
// 2.5e-17 and coincide, points 2e-8 apart give 4e-16 and do not.
constexpr double kCoincidentSquared = 1e-16;
constexpr double kTwinLaminarDeviation = 2e-8;
constexpr double kCollapseTolerance = 1e-4;
constexpr double kShortFinShare = 0.5;
constexpr int kPrecisionAttempts = 2;

const std::set<QK_CLASS_t> kGroupedClasses = {QK_CLASS_face, QK_CLASS_surf, QK_CLASS_edge,
                                              QK_CLASS_curve};

}  // namespace

// Works down a chain of repairs and stops at the first that settles the case: body repair,
// knitting, collapsing or joining at the fault point, merging a two-edge face, cleaning a one-face
// sheet, and last sliver removal or precision repair. The order matters, because a later step sees
// whatever an earlier one left behind. Once a pair of edges to knit is found, the outcome of the
// knit is final and nothing below it runs, even when it fails.
bool RemoveFaceErrors::RemoveBrokenLoopErrs() {
  // A copy, because the sheet cleaner branch points face_ at a new face and still has to report
  // which face was replaced.
  const Tag face = face_;
  const Vector3& point = fault_.position;
  // Used only when vertices are optimised after a failed sliver removal; the other steps measure
  // against options_->tolerance.
  const double working_tolerance =
      options_->use_repair_tolerance ? options_->repair_tolerance : options_->tolerance;

  if (VersionAtLeast(version_, kRepairBodyFrom)) {
    std::set<Tag> good, failed;
    QD_RepairBody repair(version_, fault_, *options_);
    repair.RepairFaces(good, failed, loop_repair_allowance_);
    // Good and failed faces alike are handed on as new, except the face being repaired, which must
    // not be added a second time. If that face is among the failed ones, the older steps below
    // still get their turn.
    std::set<Tag> made(good);
    made.insert(failed.begin(), failed.end());
    made.erase(face);
    AddNewFaces({made.begin(), made.end()});
    if (!failed.contains(face)) return true;
  }

  Tag edge_1, edge_2;
  if (VersionAtLeast(version_, kKnitFrom) && FindCoincidentLaminarEdges(edge_1, edge_2)) {
    ScopedMark mark;
    if (!mark.made()) return false;
    // Starts at 1 so that the knit passes only if the check itself brings the count down to zero;
    // a count left untouched reads as a fault.
    int count = 1;
    return mark.KeepIf(ToQKApi::Edge::ApplyKnitPattern(edge_1, edge_2) == 0 &&
                       ToQKApi::Face::CountCheckFaults(face, count, true) == 0 && count <= 0);
  }

  std::vector<Tag> vertices, at_point;
  if (ToQKApi::Face::AskVertices(face, vertices) == 0)
    for (Tag vertex : vertices) {
      double squared = 0;
      if (!VertexPointDistanceSquared(vertex, point, squared) || squared < kCoincidentSquared)
        at_point.push_back(vertex);
    }
  if (at_point.size() >= 2) {
    // The collapse comes first because it removes an edge that already links the two vertices. The
    // join, which adds an edge between them, is tried only when there is no such edge to collapse.
    if (CollapseShortFinEdge(at_point) || JoinLoopsAtVertices(at_point)) return true;
  } else if (const Tag fault_face = FaceOfFaultEntity(fault_.entity_1); fault_face != kNullTag) {
    // Two laminar edges that all but coincide are a slit that the sheet is meant to have.
    std::vector<Tag> edges;
    bool laminar_1 = false, laminar_2 = false;
    double deviation = 0;
    // Returning here keeps the sheet cleaner and the sliver removal away from the slit. The calls
    // are chained so that the deviation is asked for only once both edges are known to be laminar.
    if (ToQKApi::Face::AskEdges(fault_face, edges) == 0 && edges.size() == 2 &&
        ToQKApi::Edge::HasTypeToken(edges[0], laminar_1) == 0 && laminar_1 &&
        ToQKApi::Edge::HasTypeToken(edges[1], laminar_2) == 0 && laminar_2 &&
        ToQKApi::Edge::FindDeviation(edges[0], edges[1], deviation, false, 1.0) == 0 &&
        deviation < kTwinLaminarDeviation)
      return false;
  }

  if (MergeTwoEdgeFace(options_->tolerance)) return true;

  int faces = 0;
  const bool counted = ToQKApi::Body::CountFaces(body_, faces) == 0;
  const Tag fault_face = FaceOfFaultEntity(fault_.entity_1);
  if (counted && faces == 1) {
    if (fault_face == kNullTag) return true;
    ScopedMark mark;
    // Built on the face before the cleaner runs, and then passed to SetBody, which needs it to
    // carry the feature groups over to the result.
    QMR_GroupManager groups(fault_face, kGroupedClasses);
    Tag cleaned_face = fault_face;
    SheetFaceCleaner cleaner(cleaned_face, options_->tolerance, version_);
    cleaner.set_collect_feature_groups(true);
    if (cleaner.Clean(options_->tolerance)) {
      SetBody(cleaner.result_body(), groups, {});
      std::vector<Tag> new_faces;
      // The cleaned body may hold other faces than before, so face_ is moved to the first of them;
      // with no faces returned it keeps its old value.
      if (ToQKApi::Body::AskFaces(body_, new_faces) == 0 && !new_faces.empty())
        face_ = new_faces.front();
      ReportFaceReplaced(face, new_faces);
      mark.Keep();
      return true;
    }
    mark.RollBack();
  }

  // From here on a repair needs a face to work on. A fault entity that leads to none ends the
  // chain as done.
  if (fault_face == kNullTag) return true;
  const auto repair_by_precision = [&] {
    return QD_RepairBody(version_, fault_, *options_).RepairByPrecision();
  };
  int result = 1;
  const QD_Face wrapped(fault_face);
  if (wrapped.IsCollapsed(options_->tolerance) && wrapped.IsSliverAt(options_->tolerance)) {
    SliverFaceRecord record(fault_face, options_->tolerance, version_, {true, true, true});
    {
      ScopedMark mark;
      // A kFailed code is thrown so that it reaches ProtectedCall as an exception, while other
      // codes come back as plain results; a nonzero result of either kind leads to the rollback
      // below.
      result = ProtectedCall(mark, [&] {
        std::vector<Tag> touched;
        const int code = RemoveSliver(record, touched);
        if (code == kFailed) throw CQDSeriousErrorException(QMR_ERROR_kernel_rte);
        return code;
      });
      TakeLastError();
      // A removal that stopped part way, with a kernel code as well as with a failure, is undone,
      // so that the precision repair below starts from the face as it was.
      if (result != 0) mark.RollBack();
      mark.Keep();
    }
    if (result != 0) {
      std::vector<Tag> face_vertices;
      if (ToQKApi::Face::AskVertices(fault_face, face_vertices) == 0)
        for (Tag vertex : face_vertices) OptimiseVertex(vertex, working_tolerance);
      result = repair_by_precision();
    }
  } else {
    // Code 1 is the only one that earns another attempt. The starting value of 1 lets the first
    // attempt run, and 0 or any other code ends the loop at once.
    for (int attempt = 0; attempt < kPrecisionAttempts && result == 1; ++attempt)
      result = repair_by_precision();
  }
  return result == 0;
}

// A loop or fin gives the face it belongs to, and a face gives itself. Other classes, such as
// edges and vertices, and tags whose class or face cannot be asked give kNullTag, which callers
// must test for.
Tag RemoveFaceErrors::FaceOfFaultEntity(Tag entity) {
  QK_CLASS_t entity_class = 0;
  Tag face = kNullTag;
  if (ToQKApi::AskClass(entity, entity_class) != 0) return kNullTag;
  switch (entity_class) {
    case QK_CLASS_loop:
      return ToQKApi::Loop::AskFace(entity, face) == 0 ? face : kNullTag;
    case QK_CLASS_face:
      return entity;
    case QK_CLASS_fin:
      return ToQKApi::Fin::AskFace(entity, face) == 0 ? face : kNullTag;
    default:
      return kNullTag;
  }
}

// Compares each pair of the face's laminar edges once and returns the first match, so the order of
// the edges decides when several pairs fit. The outputs are set only when the result is true.
// Edges without a curve are passed over.
bool RemoveFaceErrors::FindCoincidentLaminarEdges(Tag& edge_1, Tag& edge_2) {
  std::vector<Tag> edges;
  const Tag faces[] = {face_};
  if (ToQKApi::Face::AskLaminarEdges(faces, edges) != 0) return false;
  const auto ends_meet = [](const Vector3 a[2], const Vector3 b[2]) {
    const auto at = [](const Vector3& p, const Vector3& q) {
      return VectorDistanceSquared(p, q) < kCoincidentSquared;
    };
    // Both pairings are tried, because two edges on the same curve may run in opposite directions.
    return (at(a[0], b[0]) && at(a[1], b[1])) || (at(a[0], b[1]) && at(a[1], b[0]));
  };
  for (size_t i = 0; i < edges.size(); ++i) {
    Tag curve_i;
    if (ToQKApi::Edge::AskCurveOrFinCurve(edges[i], curve_i) != 0 || curve_i == kNullTag) continue;
    for (size_t j = i + 1; j < edges.size(); ++j) {
      Tag curve_j;
      if (ToQKApi::Edge::AskCurveOrFinCurve(edges[j], curve_j) != 0 || curve_j == kNullTag)
        continue;
      bool coincident = false, none_i = false, none_j = false;
      Vector3 ends_i[2], ends_j[2];
      if (ToQKApi::Geom::IsCoincident(curve_i, curve_j, coincident) == 0 && coincident &&
          ToQKApi::Edge::AskVertexPositions(edges[i], ends_i, none_i) == 0 &&
          ToQKApi::Edge::AskVertexPositions(edges[j], ends_j, none_j) == 0 && none_i == none_j &&
          ends_meet(ends_i, ends_j)) {
        edge_1 = edges[i];
        edge_2 = edges[j];
        return true;
      }
    }
  }
  return false;
}

// Looks for an edge that runs directly between the two vertices and collapses it. It needs exactly
// two vertices; with three or more at the point the caller falls through to the join.
bool RemoveFaceErrors::CollapseShortFinEdge(const std::vector<Tag>& vertices) {
  if (vertices.size() != 2) return false;
  Tag ending[2], next[2];
  for (int i = 0; i < 2; ++i)
    if (!FindFinEndingAtVertex(vertices[i], face_, ending[i]) ||
        ToQKApi::Fin::AskNextInLoop(ending[i], next[i]) != 0)
      return false;
  std::vector<Tag> candidates;
  // If the fin after the one ending at vertex 1 is the one ending at vertex 0, that fin runs from
  // vertex 1 to vertex 0, so its edge links the two. In a loop of just two fins both tests hold,
  // and both edges are candidates.
  if (next[1] == ending[0]) candidates.push_back(ending[0]);
  if (next[0] == ending[1]) candidates.push_back(ending[1]);
  if (candidates.empty()) return false;
  const bool newer = VersionAtLeast(version_, kKnitFrom);
  const double half = kShortFinShare * options_->tolerance;
  Tag taken = kNullTag;
  double taken_length = 0;
  bool first = true;
  for (Tag fin : candidates) {
    Tag edge, curve;
    Interval interval;
    double length = kUnmeasuredLength;
    if (ToQKApi::Fin::AskEdge(fin, edge) != 0 ||
        ToQKApi::Edge::AskCurveOrFinCurve(edge, curve) != 0 ||
        FindEdgeIntervalOnCurve(edge, curve, interval) != 0)
      continue;
    const int code = ToQKApi::Curve::FindLength(curve, interval, length);
    // The kernel reports a vanishing edge as an error and not as length zero, yet such an edge is
    // the best one to collapse, so these two codes count as a measurement.
    if (code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length) {
      double gap = 0;
      const int gap_code = EdgeVertexGap(edge, gap);
      if (!newer) {
        length = 0;
      } else {
        // An edge without two distinct vertices is never taken.
        length = gap_code == kFailed ? kUnmeasuredLength : 0;
      }
    } else if (code != 0) {
      continue;
    }
    // Newer versions take the shortest edge below half the tolerance. With a tolerance of 1e-5 the
    // limit is 5e-6: lengths 4e-6 and 3e-6 give the second, 6e-6 and 7e-6 give none.
    if (newer) {
      if ((taken == kNullTag || length < taken_length) && length < half) {
        taken = edge;
        taken_length = length;
      }
    } else if (first || (length < taken_length && (length < half || taken_length < half))) {
      taken = edge;
      taken_length = length;
    }
    first = false;
  }
  return taken != kNullTag &&
         CollapseShortEdgeIntoVertex(kKeepEndVertex, taken, kCollapseTolerance, false);
}

// Links two vertices at the fault point with a new edge and then merges them along it, leaving one
// vertex. Failures return before the mark is kept.
bool RemoveFaceErrors::JoinLoopsAtVertices(const std::vector<Tag>& vertices) {
  ScopedMark mark;
  if (!mark.made()) return false;
  // Every vertex at the point must answer, also those after the two that are joined.
  Tag many = kNullTag, single = kNullTag;
  for (Tag vertex : vertices) {
    std::vector<Tag> edges;
    if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) != 0) return false;
    // The first vertex with two or more edges becomes the one that stays; the first of the others
    // is merged into it. Edge counts 1, 3, 2 give the second vertex as many and the first as
    // single; counts 1 and 1 give no many, so nothing is joined.
    if (many == kNullTag && edges.size() >= 2) {
      many = vertex;
    } else if (single == kNullTag) {
      single = vertex;
    }
  }
  if (many == kNullTag || single == kNullTag) return false;
  Tag fin_m, fin_s, loop_m, loop_s;
  if (!FindFinEndingAtVertex(single, face_, fin_s) || ToQKApi::Fin::AskLoop(fin_s, loop_s) != 0 ||
      !FindFinEndingAtVertex(many, face_, fin_m) || ToQKApi::Fin::AskLoop(fin_m, loop_m) != 0)
    return false;
  Tag new_edge = kNullTag;
  if (loop_m != loop_s) {
    if (ToQKApi::Loop::EulerDeleteMakeEdgeRaw(loop_m, fin_m, loop_s, fin_s, new_edge) != 0)
      return false;
  } else if (!VersionAtLeast(version_, kJoinMakesFaceBefore)) {
    // An edge between two fins of the same loop splits it and so makes another face, which has no
    // surface yet. It gets the surface and sense of face_.
    Tag new_face, surf;
    bool sense = true;
    if (ToQKApi::Loop::EulerMakeEdgeFace(loop_m, fin_m, fin_s, new_face, new_edge) != 0 ||
        ToQKApi::Face::AskOrientedSurfSense(face_, surf, sense) != 0 ||
        ToQKApi::Face::AttachSurf(new_face, surf, sense) != 0)
      return false;
  } else {
    // One loop touching itself is not joined: before 30.1.2 that counted as done.
    mark.Keep();
    return !VersionAtLeast(version_, kKnitFrom);
  }
  if (new_edge == kNullTag) {
    mark.Keep();
    return true;
  }
  // Read before the merge, while both vertices still exist. The vertex that stays gets the larger
  // value so that it covers both: 1e-6 and 3e-6 give 3e-6.
  double precision_m = 0, precision_s = 0;
  ToQKApi::Vertex::AskPrecision(many, precision_m);
  ToQKApi::Vertex::AskPrecision(single, precision_s);
  if (ToQKApi::Edge::MergeVertices(new_edge, single, false, false, 0.0) != 0) return false;
  ToQKApi::Vertex::SetPrecisionOnly(many, std::max(precision_m, precision_s));
  mark.Keep();
  return true;
}

// Closes a face bounded by exactly two edges by merging them, provided they are not both laminar.
// The margin applies only to the test: with a tolerance of 1e-5 a deviation of 1.0005e-5 still
// passes, but MergeEdges is given the plain tolerance.
bool RemoveFaceErrors::MergeTwoEdgeFace(double tolerance) {
  constexpr double kMergeMargin = 1e-8;
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face_, edges) != 0 || edges.size() != 2) return false;
  bool first_laminar = false, second_laminar = false;
  double deviation = 0;
  if (ToQKApi::Edge::HasTypeToken(edges[0], first_laminar) != 0 ||
      ToQKApi::Edge::HasTypeToken(edges[1], second_laminar) != 0 ||
      (first_laminar && second_laminar) ||
      ToQKApi::Edge::FindDeviation(edges[0], edges[1], deviation, false, 1.0) != 0 ||
      deviation >= tolerance + kMergeMargin)
    return false;
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  return MergeEdges(edges[0], edges[1], tolerance, groups, faults, {.check_faces = true}) ==
         kMerged;
}

// When the input is not to be copied, the new contents are moved into body_, whose tag stays valid
// for its holders. Otherwise, or if that move fails, the old body is deleted and body_ takes the
// new tag, so tags taken from the old body must not be used afterwards.
void RemoveFaceErrors::SetBody(Tag new_body, QMR_GroupManager& groups,
                               const std::vector<FeatureGroupRecord>& records) {
  if (options_->clean_copy == QMR_ENTITY_copy_input_no &&
      ToQKApi::Body::TransplantBodyTracked(body_, new_body, groups, records) == 0)
    return;
  if (body_ != new_body) {
    ToQKApi::DeleteEntity(body_);
    body_ = new_body;
  } else {
    groups.ApplyFeatureGroups(records);
  }
}

}  // namespace qmr
