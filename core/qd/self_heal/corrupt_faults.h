// Geometry whose data contradicts itself, which is made again from corrected data.
#pragma once

#include "core/kernel/geom_guard.h"
#include "core/qd/self_heal/fault.h"
#include "core/qd/spline/bsurf_data.h"
#include "qk/surf_forms.h"

namespace qmr {

// Brings the closed and periodic flags and the ends of the curve into agreement. The output is null
// when the kernel refuses the data.
class Self_Heal_state_corrupt_bcurve : public Self_Heal_Fault {
 public:
  explicit Self_Heal_state_corrupt_bcurve(const SelfHealFaultSpec& spec)
      : Self_Heal_Fault(spec), data_(geom()) {}

  bool Detect() override { return CheckCurveClosure(), true; }
  bool Fix() override { return Output({data_.CreateKernelBCurve()}); }

 private:
  bool CheckCurveClosure();
  bool SettlePeriodicFlag(bool flagged_periodic, const Vector3& start_tangent,
                          const Vector3& end_tangent);
  bool CloseBCurveData();
  bool MakeBCurveDataPeriodic();

  BCurveData data_;
};

// Opens each direction that is flagged closed. The output is null when the kernel refuses the data.
class Self_Heal_state_corrupt_bsurf : public Self_Heal_Fault {
 public:
  explicit Self_Heal_state_corrupt_bsurf(const SelfHealFaultSpec& spec)
      : Self_Heal_Fault(spec), data_(geom()) {}

  bool Detect() override;
  bool Fix() override { return Output({data_.CreateKernelBSurf()}); }

 private:
  BSurfData data_;
};

// Offsets a fresh approximation of the underlying B-surface.
class Self_Heal_fault_state_corrupt_offset_surf : public Self_Heal_Fault {
 public:
  using Self_Heal_Fault::Self_Heal_Fault;

  bool Detect() override;
  bool Fix() override;
};

// Heals the 2-D curve, and puts that on the same surface.
class self_heal_state_corrupt_spcurve : public Self_Heal_Fault {
 public:
  using Self_Heal_Fault::Self_Heal_Fault;

  bool Detect() override;
  bool Fix() override;

 private:
  Tag HealByNestedHealer(Tag uv_curve) const;
  Tag HealByNestedOperation(Tag uv_curve) const;

  Tag surf_ = kNullTag;
  GeomTagGuard healed_uv_curve_;
};

// Spins the profile again, without what of it lies beyond the axis.
class Self_Heal_state_corrupt_spun_surf : public Self_Heal_Fault {
 public:
  using Self_Heal_Fault::Self_Heal_Fault;

  bool Detect() override { return QK_SPUN_ask(geom(), &form_) == 0; }
  bool Fix() override;

 private:
  QK_SPUN_sf_t form_{};
};

}  // namespace qmr
