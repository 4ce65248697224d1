/*
 * Finds an analytic surface to stand for each mesh. All the meshes are sampled and fitted
 * together, then each goes alone through selection, a check against its own points, creation of
 * the surface and comparison of normals. On success the three output lists have one entry for each
 * mesh, in the order given.
 */
#include "core/simplify/surf_fit/sampled/mesh_fit.h"

#include "core/kernel/geom_guard.h"
#include "core/kernel/mesh.h"
#include "core/kernel/surf.h"
#include "core/simplify/surf_fit/sampled/coarse_to_fine.h"
#include "core/simplify/surf_fit/sampled/fit_selection.h"
#include "core/simplify/surf_fit/sampled/initial_candidates.h"
#include "core/simplify/surf_fit/sampled/mesh_sampler.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// Test `surf` first: where it is null, the other two may hold leftovers of the steps that ran
// before one failed.
struct MeshReplacement {
  Tag surf = kNullTag;
  bool same_sense = false;
  double deviation = 0;
};

MeshReplacement CreateBestFit(const SurfFitOptions& options, Tag mesh, const OrientedBox& box,
                              std::span<const analytic_su_t> fits) {
  MeshReplacement result;
  analytic_su_t best;
  AnalyticSurfForm form;
  GeomTagGuard surf;
  // Each step uses what the one before it made, and the surface is created only once its form has
  // passed the check against the mesh.
  if (SelectBestFit(options, fits, BoxDiagonal(box), best) &&
      MakeSurfaceForm(best, form, &box.centre) &&
      MeshWithinTolerance(options, mesh, form, options.tolerance, result.deviation) &&
      CreateAnalyticSurface(form, surf.out()) &&
      SurfaceSenseAgrees(mesh, box.centre, surf.tag(), result.same_sense)) {
    // The guard holds the surface until its sense is known, and here gives it up to the result.
    result.surf = surf.Release();
  }
  return result;
}

}  // namespace

bool FitAnalyticSurfsToMeshes(const SurfFitOptions& options, std::span<const Tag> meshes,
                              const std::vector<int>& sample_counts, std::vector<Tag>& surfs,
                              std::vector<bool>& same_sense, std::vector<double>& deviations) {
  surfs.clear();
  same_sense.clear();
  deviations.clear();
  std::vector<mesh_sampler> samplers;
  std::vector<OrientedBox> boxes;
  for (Tag mesh : meshes) {
    samplers.emplace_back(mesh, sample_counts);
    // One mesh without a box fails the whole call, with the output lists still empty.
    if (!boxes.emplace_back().FromSurface(mesh)) return false;
  }
  std::vector<QIM_SurfSampler*> sources;
  sources.reserve(samplers.size());
  // The addresses are taken after the last sampler is added, since a growing vector may move its
  // elements and leave earlier pointers dangling.
  for (mesh_sampler& sampler : samplers) sources.push_back(&sampler);
  std::vector<std::vector<analytic_su_t>> fits;
  if (!FitSamplersCoarseToFine(options, sources, boxes, fits)) return false;

  for (size_t i = 0; i < meshes.size(); ++i) {
    const MeshReplacement replacement = CreateBestFit(options, meshes[i], boxes[i], fits[i]);
    // A mesh that nothing fits still gets its entry, a null tag, so that the lists match the
    // meshes by index.
    surfs.push_back(replacement.surf);
    same_sense.push_back(replacement.same_sense);
    deviations.push_back(replacement.deviation);
  }
  return true;
}

// The fit was judged on the sampler's points; this measures the form against points asked of the
// mesh itself. The deviation may be set even when the answer is false.
bool MeshWithinTolerance(const SurfFitOptions& options, Tag mesh, const AnalyticSurfForm& form,
                         double tolerance, double& max_deviation) {
  PointSet points;
  if (form.surf_class == QK_CLASS_null || ToQKApi::AskMeshVertices(mesh, points) != QK_ERROR_none)
    return false;
  // From 33.1.4 the facets are asked for as well, and a failure to get them refuses the form.
  if (options.From(33, 1, 4) && ToQKApi::AskMeshFacets(mesh, points, true) != QK_ERROR_none)
    return false;
  return MaxDeviationFromForm(form, points, max_deviation) && max_deviation < tolerance;
}

bool SurfaceSenseAgrees(Tag mesh, const Vector3& point, Tag surf, bool& same) {
  same = true;
  Vector2 on_mesh, on_surf;
  Vector3 nearest, mesh_normal, surf_normal;
  // The point may lie well off the mesh, as the centre of a box round a curved patch does. It is
  // first brought onto the mesh, and that nearest point is then taken to the surface, so that both
  // normals belong to the same place and not to opposite sides of, say, a cylinder.
  if (ToQKApi::Surf::FindNearestPointAndParams(mesh, point, on_mesh.u, on_mesh.v, nearest) !=
          QK_ERROR_none ||
      ToQKApi::Surf::FindNearestParams(surf, nearest, on_surf.u, on_surf.v) != QK_ERROR_none ||
      ToQKApi::Surf::EvalNormal(mesh, on_mesh, mesh_normal) != QK_ERROR_none ||
      ToQKApi::Surf::EvalNormal(surf, on_surf, surf_normal) != QK_ERROR_none) {
    return false;
  }
  // Normals at right angles give 0 and count as opposed.
  same = VectorDot(mesh_normal, surf_normal) > 0;
  return true;
}

}  // namespace qmr
