// The library's inner layers expect to run inside an operation.
#pragma once

#include <gtest/gtest.h>

#include "core/frame/operation.h"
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

}  // namespace support
