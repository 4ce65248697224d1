// The session's continuity and self-intersection checks are off while geometry is attached.
#pragma once

#include <optional>

#include "core/frame/protected_frame.h"

namespace qmr {

// Which of them were on.
struct GeometryCheckFlags {
  bool continuity = true;
  bool self_intersection = true;
};

// Each stops, silently, at the first kernel error.
void DisableGeometryChecks(GeometryCheckFlags& saved);
void RestoreGeometryChecks(const GeometryCheckFlags& saved);

// The two round a scope.
class ScopedGeometryChecksOff {
 public:
  ScopedGeometryChecksOff();

 private:
  std::optional<Cleanup> restore_;
};

}  // namespace qmr
