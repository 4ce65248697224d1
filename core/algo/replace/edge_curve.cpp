/*
 * Replaces the exact or the nominal curve of an edge. The Replace functions pick the curve or a
 * reversed copy of it, then set a mark and call the matching Unchecked function, which prepares
 * the edge, turns the session's checks off and exchanges the curves. The mark is released only
 * after the follow-up work on the edges that share the new curve has succeeded, and the last
 * unused curves are deleted after that. Trimming a B-curve goes through the same path.
 */
#include "core/algo/replace/edge_curve.h"

#include <algorithm>
#include <vector>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/exchange.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/replace/neighbour_match.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/edge.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/math/model/entities.h"
#include "qk/attachment.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using QKOrDefault::Geom::DeleteIfUnused;

// The new curve is attached as running with the edge, so a caller whose curve runs against it must
// pass a reversed copy.
int ExchangeCurve(Tag edge, Tag curve, bool delete_old) {
  // Read while the old curve is still on, since putting it back after a failed attach needs its
  // own sense.
  const bool old_sense = QKOrThrow::Edge::AskCurveSense(edge);
  Tag old;
  if (int code = Edge::AskCurve(edge, old)) return code;
  if (int code = Topol::DetachGeom(edge, /*delete_geometry=*/false)) return code;
  if (int code = Edge::AttachCurveWithSense(edge, curve, /*same_sense=*/true)) {
    Edge::AttachCurveWithSense(edge, old, old_sense);
    return code;
  }
  // Given its own curve again, the edge keeps it, and the caller's tag stays valid.
  if (delete_old && old != curve) Geom::DeleteIfNoOwners(old);
  return QK_ERROR_none;
}

int ExchangeNominalCurve(Tag edge, Tag curve) {
  Tag old;
  if (int code = Edge::AskNmnlCurve(edge, old)) return code;
  if (int code = QK_EDGE_detach_curve_nmnl(edge)) return code;
  const int code = Edge::AttachNmnlCurve(edge, curve, /*force=*/true);
  // The old curve is attached again only if the new one failed. There is no choice to keep it:
  // once it is off the edge and has no other owner, it is deleted.
  const bool old_is_back = code != 0 && Edge::AttachNmnlCurve(edge, old, /*force=*/true) == 0;
  // The new curve may be the old one given again; that stays the caller's, whatever happened.
  if (!old_is_back && old != curve) Geom::DeleteIfNoOwners(old);
  return code;
}

// Samples the curve only over the part that the edge covers. The limit is the linear resolution,
// not the caller's tolerance, and an edge without faces passes.
bool LiesOnFacesOf(Tag edge, Tag curve) {
  constexpr int kSamples = 20;
  std::vector<Tag> faces;
  Interval range;
  return Edge::AskFaces(edge, faces) == 0 && FindEdgeIntervalOnCurve(edge, curve, range) == 0 &&
         std::ranges::all_of(faces, [&](Tag face) {
           double deviation = 0;
           return CurveDeviationFromFace(curve, range, face, kSamples, deviation) == 0 &&
                  deviation < kLinearResolution;
         });
}

// Other edges may share the curve, so each one listed has its precision set, up to the first that
// fails.
bool SetPrecisionsOfEdgesOn(Tag curve, double tolerance, bool precision_flag) {
  constexpr int kSamples = 100;
  std::vector<Tag> edges;
  Curve::AskEdges(curve, edges);
  return std::ranges::all_of(edges, [&](Tag edge) {
    return SetEdgePrecisionToGeometry(edge, tolerance,
                                      {.samples = kSamples, .smooth_curves = precision_flag}) == 0;
  });
}

bool OptimiseEdgesAlong(Tag nominal, double tolerance) {
  std::vector<Tag> edges;
  return Curve::AskEdgesNmnl(nominal, edges) == 0 && std::ranges::all_of(edges, [&](Tag edge) {
           return Edge::Optimise(edge, tolerance, /*enforce=*/false) == 0;
         });
}

}  // namespace

