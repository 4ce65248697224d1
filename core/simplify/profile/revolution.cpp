/*
 * Tests whether a B-surface is a surface of revolution by fitting circles to its iso-curves.
 * SectionFamily takes an axis from the middle iso-curve of one direction and checks the probed
 * ones against it. The first direction that passes gives the axis, and the middle iso-curve of the
 * other direction becomes the profile.
 */
#include <optional>

#include "core/kernel/surf.h"
#include "core/kernel/values.h"
#include "core/simplify/curve/analytic_curve.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/profile/profile.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

// Along which the parameter of that direction is constant. Null when it cannot be made.
GeomTagGuard IsoCurve(Tag bsurf, int direction, double parameter,
                      const char* purpose = "bsurf_make_bcurve_u/v_isoparam") {
  using namespace QKOrThrow::BSurf;
  try {
    // Direction 0 holds u constant, 1 holds v.
    return (direction == 0 ? MakeUIsoparamBCurve : MakeVIsoparamBCurve)(bsurf, parameter);
  } catch (const qmr_unexpected&) {
    DebugTrace(0, "%s::failed::unexpected::%s", purpose, "");
    return {};
  }
}

// The iso-curves of one direction.
struct SectionFamily {
  std::optional<SpinAxis> CommonAxis() const {
    const GeomTagGuard middle = IsoCurve(bsurf, direction, range.Middle());
    const auto axis = middle ? AxisOf(middle.tag()) : std::nullopt;
    if (!axis) return {};
    for (int i = 0; i < kProbeCount; ++i) {
      // A null section, as at a pole, has no circle to test and is passed over.
      const GeomTagGuard section = Section(i);
      if (section && !IsCircleAbout(section.tag(), *axis)) return {};
    }
    return axis;
  }

  // Those at the ends are taken just inside; there is none at a pole.
  GeomTagGuard Section(int index) const {
    const bool first = index == 0, last = index == kProbeCount - 1;
    if ((first && is_pole[0]) || (last && is_pole[1])) return {};
    // `first - last` is 1 at the start, -1 at the end and 0 between, so both ends move inwards.
    return IsoCurve(bsurf, direction,
                    ProbeParameter(range, index) + (first - last) * kLinearResolution);
  }

  std::optional<SpinAxis> AxisOf(Tag section) const {
    std::array<Vector3, kProbeCount> points;
    PointCircle circle;
    if (!SampleCurvePoints(section, points) ||
        !FitCircleToPoints(simplifier, points, circle, use_alternative_fit))
      return {};
    // The location is the centre of this one circle, so it differs from section to section along
    // the axis.
    return SpinAxis{circle.centre, circle.normal};
  }

  // The cross products measure only what lies across the axis: a centre at (0, 0.003, 9) is 0.003
  // off the z axis. Centres may thus slide along it, normals may be opposite, and radii are not
  // compared.
  bool IsCircleAbout(Tag section, const SpinAxis& axis) const {
    const double centre_tolerance =
        simplifier.BehavesFrom(33, 1, 4) ? SimplifyTolerance() : SimplifyFineTolerance();
    const auto own = AxisOf(section);
    return own &&
           VectorLength(VectorCross(own->direction, axis.direction)) <= SimplifyFineTolerance() &&
           VectorLength(VectorCross(own->location - axis.location, axis.direction)) <=
               centre_tolerance;
  }

  // The simplifier and the pole flags are only referred to, so both must outlive the family.
  const QIM_GeomSimplifier& simplifier;
  Tag bsurf;
  int direction;
  Interval range;
  std::span<const bool, 2> is_pole;
  bool use_alternative_fit;
};

}  // namespace

bool SimplifySurfToSpun(const QIM_GeomSimplifier& simplifier, Tag bsurf, const UVBox& box,
                        SpinAxis& axis, GeomTagGuard& profile, bool use_alternative_circle_fit) {
  // Indexed by direction, then by end of the range.
  bool is_pole[2][2];
  if (ToQKApi::Surf::AskDegenerateSides(bsurf, is_pole[0], is_pole[1])) return false;
  for (const int direction : {0, 1}) {
    const SectionFamily family{simplifier,         bsurf,
                               direction,          box.Range(direction),
                               is_pole[direction], use_alternative_circle_fit};
    if (const auto common = family.CommonAxis()) {
      const int across = 1 - direction;
      GeomTagGuard found = IsoCurve(bsurf, across, box.Range(across).Middle(), "SimplifySurfToSpun");
      // The outputs are written only once both axis and profile exist.
      if (!found) return false;
      axis = *common;
      profile = std::move(found);
      return true;
    }
  }
  return false;
}

}  // namespace qmr
