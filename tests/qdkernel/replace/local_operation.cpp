/*
 * Runs the kernel's local operations on faces for the tests and builds the surfaces to hand them.
 * Replace works out a tag and a sense for each surface, then goes through RunLocal, which turns
 * the kernel's two result structures into a plain Outcome. SurfaceUnder reads the surface a face
 * lies on, and Shifted and SplineFormOf derive from such a surface the replacements that the tests
 * try.
 */
#include "tests/qdkernel/replace/local_operation.h"

#include "qdkernel/geom/fit/conversion.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/entity_of.h"

namespace support {

using namespace qk;

// The culprits and track types are copied into the Outcome before the two structures are freed, so
// the Outcome stays valid afterwards.
Outcome RunLocal(
    const std::function<QK_ERROR_code_t(QK_TOPOL_track_r_t*, QK_TOPOL_local_r_t*)>& operation) {
  QK_TOPOL_track_r_t tracking;
  QK_TOPOL_local_r_t result;
  const QK_ERROR_code_t code = operation(&tracking, &result);
  Outcome outcome{code, result.status, {result.topols, result.topols + result.n_topols}};
  for (int i = 0; i < tracking.n_track_records; ++i) {
    outcome.tracks.push_back(tracking.track_records[i].track);
  }
  EXPECT_OK(QK_TOPOL_track_r_f(&tracking));
  EXPECT_OK(QK_TOPOL_local_r_f(&result));
  return outcome;
}

Outcome Replace(const Tags& faces, const std::vector<SurfacePtr>& surfaces,
                const ReplaceChoices& choices) {
  Tags tags;
  std::vector<QK_LOGICAL_t> senses;
  Transaction creation;
  for (const SurfacePtr& surface : surfaces) {
    // The list of tags grows by one each round, so its size is the index of the current face.
    // Faces and surfaces must therefore pair up one to one.
    const Face face(faces[tags.size()]);
    const FacePoint inside = InteriorPoint(face).value();
    const Vec3 normal = surface->Normal(Nearest(*surface, inside.position).uv);
    // The sense is true where the surface's normal at the point nearest to the face's interior
    // point agrees with the face's: opposite unit normals give -1, hence false.
    senses.push_back(Dot(normal, FaceNormal(face, inside.uv)) > 0);
    tags.push_back(EntityOf(surface).tag());
  }
  creation.Keep();
  return RunLocal([&](auto* tracking, auto* result) {
    return QK_FACE_replace_surfs_3(static_cast<int>(faces.size()), faces.data(), tags.data(),
                                   senses.data(), kTolerance, &choices, tracking, result);
  });
}

SurfacePtr SurfaceUnder(Tag face) { return Face(face).surface().shared(); }

SurfacePtr Shifted(const SurfacePtr& surface, const Vec3& shift) {
  return AsSurface(surface->Transformed({.translation = shift}));
}

SurfacePtr SplineFormOf(Tag face, double fit) {
  const SurfacePtr surface = SurfaceUnder(face);
  UvBox box = DomainOf(Face(face))->box();
  // The face between the turns of a thread goes round more than once.
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface->range(direction);
    // A face that covers one and a half turns of a period of 2 pi has a box 3 pi long, which is
    // cut back to the surface's own interval.
    if (range.periodic && box[direction].length() > range.period()) box[direction] = range.interval;
  }
  const ConversionDemands demands =
      fit > 0 ? ConversionDemands{fit, {3, 3}, true, Continuity::kC2} : ConversionDemands{1e-8};
  return std::make_shared<BSurface>(ConvertSurface(*surface, box, demands).data);
}

int CountTolerantEdges(Tag topol) {
  return static_cast<int>(std::ranges::count_if(
      EdgesOf(topol), [](Tag edge) { return PrecisionOf(edge) > QK_EXACT_PRECISION; }));
}

}  // namespace support
