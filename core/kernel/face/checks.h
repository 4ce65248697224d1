// The kernel's checks of a face and of a pair of faces. A fault is no error.
#pragma once

#include <span>
#include <vector>

#include "core/math/check_record.h"
#include "core/math/tag.h"
#include "qk/check.h"

namespace qmr {
using QKFaceCheckOptions = QK_FACE_check_o_t;
}

namespace qmr::ToQKApi::Face {

// Every stage in full, up to five faults, by the checker of the behaviour version in force.
QKFaceCheckOptions DefaultCheckOptions();

// Switches off every stage of a body's check, so that the caller can switch one on.
void SetBodyChecksOff(QK_BODY_check_o_t& options);

int CheckWithOptions(Tag face, const QKFaceCheckOptions& options, std::vector<CheckRecord>& faults,
                     bool append = false);

// ---- Every stage and every fault. Unless `full`, the kernel may trust what it found before. ----

int CheckFaults(Tag face, std::vector<CheckRecord>& faults, bool append = false, bool full = false);
int CountCheckFaults(Tag face, int& count, bool full = false);

// Stops at the first check that fails and, unless `all`, at the first face with faults.
int CountCheckFaultsOfFaces(std::span<const Tag> faces, int& total, bool all);

// Counts the faults in the layout of the loops: QK_check_bad_loop_layout.
int CountFaults13824(Tag face, int& count);

// ---- The boundary against itself, and no other stage ----

int CheckFaults18321(Tag face, std::vector<CheckRecord>& faults);

// Whether two fins touch, and the first such fault. Without one its state is QK_check_bad_geometry.
int HasFault13804(Tag face, bool& found, CheckRecord* fault = nullptr);

// ---- The arrangement of the loops, and no other stage; five faults at most ----

int CheckFaults18331(Tag face, std::vector<CheckRecord>& faults);
int CountFaults18331(Tag face, int& count);

// ---- One face against another ----

int CountPairFaults(Tag face_1, Tag face_2, int& count);

// With `both_orders` faults count only if the reverse order does not clear the pair, and one order
// stands in for the other when that cannot be checked.
int CheckPair(Tag face_1, Tag face_2, const QK_FACE_check_pair_o_t& options,
              std::vector<CheckRecord>& faults, bool both_orders = false);

}  // namespace qmr::ToQKApi::Face
