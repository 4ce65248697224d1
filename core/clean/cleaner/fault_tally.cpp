/*
 * Lists the faults of a body and decides whether a second list holds one that the first cannot
 * account for. The comparison pairs faults off in two passes that share one record of which old
 * faults are used up: equal states first, over the whole of `after`, then nearby places for what
 * is left. A separate query on a mark tells whether entities were touched at all.
 */
#include "core/clean/cleaner/fault_tally.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/kernel/body.h"
#include "core/kernel/check_stages.h"
#include "core/kernel/memory.h"
#include "qk/check.h"

namespace qmr {
namespace {

// The states whose point is a place in model space, where the fault lies.
const std::set<int> kPlacedStates = {
    QK_check_fins_touch,    QK_check_self_intersecting, QK_check_degenerate,
    QK_check_faces_clash,   QK_check_missing_vertex,    QK_check_wire_meets_face,
    QK_check_wires_meet,    QK_check_shells_meet,       QK_check_laminar_edges_touch,
    QK_check_tangent_break, QK_check_crease_at_point};

}  // namespace

FaultTally TallyFaults(Tag body) {
  QKBodyCheckOptions options = QK_BODY_check_o_default();
  options.max_faults = kEveryFault;
  FaultTally faults;
  // Faults found before the failure are dropped and the failure becomes a fault itself, so two
  // failed checks match by state and show nothing new.
  if (ToQKApi::Body::CheckWithOptions(body, options, faults)) return {{QK_check_failed, body, 0}};
  return faults;
}

bool HasNewFault(const FaultTally& before, const FaultTally& after, double tolerance) {
  std::vector<bool> spent(before.size(), false);
  const auto spend = [&](auto&& stands_for) {
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (spent[i] || !stands_for(before[i])) continue;
      spent[i] = true;
      return true;
    }
    return false;
  };
  const auto placed = [](const CheckRecord& fault) { return kPlacedStates.contains(fault.state); };
  std::vector<const CheckRecord*> unmatched;
  for (const CheckRecord& fault : after) {
    if (!spend([&](const CheckRecord& old) { return old.state == fault.state; }))
      unmatched.push_back(&fault);
  }
  // With one old self-intersection and, after the step, that same fault plus a touch at its place,
  // the first pass uses up the old fault, so the touch counts as new.
  return std::ranges::any_of(unmatched, [&](const CheckRecord* fault) {
    return !placed(*fault) || !spend([&](const CheckRecord& old) {
      return placed(old) && VectorDistance(old.position, fault->position) <= tolerance;
    });
  });
}

bool ChangedSinceMark(QK_PMARK_t mark) {
  QK_PMARK_ask_entities_o_t options = QK_PMARK_ask_entities_o_default();
  KernelArray<Tag> gone, changed, made;
  if (QK_PMARK_ask_entities(mark, &options, gone.count_out(), gone.out(), changed.count_out(),
                            changed.out(), made.count_out(), made.out())) {
    return true;
  }
  return gone.size() > 0 || changed.size() > 0 || made.size() > 0;
}

}  // namespace qmr
