// The boxes of core/math that are asked of the kernel.
#include "core/kernel/surf.h"
#include "core/math/box.h"
#include "core/math/geometry/oriented_box.h"
#include "qk/surf.h"

namespace qmr {

SurfParamBox::SurfParamBox(Tag surf) {
  UVBox box;
  if (QK_SURF_ask_uvbox(surf, AsKernel(&box)) != 0) return;
  u = {box.low.u, box.high.u};
  v = {box.low.v, box.high.v};
  bool u_periodic = false, v_periodic = false;
  // The bounds are already set, so a failure here loses only the periodicity.
  if (ToQKApi::Surf::AskPeriodicity(surf, u_periodic, v_periodic) != 0) return;
  u.periodic = u_periodic ? Periodicity::kPeriodic : Periodicity::kNotPeriodic;
  v.periodic = v_periodic ? Periodicity::kPeriodic : Periodicity::kNotPeriodic;
}

bool OrientedBox::FromSurface(Tag surf) {
  Clear();
  UVBox range;
  QK_SURF_ask_uvbox(surf, AsKernel(&range));
  std::array<double, 3> sizes;
  if (ToQKApi::Surf::FindNonAlignedBox(surf, range, &centre, &half_axes, &sizes) != 0) return false;
  // The box comes with its full sizes along the axes. Scaling by half makes each vector reach from
  // the centre to a side: a unit axis with size 6 becomes a vector of length 3.
  for (int i = 0; i < 3; ++i) half_axes[i] *= sizes[i] / 2;
  return true;
}

}  // namespace qmr
