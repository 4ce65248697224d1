// The heavier attempts of the face-face clash repair: two faces that lie on each other with opposed
// normals lose one face or are moved apart, and a gash through the clash point is removed.
#include <algorithm>
#include <set>
#include <vector>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/features/narrow/gash_manager.h"
#include "core/frame/feature_groups.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "qk/classes.h"
#include "qk/face_change.h"
#include "qk/thread.h"
#include "qk/tokens.h"
#include "qk/track.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Face normals whose dot product lies below the negative of this are opposed.
constexpr double kOpposedCosine = 0.9;
// Edges of a face that lies on another may stray this much beyond the repair tolerance.
constexpr double kLiesOnSlack = 1e-8;
// How far behind a face that may go the body must be void.
constexpr double kBehindFaceStep = 1e-5;
// The bound on the ratio of a gash's width to its length.
constexpr double kGashAspectBound = 0.1;
// The offset has more tries to clear the clash, with the vertex precisions optimised between.
constexpr int kOffsetTests = 2;
// A gash pass that found nothing to remove.
constexpr int kNoGashRemoved = 1;
// A face of the offset that does not check clean.
constexpr int kOffsetUnsuitable = 914;
// The offset failed outright, or it clashed at an entity that is not part of any clash already on
// the fault list.
constexpr int kOffsetProblemsElsewhere = -1;

// The count is taken in both orders, and a count that fails makes the pair unclean, so an edit is
// kept only on two successful counts of zero.
bool PairIsCleanBothWays(Tag face_1, Tag face_2) {
  int count_1 = 0, count_2 = 0;
  return Face::CountPairFaults(face_1, face_2, count_1) == QK_ERROR_none && count_1 == 0 &&
         Face::CountPairFaults(face_2, face_1, count_2) == QK_ERROR_none && count_2 == 0;
}

// The entity of the face nearest to the point: a face, edge or vertex.
int NearestEntity(Tag face, const Vector3& point, Tag& entity) {
  QKRangeResult range;
  if (int code = Topol::RangeArrayVector({&face, 1}, point, &range)) return code;
  // A sub-entity is given when the nearest point lies on the boundary of the face; otherwise the
  // face itself is the answer.
  entity = range.sub_entity != kNullTag ? range.sub_entity : range.entity;
  return QK_ERROR_none;
}

bool IsEdge(Tag entity) {
  QK_CLASS_t entity_class = 0;
  return entity != kNullTag && AskClass(entity, entity_class) == QK_ERROR_none &&
         entity_class == QK_CLASS_edge;
}

}  // namespace

// The return value tells whether the normals could be evaluated, and the answer itself is in
// opposed, which is left untouched on failure. Callers have to look at both.
bool BodyCleaner::FacesOpposedAtClash(Tag face_a, Tag face_b, bool& opposed) {
  Tag surfs[2];
  QK_LOGICAL_t senses[2];
  Vector3 normals[2];
  const Tag faces[2] = {face_a, face_b};
  for (int i = 0; i < 2; ++i) {
    // Each normal is taken at that face's own nearest point to the clash, as the two faces need
    // not pass through it exactly.
    QKRangeResult range;
    if (Face::AskOrientedSurf(faces[i], surfs[i], senses[i]) ||
        Topol::RangeVector(faces[i], fault_.position, &range) ||
        Surf::EvalNormalAt(surfs[i], range.parameters.u, range.parameters.v, normals[i]))
      return false;
  }
  const double cosine = VectorDot(normals[0], normals[1]);
  // These are normals of the surfaces, so a face whose sense differs from the other's turns the
  // sign round. With equal senses, normals (0,0,1) and (0,0,-1) give -1 and are opposed; with
  // different senses it is two equal normals, giving 1, that are. The bound of 0.9 allows about
  // 25.8 degrees away from exact opposition.
  opposed = senses[0] == senses[1] ? cosine < -kOpposedCosine : cosine > kOpposedCosine;
  return true;
}

