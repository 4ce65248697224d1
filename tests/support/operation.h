// The library's inner layers expect to run inside an operation.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "core/frame/exported_call.h"
#include "core/frame/operation.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"

namespace support {

// While one lives, marks can be made in the current partition, the version gates see `version`, and
// kernel errors are handled as in an exported call. Declare it in a test or as a fixture's member.
class ScopedOperation : public qmr::QIM_API {
 public:
  explicit ScopedOperation(int version = qmr::kLatestVersion) : QIM_API(false, false) {
    EXPECT_EQ(ApplyRequestedVersion(version), QMR_ERROR_no_errors);
    EXPECT_EQ(CheckRollbackMark(), QMR_ERROR_no_errors);
  }
  ~ScopedOperation() override { qmr::TakeLastError(); }

 private:
  int Run() override { return QMR_ERROR_no_errors; }
};

// What an operation of a test's own is to do.
struct Script {
  std::function<int()> run = [] { return QMR_ERROR_no_errors; };
  qmr::Tag target = qmr::kNullTag;
  bool in_work_partition = false;
  QK_PMARK_t shared_pmark = 0;
  int version = qmr::kLatestVersion;
  std::function<void(qmr::ArgumentList&)> received = [](qmr::ArgumentList&) {};
  std::function<void(qmr::ArgumentList&)> returned = [](qmr::ArgumentList&) {};
  int refusal = QMR_ERROR_no_errors;  // Of the argument check.
};

class ScriptedOperation : public qmr::QIM_API {
 public:
  ScriptedOperation(const Script& script, bool nested)
      : QIM_API(nested, script.in_work_partition), script_(script) {}

  int RunAllSteps() {
    JournalArguments(script_.received);
    qmr::RefuseIfError(script_.refusal);
    if (int code = ApplyRequestedVersion(script_.version)) return code;
    if (int code = Execute()) return code;
    JournalResults(script_.returned);
    return QMR_ERROR_no_errors;
  }

 private:
  int Run() override { return script_.run(); }
  bool MoveBodiesToWorkPartition() override {
    return !script_.in_work_partition ||
           GetRollbackHandler().MoveBodiesToWorkPartition(script_.target);
  }
  qmr::Tag TargetEntity() const override { return script_.target; }
  QK_PMARK_t CallerMark() const override { return script_.shared_pmark; }

  const Script& script_;
};

// Runs the script under the whole protocol, as the exported function "QMR_TEST_call".
inline int CallExported(const Script& script) {
  return qmr::ExportedCall("QMR_TEST_call", [&] {
    ScriptedOperation operation(script, /*nested=*/false);
    return operation.Conclude([&] { return operation.RunAllSteps(); });
  });
}

inline int CallNested(const Script& script) {
  return ScriptedOperation(script, /*nested=*/true).RunAllSteps();
}

}  // namespace support
