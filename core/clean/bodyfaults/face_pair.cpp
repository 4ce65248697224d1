// The repair of two laminar edges that touch: their vertices relaxed to take the touching point
// in, or the two edges merged into one.
#include <algorithm>
#include <vector>

#include "core/algo/edge/small_faces.h"
#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/coincident_edges.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/precision.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A precision is grown by a tenth beyond the distance when that still lies within the tolerance.
constexpr double kPrecisionMargin = 1.1;
// Farther than anything in the model: the start of a search for the nearest.
constexpr double kFarAway = 1000.0;

// The vertex of the edge nearest to the point, and its distance.
int NearestVertex(Tag edge, const Vector3& point, Tag& nearest, double& distance) {
  // Null entries are skipped below, so an edge with fewer than two vertices is still served. When
  // no vertex lies nearer than kFarAway, the call succeeds with a null tag and that distance, and
  // the caller's test against the tolerance has to turn it down.
  Tag vertices[2];
  if (int code = Edge::AskVertices(edge, vertices)) return code;
  nearest = kNullTag;
  distance = kFarAway;
  for (Tag vertex : vertices) {
    Vector3 position;
    if (vertex == kNullTag) continue;
    if (int code = Vertex::AskPosition(vertex, position)) return code;
    if (const double d = VectorDistance(position, point); d < distance) {
      distance = d;
      nearest = vertex;
    }
  }
  return QK_ERROR_none;
}

// The first edge that runs from one vertex to the other.
Tag EdgeJoining(Tag vertex_a, Tag vertex_b) {
  std::vector<Tag> edges_a, edges_b;
  // A failed query and a pair with no edge between them both give the null tag, so the caller
  // cannot tell them apart.
  if (Vertex::AskOrientedEdges(vertex_a, edges_a) || Vertex::AskOrientedEdges(vertex_b, edges_b))
    return kNullTag;
  for (Tag edge : edges_a)
    if (std::ranges::find(edges_b, edge) != edges_b.end()) return edge;
  return kNullTag;
}

}  // namespace

// True means that the fault is gone, whether by this repair or by an earlier one. The pair is
// checked afresh before anything is edited, since repairs made after the fault was recorded may
// have cleared it.
bool BodyCleaner::FixFacePair() {
  if (!BehavesFrom(Release(30, 0))) return false;
  const Tag edge_1 = fault_.entity_1, edge_2 = fault_.entity_2;
  bool alive_1 = false, alive_2 = false;
  if (IsEntityBool(edge_1, alive_1) || IsEntityBool(edge_2, alive_2) || !alive_1 || !alive_2)
    return true;  // An earlier repair has taken the fault away.
  bool laminar_1 = false, laminar_2 = false;
  if (Edge::HasTypeToken(edge_1, laminar_1) || Edge::HasTypeToken(edge_2, laminar_2) ||
      !laminar_1 || !laminar_2)
    return false;
  Tag face_a = kNullTag, face_b = kNullTag;
  // A laminar edge borders one face, which is why both edges had to pass the laminar test before
  // their single face is asked for.
  if (Edge::AskSingleFace(edge_1, face_a) || Edge::AskSingleFace(edge_2, face_b)) return false;
  std::vector<CheckRecord> faults;
  if (Face::CheckPair(face_a, face_b, QK_FACE_check_pair_o_default(), faults)) return false;
  if (!ListsCurrentFault(faults)) return true;
  const double tolerance = WorkingTolerance();
  // The merge is tried only when relaxing has not cleared the fault, and it then works with any
  // precisions that the relaxing left on shared vertices.
  return RelaxFacePairVertices(face_a, face_b, tolerance) ||
         MergeFacePairEdges(face_a, face_b, tolerance);
}

bool BodyCleaner::FacePairFaultPersists(Tag face_a, Tag face_b) const {
  std::vector<CheckRecord> faults;
  // A check that cannot be run counts as a fault still there, so a repair is not reported as done
  // without proof.
  return Face::CheckPair(face_a, face_b, QK_FACE_check_pair_o_default(), faults) != QK_ERROR_none ||
         ListsCurrentFault(faults);
}

bool BodyCleaner::ListsCurrentFault(const std::vector<CheckRecord>& faults) const {
  const double radius = options_->tolerance;
  // A listed fault is the current one when the state and both entities agree, in the same order,
  // and the positions lie closer than the tolerance. With a tolerance of 0.01, the same two edges
  // reported 0.02 away are another fault.
  return std::ranges::any_of(faults, [&](const CheckRecord& fault) {
    return fault.state == fault_.state && fault.entity_1 == fault_.entity_1 &&
           fault.entity_2 == fault_.entity_2 &&
           VectorDistanceSquared(fault.position, fault_.position) < radius * radius;
  });
}

