/*
 * Tallies the faults of a body, compares two such tallies, and tells whether entities have changed
 * since a mark.
 */
#include "core/algo/query/fault_tally.h"

#include <vector>

#include "core/kernel/body.h"
#include "core/kernel/check_stages.h"
#include "core/kernel/memory.h"
#include "core/math/fault_counts.h"
#include "qk/check.h"

namespace qmr {

FaultTally TallyFaults(Tag body) {
  QKBodyCheckOptions options = QK_BODY_check_o_default();
  options.max_faults = kEveryFault;
  FaultTally faults;
  // A check that cannot be carried out becomes a fault itself, so that it is not mistaken for a
  // body without faults.
  if (ToQKApi::Body::CheckWithOptions(body, options, faults)) return {{QK_check_failed, body, 0}};
  return faults;
}

bool HasNewFault(const FaultTally& before, const FaultTally& after) {
  return HasMoreOfSomeState(CountByState(before), CountByState(after));
}

bool ChangedSinceMark(QK_PMARK_t mark) {
  QK_PMARK_ask_entities_o_t options = QK_PMARK_ask_entities_o_default();
  KernelArray<Tag> gone, changed, made;
  // A mark that cannot be queried counts as a change.
  if (QK_PMARK_ask_entities(mark, &options, gone.count_out(), gone.out(), changed.count_out(),
                            changed.out(), made.count_out(), made.out())) {
    return true;
  }
  return gone.size() > 0 || changed.size() > 0 || made.size() > 0;
}

}  // namespace qmr
