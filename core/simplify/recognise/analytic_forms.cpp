/*
 * Builds kernel surfaces from filled-in records, refusing unusable radii before the kernel is
 * asked.
 */
#include "core/simplify/recognise/analytic_forms.h"

#include "qk/errors.h"

namespace qmr {
namespace {

bool IsUsableRadius(double radius) {
  // The resolution is kept clear at both ends, so a radius equal to the model size is refused too.
  return radius >= kLinearResolution && kModelSize - radius >= kLinearResolution;
}

template <class Form>
bool CreateIf(bool is_usable, Form form, int (*create)(const Form*, Tag*), Tag& surf) {
  form.frame = AxisFrame(form.frame.location, form.frame.axis);
  if (is_usable && create(&form, &surf) == QK_ERROR_none) return true;
  surf = kNullTag;
  return false;
}

}  // namespace

bool CreatePlaneSurf(PlaneData plane, Tag& surf) {
  return CreateIf(true, plane, QK_PLANE_create, surf);
}

bool CreateCylinderSurf(CylinderData cylinder, Tag& surf) {
  return CreateIf(IsUsableRadius(cylinder.radius), cylinder, QK_CYL_create, surf);
}

bool CreateSphereSurf(SphereData sphere, Tag& surf) {
  // Overwritten before CreateIf derives a perpendicular from the axis, so a caller may leave it
  // unset.
  sphere.frame.axis = {1, 0, 0};
  return CreateIf(IsUsableRadius(sphere.radius), sphere, QK_SPHERE_create, surf);
}

bool CreateConeSurf(ConeData cone, Tag& surf) { return CreateIf(true, cone, QK_CONE_create, surf); }

bool CreateTorusSurf(TorusData torus, Tag& surf) {
  const double major = torus.major_radius, minor = torus.minor_radius;
  // A negative major radius must still leave something beyond the axis: minor 3 with major -1
  // gives 2 and passes, with major -3 it gives 0 and fails.
  const bool is_usable = IsUsableRadius(minor) && IsUsableRadius(std::abs(major)) &&
                         major + minor >= kLinearResolution;
  torus.frame = AxisFrame(torus.frame.location, torus.frame.axis);
  return is_usable && QK_TORUS_create(&torus, &surf) == QK_ERROR_none;
}

}  // namespace qmr
