/*
 * Gathers a face's faults into the caller's list. Each public method hands a different kernel
 * check to one helper, which runs it into a fresh vector and appends the result.
 */
#include "core/qd/qd_face.h"

#include <vector>

#include "core/kernel/face/checks.h"

namespace qmr {
namespace {

// Appends the faults that the check writes to a vector of its own.
void AppendFaults(Tag face, int (*check)(Tag, std::vector<CheckRecord>&),
                  std::list<CheckRecord>& faults) {
  std::vector<CheckRecord> found;
  // The returned code is not looked at, so whatever a failing check has written is still appended.
  check(face, found);
  faults.insert(faults.end(), found.begin(), found.end());
}

int CheckEveryStage(Tag face, std::vector<CheckRecord>& faults) {
  return ToQKApi::Face::CheckFaults(face, faults);
}

}  // namespace

void QD_Face::CheckToList(std::list<CheckRecord>& faults) const {
  AppendFaults(working_tag_, CheckEveryStage, faults);
}

void QD_Face::CheckLoopsToList(std::list<CheckRecord>& faults) const {
  AppendFaults(working_tag_, ToQKApi::Face::CheckFaults18321, faults);
}

void QD_Face::CheckAltToList(std::list<CheckRecord>& faults) const {
  AppendFaults(working_tag_, ToQKApi::Face::CheckFaults18331, faults);
}

}  // namespace qmr
