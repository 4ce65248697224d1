// A sound surface in place of a faulty one: analytic, converted or lofted.
#include <algorithm>

#include "core/algo/convert/spline_conversion.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/qd/heal/bsurf_conversion.h"
#include "core/qd/heal/surface_lofter.h"
#include "core/simplify/analytic_surface.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/surface_sense.h"

namespace qmr::ToQKApi::Surf {
namespace {

constexpr int kCubic = 3;

// The spline conversion, which is held to cubic, runs only if the conversion over the grown box
// fails.
bool ConvertAnySurf(Tag surf, const UVBox& box, double tolerance, GeomTagGuard& converted) {
  return MakeBSurfOverGrownBox(surf, box, tolerance, converted.out()) == QK_ERROR_none ||
         SplineConvertSurfaceGeometry(surf, box, /*force_cubic=*/true, /*force_non_rational=*/false,
                                      tolerance, converted.out());
}

// The higher of the two degrees chooses the way. Degrees 5 and 3 exceed cubic and convert over the
// surface's own box, with `box` unused; 3 and 3 convert over the grown `box`. If the degrees
// cannot be had, nothing is converted.
bool ConvertByDegree(Tag bsurf, const UVBox& box, double tolerance, GeomTagGuard& converted) {
  int u_degree, v_degree;
  if (AskBSurfDegrees(bsurf, u_degree, v_degree) != QK_ERROR_none) return false;
  const int code = std::max(u_degree, v_degree) > kCubic
                       ? MakeBSurfOverOwnBox(bsurf, tolerance, converted.out())
                       : MakeBSurfOverGrownBox(bsurf, box, tolerance, converted.out());
  return code == QK_ERROR_none;
}

// Null unless the loft is made and stays near the surface. A loft that is not handed out is
// deleted, also one the lofter made before it failed, so that none is left without an owner.
Tag Loft(SurfaceLofter& lofter, Tag surf, bool fewer_sections) {
  const int status = LoftFaceSurface(lofter, fewer_sections);
  GeomTagGuard lofted(lofter.LoftedSurf());
  bool near = false;
  // The tests run in this order so that the deviation is measured only on a loft that exists.
  // Release takes it from the guard, which would otherwise delete it.
  const bool accepted = status == QK_ERROR_none && lofted &&
                        lofter.CheckDeviation(surf, lofted.tag(), near) == QK_ERROR_none && near;
  return accepted ? lofted.Release() : kNullTag;
}

}  // namespace

// Tries an analytic surface first, if asked, then a conversion, and hands out only a result that
// passes the geometry check. `analytic` is set to true but never to false, so the caller presets
// it. `new_surf` stays null on failure.
int SimplifyOrConvert(Tag surf, bool try_analytic, double tolerance, int version, const UVBox& box,
                      Tag& new_surf, bool& analytic, bool* same_sense, bool check_degree) {
  new_surf = kNullTag;
  QIM_GeomSimplifier simplifier(version);
  GeomTagGuard made;
  bool unwanted_sense = true;
  // The simplifier needs somewhere to write the sense, so a local takes it when the caller passed
  // null.
  if (try_analytic && SimplifySurfToAnalytic(simplifier, surf, box, made.out(),
                                             same_sense ? *same_sense : unwanted_sense)) {
    analytic = true;
  } else if (!(check_degree ? ConvertByDegree : ConvertAnySurf)(surf, box, tolerance, made)) {
    return QMR_ERROR_unsuitable_entity;
  }
  if (!made) return QMR_ERROR_unsuitable_entity;

  // The last resort, open from version 31.1.3: convert again without forcing cubic. It replaces
  // what `made` held, so after a failed analytic surface `analytic` can be true while the result
  // is a B-surface.
  const auto convert_freely = [&] {
    return VersionAtLeast(version, Release(31, 1, 3)) &&
           SplineConvertSurfaceGeometry(surf, box, /*force_cubic=*/false,
                                        /*force_non_rational=*/false, tolerance, made.out()) &&
           GeomPassesCheck(made.tag());
  };
  if (!GeomPassesCheck(made.tag()) && !convert_freely()) return kFailed;
  new_surf = made.Release();
  return QK_ERROR_none;
}

// Any failure of SimplifyOrConvert leads to the loft, whose own failure is the only one reported.
// `lofted` is written only when the loft is used, so the caller presets it.
int SimplifyOrLoft(Tag surf, const UVBox& box, Tag& new_surf, bool* same_sense, bool& lofted,
                   bool try_analytic, double tolerance, int version, bool check_degree,
                   bool fewer_sections, bool use_point, const Vector2& point) {
  bool analytic = false;
  if (SimplifyOrConvert(surf, try_analytic, tolerance, version, box, new_surf, analytic, same_sense,
                        check_degree)) {
    SurfaceLofter lofter(surf, tolerance, version, use_point, point);
    new_surf = Loft(lofter, surf, fewer_sections);
    if (new_surf == kNullTag) return kFailed;
    lofted = true;
  }
  // The simplifier's sense does not hold for the B-surface that replaces one that failed its check.
  bool is_bsurf;
  IsBSurf(new_surf, is_bsurf);
  // An analytic result that is no B-surface keeps the sense the simplifier wrote. A converted one,
  // or a B-surface that took the place of an analytic one, is compared with the old surface at the
  // centre of the box.
  if (same_sense && (!analytic || is_bsurf))
    IsSameSurfSense(new_surf, surf, box.Centre(), *same_sense);
  return QK_ERROR_none;
}

// Goes straight to the loft, with no try at an analytic or converted surface, and with no
// preferred point.
int LoftSurface(Tag surf, Tag& lofted, double tolerance, int version) {
  SurfaceLofter lofter(surf, tolerance, version, /*use_point=*/false, {});
  lofted = Loft(lofter, surf, /*fewer_sections=*/false);
  return lofted == kNullTag ? kFailed : QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Surf
