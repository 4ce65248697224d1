// New geometry is checked beforehand, and attached with the session's continuity and
// self-intersection checks off.
#pragma once

#include <optional>

#include "core/frame/protected_frame.h"
#include "core/math/tag.h"

namespace qmr {

// Whether the kernel's check runs, and finds no fault.
bool GeomPassesCheck(Tag geom);

// Which of the session's checks were on.
struct GeometryCheckFlags {
  bool continuity = true;
  bool self_intersection = true;
};

// Each stops, silently, at the first kernel error.
void DisableGeometryChecks(GeometryCheckFlags& saved);
void RestoreGeometryChecks(const GeometryCheckFlags& saved);

// The two round a scope. An exception on the way out puts the checks back as well.
class ScopedGeometryChecksOff {
 public:
  ScopedGeometryChecksOff();

 private:
  std::optional<Cleanup> restore_;
};

}  // namespace qmr
