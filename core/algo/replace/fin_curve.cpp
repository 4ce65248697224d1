/*
 * Swaps the curve on a fin whose edge has none of its own. ReplaceFinCurve settles direction and
 * interval, makes the swap through AttachFinCurveUnchecked under a mark, and only then tidies the
 * edge and its vertices. TrimFinSPCurveToInterval builds an SP-curve over part of the old one and
 * goes the same way.
 */
#include "core/algo/replace/fin_curve.h"

#include "core/algo/query/intervals.h"
#include "core/algo/replace/exchange.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/math/model/entities.h"

namespace qmr {

using namespace ToQKApi;

bool ReplaceFinCurve(Tag fin, Tag& curve, double tolerance, const FinCurveChoices& choices) {
  Tag edge, edge_curve, old;
  if (Fin::AskEdge(fin, edge) != 0 || Edge::AskCurve(edge, edge_curve) != 0 ||
      edge_curve != kNullTag)
    return false;
  bool old_sense;
  if (Fin::AskOrientedCurve(fin, old, old_sense) != 0) return false;
  // The given curve runs as the old one did, so it is against the fin just when the old one was;
  // only then is a copy needed.
  const CurveToAttach next(curve, choices.reverse_to_fin_sense && !old_sense);
  Interval range;
  if (!FinCurveIntervalFromVertices(fin, next.tag(), range)) return false;

  ScopedMark mark;
  if (AttachFinCurveUnchecked(fin, next.tag(), range) != 0) return false;
  mark.Release();
  if (next.is_copy()) {
    QKOrDefault::Geom::DeleteIfUnused(curve);
    if (BehaviourFrom(30, 1)) curve = next.tag();
  }

  // The mark is released by now, so a failed optimisation or repair neither undoes the new curve
  // nor changes the result.
  if (choices.optimise_edge) Edge::Optimise(edge, tolerance, /*enforce=*/false);
  if (Tag vertices[2]; choices.repair_vertices && Fin::AskVertices(fin, vertices) == 0) {
    for (Tag vertex : vertices) RepairEntityGeometry(vertex, tolerance);
  }
  // The attach deleted it if nothing used it then; one that another fin shared may be free now.
  if (old != curve) Geom::DeleteIfOrphan(old);
  return true;
}

bool TrimFinSPCurveToInterval(Tag fin, const Interval& range, double tolerance) {
  Tag curve, uv_curve, surf;
  GeomTagGuard trimmed_uv, trimmed;
  if (Fin::AskCurve(fin, curve) != 0 || !IsSPCurve(curve) ||
      AskSPCurve(curve, uv_curve, surf) != 0 || FitBCurve(uv_curve, range, trimmed_uv.out()) != 0 ||
      CreateSpcurveOnSurf(trimmed_uv.tag(), surf, trimmed.out(), /*allow_kinks=*/true) != 0)
    return false;
  trimmed_uv.Release();  // It goes with the SP-curve now.
  // ReplaceFinCurve takes the tag by reference and may write the reversed copy to it, so it needs
  // a variable.
  Tag spcurve = trimmed.tag();
  return ReplaceFinCurve(
      fin, spcurve, tolerance,
      {.reverse_to_fin_sense = true, .repair_vertices = true, .optimise_edge = true});
}

int AttachFinCurveUnchecked(Tag fin, Tag curve, const Interval& range) {
  const ScopedGeometryChecksOff unchecked;
  Tag old;
  Interval old_range;
  if (int code = Fin::AskCurve(fin, old)) return code;
  if (old != kNullTag) {
    // The interval must be asked while the old curve is still attached; putting that curve back
    // needs it.
    if (int code = Fin::FindInterval(fin, old_range)) return code;
    if (int code = Topol::DetachGeom(fin, /*delete_geometry=*/false)) return code;
  }
  if (int code = Fin::AttachCurve(fin, curve, range, /*allow_kinks=*/true)) {
    if (old != kNullTag) Fin::AttachCurve(fin, old, old_range, /*allow_kinks=*/true);
    return code;
  }
  // The curve given may be the one that was already there, which must survive.
  if (old != curve) Geom::DeleteIfOrphan(old);
  return QK_ERROR_none;
}

}  // namespace qmr
