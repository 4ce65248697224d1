#include "core/simplify/curve/spcurves.h"

#include <vector>

#include "core/algo/sampling/curve_samples.h"
#include "core/algo/sampling/deviation.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom_guard.h"
#include "core/math/model/bcurves.h"
#include "core/simplify/curve/analytic_curve.h"
#include "core/simplify/curve/polyline_bcurve.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// As (u, v, 0). None unless the curve is of degree 1.
std::vector<Vector3> PolylineVertices(const QKBCurveForm& form) {
  std::vector<Vector3> vertices;
  if (form.degree != 1) return vertices;
  for (int i = 0; i < form.n_vertices; ++i) {
    const std::span<const double> vertex(form.vertices + i * form.vertex_dim, form.vertex_dim);
    vertices.push_back(Vector3(vertex[0], vertex[1], 0) / (form.is_rational ? vertex.back() : 1));
  }
  return vertices;
}

std::vector<Vector3> PolylineVertices(Tag uv_curve) {
  QKBCurveFormHolder form;
  if (AskBCurveForm(uv_curve, form)) return {};
  return PolylineVertices(form);
}

bool SetsOutAlongIsoLine(const QKBCurveForm& uv_form, double tolerance) {
  const std::vector<Vector3> vertices = PolylineVertices(uv_form);
  if (vertices.size() < 2) return false;
  const Vector3 leg = vertices[1] - vertices[0];
  return std::abs(leg.x) < tolerance || std::abs(leg.y) < tolerance;
}

bool SnapToIsoLine(const Vector3& direction, const Vector3& start, Vector3& end) {
  const Vector3 unit = VectorUnit(direction);
  for (const int across : {1, 0}) {
    Vector3 iso_direction{};
    iso_direction[1 - across] = 1;
    if (VectorLength(VectorCross(unit, iso_direction)) < SimplifyFineTolerance()) {
      end[across] = start[across];
      return true;
    }
  }
  return false;
}

// Whether each curve lies within the tolerance of the other: the corners of the first, and the
// spans of the second between the kernel's own points.
bool StaysWithin(Tag curve, Tag other, double tolerance) {
  constexpr int kPointsPerSpan = 4;
  Interval range, other_range;
  if (Curve::AskInterval(curve, range) || Curve::AskInterval(other, other_range)) return false;
  return SampledDeviationFromGeom(curve, range, other, 0) - tolerance <= kLinearResolution &&
         SampledDeviationFromGeom(other, other_range, curve, kPointsPerSpan, /*refine=*/true) -
                 tolerance <=
             kLinearResolution;
}

// The SP-curve takes the parameter curve over.
bool PutOnSurf(GeomTagGuard uv_curve, Tag surf, Tag& spcurve) {
  if (!uv_curve || CreateSpcurveOnSurf(uv_curve.tag(), surf, spcurve, /*allow_kinks=*/true))
    return false;
  uv_curve.Release();
  return true;
}

}  // namespace

bool CreateStraightSPCurve(const Vector2& start, const Vector2& end, Tag surf, Tag& spcurve,
                           bool rational) {
  spcurve = kNullTag;
  GeomTagGuard segment;
  if (rational) {
    CreateSegmentBCurve({start.u, start.v, 1, end.u, end.v, 1}, segment.out(), /*rational=*/true);
  } else {
    CreateSegmentBCurve({start.u, start.v, end.u, end.v}, segment.out());
  }
  return PutOnSurf(std::move(segment), surf, spcurve);
}

bool SimplifySPCurveGeometry(const QIM_GeomSimplifier& simplifier, Tag spcurve, Tag& new_spcurve,
                             double tolerance, bool snap_to_iso, bool planar_first) {
  SetSimplifyTolerance(tolerance);
  Tag uv_curve, surf;
  QKBCurveFormHolder uv_form;
  GeomTagGuard line;
  if (AskSPCurve(spcurve, uv_curve, surf) || AskBCurveForm(uv_curve, uv_form) ||
      SetsOutAlongIsoLine(uv_form, tolerance) ||
      !SimplifyCurveToAnalytic(simplifier, uv_curve, line.out(), kCurveKindLine,
                               {.prefer_tolerance = planar_first}))
    return false;

  // The segment runs between the ends of the curve, not its end vertices: a rational curve stores
  // its vertices times their weights, and one that is not clamped does not pass through them.
  Interval range;
  Vector3 location, direction, start, end;
  if (AskLine(line.tag(), location, direction) || Curve::AskInterval(uv_curve, range) ||
      EvalCurveEnds(uv_curve, range, start, end))
    return false;
  if (snap_to_iso && !SnapToIsoLine(direction, start, end)) {
    new_spcurve = kNullTag;
    return false;
  }
  return CreateStraightSPCurve({start.x, start.y}, {end.x, end.y}, surf, new_spcurve,
                               /*rational=*/false);
}

bool SimplifySPCurve(Tag spcurve, Tag& new_spcurve, double tolerance) {
  SetSimplifyTolerance(tolerance);
  new_spcurve = kNullTag;
  QK_SPCURVE_sf_t form, rebuilt;
  GeomTagGuard smooth;
  if (AskSPCurveForm(spcurve, form) != QK_ERROR_none || !RebuildLinearSPCurveForm(form, rebuilt) ||
      !PutOnSurf(GeomTagGuard(rebuilt.curve), rebuilt.surf, smooth.out()))
    return false;
  // Healing the joined polyline may change its shape, where it crosses itself: a curve that
  // strays beyond the tolerance does not stand for this one.
  if (!StaysWithin(spcurve, smooth.tag(), tolerance)) return false;
  new_spcurve = smooth.Release();
  return true;
}

bool RebuildLinearSPCurveForm(const QK_SPCURVE_sf_t& form, QK_SPCURVE_sf_t& new_form) {
  const std::vector<Vector3> vertices = PolylineVertices(form.curve);
  if (vertices.size() < 3) return false;
  std::vector<GeomTagGuard> guards;
  std::vector<Tag> lines;
  std::vector<Interval> legs;
  for (size_t i = 1; i < vertices.size(); ++i) {
    const Vector3 &p = vertices[i - 1], &q = vertices[i];
    Interval leg;
    if (CreateLine(p, VectorUnit(q - p), guards.emplace_back().out()) ||
        Curve::ParameteriseVector(guards.back().tag(), p, leg.low) ||
        Curve::ParameteriseVector(guards.back().tag(), q, leg.high))
      return false;
    lines.push_back(guards.back().tag());
    legs.push_back(leg);
  }
  const GeomTagGuard joined(JoinCurvesToBCurve(lines, legs));
  if (!joined) return false;
  GeomTagGuard flat(MakeBCurve2DFromBCurve(joined.tag()));
  int degree;
  if (!flat || AskBCurveDegree(flat.tag(), degree) ||
      (degree == 1 && RaiseBCurveDegree(flat.tag(), 1)))
    return false;
  new_form = {form.surf, flat.Release()};
  return true;
}

}  // namespace qmr
