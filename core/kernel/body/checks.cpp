// The kernel's check of a body: whole, or one stage of it.
#include "core/kernel/face/checks.h"

#include <algorithm>

#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/check_stages.h"
#include "core/kernel/conventions.h"

namespace qmr::ToQKApi {

// Clears the body-level stages on top of what SwitchOffFaceStages does to the same options.
// `nominal` goes the other way and is set to yes, so whatever is built on this, as OnlyStage is,
// carries that value too.
void Face::SetBodyChecksOff(QKBodyCheckOptions& options) {
  SwitchOffFaceStages(options);
  options.face_face = QK_check_face_face_no;
  options.shells = QK_check_shells_no;
  options.structure = QK_check_structure_no;
  options.nominal = QK_check_nominal_yes;
}

namespace Body {
namespace {

QKBodyCheckOptions VersionedOptions() {
  QKBodyCheckOptions options = QK_BODY_check_o_default();
  SetVersionedBodyCheckOptions(options);
  return options;
}

// The order matters. The versioned defaults come first, then everything is switched off, and the
// wanted stage is written last, because SetBodyChecksOff would overwrite it. For
// &QKBodyCheckOptions::shells, the field is set to no and then to yes.
QKBodyCheckOptions OnlyStage(int QKBodyCheckOptions::*stage, int on) {
  QKBodyCheckOptions options = VersionedOptions();
  Face::SetBodyChecksOff(options);
  options.*stage = on;
  return options;
}

QKBodyCheckOptions StructureOnly() {
  return OnlyStage(&QKBodyCheckOptions::structure, QK_check_structure_yes);
}

int FaultsOfStructure(Tag body, std::vector<CheckRecord>& faults) {
  return CheckWithOptions(body, StructureOnly(), faults);
}

// `count` is set even when the check fails, and is then the number of records that came back with
// the failure, so read it together with the code.
int CountFaults(int (*check)(Tag, std::vector<CheckRecord>&), Tag body, int& count) {
  std::vector<CheckRecord> faults;
  const int code = check(body, faults);
  count = Count(faults);
  return code;
}

}  // namespace

int CheckWithOptions(Tag body, const QKBodyCheckOptions& options,
                     std::vector<CheckRecord>& faults) {
  return AskList(faults, QK_BODY_check, body, &options);
}

int Check(Tag body, std::vector<CheckRecord>& faults) {
  QKBodyCheckOptions options = VersionedOptions();
  options.geom = QK_check_geom_lazy;
  // CountCheckFaults counts the records returned here, so a limit on them would also cap its
  // count.
  options.max_faults = kEveryFault;
  return CheckWithOptions(body, options, faults);
}

int FaultsOfCheck28(Tag body, std::vector<CheckRecord>& faults) {
  return CheckWithOptions(
      body, OnlyStage(&QKBodyCheckOptions::self_contact, QK_check_self_contact_yes), faults);
}

int FaultsOfCheck32(Tag body, std::vector<CheckRecord>& faults) {
  return CheckWithOptions(body, OnlyStage(&QKBodyCheckOptions::loops, QK_check_loops_yes), faults);
}

int CountCheckFaults(Tag body, int& count) { return CountFaults(Check, body, count); }
int CountFaultsOfCheck28(Tag body, int& count) { return CountFaults(FaultsOfCheck28, body, count); }
int CountFaultsOfCheck32(Tag body, int& count) { return CountFaults(FaultsOfCheck32, body, count); }
int CountFaultsOfCheck44(Tag body, int& count) {
  return CountFaults(FaultsOfStructure, body, count);
}

int HasOrientationFault(Tag body, bool& found) {
  std::vector<CheckRecord> faults;
  const int code =
      CheckWithOptions(body, OnlyStage(&QKBodyCheckOptions::shells, QK_check_shells_yes), faults);
  // The shells stage may report other faults as well; only the inside-out state answers the
  // question. A failed check is told by the code alone and does not by itself make `found` true,
  // unlike in HasNonShellFault.
  found = std::ranges::count(faults, QK_check_inside_out, &CheckRecord::state) > 0;
  return code;
}

int HasNonShellFault(Tag body, bool& found, int version) {
  const bool detailed = VersionAtLeast330101(version);
  QKBodyCheckOptions options = StructureOnly();
  if (detailed) options.states = QK_check_states_detailed;

  std::vector<CheckRecord> faults;
  const int code = CheckWithOptions(body, options, faults);
  // A failed check counts as a fault, and its code is returned as well. A corrupt state counts for
  // every version, while the non-manifold states count only when `detailed` also asked the kernel
  // for detailed states above. Keep the two uses of `detailed` together.
  found = code != QK_ERROR_none || std::ranges::any_of(faults, [&](const CheckRecord& fault) {
            return fault.state == QK_check_corrupt ||
                   (detailed && IsNonManifoldStructureState(fault.state));
          });
  return code;
}

}  // namespace Body
}  // namespace qmr::ToQKApi
