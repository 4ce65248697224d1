#include "core/simplify/curve/edge_passes.h"

#include <algorithm>

#include "core/algo/convert/spline_conversion.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/kernel/body.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/math/model/entities.h"
#include "core/simplify/constraints.h"
#include "core/simplify/curve/analytic_curve.h"
#include "core/simplify/curve/spcurves.h"
#include "core/simplify/face/face_replacement.h"
#include "core/simplify/face/slivers.h"

namespace qmr {
namespace {

using namespace ToQKApi;

std::vector<Tag> EdgesOf(std::span<const Tag> faces) {
  std::vector<Tag> edges;
  Face::AskEdgesOfFaceList(faces, edges);
  return edges;
}

// Null when there is none.
Tag CurveOf(int (*ask)(Tag, Tag&), Tag edge_or_fin) {
  Tag curve = kNullTag;
  ask(edge_or_fin, curve);
  return curve;
}

// An edge at a sliver has its vertices repaired instead.
bool MayBeSimplified(const QIM_GeomSimplifier& simplifier, Tag edge) {
  if (!EdgeTouchesSliver(simplifier, edge)) return true;
  RepairVertexPrecisionsOfEdge(edge);
  return false;
}

void Note(std::list<Tag>* installed, Tag curve) {
  if (installed && curve != kNullTag) installed->push_back(curve);
}

// ---- B-curves ----

// All its faces, which are one or two, lie in one plane.
bool LiesOnOnePlane(Tag edge) {
  std::vector<Tag> faces, surfs;
  if (Edge::AskFaces(edge, faces) || Face::AskSurfsOfFaces(faces, surfs) ||
      !std::ranges::all_of(surfs, [](Tag surf) { return IsOfClass(surf, QK_CLASS_plane); }))
    return false;
  bool coincident = false;
  if (surfs.size() == 2) Geom::IsCoincident(surfs[0], surfs[1], coincident);
  return surfs.size() == 1 || coincident;
}

GeomTagGuard SimplerCurve(const QIM_GeomSimplifier& simplifier, Tag edge, Tag bcurve,
                          double tolerance, const BCurvePassChoices& choices) {
  constexpr int kCubic = 3;
  GeomTagGuard simpler;
  if (choices.try_analytic) {
    if (SimplifyCurveToAnalytic(simplifier, bcurve, simpler.out(), kAllCurveKinds,
                                {.prefer_tolerance = LiesOnOnePlane(edge),
                                 .use_alternative_fits = simplifier.try_analytic_profiles}))
      return simpler;
    DebugTrace(0, "Failed to create analytic curve.  Try to reduce degree of it.\n");
  }
  int degree;
  Interval range;
  bool exact;
  if (choices.reduce_degree && AskBCurveDegree(bcurve, degree) == QK_ERROR_none &&
      degree > kCubic && Curve::AskInterval(bcurve, range) == QK_ERROR_none)
    SplineConvertCurveGeometry(bcurve, range, /*force_cubic=*/true, /*force_non_rational=*/false,
                               tolerance, simpler.out(), exact);
  return simpler;
}

void SimplifyBCurveOfEdge(const QIM_GeomSimplifier& simplifier, Tag edge,
                          const PassTolerances& tolerances, const BCurvePassChoices& choices,
                          std::list<Tag>* installed) {
  const Tag bcurve = CurveOf(Edge::AskCurve, edge);
  if (!IsBCurve(bcurve) || !MayBeSimplified(simplifier, edge)) return;
  GeomTagGuard simpler = SimplerCurve(simplifier, edge, bcurve, tolerances.tolerance, choices);
  if (!simpler || !MeetRepConstraints(simplifier, simpler)) return;
  try {
    std::array<Tag, 2> curves;
    ReplaceCurveOfEdges(simplifier, bcurve, simpler.tag(), tolerances.Replacement(), curves);
    for (const Tag curve : curves) Note(installed, curve);
  } catch (const qmr_unexpected&) {
    // The guard still deletes the new curve when no edge took it; kept, it would be left an orphan
    // in the caller's partition.
    DebugTrace(0, "%s::failed::unexpected::%s", "simplifycurvegeoms", "");
  }
}

// ---- SP-curves ----

GeomTagGuard SimplerSPCurve(const QIM_GeomSimplifier& simplifier, Tag spcurve, double tolerance,
                            const SPCurvePassChoices& choices) {
  GeomTagGuard simpler;
  if (choices.straighten)
    SimplifySPCurveToIsoLine(simplifier, spcurve, simpler.out(), tolerance, /*planar_first=*/false);
  if (choices.rebuild && !simpler) SimplifySPCurve(spcurve, simpler.out(), tolerance);
  return simpler;
}

// These two note what the edge or the fin carries afterwards, which may be a reversed copy.
void SimplifySPCurveOfEdge(const QIM_GeomSimplifier& simplifier, Tag edge, Tag curve,
                           const PassTolerances& tolerances, const SPCurvePassChoices& choices,
                           std::list<Tag>* installed) {
  if (!IsSPCurve(curve) || !MayBeSimplified(simplifier, edge)) return;
  // The edge is exact, and is to stay so.
  const GeomTagGuard simpler = SimplerSPCurve(simplifier, curve, kLinearResolution, choices);
  if (simpler &&
      ReplaceEdgeCurve(edge, simpler.tag(), tolerances.Replacement(),
                       {.set_precision = true, .delete_old = true, .reverse_to_edge_sense = true}))
    Note(installed, CurveOf(Edge::AskCurve, edge));
}

void SimplifySPCurvesOfFins(const QIM_GeomSimplifier& simplifier, Tag edge, double tolerance,
                            const SPCurvePassChoices& choices, std::list<Tag>* installed) {
  std::vector<Tag> fins;
  Edge::AskFins(edge, fins);
  for (const Tag fin : fins) {
    const Tag curve = CurveOf(Fin::AskCurve, fin);
    if (!IsSPCurve(curve) || !MayBeSimplified(simplifier, edge)) continue;
    const GeomTagGuard simpler = SimplerSPCurve(simplifier, curve, tolerance, choices);
    Tag offered = simpler.tag();
    if (simpler &&
        ReplaceFinCurve(
            fin, offered, tolerance,
            {.reverse_to_fin_sense = true, .repair_vertices = true, .optimise_edge = true}))
      Note(installed, CurveOf(Fin::AskCurve, fin));
  }
}

}  // namespace

bool SimplifyEdgeCurvesOfFaces(const QIM_GeomSimplifier& simplifier, std::span<const Tag> faces,
                               const PassTolerances& tolerances, const BCurvePassChoices& choices,
                               std::list<Tag>* installed) {
  SetSimplifyTolerance(tolerances.tolerance);
  for (const Tag edge : EdgesOf(faces))
    SimplifyBCurveOfEdge(simplifier, edge, tolerances, choices, installed);
  return true;
}

bool SimplifyEdgeCurvesOfBody(const QIM_GeomSimplifier& simplifier, Tag body,
                              const PassTolerances& tolerances, const BCurvePassChoices& choices,
                              std::list<Tag>* installed) {
  std::vector<Tag> faces;
  return Body::AskFaces(body, faces, /*skip_facet=*/true) == QK_ERROR_none &&
         SimplifyEdgeCurvesOfFaces(simplifier, faces, tolerances, choices, installed);
}

bool ReplaceCurveOfEdges(const QIM_GeomSimplifier& simplifier, Tag old_curve, Tag new_curve,
                         double tolerance, std::array<Tag, 2>& installed) {
  installed = {};
  if (IsBCurve(new_curve)) return false;
  const EdgeCurveChoices choices{.check_on_faces = true,
                                 .match_neighbours = simplifier.BehavesFrom(28, 1)};
  std::vector<Tag> edges;
  Curve::AskEdges(old_curve, edges);

  GeomTagGuard reversed;
  bool forward_used = false, reversed_used = false;
  for (const Tag edge : edges) {
    Tag curve;
    bool forward;
    if (Edge::AskOrientedCurve(edge, curve, forward) || curve == kNullTag) continue;
    if (!forward && !reversed && Curve::MakeReversed(new_curve, reversed.out())) continue;
    if (!ReplaceEdgeCurve(edge, forward ? new_curve : reversed.tag(), tolerance, choices)) continue;
    (forward ? forward_used : reversed_used) = true;
    // Matching the neighbours of an earlier edge may have given this one a curve of its own. It is
    // deleted only when no other edge has come to share it.
    if (curve != old_curve) Geom::DeleteIfOrphan(curve);
  }
  if (!forward_used && !reversed_used) return false;

  if (forward_used)
    installed[0] = new_curve;
  else
    Geom::DeleteIfOrphan(new_curve);
  if (reversed_used) installed[forward_used] = reversed.Release();
  Geom::DeleteIfOrphan(old_curve);
  return true;
}

bool SimplifySPCurvesOfFaces(const QIM_GeomSimplifier& simplifier, std::span<const Tag> faces,
                             const PassTolerances& tolerances, const SPCurvePassChoices& choices,
                             std::list<Tag>* installed) {
  SetSimplifyTolerance(tolerances.tolerance);
  if (!choices.straighten && !choices.rebuild) return false;
  for (const Tag edge : EdgesOf(faces)) {
    if (const Tag curve = CurveOf(Edge::AskCurve, edge)) {
      SimplifySPCurveOfEdge(simplifier, edge, curve, tolerances, choices, installed);
    } else {
      SimplifySPCurvesOfFins(simplifier, edge, tolerances.tolerance, choices, installed);
    }
  }
  return true;
}

bool SimplifySPCurvesOfBody(const QIM_GeomSimplifier& simplifier, Tag body,
                            const PassTolerances& tolerances, const SPCurvePassChoices& choices,
                            std::list<Tag>* installed) {
  std::vector<Tag> faces;
  return Body::AskFaces(body, faces, /*skip_facet=*/true) == QK_ERROR_none &&
         SimplifySPCurvesOfFaces(simplifier, faces, tolerances, choices, installed);
}

}  // namespace qmr
