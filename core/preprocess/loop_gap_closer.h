// Closes the gaps between the parameter-space curves of the loops of one face, at the continuity
// that the 2-D loop constraints ask for.
#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

class QIM_LoopGapCloser {
 public:
  // `mode` 1 and 2 close gaps, 3 also joins fin curves across the seam, 4 also keeps them within
  // the surface's range; any other mode closes nothing. `confined` is held, not used.
  QIM_LoopGapCloser(Tag face, int mode, int confined, double gap_limit)
      : face_(face), mode_(mode), confined_(confined), gap_limit_(gap_limit) {}

  // 1 when the gaps of some loop could not be closed, else 0.
  int CloseGaps();

  const std::vector<Tag>& failed_loops() const { return failed_loops_; }

 private:
  Tag face_;
  int mode_;
  int confined_;
  double gap_limit_;
  std::vector<Tag> failed_loops_;
};

// The mode of a QMR_LOOP_2d_continuity_t.
int LoopGapModeOf(int continuity);

}  // namespace qmr
