// Replacing the surface of one face, with checks of the outcome and further tries.
#include <algorithm>

#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/replace/fallbacks.h"
#include "core/kernel/face/replace/replacement.h"
#include "core/kernel/face/smoothness.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"

namespace qmr::ToQKApi::Face {
namespace {

// A face and where it is to go.
struct Request {
  Tag face;
  Tag surf;
  UVBox box;
  QK_LOGICAL_t sense;
  double tolerance;
};

// Edges that were consumed give way to their products, so that the smoothness test looks at edges
// that exist now. If a record turns a and b into c, the list {a, b} becomes {c}. Records are taken
// in order, so a product that a later record consumes is followed further.
void FollowToSuccessors(const QK_TOPOL_track_r_t& tracking, std::list<Tag>& edges) {
  for (const auto& record : ArrayOf(tracking.n_track_records, tracking.track_records)) {
    const auto originals = ArrayOf(record.n_original_topols, record.original_topols);
    if (edges.remove_if([&](Tag edge) { return std::ranges::count(originals, edge) > 0; }) == 0)
      continue;
    std::ranges::copy(ArrayOf(record.n_product_topols, record.product_topols),
                      std::back_inserter(edges));
  }
}

bool HasOnlyTouchingFins(Tag face) {
  std::vector<CheckRecord> faults;
  // A face that cannot be checked is not forgiven. One without faults passes, since all_of is true
  // for an empty list.
  if (bool is_face; IsFace(face, is_face) || !is_face || CheckFaults(face, faults)) return false;
  return std::ranges::all_of(
      faults, [](const CheckRecord& fault) { return fault.state == QK_check_fins_touch; });
}

// What the replacement comes to, once faulty faces have been repaired or forgiven where they can
// be.
int Judge(const Replacement& replacement, Tag face, bool accept_partial,
          bool accept_touching_fins) {
  // Success and kernel errors pass through unchanged. What remains is a replacement that ran but
  // was not accepted, and only faulty faces can still be repaired or forgiven.
  if (replacement.Succeeded() || replacement.code() != QK_ERROR_none) return replacement.code();
  if (!replacement.LeftFaultyFaces()) return kFailed;
  // A caller that accepts partial results gets the faulty faces as they are, and no repair is
  // tried.
  if (accept_partial) return kFaultyFaces;
  if (bool repaired; RepairIntersectingFins(face, repaired) == QK_ERROR_none && repaired)
    return QK_ERROR_none;
  // Every reported face must have touching fins as its only faults. One face with another fault
  // makes the whole replacement fail.
  return accept_touching_fins &&
                 std::ranges::all_of(ReportedBy(replacement.result()), HasOnlyTouchingFins)
             ? QK_ERROR_none
             : kFailed;
}

// Fallbacks are switched off here, which keeps a further try from starting others in turn.
// Smoothness is not tested again, and touching fins are not forgiven.
int RetryPlainly(const Request& request, QKReplaceSurfsOptions& options, bool accept_partial) {
  return ReplaceSingleSurfChecked(request.face, request.surf, request.box, request.sense,
                                  request.tolerance, options, accept_partial,
                                  /*allow_fallbacks=*/false, /*retry_leniently=*/false, nullptr, 0,
                                  /*accept_touching_fins=*/false);
}

// The options are a copy, so that the caller is never left pointing at the curves of this try.
int RetryWithBoundaryCurves(const Request& request, std::span<const Tag> edges, bool allow_u,
                            bool allow_v, QKReplaceSurfsOptions options, bool accept_partial) {
  EdgeSection section;
  // An edge that is along no usable side still gets an entry, with a null curve and its tolerance.
  for (Tag edge : edges) {
    Tag curve;
    MakeBoundaryIsoCurve(request.face, edge, request.surf, request.box, IsTrue(request.sense),
                         allow_u, allow_v, curve);
    section.Add(edge, curve, std::max(request.tolerance, EdgePrecisionOrZero(edge)));
  }
  // The options now point into the local section, which must stay unchanged until the try is over.
  options.edge_data = section.View(QK_edge_curves_as_given);
  const int outcome = RetryPlainly(request, options, accept_partial);
  // Curves that the model took up are no orphans and stay. This cleans up the rest, whether the
  // try worked or not.
  for (Tag curve : section.curves) {
    if (curve != kNullTag) Geom::DeleteIfOrphan(curve);
  }
  return outcome;
}

// The outcome of the one further try that suits the failure, or else the failure itself.
int FallBack(const Request& request, const Replacement& failed, int outcome,
             QKReplaceSurfsOptions& options, bool accept_partial, bool retry_leniently) {
  bool allow_u, allow_v;
  // Curves along the sides are considered first and for every version. When they apply, the other
  // tries are not considered, even if the edges cannot be asked.
  if (ShouldRetryWithBoundaryCurves(outcome, failed.result(), request.face, request.surf,
                                    BehaviourVersion(), allow_u, allow_v)) {
    std::vector<Tag> edges;
    return AskEdges(request.face, edges)
               ? outcome
               : RetryWithBoundaryCurves(request, edges, allow_u, allow_v, options, accept_partial);
  }
  // From 32.0 no lenient try is made, and the first outcome stands.
  if (BehaviourFrom(32, 0)) return outcome;

  EdgeSection offered(options.edge_data);
  const bool leniently = retry_leniently && failed.MayRetryLeniently();
  // A lenient retry that is already granted skips the search for degenerate curves, so `offered`
  // is altered only when it is needed.
  if (!leniently && !AllReportedEdgeCurvesDegenerate(outcome, failed.result(), offered))
    return outcome;
  // The caller's options keep the lenient setting after the return. The edge data is changed in
  // the copy alone, because `offered` ends with this function.
  options.rebuild = QK_replace_edges_lenient;
  QKReplaceSurfsOptions lenient = options;
  if (!leniently) lenient.edge_data = offered.View(QK_edge_curves_as_given);
  return RetryPlainly(request, lenient, accept_partial);
}

// `curve_of(edge, precision)` is the curve that an edge offers, if curves are to be supplied.
int ReplaceWithBoundaryData(const Request& request, const ReplaceSurfChoices& choices,
                            bool retry_leniently, const auto& curve_of) {
  // Builds the edge and vertex data of the face, runs the checked replacement, and may run it
  // again without curves. Nothing is changed until the data is complete, so an error before that
  // leaves the model alone.
  std::vector<Tag> face_edges;
  if (int code = AskEdges(request.face, face_edges)) return code;
  Tag old_surf;
  AskSurf(request.face, old_surf);
  EdgeSection edges;
  for (Tag edge : face_edges) {
    const double precision = EdgePrecisionOrZero(edge);
    const Tag curve = choices.supply_curves ? curve_of(edge, precision) : kNullTag;
    // The null test matters: SurfUnderExactCurve gives null for an ordinary curve, and a face
    // without a surface would otherwise match all of those and lose their curves.
    const bool goes_with_surf =
        old_surf != kNullTag && SurfUnderExactCurve(curve, precision) == old_surf;
    // A curve that lies in the old surface goes away with it, so the edge is sent without one but
    // keeps its tolerance.
    edges.Add(edge, goes_with_surf ? kNullTag : curve, std::max(request.tolerance, precision));
  }
  VertexSection vertices;
  if (int code = AskVertexPositionsAndTols(request.face, request.tolerance, vertices.vertices,
                                           vertices.positions, vertices.tolerances))
    return code;

  QKReplaceSurfsOptions options =
      OptionsFor(edges, vertices, choices.merge_faces, choices.check_face_face);
  // Both tries share the same options, so a change that the first one makes to them carries over
  // to the second. The choices passed in only set how the outcome is judged.
  const auto replace = [&](const ReplaceSurfChoices& accepted) {
    return ReplaceSingleSurfChecked(
        request.face, request.surf, request.box, request.sense, request.tolerance, options,
        accepted.accept_partial, /*allow_fallbacks=*/true, retry_leniently, accepted.smooth_edges,
        accepted.smooth_angle, accepted.accept_touching_fins);
  };
  int outcome = replace(choices);
  // The second try runs with default choices, not the caller's, so the caller's smoothness test
  // and tolerance of partial results do not carry over.
  if (choices.supply_curves && WithdrawCurves(outcome, edges, options)) outcome = replace({});
  // The surface is deleted only if no change stays in the model. After an accepted partial change
  // a face may be using it.
  if (choices.delete_on_failure && !ChangeStays(outcome, choices.accept_partial))
    DeleteEntity(request.surf);
  return outcome;
}

}  // namespace

// The replacement is made first and judged afterwards. Smoothness comes before the other checks,
// and a kink ends the call at once without a repair or a further try. Otherwise Judge sets the
// outcome, FallBack may improve it, and Finish settles whether the change is kept.
int ReplaceSingleSurfChecked(Tag face, Tag surf, const UVBox& box, QK_LOGICAL_t sense,
                             double tolerance, QKReplaceSurfsOptions& options, bool accept_partial,
                             bool allow_fallbacks, bool retry_leniently,
                             std::list<Tag>* smooth_edges, double smooth_angle,
                             bool accept_touching_fins) {
  Replacement replacement({&face, 1}, {&surf, 1}, {&sense, 1}, tolerance, options);
  if (smooth_edges) {
    // The list belongs to the caller and is updated in place, so afterwards it names the
    // successors of the edges.
    FollowToSuccessors(replacement.tracking(), *smooth_edges);
    // A kernel error is reported as it is even here. Any other outcome becomes a plain failure
    // once an edge is kinked.
    if (AnyEdgeKinked(*smooth_edges, smooth_angle))
      return replacement.Finish(IsKernelCode(replacement.code()) ? replacement.code() : kFailed,
                                accept_partial);
  }
  int outcome = Judge(replacement, face, accept_partial, accept_touching_fins);
  if (outcome != QK_ERROR_none && allow_fallbacks) {
    // The next try must start from the model as it was, so a change that will not stay is undone
    // first. The result of the first try is still read afterwards to choose the fallback.
    if (!ChangeStays(outcome, accept_partial)) replacement.RollBack();
    outcome = FallBack({face, surf, box, sense, tolerance}, replacement, outcome, options,
                       accept_partial, retry_leniently);
  }
  // A further try that fails takes a partial change of the first try with it: a failure leaves the
  // model as it was, unless it is a partial one that the caller accepts.
  return replacement.Finish(outcome, accept_partial);
}

// The box is that of the new surface, so iso curves for the edges may be made along its full
// sides.
int ReplaceSurfInBox(Tag face, Tag surf, QK_LOGICAL_t sense, double tolerance,
                     const ReplaceSurfChoices& choices) {
  UVBox box;
  Surf::AskUVBox(surf, box);
  return ReplaceSurfInGivenBox(face, surf, box, sense, tolerance, choices);
}

int ReplaceSurfInGivenBox(Tag face, Tag surf, const UVBox& box, QK_LOGICAL_t sense,
                          double tolerance, const ReplaceSurfChoices& choices) {
  return ReplaceSurfChecked(face, surf, box, sense, tolerance, choices, /*retry_leniently=*/false);
}

int ReplaceSurfChecked(Tag face, Tag surf, const UVBox& box, QK_LOGICAL_t sense, double tolerance,
                       const ReplaceSurfChoices& choices, bool retry_leniently) {
  return ReplaceWithBoundaryData({face, surf, box, sense, tolerance}, choices, retry_leniently,
                                 [&](Tag edge, double precision) {
                                   // From 33.1 an edge looser than the tolerance offers no curve:
                                   // with a tolerance of 0.01, a precision of 0.02 gives null.
                                   // Before that the curve is offered whatever the precision.
                                   const bool too_loose_to_guide =
                                       precision > tolerance && BehaviourFrom(33, 1);
                                   return too_loose_to_guide ? kNullTag : CurveToOffer(edge);
                                 });
}

int ReattachOwnSurf(Tag face, double tolerance, const ReattachChoices& choices) {
  return ReattachOwnSurfWithOptions(face, tolerance, choices, /*retry_leniently=*/false);
}

// Runs the face's present surface and sense through the same path as a new surface. This renews
// the edge and vertex data while the geometry of the face stays the same.
int ReattachOwnSurfWithOptions(Tag face, double tolerance, const ReattachChoices& choices,
                               bool retry_leniently) {
  Request request{face, kNullTag, {}, QK_LOGICAL_true, tolerance};
  // A face without a surface returns here with the code none and is left unchanged.
  if (int code = AskOrientedSurf(face, request.surf, request.sense);
      code || request.surf == kNullTag)
    return code;
  if (int code = Surf::AskUVBox(request.surf, request.box)) return code;
  // Choices that are not named here keep their defaults.
  const ReplaceSurfChoices as_replacement{.accept_partial = choices.accept_partial,
                                          .supply_curves = choices.supply_curves,
                                          .smooth_edges = choices.smooth_edges,
                                          .smooth_angle = choices.smooth_angle,
                                          .accept_touching_fins = choices.accept_touching_fins,
                                          .merge_faces = choices.merge_faces};
  // The curve is sought on the edge itself or on a fin off this face. An edge that cannot be asked
  // goes without one. As the old and new surfaces are the same here, an exact SP-curve on that
  // surface is still held back by the common path.
  return ReplaceWithBoundaryData(request, as_replacement, retry_leniently, [&](Tag edge, double) {
    Tag curve;
    return Edge::AskCurveOrOffFaceFinCurve(edge, face, curve) ? kNullTag : curve;
  });
}

}  // namespace qmr::ToQKApi::Face
