/*
 * Gives a tolerant edge fin curves made from one curve that runs between the old ones.
 * BuildTolerantEdgeCurve reads both fins, fits the middle curve and may extend it to the vertices,
 * without touching the edge. The two functions that do change the edge build this curve first,
 * then set a mark, attach the curve and detach the old ones. A step that fails in between leaves
 * the edge half changed, so those changes must stay under the mark.
 */
#include "core/algo/curve/tolerant_edge_curve.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/edge/edge_precision.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/sampling/chord_sampling.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/topol.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// How far the position lies beyond the curve's start, or its end.
double Overshoot(Tag curve, const Vector3& position, bool at_end) {
  double t;
  Vector3 nearest, tangent;
  if (Curve::RangeVector(curve, position, t, nearest) != 0 ||
      Curve::EvalTangent(curve, t, tangent) != 0)
    return 0;
  // Counts the part along the curve's direction: a vertex 0.002 past the end and 0.001 to the side
  // gives 0.002. A failed query above gives 0, so that end is not extended.
  return std::max(0.0, VectorDot(position - nearest, at_end ? tangent : -tangent));
}

// Leaves the curve as it is if that would spoil it.
void ExtendToVertices(Tag curve, const Vector3 vertices[2]) {
  constexpr double kNegligibleOvershoot = 5e-8;
  const double at_start = Overshoot(curve, vertices[0], false);
  const double at_end = Overshoot(curve, vertices[1], true);
  if (std::max(at_start, at_end) <= kNegligibleOvershoot) return;
  ScopedMark mark;
  mark.KeepIf(
      ExtendBCurve(curve, at_start, at_end, /*smooth=*/false, QK_BCURVE_extend_by_distance) == 0 &&
      GeomPassesCheck(curve));
}

bool StopsShort(const Vector3 ends[2], const Vector3 tangents[2], const Vector3& start,
                const Vector3& end, double tolerance) {
  // Positive where the curve begins after the start or finishes before the end; an overrun is
  // negative and passes. Beginning 0.003 late fails a tolerance of 0.001.
  return VectorDot(ends[0] - start, tangents[0]) > tolerance ||
         VectorDot(end - ends[1], tangents[1]) > tolerance;
}

// Of the positive and the negative fin.
bool AnyFinStopsShort(const Tag fins[2], const Vector3 vertices[2], double tolerance) {
  // The negative fin runs against the edge, so for i = 1 its start is vertices[1] and its end
  // vertices[0]. A fin whose ends cannot be read does not count as short.
  for (int i : {0, 1}) {
    Vector3 ends[2], tangents[2];
    if (Fin::AskEndsAndTangents(fins[i], ends, tangents) == 0 &&
        StopsShort(ends, tangents, vertices[i], vertices[1 - i], tolerance))
      return true;
  }
  return false;
}

// Setting the precision has the kernel give the bare fins new curves, from the nominal one.
bool RemakeFinCurves(Tag edge, Tag nominal, std::span<const Tag> fins, bool delete_old,
                     double precision) {
  // The order matters: the nominal curve must be in place and the fins bare before the precision
  // is set.
  return Edge::AttachNmnlCurve(edge, nominal, /*force=*/true) == 0 &&
         std::ranges::all_of(fins,
                             [&](Tag fin) { return Topol::DetachGeom(fin, delete_old) == 0; }) &&
         Edge::SetPrecision(edge, precision, /*smooth_curves=*/false) == 0;
}

bool Rebuild(Tag edge, std::span<const Tag> fins, double precision, int version) {
  GeomTagGuard curve;
  if (!BuildTolerantEdgeCurve(edge, curve.out(), version)) return false;
  // Set once the curve exists, so that an undo takes back the changes to the edge. Returning
  // before KeepIf has that effect.
  ScopedMark mark;
  if (!RemakeFinCurves(edge, curve.tag(), fins, /*delete_old=*/true, precision) ||
      !EdgePrecisionCanBeReduced(edge, version))
    return false;
  bool fins_touch;
  return mark.KeepIf(!VersionAtLeast(version, Release(30, 0)) ||
                     (Edge::AnyFaceHasFault13804(edge, fins_touch) == 0 && !fins_touch));
}

}  // namespace

