// The wrapper of a body: its faults, and the merging of its short edges.
#pragma once

#include <list>
#include <vector>

#include "core/qd/qd_entity.h"

namespace qmr {

class QD_Body : public QD_Topol {
 public:
  enum class Kind { kMinimum = 0, kWire = 1, kSheet = 2, kSolid = 3, kOther = 4 };

  QD_Body(Tag body, int version);

  Kind kind() const { return kind_; }

  // The standard check. The first empties its list beforehand; the others append. A check that
  // fails finds nothing.
  void Check(std::vector<CheckRecord>& faults) const override;
  void CheckToList(std::list<CheckRecord>& faults) const;
  // Only the faces whose loops bound no single region.
  void CheckAltToList(std::list<CheckRecord>& faults) const;

  // Collapses each edge that has a length, and a shorter one than the bound. Always true.
  bool RepairShortEdgeVertices(double length_bound, double merge_tolerance);

 private:
  Kind kind_;
  int version_;
};

}  // namespace qmr
