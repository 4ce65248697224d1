/*
 * Builds, copies and releases the kernel line that runs along a straight piece. The points, middle
 * and length are set first, and a failure in any later step of a constructor leaves the piece
 * usable without a trimmed line. The destructor deletes the trimmed line alone; the basis line is
 * just a tag kept beside it.
 */
#include "core/qd/line_segment.h"

#include <utility>

#include "core/frame/errors.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/values.h"
#include "core/math/resolution.h"

namespace qmr {

LineSegment::LineSegment(const Vector3& start, const Vector3& end, Tag id)
    : start_(start),
      end_(end),
      mid_((start + end) / 2),
      length_(VectorDistance(end, start)),
      id_(id) {
  // Without this return, a piece of no length would divide by zero below.
  if (length_ < kLinearResolution) return;
  Tag line;
  if (ToQKApi::CreateLine(start, (end - start) / length_, line)) return;
  try {
    // The direction is a unit vector, so parameters are distances: from (0,0,0) to (3,4,0) the
    // range is 0 to 5.
    trimmed_line_ = QKOrThrow::Curve::MakeTrimmed(line, {0, length_}).Release();
    basis_line_ = line;
  } catch (const qmr_unexpected&) {
    ToQKApi::DeleteEntity(line);
  }
}

LineSegment::LineSegment(const LineSegment& other)
    : start_(other.start_),
      end_(other.end_),
      mid_(other.mid_),
      length_(other.length_),
      id_(other.id_) {
  if (other.trimmed_line_ == kNullTag || ToQKApi::CopyEntity(other.trimmed_line_, trimmed_line_))
    return;
  Interval interval;
  ToQKApi::AskTRCurve(trimmed_line_, basis_line_, interval);
}

// Nulling the source's tags leaves one owner, so the line is not deleted twice.
LineSegment::LineSegment(LineSegment&& other) noexcept
    : start_(other.start_),
      end_(other.end_),
      mid_(other.mid_),
      length_(other.length_),
      trimmed_line_(std::exchange(other.trimmed_line_, kNullTag)),
      basis_line_(std::exchange(other.basis_line_, kNullTag)),
      id_(other.id_) {}

// A line that cannot be deleted is left to the session.
LineSegment::~LineSegment() {
  if (trimmed_line_ != kNullTag) ToQKApi::DeleteEntity(trimmed_line_);
}

}  // namespace qmr
