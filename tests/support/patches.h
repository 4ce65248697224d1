// One tilted patch of each analytic class, of the size of a real part's faces.
#pragma once

#include <ostream>

#include "core/kernel/surf.h"
#include "core/simplify/surf_fit/surface_form.h"
#include "qk/debug.h"
#include "tests/support/inquiries.h"
#include "tests/support/vector_matchers.h"

namespace qmr {

// A recipe, not a surface: Create makes a new kernel surface on each call. The constants below
// fill the fields by position, so the order of the members must not change.
struct Patch {
  AnalyticSurfForm Form() const {
    AnalyticSurfForm form;
    // The axis may have any length, as the default (1, 2, 3) does, because it is made a unit
    // vector here.
    MakeSurfaceForm(
        {{}, surf_class, {0.1, -0.2, 0.05}, VectorUnit(axis), radius, major_radius, half_angle},
        form);
    return form;
  }
  Tag Create() const {
    Tag surf = kNullTag;
    EXPECT_TRUE(CreateAnalyticSurface(Form(), surf));
    return surf;
  }
  // Samples n by n points over the patch's box, on a surface created for this call; one that the
  // caller made from the same patch has the same form.
  std::vector<Vector3> Grid(int n) const {
    std::vector<Vector3> points;
    EXPECT_OK(ToQKApi::Surf::EvalGrid(Create(), n, n, box, points));
    return points;
  }

  const char* name;
  QK_CLASS_t surf_class;
  UVBox box;
  double radius = 0, major_radius = 0, half_angle = 0;
  Vector3 axis{1, 2, 3};
};

inline void PrintTo(const Patch& patch, std::ostream* out) { *out << patch.name; }

inline const Patch kPlane{"plane", QK_CLASS_plane, {0, 0, 0.03, 0.02}};
inline const Patch kCylinder{"cylinder", QK_CLASS_cyl, {0.2, 0, 1.9, 0.03}, 0.01};
inline const Patch kCone{"cone", QK_CLASS_cone, {0.2, 0, 1.9, 0.02}, 0.01, 0, kPi / 6};
inline const Patch kSphere{"sphere", QK_CLASS_sphere, {0.2, 0.1, 1.5, 1.1}, 0.01};
// The tube's radius comes before the major radius: 0.005 about a circle of 0.02.
inline const Patch kTorus{"torus", QK_CLASS_torus, {0.2, 0.1, 1.5, 1.6}, 0.005, 0.02};
inline const Patch kPatches[] = {kPlane, kCylinder, kCone, kSphere, kTorus};

// The point need not lie on the surface, since the normal is taken at the parameters nearest to
// it.
inline Vector3 NormalNear(Tag surf, const Vector3& point) {
  Vector2 uv;
  Vector3 normal;
  EXPECT_OK(ToQKApi::Surf::FindNearestParams(surf, point, uv.u, uv.v));
  EXPECT_OK(ToQKApi::Surf::EvalNormal(surf, uv, normal));
  return normal;
}

inline int CountEntities() {
  QK_DEBUG_counts_t counts;
  EXPECT_OK(QK_DEBUG_ask_counts(&counts));
  return counts.n_entities;
}

}  // namespace qmr
