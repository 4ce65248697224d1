/*
 * Makes an SP-curve on a fin's surface from another curve and attaches it. The Rebuild functions
 * choose a source and note its direction relative to the edge; RebuildFrom turns that into a
 * direction relative to the fin. ReplaceEdgeCurveByFinSPCurves does this for every fin, first
 * making an exact edge tolerant, and then renews a nominal curve if the edge has one.
 */
#include "core/algo/replace/fin_spcurve.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/sampling/chord_sampling.h"
#include "core/algo/sampling/deviation.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A curve to make SP-curves of, and whether it runs with the edge. The range is (0, 0) where it is
// not known, which leaves it to the kernel. The sense is taken from the curve even then: calling it
// "same" without looking would turn the new SP-curve against every fin that runs the other way.
using Source = std::optional<DirectedCurve>;

Source CurveOfEdge(Tag edge) {
  DirectedCurve source;
  if (Edge::AskOrientedCurve(edge, source.curve, source.forward) != 0 || source.curve == kNullTag)
    return std::nullopt;
  return source;
}

Source CurveOfFin(Tag fin) {
  DirectedCurve source;
  bool positive, with_fin;
  if (Fin::IsPositive(fin, positive) != 0 ||
      Fin::AskOrientedCurve(fin, source.curve, with_fin) != 0 || source.curve == kNullTag)
    return std::nullopt;
  // Two reversals cancel: a curve that runs against a negative fin runs with the edge, as false ==
  // false gives true.
  source.forward = positive == with_fin;
  return source;
}

Source FindSourceFor(Tag fin, Tag edge) {
  Interval range;
  if (Source source = CurveOfEdge(edge)) {
    if (Edge::FindInterval(edge, range) == 0) source->range = range;
    return source;
  }
  std::vector<Tag> fins;
  Edge::AskFins(edge, fins);
  // The fin to be rebuilt is no source for itself, since its curve is the one to be replaced.
  std::erase(fins, fin);
  for (Tag other : fins) {
    if (Source source = CurveOfFin(other)) {
      if (Fin::FindInterval(other, range) == 0) source->range = range;
      return source;
    }
  }
  return std::nullopt;
}

bool RebuildFrom(Tag fin, const Source& source, double tolerance, bool force) {
  bool positive;
  // The reverse of the step in CurveOfFin: on a negative fin, a curve that runs with the edge
  // gives false, and one that runs against it gives true.
  return source && Fin::IsPositive(fin, positive) == 0 &&
         MakeAndAttachFinSPCurve(fin, source->curve, source->range, positive == source->forward,
                                 tolerance, force);
}

bool Strays(Tag curve, const Interval& range, Tag spcurve, double tolerance) {
  constexpr int kSamples = 11;
  // A deviation equal to the tolerance passes; the curve is refused once the excess reaches
  // kLinearResolution. Only the samples are compared, not what lies between them.
  return SampledDeviationFromGeom(curve, range, spcurve, kSamples) - tolerance >= kLinearResolution;
}

bool ServeTolerantEdge(Tag edge, const DirectedCurve& source, double tolerance, bool force) {
  std::vector<Tag> fins, vertices;
  Tag nominal;
  // An edge whose vertices cannot be asked is not one to change.
  if (Edge::AskFins(edge, fins) != 0 || Edge::AskVertexList(edge, vertices) != 0 ||
      !std::ranges::all_of(fins, [&](Tag fin) {
        return RebuildFrom(fin, source, tolerance, force);
      }))
    return false;
  // An edge without a nominal curve, or one where it cannot be asked, is finished once its fins
  // are served.
  return Edge::AskNmnlCurve(edge, nominal) != 0 || nominal == kNullTag ||
         AttachEdgeNominalCurveFromCurve(edge, source.curve, source.range, source.forward,
                                         tolerance, force);
}

}  // namespace

