// The faults of a curve's shape, which the kernel mends.
#pragma once

#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/memory.h"
#include "core/qd/self_heal/fault.h"
#include "qk/geom_faults.h"

namespace qmr {

class Self_Heal_degenerate_curve : public Self_Heal_Fault {
 public:
  using Self_Heal_Fault::Self_Heal_Fault;

  bool Detect() override;
  bool Fix() override;

 private:
  std::optional<KernelResult<QK_CURVE_degens_t, QK_CURVE_degens_f>> found_;
};

class Self_Heal_self_int_curve : public Self_Heal_Fault {
 public:
  using Self_Heal_Fault::Self_Heal_Fault;

  bool Detect() override;
  bool Fix() override;

 private:
  // One way of fixing; a way that fails is undone back to `mark`, when there is one.
  bool TryFixSelfInt(ScopedMark& mark, const QK_CURVE_fix_self_int_o_t& options);

  std::optional<KernelResult<QK_CURVE_self_ints_t, ToQKApi::Curve::FreeSelfInts>> found_;
};

}  // namespace qmr
