/*
 * Gives faces new surfaces in two ways. The checked functions leave the work to the kernel layer,
 * which rebuilds the boundary, and then decide what kFaultyFaces means. The bare ones detach the
 * old surface and attach the new one face by face, putting the old one back where the new is
 * refused. Flipping a sense takes the checked way with the face's own surface.
 */
#include "core/algo/replace/face_surface.h"

#include <set>

#include "core/algo/replace/exchange.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/frame/version.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/replace_surfs.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The set holds a vertex shared by several faces once. One that fails its precision check is left
// as it is, and a failed optimisation does not stop the replacement.
void OptimiseVerticesOf(std::span<const Tag> faces, double tolerance) {
  std::set<Tag> vertices;
  Face::AskVertexSetOfFaceList(faces, vertices);
  for (Tag vertex : vertices) {
    bool passes;
    if (Vertex::PassesPrecisionCheck(vertex, passes, /*widen=*/false) == 0 && passes)
      Vertex::OptimisePrecisionTo(vertex, tolerance, /*widen=*/false, /*allow_set=*/false);
  }
}

// The old surface is detached but not deleted, since it goes back on if the new one is refused. A
// null `sense` keeps the sense the face had.
int ExchangeSurface(Tag face, Tag surf, const QK_LOGICAL_t* sense, bool delete_old) {
  Tag old;
  QK_LOGICAL_t old_sense = QK_LOGICAL_true;
  if (int code = Face::AskOrientedSurf(face, old, old_sense)) return code;
  if (int code = Topol::DetachGeom(face, /*delete_geometry=*/false)) return code;
  if (int code = Face::AttachSurf(face, surf, IsTrue(sense ? *sense : old_sense))) {
    Face::AttachSurf(face, old, IsTrue(old_sense));
    return code;
  }
  // A face may be given the surface it already has, which must then survive.
  if (delete_old && old != surf) Geom::DeleteIfNoOwners(old);
  return QK_ERROR_none;
}

}  // namespace

bool ReplaceFaceSurface(Tag face, Tag surf, double tolerance, int& result, bool sense,
                        const FaceSurfaceChoices& choices) {
  // The override comes first, so that the vertices are optimised to the tolerance the replacement
  // uses.
  tolerance = choices.override_tolerance.value_or(tolerance);
  if (choices.optimise_vertices)
    Face::OptimiseVertexPrecisions(face, tolerance, /*use_target=*/true);
  result = Face::ReplaceSurfInBox(
      face, surf, sense, tolerance,
      {.delete_on_failure = choices.delete_on_failure,
       .accept_partial = choices.tolerate_faulty_faces,
       .supply_curves = choices.tolerate_faulty_faces && !choices.withhold_retry,
       .smooth_edges = choices.smooth_edges,
       .smooth_angle = choices.smooth_angle,
       .merge_faces = choices.merge_faces,
       .check_face_face = choices.check_face_face});
  // Only kFaultyFaces needs a decision: it is a success when tolerated, and otherwise a failure
  // after which the new surface can be deleted.
  if (result != Face::kFaultyFaces) return result == 0;
  if (choices.tolerate_faulty_faces) return true;
  if (choices.delete_on_failure) QKOrDefault::Geom::DeleteIfUnused(surf);
  return false;
}

bool ReplaceFaceSurfacesChecked(std::span<const Tag> faces, std::span<const Tag> surfs,
                                double tolerance, std::span<const QK_LOGICAL_t> senses,
                                const FaceSurfacesChoices& choices) {
  tolerance = choices.override_tolerance.value_or(tolerance);
  if (choices.optimise_vertices) OptimiseVerticesOf(faces, tolerance);
  return Face::ReplaceSurfsEntry(faces, surfs, senses, tolerance,
                                 {.delete_on_failure = choices.delete_on_failure,
                                  .accept_partial = choices.accept_partial,
                                  .supply_curves = choices.accept_partial,
                                  .merge_faces = choices.merge_faces,
                                  .check_face_face = choices.check_face_face}) == 0;
}

bool FlipFaceSurfaceSense(Tag face, int version, bool delete_on_failure,
                          bool tolerate_faulty_faces) {
  constexpr double kFlipTolerance = 5e-8;
  Tag surf;
  bool sense;
  if (Face::AskOrientedSurfSense(face, surf, sense) != 0 || surf == kNullTag) return false;
  // A request for 30.1.3 still gets kLinearResolution; 5e-8 applies from 30.1.4 on.
  const double tolerance =
      VersionAtLeast(version, Release(30, 1, 4)) ? kFlipTolerance : kLinearResolution;
  const int code = Face::ReplaceSurfInBox(
      face, surf, !sense, tolerance,
      {.delete_on_failure = delete_on_failure, .accept_partial = tolerate_faulty_faces});
  return code == 0 || code == Face::kFaultyFaces;
}

int ReplaceFaceSurfaces(std::span<const Tag> faces, std::span<const Tag> surfs,
                        std::span<const QK_LOGICAL_t> senses, bool delete_old) {
  // `surfs`, and `senses` unless it is empty, must have an entry for each face. If the second of
  // three faces refuses, the third is still served and the second's code is returned.
  return LastErrorOfEach(faces.size(), [&](size_t i) {
    return ExchangeSurface(faces[i], surfs[i], senses.empty() ? nullptr : &senses[i], delete_old);
  });
}

int ReplaceFaceSurfacesUnchecked(std::span<const Tag> faces, std::span<const Tag> surfs,
                                 std::span<const QK_LOGICAL_t> senses, bool delete_old) {
  const ScopedGeometryChecksOff unchecked;
  return ReplaceFaceSurfaces(faces, surfs, senses, delete_old);
}

}  // namespace qmr
