// The boundary of a trimmed surface as sets of loops of SP-curves, to be repaired and written back.
#pragma once

#include <vector>

#include "core/qd/trim/trim_loop.h"
#include "qk/trim_data.h"

namespace qmr {

// The loops that bound one connected piece of surface.
struct QIM_TrimSet {
  std::vector<QIM_TrimLoop> loops;
};

// The repairs replace and delete the record's SP-curves in the kernel. They are those of
// QIM_TrimLoop, and each that can answer false stops at the first loop that does.
class QIM_TrimData {
 public:
  // A set starts where the set number changes, and a loop where the loop number does.
  explicit QIM_TrimData(const QK_SURF_trim_data_t& record);

  // The four arrays are the caller's, and null for no SP-curves. Sets and loops are numbered from
  // 1, the loops throughout. Throws when there is no memory, and is otherwise true.
  bool ToTrimData(QK_SURF_trim_data_t& record) const;

  bool RemoveShortSPCurves(double min_length);
  bool RemoveCoincidentSPCurves(double tolerance);
  bool RemoveSpikes(double tolerance);
  bool RepairJunctions(double tolerance, int mask);
  bool Reverse();

 private:
  bool AllLoops(const auto& step);

  std::vector<QIM_TrimSet> sets_;
};

}  // namespace qmr
