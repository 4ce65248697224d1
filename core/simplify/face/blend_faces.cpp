/*
 * Finds which faces form blends through the kernel's recognition, passes over blends without a
 * B-surface, and has the kernel change the rest in the model. ChangeFaceToBlend starts from one
 * face and SimplifyBlendFaces from a list, and both work through a BlendChange, which carries the
 * tolerance, the angle and a reference to one list of smooth edges. Edges are collected before the
 * change that uses them, and a change that skips the collecting passes on what the list already
 * holds.
 */
#include "core/simplify/face/blend_faces.h"

#include "core/algo/query/entity_lists.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/simplify/geom_simplifier.h"
#include "qk/blends.h"
#include "qk/errors.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Empties the list first, so nothing from an earlier face or blend stays in it. An edge for which
// either question fails is left out, as if it were not smooth.
bool KeepSmoothOnes(const auto& candidates, double angular_tolerance, std::list<Tag>& edges) {
  edges.clear();
  for (const Tag edge : candidates) {
    bool is_manifold = false, is_smooth = false;
    if (Edge::HasTypeToken3702(edge, is_manifold) == QK_ERROR_none && is_manifold &&
        Edge::IsSmooth(edge, angular_tolerance, is_smooth) == QK_ERROR_none && is_smooth)
      edges.push_back(edge);
  }
  return !edges.empty();
}

// One B-surface among the faces is enough, and a failed query counts as having none.
bool HasBSurf(std::span<const Tag> faces) {
  std::vector<Tag> surfs;
  return Face::AskSurfsOfFaces(faces, surfs) == QK_ERROR_none &&
         AnyEntityOfClass(surfs, QK_CLASS_bsurf);
}

struct BlendChange {
  bool OfFace(Tag face, bool collect) const {
    if (collect) CollectSmoothEdges(face, angle, smooth_edges);
    return Face::ChangeSingleFace(face, tolerance, &smooth_edges, angle, /*require_bsurf=*/true) ==
           QK_ERROR_none;
  }

  bool OfWhole(std::span<const Tag> blend, bool collect) const {
    if (collect) CollectSmoothEdgesOfFaces(blend, angle, smooth_edges);
    return Face::ChangeFaces(blend, tolerance, &smooth_edges, angle, /*merge=*/false) ==
           QK_ERROR_none;
  }

  double tolerance;
  std::list<Tag>& smooth_edges;
  double angle;
};

}  // namespace

bool CollectSmoothEdges(Tag face, double angular_tolerance, std::list<Tag>& edges) {
  std::vector<Tag> all;
  Face::AskEdges(face, all);
  return KeepSmoothOnes(all, angular_tolerance, edges);
}

bool CollectSmoothEdgesOfFaces(std::span<const Tag> faces, double angular_tolerance,
                               std::list<Tag>& edges) {
  std::set<Tag> all;
  Face::AskEdgeSetOfFaceList(faces, all);
  return KeepSmoothOnes(all, angular_tolerance, edges);
}

bool ChangeFaceToBlend(const QIM_GeomSimplifier& simplifier, Tag face, bool& collect_smooth_edges,
                       std::list<Tag>& smooth_edges, double angular_tolerance, int blend_token) {
  const BlendChange change{simplifier.blend_tolerance, smooth_edges, angular_tolerance};
  std::vector<Tag> blend;
  const auto is_in_blend = [&] {
    return Face::IdentifyBlendsFromFace(face, simplifier.blend_tolerance, blend) == QK_ERROR_none &&
           !blend.empty();
  };
  switch (blend_token) {
    case QMR_BODY_simplify_to_blends_single:
      // The flag is cleared only when both tests before it have passed, as && stops at the first
      // false. Otherwise a set flag stays set, and FindSimplerFaceSurf still collects the edges
      // for a surface that it finds instead.
      return HasBSurf({&face, 1}) && is_in_blend() &&
             change.OfFace(face, std::exchange(collect_smooth_edges, false));
    case QMR_BODY_simplify_to_blends_chain:
      return is_in_blend() && HasBSurf(blend) && change.OfWhole(blend, /*collect=*/true);
    default:
      return false;
  }
}

bool SimplifyBlendFaces(const QIM_GeomSimplifier& simplifier, std::vector<Tag>& faces,
                        bool use_smooth_edges, double angular_tolerance) {
  if (simplifier.BehavesFrom(33, 1, 4)) RemoveFacesOfSurfClass100001(faces);
  if (faces.empty()) return true;
  std::vector<std::vector<Tag>> blends;
  if (Face::IdentifyBlends(faces, QK_blends_whole_chains, simplifier.blend_tolerance, blends,
                           nullptr, nullptr, QK_blends_recognise_default))
    return false;

  bool changed = false;
  std::list<Tag> smooth_edges;
  const BlendChange change{simplifier.blend_tolerance, smooth_edges, angular_tolerance};
  for (const std::vector<Tag>& blend : blends) {
    if (!HasBSurf(blend)) continue;
    if (change.OfWhole(blend, use_smooth_edges)) {
      changed = true;
    } else if (blend.size() > 1) {
      // The |= operator does not stop early, so each face is tried even after one has changed. A
      // blend of one face gets no second try.
      for (const Tag face : blend) changed |= change.OfFace(face, use_smooth_edges);
    }
  }
  // With two blends found and neither changed this is false; with none found it is true.
  return changed || blends.empty();
}

bool SimplifyBlendFacesOfBody(const QIM_GeomSimplifier& simplifier, Tag body, bool use_smooth_edges,
                              double angular_tolerance) {
  std::vector<Tag> faces;
  return Body::AskFaces(body, faces) == QK_ERROR_none &&
         SimplifyBlendFaces(simplifier, faces, use_smooth_edges, angular_tolerance);
}

bool RemoveFacesOfSurfClass100001(std::vector<Tag>& faces) {
  std::erase_if(faces, [](Tag face) {
    bool is_mesh;
    // is_mesh has no value until the query succeeds, so the error has to be tested first.
    return Face::HasSurfClass100001(face, is_mesh) != QK_ERROR_none || is_mesh;
  });
  return true;
}

}  // namespace qmr
