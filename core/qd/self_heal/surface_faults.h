// The faults of a surface's shape. The first choice is to replace the surface, over its face, by an
// analytic one, a refit or a loft; only then is it repaired.
#pragma once

#include "core/math/box.h"
#include "core/qd/self_heal/fault.h"

namespace qmr {

struct SurfaceRefit {
  Tag surf = kNullTag;  // It has passed the kernel's check, or is a loft. Null on failure.
  bool same_sense = true;
};

// The box of the face, within that of `surf` where that is not periodic; an empty one for no face.
UVBox RefitBox(Tag surf, Tag face);

// A replacement for a faulty surface within the box. A loft heeds the place of the fault, if given.
SurfaceRefit RefitSurface(Tag surf, const UVBox& box, const Vector3* fault_position,
                          double tolerance, int version);

class Self_Heal_Surface_Fault : public Self_Heal_Fault {
 public:
  using Self_Heal_Fault::Self_Heal_Fault;

  bool Detect() override { return true; }

 protected:
  bool ReplaceSurfaceBySimplerOrLofted(const Vector3* fault_position);

  // Whether it follows the healer's surface, but for the surroundings of the fault.
  bool IsRefitWithinTolerance(Tag new_surf, double tolerance) const;

 private:
  bool DeviationBox(UVBox& box) const;
};

class Self_Heal_degenerate_surf : public Self_Heal_Surface_Fault {
 public:
  using Self_Heal_Surface_Fault::Self_Heal_Surface_Fault;

  bool Fix() override { return ReplaceSurfaceBySimplerOrLofted(nullptr) || FixByKernel(); }

 private:
  bool FixByKernel();
};

class Self_Heal_self_int_surf : public Self_Heal_Surface_Fault {
 public:
  using Self_Heal_Surface_Fault::Self_Heal_Surface_Fault;

  bool Fix() override {
    return ReplaceSurfaceBySimplerOrLofted(&spec_.record.position) || HealBSurfSelfInt() ||
           (spec_.extended_self_int_repair && FixByKernel());
  }

 private:
  bool HealBSurfSelfInt();
  bool FixByKernel();
};

}  // namespace qmr
