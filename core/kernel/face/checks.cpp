/*
 * Runs the kernel's checks on a face or a pair of faces and hands back the faults as a list, a
 * count or a yes or no. Checks of one face start from DefaultCheckOptions, with either every stage
 * on or all off but one, and end in CheckWithOptions. The returned code says whether the check
 * could run; the faults themselves appear only in the output arguments.
 */
#include "core/kernel/face/checks.h"

#include <algorithm>

#include "core/frame/versioned_options.h"
#include "core/kernel/check_stages.h"
#include "core/kernel/conventions.h"

namespace qmr::ToQKApi::Face {
namespace {

QKFaceCheckOptions EveryStage(bool full) {
  QKFaceCheckOptions options = DefaultCheckOptions();
  options.max_faults = kEveryFault;
  options.geom = full ? QK_check_geom_full : QK_check_geom_lazy;
  return options;
}

// The default limit on the number of faults stays in force here, so a caller that wants them all
// has to raise `max_faults` itself.
QKFaceCheckOptions NoStage() {
  QKFaceCheckOptions options = DefaultCheckOptions();
  SwitchOffFaceStages(options);
  return options;
}

// `count` is written even when the check fails, from whatever the list then holds, so the code
// must be looked at first.
int CountFound(int& count, const auto& check) {
  std::vector<CheckRecord> faults;
  const int code = check(faults);
  count = Count(faults);
  return code;
}

}  // namespace

QKFaceCheckOptions DefaultCheckOptions() {
  QKFaceCheckOptions options = QK_FACE_check_o_default();
  SetVersionedFaceCheckOptions(options);
  return options;
}

int CheckWithOptions(Tag face, const QKFaceCheckOptions& options, std::vector<CheckRecord>& faults,
                     bool append) {
  if (!append) faults.clear();
  return AppendList(faults, QK_FACE_check, face, &options);
}

int CheckFaults(Tag face, std::vector<CheckRecord>& faults, bool append, bool full) {
  return CheckWithOptions(face, EveryStage(full), faults, append);
}

int CountCheckFaults(Tag face, int& count, bool full) {
  return CountFound(count,
                    [&](auto& faults) { return CheckWithOptions(face, EveryStage(full), faults); });
}

// For faces with 0, 2 and 3 faults the total is 2 without `all`, as the loop stops at the second
// face, and 5 with it. If a check fails, `total` holds the sum of the faces before it.
int CountCheckFaultsOfFaces(std::span<const Tag> faces, int& total, bool all) {
  total = 0;
  for (Tag face : faces) {
    int count;
    if (int code = CountCheckFaults(face, count)) return code;
    total += count;
    if (count > 0 && !all) break;
  }
  return QK_ERROR_none;
}

int CountFaults13824(Tag face, int& count) {
  std::vector<CheckRecord> faults;
  const int code = CheckFaults(face, faults);
  count =
      static_cast<int>(std::ranges::count(faults, QK_check_bad_loop_layout, &CheckRecord::state));
  return code;
}

int CheckFaults18321(Tag face, std::vector<CheckRecord>& faults) {
  QKFaceCheckOptions options = NoStage();
  options.max_faults = kEveryFault;
  options.self_contact = QK_check_self_contact_yes;
  return CheckWithOptions(face, options, faults);
}

int HasFault13804(Tag face, bool& found, CheckRecord* fault) {
  std::vector<CheckRecord> faults;
  const int code = CheckFaults18321(face, faults);
  const auto first = std::ranges::find(faults, QK_check_fins_touch, &CheckRecord::state);
  found = first != faults.end();
  if (fault) *fault = found ? *first : CheckRecord(QK_check_bad_geometry, kNullTag, kNullTag);
  return code;
}

int CheckFaults18331(Tag face, std::vector<CheckRecord>& faults) {
  QKFaceCheckOptions options = NoStage();
  options.loops = QK_check_loops_yes;
  return CheckWithOptions(face, options, faults);
}

int CountFaults18331(Tag face, int& count) {
  return CountFound(count, [&](auto& faults) { return CheckFaults18331(face, faults); });
}

int CountPairFaults(Tag face_1, Tag face_2, int& count) {
  return CountFound(count, [&](auto& faults) {
    return CheckPair(face_1, face_2, QK_FACE_check_pair_o_default(), faults);
  });
}

int CheckPair(Tag face_1, Tag face_2, const QK_FACE_check_pair_o_t& options,
              std::vector<CheckRecord>& faults, bool both_orders) {
  const int code = AskList(faults, QK_FACE_check_pair, face_1, face_2, &options);
  // One order is enough if only one was asked for, or if the first order ran and found nothing.
  if (!both_orders || (code == QK_ERROR_none && faults.empty())) return code;
  std::vector<CheckRecord> reverse_faults;
  // `both_orders` is false by default, so this call goes no deeper. If the reverse order cannot be
  // checked, the first order's code and faults stand.
  if (CheckPair(face_2, face_1, options, reverse_faults)) return code;
  // The reverse order has run by now. If the first failed, the reverse faults replace its own. If
  // the first found 2 faults and the reverse none, the pair is cleared; if the reverse found 1,
  // the first 2 are kept.
  if (code != QK_ERROR_none || reverse_faults.empty()) faults = std::move(reverse_faults);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
