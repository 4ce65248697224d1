/*
 * Makes B-surfaces from a surface, either over a requested box slightly enlarged and clipped to
 * the surface's own, or with no box given.
 */
#include "core/qd/heal/bsurf_conversion.h"

#include <algorithm>

#include "core/kernel/surf.h"

namespace qmr {
namespace {

constexpr double kMargin = 0.05;
constexpr double kNarrowestRange = 1e-8;
constexpr double kFinestTolerance = 1e-6;

// Range [0, 2] has margin 0.1, so limits [-1, 2.05] give [-0.1, 2.05].
Interval GrownWithin(const Interval& range, const Interval& limits) {
  const double margin = kMargin * range.Length();
  return {std::max(range.low - margin, limits.low), std::min(range.high + margin, limits.high)};
}

}  // namespace

int MakeBSurfOverGrownBox(Tag surf, const UVBox& box, double tolerance, Tag& bsurf) {
  bsurf = kNullTag;
  UVBox part;
  if (int code = ToQKApi::Surf::AskUVBox(surf, part)) return code;
  // One narrow direction is enough to keep the surface's full box.
  if (box.URange().Length() > kNarrowestRange && box.VRange().Length() > kNarrowestRange) {
    part = UVBox::FromRanges(GrownWithin(box.URange(), part.URange()),
                             GrownWithin(box.VRange(), part.VRange()));
  }
  return ToQKApi::Surf::MakeBSurfInBox(surf, part, std::max(tolerance, kFinestTolerance), bsurf);
}

// The tolerance is passed on without the lower limit applied above.
int MakeBSurfOverOwnBox(Tag surf, double tolerance, Tag& bsurf) {
  return ToQKApi::Surf::MakeBSurfOverUVBox(surf, tolerance, bsurf);
}

}  // namespace qmr
