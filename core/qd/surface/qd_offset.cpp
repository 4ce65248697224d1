#include "core/qd/surface/qd_offset.h"

#include "core/algo/surface/surface_queries.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"

namespace qmr {

using namespace ToQKApi;

HealResult QD_Offset::HealKnots(double tolerance) {
  if (!HasFaultyData()) return kNotHealed;
  const Tag remade = MakeOffsetOfRefit(working_tag_, tolerance);
  if (remade == kNullTag) return kNotHealed;
  if (CountGeomCheckFaults(remade) > 0) {
    // The refit was made for this offset alone; once the offset is refused nothing holds it, and
    // it would only be left lying in the session.
    Tag underlying = kNullTag;
    AskOffsetUnderlyingSurf(remade, underlying);
    DeleteEntity(remade);
    DeleteEntity(underlying);
    return kNotHealed;
  }
  working_tag_ = remade;
  return kHealChanged;
}

Tag MakeOffsetOfRefit(Tag offset, double tolerance) {
  QK_OFFSET_sf_t form;
  UVBox box;
  if (AskOffsetForm(offset, form) != 0 || !IsBSurf(form.underlying_surf) ||
      Surf::AskUVBox(form.underlying_surf, box) != 0)
    return kNullTag;

  // As with a refused offset, a refit that no offset could be made over is deleted with its guard.
  GeomTagGuard refit;
  double achieved;
  bool exact;
  Surf::ConvertToBSurf(form.underlying_surf, box, tolerance, QK_convert_refit, QK_continuity_c1,
                       refit.out(), achieved, exact);
  form.underlying_surf = refit.tag();
  Tag remade;
  if (!refit || CreateOffsetFromForm(form, remade) != 0) return kNullTag;
  refit.Release();
  return remade;
}

}  // namespace qmr
