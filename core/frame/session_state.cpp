/*
 * Maps the library version that an application asks for to a kernel version and sets the kernel to
 * act like it. ApiSessionState looks the request up in the release table and, when it governs the
 * session, has two guards save the current settings before it changes them; the guards later put
 * them back. Kernels from 28.1 on are imitated through the behaviour setting, older ones through
 * software options. Since those options can be set only under the kernel's own behaviour, the
 * order of calls between the guards matters. Two smaller guards cover a kernel thread chain and
 * the thread settings.
 */
#include "core/frame/session_state.h"

#include <algorithm>
#include <span>

#include "core/frame/errors.h"
#include "core/frame/library_report.h"
#include "core/kernel/conventions.h"
#include "qmr/report.h"

namespace qmr {
namespace {

struct LibraryRelease {
  constexpr LibraryRelease(int library, int kernel) : library(library), kernel(kernel) {}
  // Not explicit, so that a plain Release(27, 0) in the table stands for a library and a kernel of
  // the same number.
  constexpr LibraryRelease(int both) : library(both), kernel(both) {}

  int library;
  int kernel;
};

// Oldest first. From 26.0 on the library is numbered like its kernel.
// clang-format off
constexpr LibraryRelease kReleases[] = {
    {Release(13, 0), Release(22, 0)}, {Release(13, 1), Release(22, 1)},
    {Release(14, 0), Release(23, 0)}, {Release(14, 1), Release(23, 1)},
    {Release(15, 0), Release(24, 0)}, {Release(15, 1), Release(24, 1)},
    {Release(16, 0), Release(25, 0)}, {Release(16, 1), Release(25, 1)},
    Release(26, 0), {Release(26, 0, 1), Release(26, 0)}, Release(26, 1),
    Release(27, 0), Release(27, 1),
    Release(28, 0), Release(28, 1),
    Release(29, 0), Release(29, 1), Release(29, 1, 3), Release(29, 1, 9),
    Release(30, 0), Release(30, 0, 1), Release(30, 0, 2), {Release(30, 0, 3), Release(30, 0, 2)},
    Release(30, 0, 8), Release(30, 1), Release(30, 1, 2), Release(30, 1, 4),
    Release(31, 0), Release(31, 0, 4), Release(31, 0, 10),
    Release(31, 1), Release(31, 1, 1), Release(31, 1, 2), Release(31, 1, 3), Release(31, 1, 8),
    Release(32, 0), {Release(32, 0, 1), Release(32, 0)}, Release(32, 0, 7),
    Release(32, 1), Release(32, 1, 1), Release(32, 1, 2), Release(32, 1, 4), Release(32, 1, 7),
    Release(33, 0), Release(33, 0, 4), Release(33, 0, 8),
    Release(33, 1), Release(33, 1, 1), Release(33, 1, 4), Release(33, 1, 8),
    Release(34, 0), Release(34, 0, 1), Release(34, 0, 4), kNewestRelease};
// clang-format on

constexpr int kFirstKernelWithBehaviours = Release(28, 1);

// There never were releases 17 to 25, and the next minor release is not known yet.
bool IsSupported(int version) {
  // Cuts the patch number off and adds one minor step, so unlisted patches of the newest minor
  // release are accepted. A newest release of 40.0.2 would set the limit at 40.1.
  const int next_minor_release = kNewestRelease - kNewestRelease % Release(0, 1) + Release(0, 1);
  const bool in_gap = Release(17, 0) <= version && version < Release(26, 0);
  return kReleases[0].library <= version && version < next_minor_release && !in_gap;
}

// Each switches off what the kernels after `last_kernel` changed.
struct SoftwareOption {
  QK_SESSION_software_option_t option;
  int last_kernel;
};

// Lies below every kernel version, so SetForOldKernel never switches such an option on, though it
// is still saved, zeroed and restored like the others.
constexpr int kNeverSet = 0;
constexpr SoftwareOption kSoftwareOptions[SoftwareOptionGuard::kCount] = {
    {4750, kNeverSet},      {4800, Release(25, 0)}, {4850, Release(25, 1)},
    {4900, Release(26, 0)}, {5000, Release(26, 1)}, {5100, Release(27, 0)},
    {5150, Release(27, 1)}, {5200, Release(28, 0)}, {5250, kNeverSet}};

// The first value is the version asked for, the second the one that took effect.
void AddVersionReportRecord(int kind, int first, int second) {
  const int values[] = {first, second};
  const QK_REPORT_ints_t list{values, Count(values)};
  QK_REPORT_general_t data;
  InitGeneralRecordData(data);
  data.kind = kind;
  data.n_int_lists = 1;
  data.int_lists = &list;

  QK_REPORT_t report = QK_REPORT_null;
  OpenLibraryReport(report);
  const QKReportRecord record = MakeGeneralReportRecord(data);
  QK_REPORT_add_records(report, 1, &record);
}

int AskBehaviour(QK_SESSION_behaviour_t& behaviour) {
  const QK_SESSION_behaviour_o_t options = QK_SESSION_behaviour_o_default();
  return QK_SESSION_ask_behaviour(&options, &behaviour);
}

bool BehaviourIsLatest() {
  QK_SESSION_behaviour_t behaviour{};
  // A failed query counts as not being the latest, so the behaviour is then set rather than
  // assumed.
  return AskBehaviour(behaviour) == QK_ERROR_none && behaviour.type == QK_SESSION_behaviour_latest;
}

// A behaviour that the kernel adjusts or refuses is no error, but the application is told.
void SetBehaviour(QK_SESSION_behaviour_t wanted) {
  const QK_SESSION_behaviour_o_t options = QK_SESSION_behaviour_o_default();
  QK_SESSION_behaviour_t now{}, before{};
  int status = QK_SESSION_behaviour_accepted;
  QK_SESSION_set_behaviour(wanted, &options, &now, &before, &status);
  if (status != QK_SESSION_behaviour_accepted)
    AddVersionReportRecord(QMR_report_version_adjusted, wanted.version, now.version);
}

void SetRebuildHistory(std::span<const int> releases) {
  KernelArray<int> refused;
  QK_SESSION_set_rebuild_history(Count(releases), releases.data(), refused.count_out(),
                                 refused.out());
}

}  // namespace

BehaviourGuard::~BehaviourGuard() {
  // Restore returns nothing, so the comma supplies the success code that Insist looks for.
  Insist([&] { return Restore(), QK_ERROR_none; });
}

void BehaviourGuard::Save() {
  // Once the guard has changed something, saving again would record its own settings as the
  // application's.
  if (changed_ || AskBehaviour(saved_behaviour_)) return;
  if (saved_behaviour_.type != QK_SESSION_behaviour_as_of) saved_behaviour_.version = 0;
  AskList(saved_rebuild_history_, QK_SESSION_ask_rebuild_history);
}

void BehaviourGuard::SetVersionBehaviour(int kernel_version) {
  Save();
  // Set before the kernel calls, so that a change broken off halfway is still undone.
  changed_ = true;
  SetBehaviour({QK_SESSION_behaviour_as_of, kernel_version});
  SetRebuildHistory(saved_rebuild_history_);
}

void BehaviourGuard::SetDefaultBehaviour() {
  if (BehaviourIsLatest()) return;
  Save();
  changed_ = true;
  // The history is emptied before the switch to the latest behaviour; Restore keeps the same
  // order.
  SetRebuildHistory({});
  SetBehaviour({QK_SESSION_behaviour_latest, 0});
}

void BehaviourGuard::Restore() {
  if (!changed_) return;
  // The rebuild history goes back even when the behaviour is already the saved one: putting the
  // kernel to its own behaviour emptied it.
  if (saved_behaviour_.type != QK_SESSION_behaviour_latest || !BehaviourIsLatest()) {
    if (saved_behaviour_.type != QK_SESSION_behaviour_as_of) SetRebuildHistory({});
    SetBehaviour(saved_behaviour_);
  }
  SetRebuildHistory(saved_rebuild_history_);
  changed_ = false;
}

void SoftwareOptionGuard::Save() {
  if (changed_) return;
  for (int i = 0; i < kCount; ++i)
    QK_SESSION_ask_software_option(kSoftwareOptions[i].option, &saved_values_[i]);
}

void SoftwareOptionGuard::SetForNewKernel() {
  Save();
  changed_ = true;
  // Under a versioned behaviour the version itself does the work, so no option may stay switched
  // on.
  for (const SoftwareOption& row : kSoftwareOptions) QK_SESSION_set_software_option(row.option, 0);
}

void SoftwareOptionGuard::SetForOldKernel(int kernel_version) {
  Save();
  changed_ = true;
  for (const SoftwareOption& row : kSoftwareOptions) {
    // For kernel 26.1 the rows with 26.1, 27.0, 27.1 and 28.0 are switched on; those with 25.0,
    // 25.1 and 26.0 do not match and keep their values.
    if (kernel_version <= row.last_kernel) QK_SESSION_set_software_option(row.option, 1);
  }
}

// The options can only be set under the kernel's own behaviour.
void SoftwareOptionGuard::Restore() noexcept {
  if (!changed_) return;
  // This may itself save and change the behaviour, so the behaviour guard has to be restored after
  // this one.
  DropExceptions([&] { behaviour_.SetDefaultBehaviour(); });
  for (int i = 0; i < kCount; ++i) {
    Insist([&] {
      return QK_SESSION_set_software_option(kSoftwareOptions[i].option, saved_values_[i]);
    });
  }
  changed_ = false;
}

int ApiSessionState::ApplyRequestedVersion(int requested) {
  VersionNumber well_formed;
  // The check goes into a throwaway value, so a refused request leaves the members unchanged.
  if (!SetVersionChecked(well_formed, requested)) return QMR_ERROR_invalid_version;
  const int wanted = requested == kLatestVersion ? kNewestRelease : requested;
  if (!IsSupported(wanted)) return QMR_ERROR_unsupported_version;

  const LibraryRelease& release =
      std::ranges::upper_bound(kReleases, wanted, {}, &LibraryRelease::library)[-1];
  SetVersionChecked(library_version_, release.library);
  SetVersionChecked(kernel_version_, release.kernel);
  requested_version_ = requested;
  if (!governs_session_) return QMR_ERROR_no_errors;

  // The newest release is in the table itself, so a request for the latest version adds no record.
  if (wanted != release.library)
    AddVersionReportRecord(QMR_report_version_matched, requested, release.library);
  ApplyToSession();
  return QMR_ERROR_no_errors;
}

void ApiSessionState::ApplyToSession() {
  // Both are read before either is changed, so that each goes back as the application had it.
  if (!settings_saved_) {
    software_options_.Save();
    behaviour_.Save();
  }
  // The options are written before a versioned behaviour is set in one branch, and after it has
  // been lifted in the other.
  if (kernel_version_ >= kFirstKernelWithBehaviours) {
    software_options_.SetForNewKernel();
    behaviour_.SetVersionBehaviour(kernel_version_);
  } else {
    behaviour_.SetDefaultBehaviour();
    software_options_.SetForOldKernel(kernel_version_);
  }
  settings_saved_ = true;
}

int BehaviourVersion() {
  const ApiSessionState* state = OutermostSessionState();
  // The outermost call decides, so nested calls follow the version that it was given.
  return state ? state->AskBehaviourVersion() : kLatestVersion;
}

int RequestedBehaviourVersion() {
  const ApiSessionState* state = OutermostSessionState();
  return state ? state->AskRequestedVersion() : kLatestVersion;
}

KernelThreadChain::KernelThreadChain() {
  const QK_THREAD_chain_start_o_t options = QK_THREAD_chain_start_o_default();
  started_ = QK_THREAD_chain_start(QK_THREAD_chain_exclusive, &options) == QK_ERROR_none;
}

KernelThreadChain::~KernelThreadChain() {
  const QK_THREAD_chain_stop_o_t options = QK_THREAD_chain_stop_o_default();
  // A chain that was refused at the start must not be stopped here.
  if (started_) Insist([&] { return QK_THREAD_chain_stop(&options); });
}

SmpOverride::SmpOverride(bool override_settings) {
  const auto set = [](const QK_SESSION_smp_t& smp) {
    QK_SESSION_smp_o_t options = QK_SESSION_smp_o_default();
    options.thread_format = smp.thread_format;
    options.n_threads = smp.n_threads;
    options.on_single_processor = smp.on_single_processor;
    return QK_SESSION_set_smp(&options);
  };
  // Settings that cannot be read are left alone, since they could not be put back.
  QK_SESSION_smp_t saved{};
  if (QK_SESSION_ask_smp(&saved)) return;
  // Registered before the change and even when nothing is overridden, so the settings read here
  // are put back in either case. The capture is by value because both locals end with the
  // constructor.
  restore_.emplace([=] { Insist([&] { return set(saved); }); });
  if (override_settings) set({QK_SESSION_threads_absolute, 1, QK_LOGICAL_false});
}

}  // namespace qmr
