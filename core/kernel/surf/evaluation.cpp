// From parameters to positions and back, and how much length a parameter covers.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "core/kernel/conventions.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/math/periodic.h"

namespace qmr::ToQKApi::Surf {
namespace {

// Two samples each way are just the four corners of the box.
constexpr int kCornerSamples = 2;
constexpr int kScaleSamples = 10;

// A single one is the middle; none for a count below 1, which the kernel then refuses.
std::vector<double> EvenSteps(const Interval& range, int n) {
  if (n < 1) return {};
  if (n == 1) return {range.Middle()};
  std::vector<double> steps;
  steps.reserve(n);
  // Both ends are included: 0 to 1 in five steps gives 0, 0.25, 0.5, 0.75 and 1. Dividing by n - 1
  // is why a count of 1 is handled before this.
  for (int i = 0; i < n; ++i) steps.push_back(range.low + i * range.Length() / (n - 1));
  return steps;
}

// Copies the steps into memory from the kernel's allocator and returns the code of a failed
// allocation. A count below 1 asks for an empty array.
int AllocateSteps(KernelArray<double>& steps, const Interval& range, int n) {
  const std::vector<double> values = EvenSteps(range, n);
  if (int code = steps.Allocate(Count(values))) return code;
  std::ranges::copy(values, steps.begin());
  return QK_ERROR_none;
}

// None for a count below 1.
std::vector<double> ScaleSamples(const Interval& range, int n) {
  if (n < 1) return {};
  // A range with almost no length would give the same sample n times, so one in the middle is
  // enough.
  return EvenSteps(range, std::abs(range.Length()) < kParamResolution ? 1 : n);
}

// Starting from a low end that is huge and a high end of -1, the first length sets both, since no
// length is negative.
void Widen(Interval& scale, double length) {
  scale = {std::min(scale.low, length), std::max(scale.high, length)};
}

bool SameParameter(double a, double b) { return std::abs(a - b) < kParamResolution; }

// The scales of a surface of revolution. That of v is constant. That of u is the distance from the
// axis, whose extremes are at the corners of the box unless they are known to lie elsewhere.
struct RevolvedScales {
  double v_scale;
  std::optional<double> least_u = {}, greatest_u = {};
};

// Samples the corners only if an extreme of u is still open, and then lets the known values
// replace the sampled ones. The sampled v scale is always replaced.
int CompleteScales(Tag surf, const UVBox& box, const RevolvedScales& known, Interval& u_scale,
                   Interval& v_scale) {
  const int code =
      known.least_u && known.greatest_u
          ? QK_ERROR_none
          : SampleParamScales(surf, kCornerSamples, kCornerSamples, box, u_scale, v_scale);
  u_scale = {known.least_u.value_or(u_scale.low), known.greatest_u.value_or(u_scale.high)};
  v_scale = {known.v_scale, known.v_scale};
  return code;
}

// One unit of v is one unit of length and one radian of u covers the radius, so there is nothing
// to sample.
RevolvedScales ScalesOf(const QK_CYL_sf_t& cylinder, const Interval&) {
  return {1, cylinder.radius, cylinder.radius};
}

RevolvedScales ScalesOf(const QK_CONE_sf_t& cone, const Interval& v) {
  // v runs along the axis while the surface slants away from it. At a half angle of 60 degrees,
  // one unit of v covers 1 / cos 60 = 2 units of length.
  RevolvedScales scales{1 / std::cos(cone.half_angle)};
  // The radius falls to zero at this v, which is the apex. For radius 1 and a half angle of 45
  // degrees that is v = -1. There the least scale is set to exactly 0 rather than left to a sample
  // at a singular point.
  if (SameParameter(v.low, -cone.radius / std::tan(cone.half_angle))) scales.least_u = 0;
  return scales;
}

RevolvedScales ScalesOf(const QK_SPHERE_sf_t& sphere, const Interval& v) {
  RevolvedScales scales{sphere.radius};
  // v is the latitude, so at either pole the distance from the axis is 0.
  if (SameParameter(v.low, -kHalfPi) || SameParameter(v.high, kHalfPi)) scales.least_u = 0;
  // The equator lies inside the range, where the corners would miss it. From v = -0.2 to 0.5 the
  // greatest distance is the radius itself, not the radius times cos 0.2.
  if (v.low < kParamResolution && v.high > -kParamResolution) scales.greatest_u = sphere.radius;
  return scales;
}

RevolvedScales ScalesOf(const QK_TORUS_sf_t& torus, Interval v) {
  // Works on its own copy of the range. The tests below count on the low end lying within one
  // period from -pi; the high end may run past pi.
  ShiftIntervalIntoPeriod(-kPi, kPi, v.low, v.high);
  // The inner equator is at -pi and again at pi, and the outer one at 0 and again at 2 pi. With
  // radii 5 and 2, a range from 3 pi / 4 to 5 pi / 4 passes pi but neither 0 nor 2 pi. The least
  // scale is then 5 - 2 = 3, and the greatest comes from the corners.
  const bool reaches_inner_equator =
      v.low + kPi <= kParamResolution || kPi - v.high <= kParamResolution;
  const bool reaches_outer_equator =
      v.high >= -kParamResolution &&
      (v.low <= kParamResolution || kTwoPi - v.high <= kParamResolution);

  RevolvedScales scales{torus.minor_radius};
  // The difference is a distance from the axis only while it is positive. Otherwise the least
  // value is left to the corners.
  if (reaches_inner_equator && torus.major_radius > torus.minor_radius)
    scales.least_u = torus.major_radius - torus.minor_radius;
  if (reaches_outer_equator) scales.greatest_u = torus.major_radius + torus.minor_radius;
  return scales;
}

// The kernel function passed in fixes the form, and the form picks the ScalesOf overload. A new
// surface of revolution needs such an overload and a case in AskParamScales.
template <class Form>
int AskRevolvedScales(int (*ask)(Tag, Form*), Tag surf, const UVBox& box, Interval& u_scale,
                      Interval& v_scale) {
  Form form;
  if (int code = AskValue(form, ask, surf)) return code;
  return CompleteScales(surf, box, ScalesOf(form, box.VRange()), u_scale, v_scale);
}

int FindNearest(Tag surf, const Vector3& position, const Vector2* guess, double& u, double& v,
                Vector3& nearest) {
  QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  // The guess is a starting pair of parameters for the search. Without one the kernel's default
  // options stand.
  if (guess) options.guess = {QK_range_guess_params, {guess->u, guess->v}, {}};
  QKRangeResult result;
  const int code = AskRange(result, QK_GEOM_range_vector, surf, position, &options);
  u = result.parameters.u;
  v = result.parameters.v;
  nearest = result.position;
  return code;
}

}  // namespace

int Eval(Tag surf, const Vector2& uv, Vector3& position) {
  return AskValue(position, QK_SURF_eval, surf, uv, 0, 0, false);
}

int EvalAt(Tag surf, double u, double v, Vector3& position) { return Eval(surf, {u, v}, position); }

int EvalNormal(Tag surf, const Vector2& uv, Vector3& normal) {
  Vector3 position;
  return EvalWithNormalAt(surf, uv.u, uv.v, position, normal);
}

int EvalNormalAt(Tag surf, double u, double v, Vector3& normal) {
  return EvalNormal(surf, {u, v}, normal);
}

int EvalWithNormalAt(Tag surf, double u, double v, Vector3& position, Vector3& normal) {
  position = {};
  // The normal is the value asked for; the position is filled in through an extra argument. It is
  // zeroed first so that it is defined if the call fails.
  return AskValue(normal, QK_SURF_eval_with_normal, surf, Vector2(u, v), 0, 0, false,
                  AsKernel(&position));
}

// Writes the position and all derivatives up to the order, so order 1 needs 3 values and order 2
// needs 6. Every value is zeroed first, even when the call is then refused.
int EvalDerivs(Tag surf, const Vector2& uv, int order, std::span<Vector3> values) {
  std::ranges::fill(values, Vector3{});
  // The kernel writes the whole triangle: a shorter array is refused rather than overrun.
  if (Count(values) < (order + 1) * (order + 2) / 2) return QK_ERROR_bad_value;
  return CallOn(QK_SURF_eval, surf, uv, order, order, /*triangular=*/true, AsKernel(values.data()));
}

// Stops at the first parameter pair that fails and returns its code. The positions found before it
// stay in the list.
int EvalPoints(Tag surf, std::span<const Vector2> uvs, std::vector<Vector3>& positions,
               bool append) {
  if (!append) positions.clear();
  return ForEachUntilError(uvs, [&](const Vector2& uv) {
    Vector3 position;
    const int code = Eval(surf, uv, position);
    if (code == QK_ERROR_none) positions.push_back(position);
    return code;
  });
}

int EvalGrid(Tag surf, int n_u, int n_v, const UVBox& box, std::vector<Vector3>& positions,
             bool append, const Vector3* centre, double min_distance) {
  // The steps and the grid live in the kernel's memory; an allocation that fails is the answer.
  KernelArray<double> us, vs;
  KernelArray<Vector3> grid;
  if (int code = AllocateSteps(us, box.URange(), n_u)) return code;
  if (int code = AllocateSteps(vs, box.VRange(), n_v)) return code;
  if (int code = grid.Allocate(us.size() * vs.size())) return code;
  if (int code = CallOn(QK_SURF_eval_grid, surf, n_u, us.data(), n_v, vs.data(), 0, 0, false,
                        AsKernel(grid.data())))
    return code;
  // The caller's list is not touched until the whole grid has been evaluated, so a failure leaves
  // it as it was.
  if (!append) positions.clear();
  positions.reserve(positions.size() + grid.size());
  std::ranges::copy_if(grid, std::back_inserter(positions), [&](const Vector3& position) {
    // Points at or within the minimum distance of the centre are left out. For a distance of 2, a
    // squared distance of 4 is dropped and 4.41 is kept. With a centre given, the list can
    // therefore hold fewer than n_u * n_v points and cannot be indexed by row and column.
    return !centre || VectorDistanceSquared(position, *centre) > Square(min_distance);
  });
  return QK_ERROR_none;
}

int ParameteriseVector(Tag surf, const Vector3& position, Vector2& uv) {
  return AskValue(uv, QK_SURF_parameterise_vector, surf, position);
}

int ParameteriseVectorUV(Tag surf, const Vector3& position, double& u, double& v) {
  Vector2 uv;
  // On failure u and v keep the values the caller had in them.
  if (int code = ParameteriseVector(surf, position, uv)) return code;
  u = uv.u;
  v = uv.v;
  return QK_ERROR_none;
}

int ParameteriseVectorUnchecked(Tag surf, const Vector3& position, Vector2& uv) {
  // The switch is off only for this call and goes back to its earlier setting when this object is
  // destroyed.
  const RestoredSwitch check(kCheckSelfInt);
  check.Set(false);
  return ParameteriseVector(surf, position, uv);
}

int ParameterisePoints(Tag surf, std::span<const Vector3> points, std::vector<Vector2>& uvs,
                       bool unwrap) {
  uvs.clear();
  if (points.empty()) return QK_ERROR_none;
  if (int code = Geom::ParameterisePoints(surf, points, uvs); code || !unwrap) return code;

  bool periodic[2];
  Interval ranges[2];
  const int code = AskPeriodicity(surf, periodic[0], periodic[1], &ranges[0], &ranges[1]);
  for (int direction : {0, 1}) {
    if (periodic[direction])
      UnwrapPeriodicPolyline(uvs, direction, ranges[direction].Length(), ranges[direction].low);
  }
  return code;
}

int FindNearestParams(Tag surf, const Vector3& position, double& u, double& v) {
  return FindNearestParamsNear(surf, position, nullptr, u, v);
}

int FindNearestPointAndParams(Tag surf, const Vector3& position, double& u, double& v,
                              Vector3& nearest) {
  return FindNearest(surf, position, nullptr, u, v, nearest);
}

int FindNearestParamsNear(Tag surf, const Vector3& position, const Vector2* guess, double& u,
                          double& v) {
  Vector3 nearest;
  return FindNearest(surf, position, guess, u, v, nearest);
}

// Gives the least and greatest length that one unit of each parameter covers within the box.
// Planes and surfaces of revolution use their known geometry, with corner samples where needed.
// The rest are estimated from a grid of 10 by 10 points, so an extreme between samples can be
// missed.
int AskParamScales(Tag surf, const UVBox& box, Interval& u_scale, Interval& v_scale) {
  QK_CLASS_t surf_class;
  if (int code = AskClass(surf, surf_class)) return code;
  switch (surf_class) {
    case QK_CLASS_plane:
      u_scale = v_scale = {1, 1};
      return QK_ERROR_none;
    case QK_CLASS_cyl:
      return AskRevolvedScales(QK_CYL_ask, surf, box, u_scale, v_scale);
    case QK_CLASS_cone:
      return AskRevolvedScales(QK_CONE_ask, surf, box, u_scale, v_scale);
    case QK_CLASS_sphere:
      return AskRevolvedScales(QK_SPHERE_ask, surf, box, u_scale, v_scale);
    case QK_CLASS_torus:
      return AskRevolvedScales(QK_TORUS_ask, surf, box, u_scale, v_scale);
    default:
      return SampleParamScales(surf, kScaleSamples, kScaleSamples, box, u_scale, v_scale);
  }
}

int SampleParamScales(Tag surf, int n_u, int n_v, const UVBox& box, Interval& u_scale,
                      Interval& v_scale) {
  const std::vector<double> us = ScaleSamples(box.URange(), n_u),
                            vs = ScaleSamples(box.VRange(), n_v);
  Interval along_u{kHugeValue, -1}, along_v = along_u;  // Of squared lengths, until the end.
  size_t n_failures = 0;
  int last_failure = QK_ERROR_bad_value;  // Stands when there are no samples.
  for (double u : us) {
    for (double v : vs) {
      Vector3 values[3];
      // A point that cannot be evaluated is skipped, so that a few singular points do not spoil
      // the answer.
      if (int code = EvalDerivs(surf, {u, v}, 1, values)) {
        ++n_failures;
        last_failure = code;
        continue;
      }
      const auto& [position, du, dv] = values;
      Widen(along_u, VectorLengthSquared(du));
      Widen(along_v, VectorLengthSquared(dv));
    }
  }
  // Fails when at least half of the samples did: of four corners, one failure is tolerated and two
  // are not. With no samples 0 >= 0 holds, so the initial error is returned and no square root of
  // -1 is taken.
  if (2 * n_failures >= us.size() * vs.size()) return last_failure;
  u_scale = {std::sqrt(along_u.low), std::sqrt(along_u.high)};
  v_scale = {std::sqrt(along_v.low), std::sqrt(along_v.high)};
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Surf
