// Faces on meshes: blends of them are left alone, and the others are given analytic surfaces.
#include <algorithm>

#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/surf.h"
#include "core/optimise/topol_optimise.h"
#include "core/simplify/surf_fit/fit_options.h"
#include "core/simplify/surf_fit/sampled/mesh_fit.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/grouping/surface_grouping.h"
#include "qk/blends.h"

namespace qmr {

using namespace ToQKApi;

namespace {

// The fits are tried on ever more points of the mesh.
const std::vector<int> kMeshSampleCounts = {50, 800, 4000};

// The third value of a face's record: made by fitting.
constexpr int kRecordOfFitting = 1;

// A mesh face with mixed edges counts as well. The list of those edges is filled by the call but
// not needed here.
bool IsOnMesh(Tag face) {
  std::vector<Tag> mixed_edges;
  const Face::FaceClass face_class = Face::Classify(face, mixed_edges);
  return face_class == Face::kMesh || face_class == Face::kMeshWithMixedEdges;
}

}  // namespace

// Takes out the blends among the mesh faces together with the faces that they lie between. If mesh
// face 7 blends 5 into 6, all three go and a plane face 8 stays. False means that the blends could
// not be identified; the candidates are then all the target faces.
bool QIM_TopolOptimise::ExcludeMeshBlendFaces(const std::vector<Tag>& target_faces,
                                              std::vector<Tag>& candidate_faces) {
  candidate_faces.clear();
  std::vector<Tag> meshes;
  std::ranges::copy_if(target_faces, std::back_inserter(meshes), IsOnMesh);
  if (meshes.empty()) {
    candidate_faces = target_faces;
    return true;
  }
  std::set<Tag> blends, excluded;
  const bool identified =
      Face::IdentifyBlendFaceSet(meshes, QK_blends_faces, settings_.mesh_fit_tolerance, blends,
                                 QK_blends_recognise_first) == QK_ERROR_none;
  if (identified) {
    for (Tag blend : blends) {
      std::set<Tag> unders;
      // A blend whose neighbours cannot be found is not excluded, and stays a candidate like any
      // other face.
      if (Face::FindBlendUnderFaceSet(blend, settings_.mesh_fit_tolerance, unders) ||
          unders.empty())
        continue;
      excluded.insert(blend);
      excluded.insert(unders.begin(), unders.end());
    }
  }
  std::ranges::copy_if(target_faces, std::back_inserter(candidate_faces),
                       [&](Tag face) { return !excluded.contains(face); });
  return identified;
}

// Fits all the meshes in one call, then writes a record for each face that got a surface.
// `mesh_faces` and `meshes` grow together, so one index names a face, its mesh and its fit; keep
// them in step.
bool QIM_TopolOptimise::RefitMeshFaces(const std::vector<Tag>& faces, std::set<Tag>& refit_faces,
                                       double tolerance) {
  const SurfFitOptions options(tolerance, requested_version_);
  std::vector<Tag> mesh_faces, meshes;
  for (Tag face : faces) {
    Tag surface = kNullTag;
    bool is_mesh = false;
    if (Face::AskSurf(face, surface) || Surf::IsMesh(surface, is_mesh) || !is_mesh) continue;
    mesh_faces.push_back(face);
    meshes.push_back(surface);
  }
  std::vector<Tag> fitted;
  std::vector<bool> same_sense;
  std::vector<double> deviations;
  if (!FitAnalyticSurfsToMeshes(options, meshes, kMeshSampleCounts, fitted, same_sense, deviations))
    return false;
  for (size_t i = 0; i < mesh_faces.size() && i < fitted.size(); ++i) {
    // A null entry means that no surface was fitted; the face keeps its mesh.
    if (!fitted[i]) continue;
    bool positive = true;
    if (Face::AskSenseIsPositive(mesh_faces[i], positive)) continue;
    Body::AddGeom(target_body_, fitted[i]);
    refit_faces.insert(mesh_faces[i]);
    // The face's sense on the new surface is positive when its sense on the mesh and the fit's
    // sense agree. A face reversed on its mesh, with a fit that is also reversed, comes out
    // positive.
    ASolverFaceSimpSurfAttrib(mesh_faces[i])
        .Set(fitted[i], positive == same_sense[i], kRecordOfFitting);
    int count = 0;
    AddSurfOwnersCount(count, fitted[i], 1);
  }
  return true;
}

}  // namespace qmr
