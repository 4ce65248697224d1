// The kernel's own repairs of faces, each a protected call.
#include <algorithm>

#include "core/frame/rollback.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/geom.h"
#include "core/kernel/protected_call.h"
#include "core/kernel/topol.h"
#include "qk/face_repair.h"
#include "qk/refit.h"

namespace qmr::ToQKApi::Face {
namespace {

// An edge that cannot be asked counts as one without a curve.
bool HasCurve(Tag edge) {
  Tag curve;
  return Edge::AskGeometryCurve(edge, curve) == QK_ERROR_none && curve != kNullTag;
}

// Products may be entities of other kinds, and those are skipped. A face that is a product of two
// records is appended twice.
void AppendProductFaces(const QK_TOPOL_track_r_t& tracking, std::vector<Tag>& faces) {
  for (const auto& record : ArrayOf(tracking.n_track_records, tracking.track_records)) {
    for (Tag product : ArrayOf(record.n_product_topols, record.product_topols)) {
      if (bool is_face; IsFace(product, is_face) == QK_ERROR_none && is_face)
        faces.push_back(product);
    }
  }
}

}  // namespace

// Each edge must have a curve before anything is changed. Checking this first means that a face
// that cannot be fitted is refused without opening a mark.
int AttachSurfFitting(Tag face) {
  std::vector<Tag> edges;
  if (AskEdges(face, edges) || !std::ranges::all_of(edges, HasCurve))
    return QK_ERROR_missing_geometry;
  Tag old_surf;
  if (AskSurf(face, old_surf)) return QK_ERROR_no_surface_made;

  // A refused fit must not leave the face without the surface that it had.
  ScopedMark mark;
  // The old surface is detached but not deleted, because a rollback must be able to give it back
  // to the face. Both steps run under the one mark, so a failed fit undoes the detachment too.
  const int code = ProtectedCall(mark, [&] {
    if (int detached = old_surf == kNullTag ? QK_ERROR_none
                                            : Topol::DetachGeom(face, /*delete_geometry=*/false))
      return detached;
    Tag fitted;
    return QK_FACE_attach_surf_fitting(face, /*local_check=*/QK_LOGICAL_false, &fitted);
  });
  // The old surface goes only once the new one is kept, and only if nothing else uses it.
  if (mark.KeepIf(code == QK_ERROR_none) && old_surf != kNullTag) Geom::DeleteIfOrphan(old_surf);
  return code;
}

int Repair(Tag face, std::vector<Tag>& faces) {
  return RepairWithOptions(face, /*split_at_creases=*/true, /*remove_self_intersections=*/true,
                           faces);
}

// The list is cleared before the call, so a failed repair leaves it empty and not with the faces
// of an earlier one.
int RepairWithOptions(Tag face, bool split_at_creases, bool remove_self_intersections,
                      std::vector<Tag>& faces, std::vector<QK_TOPOL_track_r_t>* kept_tracking) {
  faces.clear();
  auto options = QK_FACE_repair_o_default();
  options.split_at_creases = split_at_creases;
  options.remove_self_intersections = remove_self_intersections;
  ScopedTrackResult tracking;
  if (int code = ProtectedCall([&] { return CallOn(QK_FACE_repair, face, &options, &tracking); }))
    return code;
  AppendProductFaces(tracking, faces);
  // Release comes last because the product faces are read from the same tracking. After it the
  // records belong to the caller's list, and the caller has to free them.
  if (kept_tracking && tracking.n_track_records > 0) kept_tracking->push_back(tracking.Release());
  return QK_ERROR_none;
}

// The span points at the parameter itself, which lives until the call returns.
int FixMeshDefects(Tag face, double tolerance) {
  return FixMeshDefectsOfFaces({&face, 1}, tolerance);
}

int FixMeshDefectsOfFaces(std::span<const Tag> faces, double tolerance) {
  auto options = QK_FACE_fix_mesh_defects_o_default();
  // A tolerance below the linear resolution, such as 0, is not passed on, and the default options
  // stand.
  if (tolerance >= kLinearResolution) {
    options.have_tolerance = QK_LOGICAL_true;
    options.tolerance = tolerance;
  }
  KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> tracking;
  KernelResult<QK_FACE_fix_mesh_defects_r_t, QK_FACE_fix_mesh_defects_r_f> result;
  return ProtectedCall([&] {
    return QK_FACE_fix_mesh_defects(Count(faces), faces.data(), &options, &tracking, &result);
  });
}

}  // namespace qmr::ToQKApi::Face
