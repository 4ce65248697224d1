/*
 * Tries simpler forms for a surface in a fixed order and stops at the first that matches. Swept
 * and spun surfaces first go through a route of their own, and fall through to the shape
 * recognisers when it fails. Once a recogniser matches, the search is over: if the kernel then
 * refuses the new surface, the answer is false and no later form is tried.
 */
#include "core/simplify/analytic_surface.h"

#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/simplify/profile/profile_surfaces.h"
#include "core/simplify/profile/spun_or_swept.h"
#include "core/simplify/recognise/recognisers.h"

namespace qmr {
namespace {

// A cone that has opened out flat gives way to its plane.
bool CreateConeOrPlane(const ConeData& data, Tag& surf) {
  GeomTagGuard cone;
  if (!CreateConeSurf(data, cone.out())) return false;
  // The sine is flat near a right angle, so the test is wider than it looks: a half angle 0.001
  // rad short of it gives a difference of about 5e-7, whereas 60 degrees gives 0.134.
  ConeData made;
  const bool is_flat = ToQKApi::AskConeForm(cone.tag(), made) == QK_ERROR_none &&
                       std::abs(std::sin(made.half_angle) - 1) < kLinearResolution;
  // A refused plane is no failure: the cone already made is handed over instead.
  if (!is_flat || ToQKApi::CreatePlane(made.frame, surf) != QK_ERROR_none) surf = cone.Release();
  return true;
}

}  // namespace

bool SimplifySurfToAnalytic(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                            Tag& new_surf, bool& same_sense, const SurfSimplifyChoices& choices,
                            const Vector2* uv_point) {
  const auto by_profile = [&] {
    return SimplifySurfToSpunOrSwept(simplifier, surf, box, new_surf, same_sense,
                                     choices.try_analytic, choices.analytic_only);
  };
  if (choices.replace_only) return by_profile();

  QK_CLASS_t surf_class;
  if (ToQKApi::AskClass(surf, surf_class)) return false;
  if (surf_class == QK_CLASS_swept &&
      SimplifySweptSurf(simplifier, surf, box, new_surf, same_sense, uv_point))
    return true;
  if (surf_class == QK_CLASS_spun && SimplifySpunSurf(simplifier, surf, box, new_surf, same_sense))
    return true;

  if (CylinderData cylinder; RecogniseCylSurf(surf, box, cylinder, same_sense))
    return CreateCylinderSurf(cylinder, new_surf);
  if (PlaneData plane; RecognisePlaneSurf(surf, box, plane)) {
    // The plane takes the normal that the recogniser found, so it always runs the same way.
    if (!CreatePlaneSurf(plane, new_surf)) return false;
    same_sense = true;
    return true;
  }
  if (SphereData sphere; RecogniseSphereSurf(surf, box, sphere, same_sense))
    return CreateSphereSurf(sphere, new_surf);
  if (ConeData cone; RecogniseConeSurf(surf, box, cone, same_sense))
    return CreateConeOrPlane(cone, new_surf);
  if (TorusData torus; RecogniseTorusSurf(simplifier, surf, box, torus, same_sense))
    return CreateTorusSurf(torus, new_surf);
  return by_profile();
}

}  // namespace qmr
