// Two fins of one loop that touch, not being neighbours: the contact is found, and removed by
// cutting the loop in two there.
#include <algorithm>
#include <numbers>

#include "core/algo/query/edge_queries.h"
#include "core/algo/query/intervals.h"
#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/clean/sheet/trim_sheet.h"
#include "core/features/spikes/spike.h"
#include "core/frame/errors.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/range_result.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/model/nearest.h"
#include "core/math/model/vertices.h"
#include "qk/sew.h"

namespace qmr {

namespace {

// Edges closer than this many times their precisions meet.
constexpr double kMeetingPrecisions = 3.0;
// An angle in radians. Tangents this close to parallel or opposite have a cross product too small
// to give a direction.
constexpr double kParallelTangents = 1e-6;
// A loop turns with the normal when the normal of its first corner lies within this of it.
constexpr double kNormalAngle = std::numbers::pi / 18;

// `first` and the fins after it in the loop, up to and including the one that ends at `vertex`.
// False when the walk comes round to `first`, or the end of a fin cannot be asked.
bool ChainToVertex(Tag first, Tag vertex, std::vector<Tag>& chain) {
  chain = {first};
  for (Tag fin = first;;) {
    Tag ends[2] = {kNullTag, kNullTag};
    if (!AskFinEdgeVertices(fin, ends)) return false;
    // Tested before the step to the next fin, so `first` alone is a valid chain when it already
    // ends at the vertex.
    if (ends[1] == vertex) return true;
    if (ToQKApi::Fin::AskNextInLoop(fin, fin) != 0 || fin == first) return false;
    chain.push_back(fin);
  }
}

}  // namespace

// Walks from the fin after `fin` to the one before it and leaves both out. In a loop of fins 0 to
// 4, fin 0 gives 2 and 3; a loop of three gives none. Loops of one or two fins have the same fin
// on both sides and return early.
std::vector<Tag> AskNonAdjacentLoopFins(Tag fin) {
  Tag next = kNullTag, previous = kNullTag;
  if (ToQKApi::Fin::AskNextInLoop(fin, next) != 0 ||
      ToQKApi::Fin::AskPreviousInLoop(fin, previous) != 0 || next == previous)
    return {};
  std::vector<Tag> fins;
  for (Tag other = next;
       ToQKApi::Fin::AskNextInLoop(other, other) == 0 && other != previous && other != fin;)
    fins.push_back(other);
  return fins;
}

// Returns 1 when the loop was split and 0 when there was no contact or the split failed. The first
// touching fin in loop order is taken, so one call treats one contact at most.
int SheetFaceCleaner::RepairFinContact(Tag fin) {
  Tag partner = kNullTag;
  Vector3 point;
  bool at_vertex = false, curves_meet = false;
  for (Tag other : AskNonAdjacentLoopFins(fin)) {
    FindFinContact(fin, other, point, at_vertex, curves_meet);
    if (at_vertex || curves_meet) {
      partner = other;
      break;
    }
  }
  if (partner == kNullTag) return 0;

  bool spike = false;
  double width = 0;
  Tag edges[2] = {kNullTag, kNullTag};
  // Fins that form a spike and whose edges have both pairs of ends within tolerance_ are doubled
  // along their whole length. One touch point does not describe that, so they take the split by
  // trim sheets; the other contacts are split at `point`.
  if (IsSpikeBetweenFins(fin, partner, tolerance_, spike, width) == 0 && spike &&
      ToQKApi::Fin::AskEdge(fin, edges[0]) == 0 && ToQKApi::Fin::AskEdge(partner, edges[1]) == 0) {
    Tag a[2] = {kNullTag, kNullTag}, b[2] = {kNullTag, kNullTag};
    double d0 = 0, d1 = 0;
    if (ToQKApi::Edge::AskVertices(edges[0], a) == 0 &&
        ToQKApi::Edge::AskVertices(edges[1], b) == 0 && VertexDistance(a[0], b[0], d0) &&
        VertexDistance(a[1], b[1], d1) && tolerance_ > d0 && tolerance_ > d1)
      return SplitLoopAtDoubledFins(fin, partner) == 0 ? 1 : 0;
  }
  return SplitTouchingLoopByCopy(fin, partner, point, curves_meet) ? 1 : 0;
}

// Tries three tests from the most definite to the loosest: an end vertex of one fin on the other's
// edge, a single intersection of the curves, then the least distance between the edges. At most
// one flag comes back true, and `point` is set only along with a flag.
void SheetFaceCleaner::FindFinContact(Tag fin_1, Tag fin_2, Vector3& point, bool& at_vertex,
                                      bool& curves_meet) {
  at_vertex = curves_meet = false;
  Tag ends_1[2] = {kNullTag, kNullTag}, ends_2[2] = {kNullTag, kNullTag};
  AskFinEdgeVertices(fin_1, ends_1);
  AskFinEdgeVertices(fin_2, ends_2);
  const std::pair<Tag, Tag> tests[] = {
      {fin_1, ends_2[0]}, {fin_1, ends_2[1]}, {fin_2, ends_1[0]}, {fin_2, ends_1[1]}};
  for (const auto& [fin, vertex] : tests) {
    // Compared with 1 because a failed query gives -1, which would otherwise count as a contact.
    if (VertexOnFinEdge(fin, vertex) == 1) {
      at_vertex = true;
      VertexPosition(vertex, point);
      return;
    }
  }

  Tag curves[2] = {kNullTag, kNullTag};
  Interval intervals[2];
  if (!AskFinCurveOrEdgeCurve(fin_1, curves[0]) || !AskFinCurveOrEdgeCurve(fin_2, curves[1]) ||
      !FindFinOrEdgeInterval(fin_1, intervals[0]) || !FindFinOrEdgeInterval(fin_2, intervals[1]))
    return;
  std::vector<Vector3> positions;
  std::vector<int> kinds;
  if (ToQKApi::Curve::IntersectCurvePositionsAndTypes(curves[0], intervals[0], curves[1],
                                                      intervals[1], positions, kinds) != 0)
    return;
  // A single intersection settles the matter: crossing or tangent is a contact, another kind is
  // none. With no intersection or several, the distance between the edges decides below.
  if (positions.size() == 1) {
    if (kinds.front() == QK_intersection_crossing || kinds.front() == QK_intersection_tangent) {
      curves_meet = true;
      point = positions.front();
    }
    return;
  }
  Tag edges[2] = {kNullTag, kNullTag};
  double p1 = 0, p2 = 0;
  QKRangeResult range;
  if (ToQKApi::Fin::AskEdge(fin_1, edges[0]) != 0 || ToQKApi::Fin::AskEdge(fin_2, edges[1]) != 0 ||
      ToQKApi::Edge::AskPrecision(edges[0], p1) != 0 ||
      ToQKApi::Edge::AskPrecision(edges[1], p2) != 0 ||
      ToQKApi::Topol::FindRange(edges[0], edges[1], &range) != 0)
    return;
  // With precisions of 1e-5 and 2e-5 the edges meet when they are less than 9e-5 apart.
  if (range.distance < kMeetingPrecisions * (p1 + p2)) {
    curves_meet = true;
    // Each position is weighted by the other edge's precision, so the point lies nearer the more
    // exact edge. With p1 = 1e-6 and p2 = 3e-6 it is a quarter of the way from the first position
    // to the second.
    point = (range.position * p2 + range.second.position * p1) / (p1 + p2);
  }
}

// Gives 1 when the vertex lies on the edge within their precisions, 0 when it does not, and -1
// when a query failed.
int SheetFaceCleaner::VertexOnFinEdge(Tag fin, Tag vertex) {
  Tag edge = kNullTag;
  Vector3 position;
  double vertex_precision = 0, precision = 0;
  QKRangeResult range;
  if (ToQKApi::Fin::AskEdge(fin, edge) != 0 ||
      ToQKApi::Vertex::AskPositionAndPrecision(vertex, position, vertex_precision) != 0 ||
      ToQKApi::Topol::RangeVector(edge, position, &range) != 0)
    return -1;
  // When the nearest place on the edge is one of its vertices, that vertex's precision is the one
  // that counts, as it can differ from the edge's.
  QK_CLASS_t held_by = QK_CLASS_null;
  if (range.sub_entity != kNullTag && ToQKApi::AskClass(range.sub_entity, held_by) == 0 &&
      held_by == QK_CLASS_vertex) {
    ToQKApi::Vertex::AskPrecision(range.sub_entity, precision);
  } else {
    ToQKApi::Edge::AskPrecision(edge, precision);
  }
  return std::abs(range.distance) <= precision + vertex_precision ? 1 : 0;
}

// Cuts the loop into two chains, each from one fin up to the start of the other, makes a trim
// sheet of each and sews them into one body, kept in pieces_[0]. Returns 0 only when that body is
// stored; on the other ways out the sheets made here are deleted.
int SheetFaceCleaner::SplitLoopAtDoubledFins(Tag fin_1, Tag fin_2) {
  Tag ends_1[2] = {kNullTag, kNullTag}, ends_2[2] = {kNullTag, kNullTag};
  AskFinEdgeVertices(fin_1, ends_1);
  AskFinEdgeVertices(fin_2, ends_2);
  std::vector<Tag> chains[2];
  Tag loop = kNullTag;
  int fins = 0;
  // The chains must share out the loop exactly. With six fins and contacts at 0 and 3 they are 0,
  // 1, 2 and 3, 4, 5; a chain that stopped early at a vertex the loop visits twice would spoil the
  // sum.
  if (!ChainToVertex(fin_1, ends_2[0], chains[0]) || !ChainToVertex(fin_2, ends_1[0], chains[1]) ||
      ToQKApi::Fin::AskLoop(fin_1, loop) != 0 || ToQKApi::Loop::CountFins(loop, fins) != 0 ||
      Count(chains[0]) + Count(chains[1]) != fins)
    return -1;

  std::vector<Tag> sheets;
  const auto delete_sheets = [&] { ToQKApi::DeleteEntities(sheets); };
  for (const std::vector<Tag>& chain : chains) {
    bool agrees = true;
    // The return code can be passed over because `agrees` stays true when the direction cannot be
    // told.
    FindLoopDirection(chain, agrees);
    MakeTrimSheet maker(chain, tolerance_, !agrees);
    Tag sheet = kNullTag;
    int token = kTrimSheetChecked;
    std::vector<FeatureGroupRecord> records;
    if (int code = maker.Make(sheet, token, records)) {
      delete_sheets();
      return code;
    }
    sheets.push_back(sheet);
    if (collect_feature_groups_) std::ranges::move(records, std::back_inserter(feature_groups_));
  }
  std::vector<Tag> sewn;
  if (int code = SewSheets(sheets, sewn)) {
    delete_sheets();
    return code;
  }
  // One body means the two sheets joined. It is taken only while no piece is held, so that an
  // earlier piece is not overwritten.
  if (sewn.size() == 1 && piece_count_ == 0) {
    pieces_[0] = sewn.front();
    piece_count_ = 1;
    return 0;
  }
  if (sewn.size() == 1) DebugTrace(1, "Unexpected bodies - Error\n");
  ToQKApi::DeleteEntities(sewn);
  return -1;
}

// Sewn and unsewn bodies go into one list, so the caller can tell from its size whether all joined
// and can delete everything through it.
int SheetFaceCleaner::SewSheets(const std::vector<Tag>& sheets, std::vector<Tag>& result) {
  std::vector<Tag> sewn, unsewn;
  std::vector<SewProblem> problems;
  const int code = ToQKApi::Body::ProtectedSewBodies(
      sheets, tolerance_, {}, false, QK_sew_type_manifold, QK_sew_duplicates_ignore,
      QK_sew_ambiguous_leave, false, sewn, unsewn, problems);
  result = sewn;
  result.insert(result.end(), unsewn.begin(), unsewn.end());
  return code;
}

// Judges the direction by the corner between the first two fins of the chain: the cross product of
// their tangents is compared with the surface normal there, and the sense of the face is then
// applied. A chain of one fin has no such corner and gives -1.
int SheetFaceCleaner::FindLoopDirection(const std::vector<Tag>& chain, bool& agrees) {
  agrees = true;
  if (chain.size() < 2) return -1;
  Tag face = kNullTag, surf = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  Tag ends[2] = {kNullTag, kNullTag};
  Vector3 corner;
  if (ToQKApi::Fin::AskFace(chain[0], face) != 0 || face == kNullTag ||
      ToQKApi::Face::AskOrientedSurf(face, surf, sense) != 0 || surf == kNullTag ||
      !AskFinEdgeVertices(chain[0], ends) || ends[1] == kNullTag ||
      ToQKApi::Vertex::AskPosition(ends[1], corner) != 0)
    return -1;
  Vector3 tangents[2];
  for (int i = 0; i < 2; ++i) {
    if (int code = FinTangentAt(chain[i], corner, tangents[i])) return code;
  }
  double turn = 0, tilt = 0;
  AngleBetweenVectors(tangents[0], tangents[1], turn);
  if (turn < kParallelTangents || std::numbers::pi - turn < kParallelTangents) {
    DebugTrace(1, "Can't evaluate loop dir\n");
    return -1;
  }
  Vector3 normal;
  if (int code = SurfNormalAtPoint(surf, corner, normal)) return code;
  AngleBetweenVectors(VectorCross(tangents[0], tangents[1]), normal, tilt);
  if (tilt < kNormalAngle) {
    // The cross product follows the surface normal, so the loop agrees with the face just when the
    // face has the sense of its surface; in the opposite case below the answer is reversed.
    agrees = sense != QK_LOGICAL_false;
  } else if (std::numbers::pi - tilt < kNormalAngle) {
    agrees = sense == QK_LOGICAL_false;
  } else {
    DebugTrace(1, "Could not determine loop face consistency\n");
    return -1;
  }
  return 0;
}

// Gives the tangent in the direction of the fin, from the fin's own curve or, where it has none,
// from the curve of its edge.
int SheetFaceCleaner::FinTangentAt(Tag fin, const Vector3& point, Vector3& tangent) {
  Tag curve = kNullTag;
  bool same_sense = true;
  ToQKApi::Fin::AskOrientedCurve(fin, curve, same_sense);
  if (curve == kNullTag) {
    Tag edge = kNullTag;
    bool edge_sense = true, positive = true;
    if (ToQKApi::Fin::AskEdge(fin, edge) == 0 && edge != kNullTag)
      ToQKApi::Edge::AskOrientedCurve(edge, curve, edge_sense);
    ToQKApi::Fin::IsPositive(fin, positive);
    // Two reversals cancel: a negative fin on an edge that runs against its curve runs with the
    // curve.
    same_sense = edge_sense == positive;
  }
  if (curve == kNullTag) return -1;
  double t = 0, distance = 0;
  Vector3 nearest, position;
  CurveParamOrNearest(point, curve, t, distance, nearest);
  // A distant point is only traced; the tangent is still taken at the nearest place on the curve.
  if (distance > tolerance_) DebugTrace(1, "Point is very far away from curve - %.8f\n", distance);
  const int code = ToQKApi::Curve::EvalWithTangent(curve, t, position, tangent);
  if (!same_sense) tangent = -tangent;
  return code;
}

}  // namespace qmr
