// Sorting entities into groups that match.
#pragma once

#include "core/math/tag.h"

namespace qmr::ToQKApi::Topol {

// A test of two entities.
class Matcher {
 public:
  virtual ~Matcher() = default;
  virtual bool Match(Tag, Tag) { return false; }
};

}  // namespace qmr::ToQKApi::Topol
