/*
 * Asks SimplifyFaceSurf for a simpler surface for a face and puts the result on the model. A
 * surface that fits this face alone goes on it, and one that fits the whole old surface is tried
 * on every face that shares it. SimplifyFaceSurfsOfFaces has to set the tolerances and the
 * simplifier's fields before its loop, because the search reads them. After a replacement the
 * edges between quadric faces are reset, and their vertices are repaired where the reset falls
 * short.
 */
#include "core/simplify/face/face_replacement.h"

#include <algorithm>

#include "core/algo/replace/face_surface.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/values.h"
#include "core/math/model/entities.h"
#include "core/simplify/face/face_surface.h"

namespace qmr {
namespace {

using namespace ToQKApi;

bool IsOnQuadric(Tag face) {
  QK_CLASS_t surf_class;
  return Face::AskSurfClass(face, surf_class) == QK_ERROR_none && IsQuadricClass(surf_class);
}

bool SenseOf(Tag face) {
  bool positive;
  Face::AskSenseIsPositive(face, positive);
  return positive;
}

// Puts one new surface on faces.
struct FaceSurfReplacer {
  bool operator()(Tag face, bool sense) {
    int code;
    const bool replaced = ReplaceFaceSurface(face, new_surf, face_tolerance, code, sense,
                                             {.delete_on_failure = true,
                                              .smooth_edges = &smooth_edges,
                                              .smooth_angle = normal_tolerance});
    // Done whether or not the replacement worked; a face that is not on a quadric returns at once.
    ResetAnalyticEdgePrecisions(face);
    return replaced;
  }

  Tag new_surf;
  double face_tolerance;
  std::list<Tag> smooth_edges;
  double normal_tolerance;
};

// `sense` is that for `face`: one that lies on the old surface the other way round gets the other,
// as the one sense for all would turn such a face inside out. All are tried, and the result is that
// for the first.
bool ReplaceOnAllFacesOfSurf(FaceSurfReplacer& replace, Tag face, bool sense) {
  const bool keeps_senses = sense == SenseOf(face);
  const QKArray<Tag> faces = QKOrThrow::Surf::AskFaces(QKOrThrow::Face::AskSurf(face));
  std::vector<bool> senses, replaced;
  // The senses are all read before the first replacement. If `face` is negative and is to become
  // positive, keeps_senses is false, so another negative face gets true and a positive one gets
  // false.
  for (const Tag each : faces) senses.push_back(SenseOf(each) == keeps_senses);
  for (int i = 0; i < faces.size(); ++i) replaced.push_back(replace(faces[i], senses[i]));
  return !replaced.empty() && replaced.front();
}

bool FindAndReplaceSurf(const QIM_GeomSimplifier& simplifier, Tag face) {
  // A new surface that no face took is deleted, rather than left behind as an orphan.
  GeomTagGuard new_surf;
  bool sense = true;
  std::list<Tag> smooth_edges;
  const FaceSurfResult found =
      SimplifyFaceSurf(simplifier, face, new_surf.out(), sense, smooth_edges);
  // Tested before new_surf, which is empty in this case too and would otherwise make the change
  // look like a failure.
  if (found == FaceSurfResult::kMadeBlend) {
    DebugTrace(0, "Face already simplified to a blend for want of more analytical surface\n");
    return true;
  }
  if (!new_surf) {
    DebugTrace(0, "SimplifyFaceSurf: failed: face surf not simplifiable\n");
    return false;
  }
  FaceSurfReplacer replace{new_surf.tag(), simplifier.face_tolerance, std::move(smooth_edges),
                           simplifier.normal_tolerance};
  // Only kForFace and kForSurface come this far, as the other results of SimplifyFaceSurf bring no
  // surface.
  const bool replaced = found == FaceSurfResult::kForFace
                            ? replace(face, sense)
                            : ReplaceOnAllFacesOfSurf(replace, face, sense);
  // From 32.0 a replacement counts only if the face still exists after it.
  return replaced && (IsEntity(face) || !simplifier.BehavesFrom(32, 0));
}

}  // namespace

bool SimplifyFaceAndReplaceSurf(const QIM_GeomSimplifier& simplifier, Tag face) {
  // A kernel call that throws ends the work on this face alone, so a loop over many faces can go
  // on to the next.
  try {
    return IsEntity(face) && FindAndReplaceSurf(simplifier, face);
  } catch (const qmr_unexpected& failure) {
    DebugTrace(0, "%s::failed::unexpected::%d", "SimplifyFaceAndReplaceSurf", failure.code);
    return false;
  }
}

void ResetAnalyticEdgePrecisions(Tag face) {
  std::vector<Tag> edges, faces;
  if (!IsOnQuadric(face) || Face::AskEdges(face, edges)) return;
  for (const Tag edge : edges) {
    // An edge between a plane and a B-surface is skipped, since each face of the edge has to be on
    // a quadric.
    if (Edge::AskFaces(edge, faces) || !std::ranges::all_of(faces, IsOnQuadric)) continue;
    int status = 0;
    Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, /*require_reset=*/false);
    if (status == QK_reset_no_gain || status == QK_reset_out_of_reach)
      RepairVertexPrecisionsOfEdge(edge);
  }
}

void RepairVertexPrecisionsOfEdge(Tag edge) {
  Tag vertices[2];
  if (Edge::AskVertices(edge, vertices)) return;
  for (const Tag vertex : vertices) {
    // A null tag is passed over and does not count as a refusal.
    if (vertex != kNullTag && !RepairVertexPrecision(vertex, /*tolerance=*/0, /*allow_set=*/false))
      return;
  }
}

bool SimplifyFaceSurfsOfFaces(QIM_GeomSimplifier& simplifier, std::span<const Tag> faces,
                              const PassTolerances& tolerances, const SurfPassChoices& choices,
                              std::list<Tag>* new_surfs) {
  // These tolerances are not fields of the simplifier and stay set after the return. The angular
  // one is left as it was unless smooth edges are kept.
  SetSimplifyTolerance(tolerances.tolerance);
  if (choices.keep_smooth_edges) SetSimplifyAngularTolerance(choices.normal_tolerance);
  simplifier.simplify_bgeometry = choices.simplify_bgeometry;
  simplifier.simplify_rational_bgeometry = false;
  simplifier.blend_tolerance = tolerances.tolerance;
  simplifier.face_tolerance = tolerances.Replacement();
  simplifier.class_mask = choices.class_mask;
  simplifier.blend_token = choices.blend_token;
  simplifier.keep_smooth_edges = choices.keep_smooth_edges;
  simplifier.normal_tolerance = choices.normal_tolerance;

  std::vector<Tag> simplified;
  for (const Tag face : faces) {
    if (SimplifyFaceAndReplaceSurf(simplifier, face)) simplified.push_back(face);
  }
  // Asked after the loop, so these are the surfaces in place at the end. Two simplified faces on
  // one surface append it twice.
  if (new_surfs)
    std::ranges::transform(simplified, std::back_inserter(*new_surfs), QKOrThrow::Face::AskSurf);
  return true;
}

bool SimplifyFaceSurfsOfBody(QIM_GeomSimplifier& simplifier, Tag body,
                             const PassTolerances& tolerances, const SurfPassChoices& choices,
                             std::list<Tag>* new_surfs) {
  std::vector<Tag> faces;
  return Body::AskFaces(body, faces, /*skip_facet=*/true) == QK_ERROR_none &&
         SimplifyFaceSurfsOfFaces(simplifier, faces, tolerances, choices, new_surfs);
}

}  // namespace qmr