// Replaces the face by its neighbour across the edge, if that one is opposed to the other face.
// The face is changed only on success.
bool BodyCleaner::CrossEdgeToOpposedFace(Tag& face, Tag other, Tag edge) {
  std::vector<Tag> faces;
  if (Edge::AskFaces(edge, faces) || faces.size() != 2) return false;
  Tag candidate = kNullTag;
  // An edge with the same face on both sides leads nowhere, so it yields no candidate.
  if (face == faces[0] && face != faces[1]) candidate = faces[1];
  if (face == faces[1] && face != faces[0]) candidate = faces[0];
  bool opposed = false;
  if (candidate == kNullTag || !FacesOpposedAtClash(other, candidate, opposed) || !opposed)
    return false;
  face = candidate;
  return true;
}

// The test measures the boundary of the first face against the second, so it is not symmetric: a
// small face may lie on a large one while the large one does not lie on it. A query that fails
// counts as not lying on it.
bool BodyCleaner::FaceLiesOnFace(Tag face_a, Tag face_b, const std::set<Tag>& common_edges) {
  std::vector<Tag> edges;
  Tag surf_b = kNullTag;
  if (Face::AskEdges(face_a, edges) || Face::AskSurf(face_b, surf_b)) return false;
  const double bound = options_->repair_tolerance;
  for (Tag edge : edges) {
    if (edge == kNullTag) break;
    // An edge that both faces share lies on the second face already and needs no measuring.
    if (common_edges.contains(edge)) continue;
    std::vector<Tag> fins;
    Tag curve = kNullTag;
    Interval interval;
    double distance = 0;
    // With a repair tolerance of 1e-5, an edge passes while it strays less than 1.001e-5 from the
    // other face.
    if (Edge::AskFinsOnFace(edge, face_a, fins) || fins.empty() ||
        Fin::AskCurveInterval(fins.front(), curve, interval) ||
        Face::MaxCurveDistance(face_b, curve, interval, distance) ||
        distance - bound >= kLiesOnSlack)
      return false;
  }
  // Under earlier behaviour versions the edge test alone decides.
  if (!BehavesFrom(Release(32, 1))) return true;

  // The face may go only when the body is not void just behind it, on the side of its material.
  Vector3 inside;
  double u = 0, v = 0;
  Tag surf_a = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  Vector3 normal;
  // Without a point and a normal to step from, the result of the edge test stands.
  if (Face::FindInteriorPoint(face_a, inside, u, v) ||
      Face::AskOrientedSurf(face_a, surf_a, sense) || Surf::EvalNormalAt(surf_a, u, v, normal))
    return true;
  // A true sense means that the face normal is the surface normal and points out of the material,
  // so going behind the face is a step against it. With a false sense the step goes along the
  // surface normal.
  const double side = sense == QK_LOGICAL_true ? -1 : 1;
  const Vector3 behind = inside + normal * (side * kBehindFaceStep);
  int containment = QK_containment_boundary;
  // Only a definite answer of outside speaks against the face; a containment query that fails does
  // not.
  return !(Body::ContainsVector(body_, behind, containment) == QK_ERROR_none &&
           containment == QK_containment_outside);
}

