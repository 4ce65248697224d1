// The wrapper that repairs an offset surface.
#pragma once

#include "core/qd/qd_geom.h"

namespace qmr {

// It deletes neither the original surface nor the working one.
class QD_Offset : public QD_Surf {
 public:
  using QD_Surf::QD_Surf;

  bool LoadData() override { return true; }
  Tag MakeGeom() override { return kNullTag; }

  // Makes a corrupt offset of a B-surface again. Answers "not healed" for a sound one too.
  HealResult HealKnots(double tolerance) override;
  HealResult HealSelfIntersection(double /*tolerance*/) override { return kNotHealed; }
};

// A new surface at the same distance from a fresh approximation of the underlying B-surface. Null,
// with nothing left behind, on failure and for an offset of any other class.
Tag MakeOffsetOfRefit(Tag offset, double tolerance);

}  // namespace qmr
