#pragma once

#include <utility>

#include "core/math/tag.h"

namespace qmr {

// Holds new geometry, and deletes it at the end of its scope unless topology has come to use it.
// Only curves and surfaces are ever deleted.
class GeomTagGuard {
 public:
  GeomTagGuard() = default;
  explicit GeomTagGuard(Tag geom) : geom_(geom) {}
  GeomTagGuard(GeomTagGuard&& other) noexcept : geom_(other.Release()) {}
  GeomTagGuard& operator=(GeomTagGuard&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~GeomTagGuard() { Reset(); }

  Tag tag() const { return geom_; }
  explicit operator bool() const { return geom_ != kNullTag; }

  // Makes the geometry the caller's.
  Tag Release() { return std::exchange(geom_, kNullTag); }

  // Lets go of what it holds, as at the end of its scope, and holds this instead.
  void Reset(Tag geom = kNullTag) noexcept;

  // The same, for a wrapper to write into: `Curve::MakeReversed(curve, reversed.out())`.
  Tag& out() {
    Reset();
    return geom_;
  }

 private:
  Tag geom_ = kNullTag;
};

}  // namespace qmr
