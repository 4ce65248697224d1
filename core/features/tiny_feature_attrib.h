// What the finders and removers of small features know of an entity, kept on it as an attribute.
#pragma once

#include "core/math/tag.h"

namespace qmr {

class TinyFeatureEdgeAttrib {
 public:
  explicit TinyFeatureEdgeAttrib(Tag edge);

  // Returns 0, or kNoCachedLength.
  static constexpr int kNoCachedLength = 2;
  int AskCachedLength(double& length) const;

 private:
  Tag edge_;
  Tag attdef_ = kNullTag;
};

}  // namespace qmr
