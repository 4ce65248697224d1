/*
 * Tests whether a face suits the kernel's repair by running iso-curves through the middle of its
 * parameter box and seeing which loops they meet, then repairs it under a rollback mark. Both
 * repair functions go through the same test first, and return false alike for a face that is
 * turned away and for a repair that fails.
 */
#include "core/algo/face/guarded_repair.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/frame/rollback.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"

namespace qmr {

namespace {

// The loop that an entity met by an iso-line belongs to: 1 for the second loop, else 0.
int LoopIndex(Tag met, const std::set<Tag>& second_loop_edges) {
  return second_loop_edges.contains(met) ? 1 : 0;
}

// Whether the middle iso-line of the face's box in the direction, which meets the face at two
// places, runs from one loop to the other. Empty when a step fails.
std::optional<bool> MiddleIsoLineJoinsLoops(Tag face, Tag surf, const UVBox& box, int direction,
                                            const std::set<Tag>& second_loop_edges) {
  const bool constant_u = direction == 0;
  // For a box of u 0 to 4 and v 0 to 10, direction 0 gives the curve at u = 2, followed over v
  // from 0 to 10.
  const double middle = box.Centre()[direction];
  const Interval along = constant_u ? box.VRange() : box.URange();
  Tag curve = kNullTag;
  const int made = constant_u ? ToQKApi::Surf::MakeUIsoCurve(surf, middle, curve)
                              : ToQKApi::Surf::MakeVIsoCurve(surf, middle, curve);
  if (made != 0) return std::nullopt;
  std::vector<Tag> met;
  const int code = ToQKApi::Face::IntersectCurve(face, curve, along, met);
  // Deleted before the code is looked at, so that a failed intersection leaves no curve behind.
  ToQKApi::DeleteEntity(curve);
  if (code != 0) return std::nullopt;
  // Four meetings, or two with the same loop, do not count as joining.
  return met.size() == 2 &&
         LoopIndex(met[0], second_loop_edges) != LoopIndex(met[1], second_loop_edges);
}

}  // namespace

// A query that fails lets the face through: it is turned away only on a positive finding.
bool FaceQualifiesForRepair(Tag face) {
  Tag surf = kNullTag;
  QK_CLASS_t surf_class = QK_CLASS_null;
  if (ToQKApi::Face::AskSurf(face, surf) != 0 || ToQKApi::AskClass(surf, surf_class) != 0 ||
      surf_class != QK_CLASS_bsurf)
    return true;

  bool u_periodic = false, v_periodic = false;
  std::vector<Tag> loops;
  UVBox box;
  if (ToQKApi::Face::IsPeriodic(face, u_periodic, v_periodic) != 0 ||
      ToQKApi::Face::AskLoops(face, loops) != 0 || ToQKApi::Face::FindUvBox(face, box) != 0 ||
      u_periodic || v_periodic || loops.size() != 2)
    return true;

  std::vector<Tag> first_edges, second_edges;
  if (ToQKApi::Loop::AskEdges(loops[0], first_edges) != 0 ||
      ToQKApi::Loop::AskEdges(loops[1], second_edges) != 0)
    return true;
  const std::set<Tag> second_loop_edges(second_edges.begin(), second_edges.end());

  bool qualifies = true;
  for (const int direction : {0, 1}) {
    const std::optional<bool> joins =
        MiddleIsoLineJoinsLoops(face, surf, box, direction, second_loop_edges);
    // A failed step ends the test with the answer so far: a join found in the first direction
    // still disqualifies, while a failure there leaves the second untried and the face accepted.
    if (!joins) break;
    if (*joins) qualifies = false;
  }
  return qualifies;
}

bool RepairFaceIfG1DiscontinuousDefault(Tag face, std::vector<Tag>& faces) {
  if (!FaceQualifiesForRepair(face)) return false;
  // The mark is set only after the test, which removes its own curves, so a face turned away needs
  // no rollback.
  ScopedMark mark;
  return mark.KeepIf(ToQKApi::Face::Repair(face, faces) == 0);
}

bool RepairFaceIfG1Discontinuous(Tag face, bool split_at_creases, bool remove_self_intersections,
                                 std::vector<Tag>& faces,
                                 std::vector<QK_TOPOL_track_r_t>* kept_tracking) {
  // On this return neither `faces` nor `kept_tracking` has been touched.
  if (!FaceQualifiesForRepair(face)) return false;
  ScopedMark mark;
  return mark.KeepIf(ToQKApi::Face::RepairWithOptions(face, split_at_creases,
                                                      remove_self_intersections, faces,
                                                      kept_tracking) == 0);
}

}  // namespace qmr
