/*
 * Checks the arguments that the spline calls share and creates their results. The Arg functions
 * turn tags, tokens and intervals into kernel values or refuse them with an error code, and the
 * Create functions make an entity only from well-formed data. PartArg does more than check: it may
 * also trim the part it returns, so callers must go on with its result.
 */
#include "qdkernel/entry/spline/arguments.h"

#include "qk/tokens.h"

namespace qk {
namespace {

// Of a range: how far callers' intervals may stick out, as those of tolerant topology do.
constexpr double kOvershoot = 1e-6;

}  // namespace

const BCurveData& BCurveArg(Tag bcurve) { return ValueArg<BCurve>(bcurve).data(); }

const BSurfaceData& BSurfaceArg(Tag bsurf) { return ValueArg<BSurface>(bsurf).data(); }

const Surface& SmoothSurfaceArg(Tag surf) {
  const Surface& surface = Arg<SurfaceEntity>(surf).value();
  Require(surface.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, surf);
  return surface;
}

int UvDirectionArg(int token) {
  Require(token == QK_direction_u || token == QK_direction_v, QK_ERROR_bad_direction);
  return token == QK_direction_u ? kU : kV;
}

Interval PartArg(const ParameterRange& range, Interval part) {
  Require(part.low <= part.high, QK_ERROR_bad_value);
  const double slack = kOvershoot * range.interval.length();
  if (range.periodic) {
    // A periodic range limits only the length. The start may lie anywhere and is not moved, and an
    // excess within the slack is cut back to one period.
    Require(part.length() <= range.period() + slack, QK_ERROR_bad_parameter);
    if (part.length() > range.period() + kParameterResolution)
      part.high = part.low + range.period();
  } else {
    // For a range [0, 10] the slack is 0.00001: a part [-0.000005, 4] passes and is clipped to [0,
    // 4], while [-0.001, 4] is refused.
    Require(range.interval.Contains(part.low, slack) && range.interval.Contains(part.high, slack),
            QK_ERROR_bad_parameter);
    part = part.Intersection(range.interval);
  }
  // Tested after the clipping, which can leave nothing of a part that lay in the slack.
  Require(part.length() > kParameterResolution, QK_ERROR_empty_interval);
  return part;
}

UvBox PartArg(const Surface& surface, const UvBox& part) {
  return {PartArg(surface.range(kU), part.u), PartArg(surface.range(kV), part.v)};
}

double ToleranceArg(double tolerance) {
  Require(FromApi(tolerance) >= 0, QK_ERROR_bad_value);
  return tolerance;
}

CurveEntity CreateBCurve(BCurveData data) {
  Require(data.IsWellFormed(), QK_ERROR_no_geometry_made);
  return CurveEntity::Create(std::make_shared<BCurve>(std::move(data)));
}

SurfaceEntity CreateBSurface(BSurfaceData data) {
  Require(data.IsWellFormed(), QK_ERROR_no_geometry_made);
  return SurfaceEntity::Create(std::make_shared<BSurface>(std::move(data)));
}

}  // namespace qk