bool MakeAndAttachFinSPCurve(Tag fin, Tag curve, const Interval& range, bool same_sense,
                             double tolerance, bool force) {
  Tag edge, surf;
  GeomTagGuard spcurve;
  Interval whole;
  // The attach comes last, so that a failure before it leaves the fin as it was, and the guard
  // deletes the new SP-curve. `force` waives the kernel's check but not the test for straying.
  if (Fin::AskEdge(fin, edge) != 0 || Fin::AskSurf(fin, surf) != 0 ||
      Curve::MakeSingleSpcurve(curve, range, surf, same_sense, tolerance, spcurve.out()) != 0 ||
      (!force && !GeomPassesCheck(spcurve.tag())) ||
      Curve::AskInterval(spcurve.tag(), whole) != 0 ||
      (BehaviourFrom(26, 0) && Strays(curve, range, spcurve.tag(), tolerance)) ||
      AttachFinCurveUnchecked(fin, spcurve.tag(), whole) != 0)
    return false;
  spcurve.Release();
  Edge::Optimise(edge, tolerance, /*enforce=*/false);
  return true;
}

bool RebuildFinSPCurveFromEdge(Tag fin, double tolerance, bool force) {
  Tag edge;
  if (Fin::AskEdge(fin, edge) != 0) return false;
  // An edge precision of 1e-4 raises a tolerance of 1e-5 to 1e-4, while a tolerance of 1e-3 stays.
  if (double precision; Edge::AskPrecision(edge, precision) == 0)
    tolerance = std::max(tolerance, precision);
  return RebuildFrom(fin, FindSourceFor(fin, edge), tolerance, force);
}

bool RebuildFinSPCurveFromEdgeCurve(Tag fin, double tolerance, bool force) {
  Tag edge;
  return Fin::AskEdge(fin, edge) == 0 && RebuildFrom(fin, CurveOfEdge(edge), tolerance, force);
}

bool RebuildFinSPCurveFromFin(Tag fin, Tag source_fin, double tolerance, bool force) {
  // Both directions are worked out relative to the edge, so the two fins must share one. The
  // interval is required here, whereas FindSourceFor goes on without it.
  Source source = CurveOfFin(source_fin);
  return source && Fin::FindInterval(source_fin, source->range) == 0 &&
         RebuildFrom(fin, source, tolerance, force);
}

bool ReplaceEdgeCurveByFinSPCurves(Tag edge, Tag curve, const Interval& range, bool same_sense,
                                   double tolerance, bool force) {
  const DirectedCurve source{curve, range, same_sense};
  bool tolerant;
  if (Edge::IsTolerant(edge, tolerant) != 0) return false;
  if (tolerant) return ServeTolerantEdge(edge, source, tolerance, force);

  ScopedMark mark;
  Tag old;
  // The old curve is detached and not deleted, because it may be the very curve the SP-curves are
  // made from. It can go only once the fins are served.
  if (Edge::AskCurve(edge, old) != 0 || Topol::DetachGeom(edge, /*delete_geometry=*/false) != 0 ||
      Edge::SetPrecision(edge, tolerance, /*smooth_curves=*/false) != 0 ||
      Edge::IsTolerant(edge, tolerant) != 0 || !tolerant ||
      !ServeTolerantEdge(edge, source, tolerance, force))
    return false;
  Geom::DeleteIfNoOwners(old);
  mark.Keep();
  return true;
}

bool AttachEdgeNominalCurveFromCurve(Tag edge, Tag curve, const Interval& range, bool same_sense,
                                     double /*tolerance*/, bool force) {
  GeomTagGuard nominal;
  // A code of 0 without a curve counts as failure too. Where the directions differ, it is the new
  // curve that is reversed, not the one given.
  if (Curve::MakeCurveOverInterval(curve, range, nominal.out()) != 0 || !nominal ||
      (!force && !GeomPassesCheck(nominal.tag())) || (!same_sense && !ReverseHeldCurve(nominal)))
    return false;
  const Tag edges[] = {edge}, curves[] = {nominal.tag()};
  return AttachEdgeNominalCurves(edges, curves) == 0;
}

}  // namespace qmr
