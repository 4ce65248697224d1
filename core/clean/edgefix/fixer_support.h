// What the edge fixers share beyond their object: names for the kernel's thresholds, and small
// inquiries that read better as values.
#pragma once

#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/math/tag.h"
#include "qk/classes.h"
#include "qk/types.h"

namespace qmr::edgefix {

// A precision above this makes an edge or vertex tolerant.
inline constexpr double kExactPrecision = QK_EXACT_PRECISION;
// Parameters closer than this are one.
inline constexpr double kParameterResolution = 1e-11;
// Distances of curves from vertex balls that no measure gave.
inline constexpr double kNoDistance = 1000.0;
// Samples along a curve for the deviations that choose and judge curves.
inline constexpr int kFewSamples = 11;
inline constexpr int kManySamples = 50;

// The class of the entity, or `preset` when the kernel cannot say.
inline QK_CLASS_t ClassOr(Tag entity, QK_CLASS_t preset = QK_CLASS_null) {
  QK_CLASS_t found = preset;
  if (ToQKApi::AskClass(entity, found) != 0) return preset;
  return found;
}

// Whether the entity is still in the model. A repair may remove the very edge it works on, and a
// check of what is gone reports a kernel error, not the absence of faults.
inline bool IsAlive(Tag entity) {
  bool alive = false;
  return ToQKApi::IsEntityBool(entity, alive) == 0 && alive;
}

}  // namespace qmr::edgefix
