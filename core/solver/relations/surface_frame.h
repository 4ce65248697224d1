#pragma once

#include <array>
#include <optional>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// A similarity, by which the solver corrects a surface: a point p maps to s (M p + t). The identity
// by default.
class SurfaceFrame {
 public:
  // Right-handedly about the line through `point` along the unit `axis`.
  static SurfaceFrame Rotation(const Vector3& point, const Vector3& axis, double angle);
  // About `point`. The identity for a ratio below kZeroLength, which no similarity can take.
  static SurfaceFrame Scaling(double ratio, const Vector3& point);
  static SurfaceFrame Translation(const Vector3& offset);
  // The turn about the origin that lays unit `a` on the line of unit `b`. The identity when they
  // agree within the solver's angular tolerance.
  static SurfaceFrame Alignment(const Vector3& a, const Vector3& b);

  Vector3 TransformPoint(const Vector3& p) const { return (Turn(p) + translation_) * scale_; }
  Vector3 TransformVector(const Vector3& v) const { return Turn(v) * scale_; }
  // M v, which keeps the length.
  Vector3 Turn(const Vector3& v) const {
    return {VectorDot(rows_[0], v), VectorDot(rows_[1], v), VectorDot(rows_[2], v)};
  }
  const Vector3& translation() const { return translation_; }
  double scale() const { return scale_; }

  SurfaceFrame Inverse() const;
  // Applies `first`, and then `second`.
  friend SurfaceFrame ComposeFrames(const SurfaceFrame& second, const SurfaceFrame& first);

  // A new kernel transform for the caller to delete, or null.
  Tag MakeKernelTransform() const;
  // Transforms geometry in place. False when the kernel takes no such transform.
  bool ApplyToEntity(Tag geom) const;

 private:
  std::array<Vector3, 3> rows_{Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}};
  Vector3 translation_;
  double scale_ = 1;
};

}  // namespace qmr
