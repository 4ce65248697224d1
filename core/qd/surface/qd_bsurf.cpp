/*
 * Keeps the cached data of a B-surface in step with its working surface, reading it on demand and
 * again after a repair has replaced the surface.
 */
#include "core/qd/surface/qd_bsurf.h"

#include "core/kernel/bspline.h"

namespace qmr {

QD_BSurf::~QD_BSurf() {
  // An exception must not leave a destructor, so a failing deletion is swallowed.
  if (!keep_working_) DropExceptions([&] { ReplaceWorkingGeom(kNullTag); });
}

bool QD_BSurf::EnsureData() {
  if (data_) return false;
  data_.emplace(working_tag_);
  return true;
}

bool QD_BSurf::LoadData() {
  if (working_tag_ == kNullTag) return false;
  data_.emplace(working_tag_);
  return true;
}

Tag QD_BSurf::CreateBSurf(const BSurfData* data) const {
  if (data) return data->CreateKernelBSurf();
  return data_ ? data_->CreateKernelBSurf() : kNullTag;
}

void QD_BSurf::ReplaceWorkingSurf(Tag surf) {
  // The tag changes first, since LoadData reads whatever working_tag_ holds.
  ReplaceWorkingGeom(surf);
  LoadData();
}

GeomTagGuard MakeIsoCurve(Tag bsurf, int direction, double parameter) {
  GeomTagGuard curve;
  (direction == kAlongU ? ToQKApi::MakeUIsoparamBCurve : ToQKApi::MakeVIsoparamBCurve)(
      bsurf, parameter, curve.out());
  return curve;
}

}  // namespace qmr
