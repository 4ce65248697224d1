// Curves, surfaces and points alike. conventions.h says what all wrappers do alike.
#pragma once

#include "core/math/tag.h"

namespace qmr::ToQKApi::Geom {

// Null for an orphan. `part` is not preset.
int AskPart(Tag geom, Tag& part);

}  // namespace qmr::ToQKApi::Geom
