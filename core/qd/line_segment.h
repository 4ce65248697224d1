// A straight piece of a face's boundary, as the sliver test compares them.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Owns a kernel trimmed line along the piece, so that distances to it can be asked. A piece too
// short to have a direction, or one the kernel would not make a line for, has none.
class LineSegment {
 public:
  // `id` is the edge that the piece stands for.
  LineSegment(const Vector3& start, const Vector3& end, Tag id);
  LineSegment(const LineSegment& other);
  LineSegment(LineSegment&& other) noexcept;
  LineSegment& operator=(const LineSegment&) = delete;
  LineSegment& operator=(LineSegment&&) = delete;
  ~LineSegment();

  const Vector3& start() const { return start_; }
  const Vector3& end() const { return end_; }
  const Vector3& mid() const { return mid_; }
  double length() const { return length_; }
  Tag id() const { return id_; }

  // Null when the piece has no line.
  Tag trimmed_line() const { return trimmed_line_; }
  Tag basis_line() const { return basis_line_; }

 private:
  Vector3 start_, end_, mid_;
  double length_;
  Tag trimmed_line_ = kNullTag;
  Tag basis_line_ = kNullTag;
  Tag id_;
};

}  // namespace qmr