bool BuildTolerantEdgeCurve(Tag edge, Tag& curve, int version) {
  constexpr double kPrecisionShare = 0.25;
  curve = kNullTag;
  Vector3 vertices[2];
  double precision;
  bool is_ring, is_open;
  Tag positive, negative;
  DirectedCurve a, b;
  if (Edge::AskVertexPositions(edge, vertices, is_ring) != 0 ||
      Edge::AskPrecision(edge, precision) != 0 || precision <= QK_EXACT_PRECISION ||
      Edge::AskFinsBySense(edge, positive, negative) != 0 ||
      Fin::AskGeometryWithInterval(positive, a.curve, a.range, a.forward) != 0 ||
      Fin::AskGeometryWithInterval(negative, b.curve, b.range, b.forward) != 0 ||
      Edge::HasFirstTypeToken3650(edge, is_open) != 0)
    return false;

  // The result follows the first curve, which had best be one that runs with the edge.
  b.forward = !b.forward;
  // With the negative fin's flag flipped, both flags tell the sense along the edge. If neither
  // curve runs with it a swap gains nothing, and the middle curve is reversed after it is built.
  if (!a.forward && b.forward) std::swap(a, b);
  GeomTagGuard middle;
  double deviation;
  if (!BuildMidCurveOfTwoCurves(a.curve, a.range, b.curve, b.range, !is_open,
                                kPrecisionShare * precision, middle.out(), deviation, version) ||
      (!a.forward && !ReverseHeldCurve(middle)))
    return false;
  // Has to follow the reversal, as the first vertex is matched to the start of the curve.
  if (VersionAtLeast(version, Release(29, 0)) && !is_ring) ExtendToVertices(middle.tag(), vertices);
  curve = middle.Release();
  return true;
}

bool RebuildTolerantEdgeCurve(Tag edge, int version, double tolerance) {
  EdgePrecisionCanBeReduced(edge, version);
  double precision;
  if (Edge::AskPrecision(edge, precision) != 0) return false;
  if (precision <= QK_EXACT_PRECISION) return true;
  Vector3 vertices[2];
  bool is_ring;
  if (Edge::AskVertexPositions(edge, vertices, is_ring) != 0) return false;

  Tag fins[2];
  // Without a fin of each sense there is no middle to build. An edge that is not laminar is left
  // alone here and counts as done.
  if (Edge::AskFinsBySense(edge, fins[0], fins[1]) != 0) {
    bool is_laminar;
    return Edge::HasTypeToken(edge, is_laminar) == 0 &&
           (!is_laminar || Edge::ResetPrecision(edge) == 0);
  }
  // A ring has no vertex for its fin curves to stop short of.
  const bool needed = precision > std::max(tolerance, kLinearResolution) ||
                      (VersionAtLeast(version, Release(29, 0)) && !is_ring &&
                       AnyFinStopsShort(fins, vertices, tolerance));
  // The rebuild uses the precision the edge has now; `tolerance` just decides whether it is
  // needed.
  return !needed || Rebuild(edge, fins, precision, version);
}

bool BuildEdgeNominalCurve(Tag edge, int version) {
  double precision;
  std::vector<Tag> fins;
  if (Edge::AskPrecision(edge, precision) != 0 || precision <= QK_EXACT_PRECISION ||
      Edge::AskFins(edge, fins) != 0)
    return false;
  // Fins whose curve cannot be read drop out along with those that have no polyline, and are not
  // detached.
  std::erase_if(fins, [](Tag fin) {
    Tag curve;
    return Fin::AskCurve(fin, curve) != 0 || !IsOfClass(curve, QK_CLASS_pline);
  });

  GeomTagGuard curve;
  if (fins.empty() || !BuildTolerantEdgeCurve(edge, curve.out(), version)) return false;
  ScopedMark mark;
  // Without a mark there would be no way back, so nothing is attached. Unlike in Rebuild, the old
  // curves are detached with `delete_old` off.
  return mark.KeepIf(mark.made() &&
                     RemakeFinCurves(edge, curve.tag(), fins, /*delete_old=*/false, precision));
}

}  // namespace qmr
