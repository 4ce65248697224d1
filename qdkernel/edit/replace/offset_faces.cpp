/*
 * Offsets faces by finding a parallel surface for each and handing the lot to ReplaceSurfaces,
 * which refits the boundaries. Where the exact parallel has faults, a fitted B-surface is used
 * instead if it stays close enough. The whole change runs in one transaction, kept only if the
 * replacement changed the model, so a face without a usable parallel leaves nothing behind.
 */
#include "qdkernel/edit/replace/offset_faces.h"

#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/fit/surface_fit.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/parallel_surface.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/entity_of.h"

namespace qk {
namespace {

constexpr double kFitShareOfDistance = 0.1;

// The true offset of a creased surface has cracks, so a smooth one stands in for it.
SurfacePtr SoundParallel(const Surface& surface, double distance) {
  SurfacePtr parallel = ParallelSurface(Share(surface), distance);
  if (!parallel || FaultsOf(*parallel, Scrutiny::kData).empty()) return parallel;
  // An offset by 2 lets the fit stray by 0.2. Beyond that the answer is null, which fails the
  // face.
  const double tolerance = kFitShareOfDistance * std::abs(distance);
  const auto direction = [&](int d) {
    return FitDirection{.probes = ProbeParameters(surface, d, surface.uv_box(), 1),
                        .periodic = surface.range(d).periodic};
  };
  SurfaceFit fit = FitFunction([&](Vec2 uv) { return parallel->Position(uv); },
                               {direction(kU), direction(kV)}, tolerance);
  return fit.deviation <= tolerance ? std::make_shared<BSurface>(std::move(fit.data)) : nullptr;
}

}  // namespace

ReplaceResult OffsetFaces(std::span<const Face> faces, std::span<const double> distances,
                          const ReplaceOptions& options) {
  Transaction attempt;
  // Faces that share a surface and move alike go on sharing one.
  std::map<std::pair<SurfaceEntity, double>, SurfaceEntity> moved;
  std::vector<Replacement> replacements;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const Face face = faces[i];
    // The surface of a reversed face points the other way, so a move of 3 along the face's normal
    // is one of -3 along the surface's.
    const double distance = face.sense() ? distances[i] : -distances[i];
    // The entry starts out null and is filled by the first face with this key. The distances must
    // be exactly equal for faces to share it.
    SurfaceEntity& surface = moved[{face.surface(), distance}];
    if (!surface) {
      const SurfacePtr parallel = SoundParallel(SurfaceOf(face), distance);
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
