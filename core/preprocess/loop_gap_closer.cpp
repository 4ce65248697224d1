/*
 * Turns a 2-D continuity option into a small mode number and runs the kernel's gap closing with it
 * on each loop of a face, going on past the loops that fail and keeping them in a list.
 */
#include "core/preprocess/loop_gap_closer.h"

#include "core/kernel/face.h"
#include "core/kernel/loop.h"
#include "qmr.h"

namespace qmr {
namespace {

constexpr int kJoinAcrossSeam = 3;
constexpr int kKeepInRange = 4;

}  // namespace

int LoopGapModeOf(int continuity) {
  switch (continuity) {
    case QMR_LOOP_2d_continuity_gaps:
      return 1;
    case QMR_LOOP_2d_continuity_split:
      return 2;
    case QMR_LOOP_2d_continuity_joined:
      return kJoinAcrossSeam;
    case QMR_LOOP_2d_continuity_in_range:
      return kKeepInRange;
  }
  return 0;
}

int QIM_LoopGapCloser::CloseGaps() {
  if (mode_ < 1 || mode_ > kKeepInRange) return 0;
  std::vector<Tag> loops;
  // A face whose loops cannot be asked gives 0, just like one with nothing to close.
  if (ToQKApi::Face::AskLoops(face_, loops)) return 0;
  int failed = 0;
  for (Tag loop : loops) {
    if (ToQKApi::Loop::CloseGaps(loop, false, true, mode_ == kJoinAcrossSeam, mode_ == kKeepInRange,
                                 gap_limit_)) {
      failed_loops_.push_back(loop);
      failed = 1;
    }
  }
  return failed;
}

}  // namespace qmr