bool ReplaceEdgeCurve(Tag edge, Tag curve, double tolerance, const EdgeCurveChoices& choices) {
  Tag old;
  bool old_sense;
  if (!GeomPassesCheck(curve) || Edge::AskOrientedCurve(edge, old, old_sense) != 0 ||
      old == kNullTag)
    return false;
  // The sense is that of the old curve: if it ran against the edge, the new one is taken to do so
  // too, and a reversed copy is used from here on.
  const CurveToAttach next(curve, choices.reverse_to_edge_sense && !old_sense);
  if (choices.check_on_faces && !LiesOnFacesOf(edge, next.tag())) return false;
  if (choices.match_neighbours && !MatchNeighbourEdgesToCurve(edge, next.tag(), tolerance))
    return false;

  ScopedMark mark;
  // The old curve is kept for now, because the precision step can still fail and the edge would
  // then need it back.
  if (AttachEdgeCurveUnchecked(edge, next.tag(), tolerance, /*delete_old=*/false) != 0)
    return false;
  if (choices.set_precision &&
      !SetPrecisionsOfEdgesOn(next.tag(), tolerance, choices.precision_flag))
    return false;
  mark.Release();
  // With a reversed copy on the edge, the curve passed in is left over. It goes if unused,
  // whatever `delete_old` says, so the caller must not count on it after success.
  if (next.is_copy()) DeleteIfUnused(curve);
  if (choices.delete_old) DeleteIfUnused(old);
  return true;
}

bool ReplaceEdgeNominalCurve(Tag edge, Tag curve, double tolerance, bool reverse_to_edge_sense) {
  Tag old;
  Interval old_range;
  bool old_sense;
  if (Edge::AskNmnlGeometry(edge, old, old_range, old_sense) != 0 || old == kNullTag) return false;
  const CurveToAttach next(curve, reverse_to_edge_sense && !old_sense);

  ScopedMark mark;
  // The attach optimises this edge alone; the second step covers every edge that has the same
  // nominal curve.
  if (AttachEdgeNominalCurveUnchecked(edge, next.tag(), tolerance) != 0 ||
      !OptimiseEdgesAlong(next.tag(), tolerance))
    return false;
  mark.Release();
  DeleteIfUnused(old);
  return true;
}

bool TrimEdgeBCurveToInterval(Tag edge, const Interval& range, double tolerance) {
  Tag curve;
  bool same_sense;
  GeomTagGuard trimmed;
  if (Edge::AskOrientedCurve(edge, curve, same_sense) != 0 || !IsBCurve(curve) ||
      FitBCurve(curve, range, trimmed.out()) != 0)
    return false;
  return ReplaceEdgeCurve(edge, trimmed.tag(), tolerance,
                          {.delete_old = true, .reverse_to_edge_sense = true});
}

// The vertices are grown before anything is detached, so a vertex that cannot reach the curve
// leaves the old curve in place. Growth already made is not undone here if the exchange then
// fails; that is left to the caller's mark.
int AttachEdgeCurveUnchecked(Tag edge, Tag curve, double tolerance, bool delete_old) {
  if (!FitEdgeVerticesToCurve(edge, curve, tolerance)) return kFailed;
  const ScopedGeometryChecksOff unchecked;
  return ExchangeCurve(edge, curve, delete_old) == 0 ? 0 : kFailed;
}

int AttachEdgeNominalCurveUnchecked(Tag edge, Tag curve, double tolerance) {
  constexpr double kSecondTryShare = 0.15;
  const ScopedGeometryChecksOff unchecked;
  // If the full tolerance is refused, a smaller one is tried: 0.01 becomes 0.0015. The exchange
  // goes ahead even if that is refused too.
  if (Edge::SetPrecision(edge, tolerance, /*smooth_curves=*/false) != 0)
    Edge::SetPrecision(edge, kSecondTryShare * tolerance, /*smooth_curves=*/false);
  // A failed optimise also gives kFailed, with the new curve already on the edge, so a caller that
  // wants the old state back needs a mark.
  const bool attached = ExchangeNominalCurve(edge, curve) == 0 &&
                        Edge::Optimise(edge, tolerance, /*enforce=*/false) == 0;
  return attached ? 0 : kFailed;
}

// `curves` needs at least as many entries as `edges`, whose size alone sets the count. Vertices
// are not grown here, and the checks stay as the session has them.
int AttachEdgeCurves(std::span<const Tag> edges, std::span<const Tag> curves, bool delete_old) {
  return LastErrorOfEach(edges.size(),
                         [&](size_t i) { return ExchangeCurve(edges[i], curves[i], delete_old); });
}

int AttachEdgeNominalCurves(std::span<const Tag> edges, std::span<const Tag> curves) {
  return LastErrorOfEach(edges.size(),
                         [&](size_t i) { return ExchangeNominalCurve(edges[i], curves[i]); });
}

bool FitEdgeVerticesToCurve(Tag edge, Tag curve, double tolerance) {
  Tag vertices[2] = {};
  // A null vertex counts as reached, so a ring edge with none passes. The first vertex may have
  // grown already when the second fails.
  return Edge::AskVertices(edge, vertices) == 0 && std::ranges::all_of(vertices, [&](Tag vertex) {
           return vertex == kNullTag || EnsureVertexOnGeom(vertex, curve, tolerance);
         });
}

}  // namespace qmr
