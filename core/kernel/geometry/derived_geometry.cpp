#include <cmath>

#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/derived_geom.h"

namespace qmr::ToQKApi {
namespace {

// The most that each end of a segment is moved to make it span a period, as a share of that.
constexpr double kMaxSnapShare = 0.05;

// The part of a profile that lies outside the stretch of it that a spun surface uses. The profile
// runs along u, so both ends of the rest come from the u range: the v range holds spin angles,
// which mean nothing on the profile.
Interval RestOfProfile(const Interval& used, const Interval& whole, bool periodic,
                       bool cut_at_low_end) {
  if (!periodic)
    return cut_at_low_end ? Interval(whole.low, used.low) : Interval(used.high, whole.high);
  const double period = whole.Length();
  return used.high - whole.high > kParamResolution ? Interval(used.high - period, used.low)
                                                   : Interval(used.high, used.low + period);
}

// Moves both ends by the same amount so that the segment spans exactly one period: outwards when it
// falls short of it, inwards when it overshoots.
void SnapToPeriod(double& a, double& b, double period) {
  const double stretch = (period - std::abs(b - a)) / 2;
  if (std::abs(stretch) > kMaxSnapShare * period || std::abs(stretch) < kParamResolution) return;
  const double outwards = a < b ? stretch : -stretch;
  a -= outwards;
  b += outwards;
}

}  // namespace

int MakeApexCone(Tag cone, const QK_CONE_sf_t* form, Tag& apex_cone) {
  apex_cone = kNullTag;
  QK_CONE_sf_t other{};
  if (cone == kNullTag && form) {
    other = *form;
  } else if (int code = AskValue(other, QK_CONE_ask, cone)) {
    return code;
  }
  const Vector3 axis = other.frame.axis;
  other.frame.axis = -axis;
  if (std::abs(other.radius) >= kLinearResolution) {
    const double slope = std::tan(other.half_angle);
    if (slope <= kAngularResolution) return QK_ERROR_failed;
    other.frame.location = other.frame.location - (other.radius / slope) * axis;
    other.radius = 0;
  }
  return CreateConeFromForm(other, apex_cone);
}

int ReverseCone(Tag cone, Tag& reversed) {
  QK_CONE_sf_t form;
  if (int code = AskValue(form, QK_CONE_ask, cone)) return code;
  form.frame.axis = -Vector3(form.frame.axis);
  return CreateConeFromForm(form, reversed);
}

int RespinSpun(Tag spun, Tag& other_sheet) {
  other_sheet = kNullTag;
  bool u_poles[2], v_poles[2];
  UVBox box;
  if (int code = Surf::AskDegenerateSides(spun, u_poles, v_poles, &box);
      code || (!u_poles[0] && !u_poles[1]))
    return code;

  Tag profile;
  Vector3 location, direction;
  Interval whole;
  bool periodic;
  if (int code = AskSpun(spun, profile, location, direction)) return code;
  if (int code = Curve::AskParamPeriodic(profile, whole, periodic)) return code;
  const Interval rest = RestOfProfile(box.URange(), whole, periodic, u_poles[0]);
  return CreateSpun(profile, location, direction, other_sheet, &rest);
}

int EmbedCurveInSurf(Tag uv_curve, Tag surf, std::vector<Tag>& spcurves, bool allow_kinks) {
  const QK_CURVE_embed_in_surf_2_o_t options = QK_CURVE_embed_in_surf_2_o_default();
  const ScopedSwitch unchecked(kCheckContinuity, false, allow_kinks);
  return AskList(spcurves, QK_CURVE_embed_in_surf_2, uv_curve, surf, &options);
}

int EmbedSPCurveForm(const QK_SPCURVE_sf_t& form, std::vector<Tag>& spcurves, bool allow_kinks) {
  return EmbedCurveInSurf(form.curve, form.surf, spcurves, allow_kinks);
}

int EmbedUVSegmentInSurf(Tag surf, Vector2 start, Vector2 end, std::vector<Tag>& spcurves,
                         bool snap_to_period) {
  spcurves.clear();
  bool u_periodic = false, v_periodic = false;
  double u_period = 0, v_period = 0;
  if (snap_to_period) Surf::AskPeriods(surf, u_periodic, v_periodic, u_period, v_period);
  if (u_periodic) SnapToPeriod(start.u, end.u, u_period);
  if (v_periodic) SnapToPeriod(start.v, end.v, v_period);

  Tag segment;
  if (int code = CreateSegmentBCurve({start.u, start.v, end.u, end.v}, segment,
                                     /*rational=*/false, QK_self_intersecting_unset))
    return code;
  const int code = EmbedCurveInSurf(segment, surf, spcurves, true);
  // The SP-curves hold copies of the segment, which would otherwise stay behind as an orphan.
  Geom::DeleteIfNoOwners(segment);
  return code;
}

}  // namespace qmr::ToQKApi
