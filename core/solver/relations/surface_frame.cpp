/*
 * Builds, combines and inverts the similarities s (M p + t) that correct surfaces, and hands them
 * to the kernel. Since the scale is applied last, a translation is stored in units from before
 * scaling, which is why ratios appear in the formulas below.
 */
#include "core/solver/relations/surface_frame.h"

#include "core/kernel/general.h"
#include "core/math/resolution.h"
#include "core/math/solver_tolerances.h"
#include "qk/transf.h"

namespace qmr {

SurfaceFrame SurfaceFrame::Rotation(const Vector3& point, const Vector3& axis, double angle) {
  const double cosine = std::cos(angle), sine = std::sin(angle);
  SurfaceFrame frame;
  for (int i = 0; i < 3; ++i) {
    const Vector3 unit = frame.rows_[i];
    // This is row i of M, which is the unit vector turned the opposite way, hence the minus. For
    // 90 degrees about z the first row is (0, -1, 0), which takes y to -x.
    frame.rows_[i] =
        axis * (axis[i] * (1 - cosine)) + unit * cosine - VectorCross(axis, unit) * sine;
  }
  frame.translation_ =
      (point - VectorDot(point, axis) * axis) * (1 - cosine) - VectorCross(axis, point) * sine;
  return frame;
}

SurfaceFrame SurfaceFrame::Scaling(double ratio, const Vector3& point) {
  SurfaceFrame frame;
  if (ratio < kZeroLength) return frame;
  // Keeps `point` in place: ratio 2 about x = 4 gives t = -2, and 2 (4 - 2) = 4.
  frame.translation_ = point * (1 / ratio - 1);
  frame.scale_ = ratio;
  return frame;
}

SurfaceFrame SurfaceFrame::Translation(const Vector3& offset) {
  SurfaceFrame frame;
  frame.translation_ = offset;
  return frame;
}

SurfaceFrame SurfaceFrame::Alignment(const Vector3& a, const Vector3& b) {
  const Vector3 normal = VectorCross(a, b);
  const double sine = VectorLength(normal), cosine = VectorDot(a, b);
  if (sine <= SolverTolerances().angular) return {};
  // Each form is the well-conditioned one on its side of 30 degrees.
  const double angle = sine < 0.5 ? std::asin(sine) : std::acos(std::abs(cosine));
  // Vectors 170 degrees apart are turned by 10 the other way, so `a` ends on -b.
  return Rotation({}, VectorUnit(normal), cosine > 0 ? angle : -angle);
}

// Frames are made of rotations, scalings and translations alone, so M is always orthonormal.
SurfaceFrame SurfaceFrame::Inverse() const {
  SurfaceFrame inverse;
  for (int i = 0; i < 3; ++i) inverse.rows_[i] = {rows_[0][i], rows_[1][i], rows_[2][i]};
  // Turn uses the transposed rows, so they must be filled in first.
  inverse.translation_ = inverse.Turn(translation_) * -scale_;
  inverse.scale_ = 1 / scale_;
  return inverse;
}

SurfaceFrame ComposeFrames(const SurfaceFrame& second, const SurfaceFrame& first) {
  SurfaceFrame both;
  for (int i = 0; i < 3; ++i) {
    const Vector3& row = second.rows_[i];
    both.rows_[i] = first.rows_[0] * row.x + first.rows_[1] * row.y + first.rows_[2] * row.z;
  }
  // The first scale multiplies the whole sum in the end, so it is divided out of the second
  // translation.
  both.translation_ = second.Turn(first.translation_) + second.translation_ / first.scale_;
  both.scale_ = second.scale_ * first.scale_;
  return both;
}

Tag SurfaceFrame::MakeKernelTransform() const {
  QK_TRANSF_sf_t form{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) form.matrix[i][j] = rows_[i][j];
    form.matrix[i][3] = translation_[i];
  }
  // The corner of a homogeneous matrix divides the result, so it takes the inverse scale.
  form.matrix[3][3] = 1 / scale_;
  Tag transform = kNullTag;
  return QK_TRANSF_create(&form, &transform) == 0 ? transform : kNullTag;
}

bool SurfaceFrame::ApplyToEntity(Tag geom) const {
  const Tag transform = MakeKernelTransform();
  if (transform == kNullTag) return false;
  QK_ERROR_code_t failure = 0;
  APPTRA(&geom, &transform, &failure);
  ToQKApi::DeleteEntity(transform);
  return failure == 0;
}

}  // namespace qmr
