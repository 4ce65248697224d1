#pragma once

#include <list>

#include "core/qd/qd_entity.h"

namespace qmr {

class LineSegment;

class QD_Face : public QD_Topol {
 public:
  using QD_Topol::QD_Topol;

  // Finds nothing: the faults of a face come in lists.
  void Check(std::vector<CheckRecord>&) const override {}

  // These append: every fault; those of the boundary against itself; those of the loops' layout.
  void CheckToList(std::list<CheckRecord>& faults) const;
  void CheckLoopsToList(std::list<CheckRecord>& faults) const;
  void CheckAltToList(std::list<CheckRecord>& faults) const;

  // Whether all of the boundary runs within the tolerance of another edge of the face. `width` is
  // the greatest such distance, of those measured before the answer was known.
  bool IsSliver(double tolerance, double& width) const;
  bool IsSliverAt(double tolerance) const;

  // Whether the face has one loop that encloses nothing: it doubles back within the tolerance, or
  // is three or four edges all shorter than that.
  bool IsCollapsed(double tolerance) const;

  // Whether two pieces of the boundary lie within the tolerance of each other, each nearest to the
  // other, and, where they are nearest only at their ends, face each other across the gap rather
  // than meet at a corner. `distance` is the greater of the two ways, or 1000 when they do not.
  static bool AreSegmentsFacing(const LineSegment& a, const LineSegment& b, double tolerance,
                                double& distance);

  // Whether the step from `p`, on the trimmed line, to `q` leaves the line at about 45 degrees or
  // more. A step shorter than the linear resolution does; a curve that is no line does not.
  static bool IsAcrossLine(Tag trimmed_line, const Vector3& p, const Vector3& q);

 private:
  bool IsSliverFrom15(double tolerance, double& width) const;
  bool IsSliverBefore15(double tolerance, double& width) const;
};

}  // namespace qmr
