// A fin in the parameters of its face's surface.
#include <algorithm>

#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/surf.h"
#include "core/math/periodic.h"
#include "qk/face_measures.h"

namespace qmr::ToQKApi::Fin {

namespace {

// The first index is the direction, 0 for u; the second is the end, 0 for low.
constexpr int kSides[2][2] = {{kULowSide, kUHighSide}, {kVLowSide, kVHighSide}};

// The interval of the fin's geometry, from the fin's start to its end: reversed where the curve
// runs against the fin.
int AskDirectedInterval(Tag fin, Tag& curve, Interval& interval) {
  bool same_sense;
  const int code = AskGeometryWithInterval(fin, curve, interval, same_sense);
  if (!same_sense) std::swap(interval.low, interval.high);
  return code;
}

int FindSurfParams(Tag fin, double t, Vector2& uv) {
  return AskValue(uv, QK_FIN_find_surf_parameters, fin, t, /*have_estimate=*/false, QK_UV_t{});
}

// Evaluates the curve at t and takes the surface parameters nearest that point, searching from the
// guess if there is one. True only when all three calls succeed.
bool FindSurfParamsByProjection(Tag fin, Tag curve, double t, const Vector2* guess, Vector2& uv) {
  Tag surf;
  Vector3 position;
  return !AskSurf(fin, surf) && !Curve::Eval(curve, t, position) &&
         !Surf::FindNearestParamsNear(surf, position, guess, uv.u, uv.v);
}

int Unwrap(Tag fin, std::span<Vector2> uvs) {
  Tag surf;
  bool periodic[2];
  Interval ranges[2];
  if (int code = AskSurf(fin, surf)) return code;
  if (int code = Surf::AskPeriodicity(surf, periodic[0], periodic[1], &ranges[0], &ranges[1]))
    return code;
  for (int direction : {0, 1}) {
    if (periodic[direction])
      UnwrapPeriodicPolyline(uvs, direction, ranges[direction].Length(), ranges[direction].low);
  }
  return QK_ERROR_none;
}

// What a distance comes to in each parameter over the box; zeros, which nothing is within, when
// that is not known.
Vector2 ToleranceInParams(Tag fin, const UVBox& box, double tolerance) {
  Tag surf;
  Interval u_scale, v_scale;
  if (AskSurf(fin, surf) || Surf::AskParamScales(surf, box, u_scale, v_scale)) return {};
  const auto scaled = [&](const Interval& scale) {
    // Dividing by the largest scale gives the strictest answer: a tolerance of 0.01 where
    // scale.high is 5 comes to 0.002. A zero scale cannot be divided by, so the distance stands as
    // it is.
    return scale.high != 0 ? tolerance / scale.high : tolerance;
  };
  return {scaled(u_scale), scaled(v_scale)};
}

}  // namespace

void IsCurveIsoparam(Tag fin, bool& is_isoparam) {
  Interval interval;
  Tag surf, curve;
  if (FindInterval(fin, interval) || AskSurf(fin, surf) || AskCurve(fin, curve) ||
      Curve::IsIsoparam(curve, interval, surf, is_isoparam))
    is_isoparam = false;
}

// Samples lie evenly in the curve's parameter and include both ends: n = 5 over 0 to 2 steps by
// 0.5, from 2 down to 0 when the curve runs against the fin. With n = 1 only the fin's start is
// taken.
int SampleUVs(Tag fin, int n, std::vector<Vector2>& uvs, bool append) {
  if (!append) {
    uvs.clear();
    // A negative n would turn into a huge unsigned size, and reserve would throw.
    uvs.reserve(std::max(n, 0));
  }
  Tag curve;
  Interval interval;
  bool same_sense;
  if (int code = AskGeometryWithInterval(fin, curve, interval, same_sense)) return code;
  if (curve == kNullTag) return QK_ERROR_missing_geometry;

  // From the fin's start, a step at a time.
  const double step = n > 1 ? (interval.high - interval.low) / (n - 1) : 0;
  double t = same_sense ? interval.low : interval.high;
  int code = QK_ERROR_none;
  for (int i = 0; i < n; ++i, t += same_sense ? step : -step) {
    Vector2 uv;
    code = FindSurfParams(fin, t, uv);
    if (code == QK_ERROR_bad_parameter && BehaviourVersion() >= Release(31, 0, 4)) {
      // The sample before serves as the guess; when appending, that may be the last one of another
      // fin. If projection fails too, code still holds the kernel's bad_parameter.
      if (!FindSurfParamsByProjection(fin, curve, t, uvs.empty() ? nullptr : &uvs.back(), uv))
        return code;
      code = QK_ERROR_none;
    }
    if (code == QK_ERROR_none) uvs.push_back(uv);
  }
  return code;
}

// The samples of the fins follow one another, so 3 fins at n = 5 give 15, and an end that two fins
// share comes twice. Unwrapping asks only the first fin's surface, so the fins must all lie on
// that one.
int SampleUVsOfFins(std::span<const Tag> fins, int n, std::vector<Vector2>& uvs, bool unwrap) {
  uvs.clear();
  if (int code = ForEachUntilError(
          fins, [&](Tag fin) { return SampleUVs(fin, n, uvs, /*append=*/true); })) {
    uvs.clear();
    return code;
  }
  return unwrap && !fins.empty() ? Unwrap(fins[0], uvs) : QK_ERROR_none;
}

int FindSurfParamsAtFraction(Tag fin, double fraction, Vector2& uv) {
  uv = {};
  Tag curve;
  Interval interval;
  if (int code = AskDirectedInterval(fin, curve, interval)) return code;
  return FindSurfParams(fin, interval.At(std::clamp(fraction, 0.0, 1.0)), uv);
}

int FindUVBoxUnderMark(Tag fin, UVBox& box) {
  ScopedMark mark({.clear_exclusion = true});
  const int code = AskValue(box, QK_FIN_find_uvbox, fin);
  if (mark.KeepIf(code != QK_ERROR_internal)) return code;
  // Rolling back undoes the failed call; giving up the mark must not also clear an exclusion or
  // tidy the thread after that.
  mark.KeepExclusion();
  return code;
}

int FindBoxSide(Tag fin, const UVBox& box, int& side, double& iso_parameter, Interval& span,
                bool& covers_side, double tolerance) {
  // iso_parameter and span are filled once the fin is constant in one direction, even if no side
  // matches; covers_side is written only when one does.
  side = kNoSide;
  iso_parameter = 0;
  UVBox own;
  if (int code = FindUVBoxUnderMark(fin, own)) return code;
  const Vector2 slack = ToleranceInParams(fin, own, tolerance);
  const auto is_constant = [&](int direction) {
    return slack[direction] > std::abs(own.Range(direction).Length());
  };
  if (!is_constant(0) && !is_constant(1)) return QK_ERROR_none;

  // A fin short enough to be constant in both directions counts as constant in u.
  const int across = is_constant(0) ? 0 : 1, along = 1 - across;
  iso_parameter = own.low[across];
  span = own.Range(along);
  for (int end : {0, 1}) {
    // With the box's u from 0 to 10, a slack of 0.001 and the fin at 9.9995, the low end is 9.9995
    // away and the high end 0.0005, so the side is kUHighSide.
    if (slack[across] > std::abs(box.Range(across)[end] - iso_parameter)) {
      side = kSides[across][end];
      covers_side =
          slack[along] > span.low - box.low[along] && slack[along] > box.high[along] - span.high;
      break;
    }
  }
  return QK_ERROR_none;
}

int FindSurfBoundarySide(Tag fin, int& side, double& iso_parameter, bool& covers_side,
                         double tolerance) {
  side = kNoSide;
  iso_parameter = 0;
  Tag surf;
  UVBox box;
  // A surface or box that cannot be had counts as no side rather than an error, unlike a failure
  // to find the fin's own box.
  if (AskSurf(fin, surf) || Surf::AskUVBox(surf, box)) return QK_ERROR_none;
  Interval span;
  return FindBoxSide(fin, box, side, iso_parameter, span, covers_side, tolerance);
}

}  // namespace qmr::ToQKApi::Fin
