/*
 * Answers questions about the working surface: points, normals, parameters, size, class and
 * faults. Each method asks the kernel afresh through the working tag and stores nothing, so the
 * answers follow a repair as soon as it replaces that tag.
 */
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/qd/qd_geom.h"
#include "qk/surf.h"

namespace qmr {

using namespace ToQKApi;

bool QD_Surf::Eval(const Vector2& uv, Vector3& position) const {
  position = {};
  return Surf::EvalAt(working_tag_, uv.u, uv.v, position) == 0;
}

// The outputs are written only on success, unlike in Eval, which resets the position before it
// asks.
bool QD_Surf::EvalWithNormal(const Vector2& uv, Vector3& position, Vector3& normal) const {
  Vector3 point, direction;
  if (Surf::EvalWithNormalAt(working_tag_, uv.u, uv.v, point, direction) != 0) return false;
  position = point;
  normal = Vec3Normalised(direction);
  return true;
}

// The answer is the nearest place on the surface, however far away the position is. `uv` is
// written even when the result is false.
bool QD_Surf::ParamOfPoint(const Vector3& position, Vector2& uv) const {
  QKRangeResult nearest;
  const bool found = Geom::RangeVector(working_tag_, position, &nearest) == 0;
  uv = nearest.parameters;
  return found;
}

bool QD_Surf::FindNonAlignedBox(double& size) const {
  UVBox range;
  QK_VECTOR_t centre, axes[3];
  double half_extents[3];
  if (Surf::AskUVBox(working_tag_, range) != 0 ||
      CallOn(QK_SURF_find_non_aligned_box, working_tag_, range, &centre, &axes[0],
             &half_extents[0]) != 0)
    return false;
  // The length of the vector of the three extents: 3, 4 and 12 give 13.
  size = VectorLength({half_extents[0], half_extents[1], half_extents[2]});
  return true;
}

bool QD_Surf::IsQuadric() const {
  QK_CLASS_t surf_class;
  AskClass(working_tag_, surf_class);
  return surf_class == QK_CLASS_plane || surf_class == QK_CLASS_cyl ||
         surf_class == QK_CLASS_cone || surf_class == QK_CLASS_sphere;
}

// Only the first record decides: when it reports a self-intersection or a degeneracy the answer is
// false, whatever follows it. No records also means false.
bool QD_Surf::HasFaultyData() const {
  std::vector<CheckRecord> faults;
  Check(faults);
  return !faults.empty() && faults.front().state != QK_check_self_intersecting &&
         faults.front().state != QK_check_degenerate;
}

}  // namespace qmr
