#include "qdkernel/edit/replace/offset_faces.h"

#include "qdkernel/geom/surfaces/parallel_surface.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/entity_of.h"

namespace qk {

ReplaceResult OffsetFaces(std::span<const Face> faces, std::span<const double> distances,
                          const ReplaceOptions& options) {
  Transaction attempt;
  // Faces that share a surface and move alike go on sharing one.
  std::map<std::pair<SurfaceEntity, double>, SurfaceEntity> moved;
  std::vector<Replacement> replacements;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const Face face = faces[i];
    const double distance = face.sense() ? distances[i] : -distances[i];
    SurfaceEntity& surface = moved[{face.surface(), distance}];
    if (!surface) {
      const SurfacePtr parallel = ParallelSurface(Share(SurfaceOf(face)), distance);
      if (!parallel) return {{QK_local_failed, face}};
      surface = EntityOf(parallel);
    }
    replacements.push_back({face, surface, face.sense()});
  }
  ReplaceResult result = ReplaceSurfaces(replacements, options);
  if (result.changed_model()) attempt.Keep();
  return result;
}

}  // namespace qk
