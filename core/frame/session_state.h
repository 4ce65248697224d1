// The settings of the kernel session that an operation changes and puts back.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "qk/session.h"

namespace qmr {

// The kernel's behaviour version, with the rebuild history that belongs to it.
class BehaviourGuard {
 public:
  ~BehaviourGuard();

  void Save();
  void SetVersionBehaviour(int kernel_version);
  void SetDefaultBehaviour();
  void Restore();

 private:
  bool changed_ = false;
  QK_SESSION_behaviour_t saved_behaviour_{QK_SESSION_behaviour_latest, 0};
  std::vector<int> saved_rebuild_history_;
};

// The switches by which a kernel imitates the releases that had no behaviour version.
class SoftwareOptionGuard {
 public:
  static constexpr int kCount = 9;

  explicit SoftwareOptionGuard(BehaviourGuard& behaviour) : behaviour_(behaviour) {}
  ~SoftwareOptionGuard() { Restore(); }

  void Save();
  void SetForNewKernel();
  void SetForOldKernel(int kernel_version);
  void Restore() noexcept;

 private:
  BehaviourGuard& behaviour_;
  bool changed_ = false;
  std::array<int, kCount> saved_values_{};
};

// The release that an operation behaves as, and the kernel version that goes with it.
class ApiSessionState {
 public:
  // Only the state of the outermost operation makes the kernel session follow its version.
  explicit ApiSessionState(bool governs_session) : governs_session_(governs_session) {}
  ApiSessionState(const ApiSessionState&) = delete;
  ApiSessionState& operator=(const ApiSessionState&) = delete;

  // Matches the request to the newest release that is not newer. Returns 0,
  // QMR_ERROR_invalid_version or QMR_ERROR_unsupported_version.
  int ApplyRequestedVersion(int requested);

  // Both are kLatestVersion until a version has been applied.
  VersionNumber AskBehaviourVersion() const { return library_version_; }
  VersionNumber kernel_version() const { return kernel_version_; }
  // The version as the caller asked for it: a request for the latest stays kLatestVersion.
  int AskRequestedVersion() const { return requested_version_; }

 private:
  void ApplyToSession();

  const bool governs_session_;
  VersionNumber library_version_;
  VersionNumber kernel_version_;
  int requested_version_ = kLatestVersion;
  bool settings_saved_ = false;
  BehaviourGuard behaviour_;
  SoftwareOptionGuard software_options_{behaviour_};
};

// The state of the outermost running operation, which is an active debug report's while one runs;
// null when none runs.
const ApiSessionState* OutermostSessionState();

// Keeps other threads out of the kernel between an operation's calls.
class KernelThreadChain {
 public:
  KernelThreadChain();
  KernelThreadChain(const KernelThreadChain&) = delete;
  KernelThreadChain& operator=(const KernelThreadChain&) = delete;
  ~KernelThreadChain();

 private:
  bool started_;
};

// Restores the kernel's multi-processing settings when it ends and, if asked, confines the kernel
// to one thread until then.
class SmpOverride {
 public:
  explicit SmpOverride(bool override_settings);

 private:
  std::optional<Cleanup> restore_;
};

}  // namespace qmr
