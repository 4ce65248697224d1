/*
 * Decides whether two checker faults match, in two strengths: both want equal states, but one
 * compares positions for each state, maps touching fins to faces and may accept swapped entities,
 * while the other takes the entities strictly in order.
 */
#include "core/math/check_record.h"

#include "core/frame/version.h"
#include "core/kernel/fin.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

bool IsSpotOnGeometry(int state) {
  return state == QK_check_self_intersecting || state == QK_check_degenerate ||
         state == QK_check_missing_vertex;
}

bool IsMutual(int state) {
  return state == QK_check_laminar_edges_touch || state == QK_check_faces_clash ||
         state == QK_check_shells_meet;
}

bool HasEntities(const CheckRecord& fault, Tag first, Tag second) {
  return fault.entity_1 == first && fault.entity_2 == second;
}

// If the kernel call fails, the entity stands for itself, so the comparison still has a tag.
Tag FaceIfFin(Tag entity) {
  Tag face = kNullTag;
  return IsOfClass(entity, QK_CLASS_fin) && ToQKApi::Fin::AskFace(entity, face) == 0 ? face
                                                                                     : entity;
}

}  // namespace

bool CheckRecordsEqual(const CheckRecord& a, const CheckRecord& b) {
  if (a.state != b.state || !PointsCoincide(a.position, b.position)) return false;
  // Only the first entities count here: two different fins match when they lie on one face.
  if (a.state == QK_check_fins_touch) return FaceIfFin(a.entity_1) == FaceIfFin(b.entity_1);
  const bool in_order = HasEntities(a, b.entity_1, b.entity_2);
  if (!BehaviourFrom(27, 0)) return in_order && IsSpotOnGeometry(a.state);
  return in_order || (IsMutual(a.state) && HasEntities(a, b.entity_2, b.entity_1));
}

bool CheckRecordsSame(const CheckRecord& a, const CheckRecord& b) {
  if (a.state != b.state || !HasEntities(a, b.entity_1, b.entity_2)) return false;
  // For other states the position is ignored, so the same two faces clashing elsewhere still
  // match.
  const bool can_recur = a.state == QK_check_fins_touch || IsSpotOnGeometry(a.state);
  return !can_recur || PointsCoincide(a.position, b.position);
}

}  // namespace qmr