bool BodyCleaner::RelaxFacePairVertices(Tag face_a, Tag face_b, double tolerance) {
  const Tag edge_1 = fault_.entity_1, edge_2 = fault_.entity_2;
  const Vector3& point = fault_.position;
  std::vector<Tag> common;
  if (Edge::AskCommonVertices(edge_1, edge_2, common)) return false;

  // Precisions set here stay, whatever the answer.
  if (!common.empty()) {
    bool changed = false;
    for (Tag vertex : common) {
      double distance = kFarAway;
      // With a tolerance of 0.01, a vertex at 0.005 is first given 0.0055 and, if the kernel
      // refuses, 0.005. One at 0.0095 would grow to 0.01045, past the tolerance, so it gets 0.0095
      // at once. A vertex farther off than 0.01 is left alone.
      if (Topol::RangeVectorDistance(vertex, point, distance) || distance > tolerance) continue;
      const double grown = kPrecisionMargin * distance;
      const bool set = grown <= tolerance
                           ? QK_VERTEX_set_precision(vertex, grown) == QK_ERROR_none ||
                                 QK_VERTEX_set_precision(vertex, distance) == QK_ERROR_none
                           : QK_VERTEX_set_precision(vertex, distance) == QK_ERROR_none;
      changed = changed || set;
    }
    return changed && !FacePairFaultPersists(face_a, face_b);
  }

  Tag vertex_a = kNullTag, vertex_b = kNullTag;
  double distance_a = kFarAway, distance_b = kFarAway;
  if (NearestVertex(edge_1, point, vertex_a, distance_a) ||
      NearestVertex(edge_2, point, vertex_b, distance_b))
    return false;
  // Edges without a common vertex are repaired by collapsing what lies between their nearest
  // vertices, so both of these must be closer to the point than the tolerance.
  if (distance_a >= tolerance || distance_b >= tolerance || !BehavesFrom(Release(33, 1, 1)))
    return false;
  const Tag joining = EdgeJoining(vertex_a, vertex_b);
  if (joining == kNullTag) return !FacePairFaultPersists(face_a, face_b);

  ScopedMark mark;
  if (!RemoveSmallFacesAtEdge(joining, version_, tolerance, /*skip_length_test=*/true))
    return false;
  bool alive = false;
  // The removal may have taken one of the two vertices away, so the precision is grown on the one
  // that is left.
  const Tag survivor =
      IsEntityBool(vertex_a, alive) == QK_ERROR_none && alive ? vertex_a : vertex_b;
  Vector3 centre;
  double radius = 0;
  if (Vertex::AskPositionAndPrecision(survivor, centre, radius)) return false;
  // Centre and radius change together, and they are written only if the grown sphere stays below
  // the tolerance. Whether the kernel accepted them is settled by the pair check that follows.
  if (SphereGrowToPoint(centre, radius, point) && radius < tolerance)
    Vertex::SetPrecision(survivor, centre, radius);
  return mark.KeepIf(!FacePairFaultPersists(face_a, face_b));
}

bool BodyCleaner::MergeFacePairEdges(Tag face_a, Tag face_b, double tolerance) {
  const Tag edge_1 = fault_.entity_1, edge_2 = fault_.entity_2;
  double deviation = kFarAway;
  // The deviation decides how wide the merge may reach: 0.004 gives a merge tolerance of 0.0044,
  // while 0 falls back to the linear resolution.
  if (Edge::FindDeviation(edge_1, edge_2, deviation, false, 1.0) || deviation > tolerance)
    return false;
  // Edges that lie exactly on each other still need a tolerance to be merged within.
  const double merge_tolerance = std::max(kPrecisionMargin * deviation, kLinearResolution);
  ScopedMark mark;
  Tag first = kNullTag, second = kNullTag;
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  // The ends are imprinted first, and the merge takes the two edges this hands back instead of the
  // fault's own. If either step fails the mark is not kept, so imprints already made are undone as
  // well.
  if (!ImprintEdgeEndsOnEdge(edge_1, edge_2, merge_tolerance, first, second) ||
      MergeEdges(first, second, merge_tolerance, groups, faults) != kMerged)
    return false;
  std::vector<CheckRecord> left;
  if (Face::CheckPair(face_a, face_b, QK_FACE_check_pair_o_default(), left)) return false;
  return mark.KeepIf(!ListsCurrentFault(left));
}

}  // namespace qmr