// Finds an opposed pair at the clash, tries to delete one face of it where it lies on the other,
// and falls back on moving one of the two away. Each attempt has its own mark, so the next one
// starts from an unchanged body.
bool BodyCleaner::SeparateOpposedFaces() {
  Tag face_a = fault_.entity_1, face_b = fault_.entity_2;
  bool opposed = false;
  if (!FacesOpposedAtClash(face_a, face_b, opposed) || !opposed) {
    Tag nearest_a = kNullTag, nearest_b = kNullTag;
    if (NearestEntity(face_a, fault_.position, nearest_a) ||
        NearestEntity(face_b, fault_.position, nearest_b))
      return false;
    // The clash may lie at an edge of one face, with the opposed face across it.
    if (IsEdge(nearest_a)) {
      // From here on the pair may no longer be the fault's own, which OffsetFaceAtClash allows for
      // when it checks its result.
      if (!CrossEdgeToOpposedFace(face_a, face_b, nearest_a)) return false;
    } else if (IsEdge(nearest_b)) {
      if (!CrossEdgeToOpposedFace(face_b, face_a, nearest_b)) return false;
    } else {
      return false;
    }
  }

  std::set<Tag> common;
  if (Face::AskCommonEdges(face_a, face_b, common) == QK_ERROR_none) {
    const bool a_lies_on_b = FaceLiesOnFace(face_a, face_b, common);
    const bool b_lies_on_a = FaceLiesOnFace(face_b, face_a, common);
    // When each face lies on the other, the first one goes.
    if (a_lies_on_b || b_lies_on_a) {
      ScopedMark mark;
      if (mark.made() &&
          mark.KeepIf(Face::DeleteWithTracking(a_lies_on_b ? face_a : face_b) == QK_ERROR_none))
        return true;
    }
  }

  Tag surf_a = kNullTag, surf_b = kNullTag;
  QK_CLASS_t class_a = 0, class_b = 0;
  if (Face::AskSurf(face_a, surf_a) || Face::AskSurf(face_b, surf_b) || surf_a == kNullTag ||
      surf_b == kNullTag || AskClass(surf_a, class_a) || AskClass(surf_b, class_b))
    return false;
  // The simpler surface moves first.
  bool a_lower = false;
  // A comparison that fails is read as the first face not ranking lower, so the second face then
  // moves first.
  if (Surf::CompareClassRank(class_a, class_b, a_lower)) a_lower = false;
  const Tag first = a_lower ? face_a : face_b, second = a_lower ? face_b : face_a;
  return OffsetFaceAtClash(first, second) || OffsetFaceAtClash(second, first);
}

bool BodyCleaner::OffsetFaceAtClash(Tag face_a, Tag face_b) {
  ScopedMark mark;
  // The distance is negative, which draws the face back against its normal by one tolerance.
  if (OffsetFace(face_a, -options_->tolerance, options_->repair_tolerance, nullptr) != 0)
    return false;
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  // After a step across an edge the moved pair differs from the faces of the fault, and then both
  // pairs have to come out clean.
  const bool same_pair =
      (face_1 == face_a && face_2 == face_b) || (face_1 == face_b && face_2 == face_a);
  for (int test = 0; test < kOffsetTests; ++test) {
    if (PairIsCleanBothWays(face_1, face_2) && (same_pair || PairIsCleanBothWays(face_a, face_b))) {
      if (BehavesFrom(Release(32, 1, 4))) CurrentFeatureGroupCollector().AddFaceRecords(mark.tag());
      mark.Keep();
      return true;
    }
    // Earlier behaviour versions have a single test. Later ones optimise the precisions of the
    // moved face's vertices and test again, since a vertex precision that is too wide can keep a
    // clash alive.
    if (!BehavesFrom(Release(32, 1))) return false;
    std::vector<Tag> vertices;
    if (Face::AskVertices(face_a, vertices)) return false;
    for (Tag vertex : vertices) Vertex::OptimisePrecision(vertex, false, false);
  }
  return false;
}

// Zero means that the offset may be used, which includes an offset whose only clashes are among
// faces already known to clash. Any other value is a failure.
int BodyCleaner::OffsetFace(Tag face, double distance, double tolerance,
                            QK_TOPOL_track_r_t* tracking) {
  if (BehavesFrom(Release(33, 1))) {
    int count = 0;
    if (Face::CountFaults18331(face, count) || count > 0) return kOffsetUnsuitable;
  }
  QK_FACE_offset_o_t options = QK_FACE_offset_o_default();
  SetVersionedFaceOffsetOptions(options);
  ScopedTrackResult own_tracking;
  KernelResult<QK_TOPOL_local_r_t, QK_TOPOL_local_r_f> result;
  const int code = QK_FACE_offset_2(1, &face, &distance, tolerance, &options,
                                    tracking ? tracking : &own_tracking, &result);
  if (result.status == QK_local_ok) return code;
  if (result.status != QK_local_clashing_faces) return kOffsetProblemsElsewhere;

  // Clashes among the faces known to clash already are no new problem.
  std::set<Tag> known;
  for (const CheckRecord& fault : faults_)
    if (fault.state == QK_check_faces_clash) known.insert({fault.entity_1, fault.entity_2});
  // The faces are looked up one by one, not as pairs. With known clashes A-B and C-D, a result
  // listing A and C passes, while one listing A and E is refused.
  if (!std::all_of(result.topols, result.topols + result.n_topols,
                   [&](Tag topol) { return known.contains(topol); }))
    return kOffsetProblemsElsewhere;
  // The exclusion is cleared before returning success, because the callers go on to make further
  // kernel calls on this thread.
  QK_THREAD_clear_exclusion(QK_THREAD_exclusion_clearable, QK_LOGICAL_true);
  return 0;
}

// Adds the laminar edges at the place of the face nearest to the point. A place inside the face
// adds nothing and still succeeds; false is left for a failed range query or a nearest edge that
// is not laminar.
bool BodyCleaner::CollectClashEdges(Tag face, const Vector3& point, std::vector<Tag>& edges) {
  QKRangeResult range;
  if (Topol::RangeVector(face, point, &range)) return false;
  const Tag nearest = range.sub_entity != kNullTag ? range.sub_entity : range.entity;
  QK_CLASS_t nearest_class = 0;
  if (nearest == kNullTag || AskClass(nearest, nearest_class)) return true;
  const auto laminar = [](Tag edge) {
    bool is_laminar = false;
    return Edge::HasTypeToken(edge, is_laminar) == QK_ERROR_none && is_laminar;
  };
  if (nearest_class == QK_CLASS_vertex) {
    std::vector<Tag> at_vertex;
    Vertex::AskOrientedEdges(nearest, at_vertex);
    std::ranges::copy_if(at_vertex, std::back_inserter(edges), laminar);
    return true;
  }
  if (nearest_class != QK_CLASS_edge) return true;
  if (!laminar(nearest)) return false;
  edges.push_back(nearest);
  return true;
}

// Finds the laminar loop that runs through the clash, hands the faces along it to the gash
// removal, and keeps the outcome only if the clashing pair is then clean.
bool BodyCleaner::RemoveGashAtClash() {
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  ScopedMark mark;
  std::vector<Tag> clash_edges;
  std::vector<std::vector<Tag>> loops;
  // Both faces add to the same list, so the loop looked for must hold the edges of both. If
  // neither adds an edge, the first loop qualifies.
  if (!CollectClashEdges(face_1, fault_.position, clash_edges) ||
      !CollectClashEdges(face_2, fault_.position, clash_edges) ||
      Body::FindLaminarLoops(body_, loops) || loops.empty())
    return false;
  const auto holds_clash = [&](const std::vector<Tag>& loop) {
    return std::ranges::all_of(
        clash_edges, [&](Tag edge) { return std::ranges::find(loop, edge) != loop.end(); });
  };
  const auto loop = std::ranges::find_if(loops, holds_clash);
  if (loop == loops.end()) return false;

  std::vector<Tag> faces;
  for (Tag edge : *loop) {
    std::vector<Tag> edge_faces;
    // A loop edge is laminar and so has one face, which makes the front entry the face beside the
    // gash. A face with several edges on the loop is listed several times.
    if (Edge::AskFaces(edge, edge_faces) == QK_ERROR_none && !edge_faces.empty())
      faces.push_back(edge_faces.front());
  }
  GashManager gashes(faces, options_->repair_tolerance, kGashAspectBound, version_);
  if (gashes.FindAndRemoveFeatures() == kNoGashRemoved) return false;
  return mark.KeepIf(PairIsCleanBothWays(face_2, face_1));
}

}  // namespace qmr
