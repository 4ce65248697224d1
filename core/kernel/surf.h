// Surfaces of any class. conventions.h says what all wrappers do alike.
#pragma once

#include <array>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr::ToQKApi::Surf {

// ---- The parameters. Ranges, boxes and periods are written only on success. ----

// A direction that wraps round with a crease counts as periodic here.
int AskPeriodicity(Tag surf, bool& u_periodic, bool& v_periodic, Interval* u_range = nullptr, Interval* v_range = nullptr);

// Here it does not. The period of a direction that has none is 0.
int AskPeriods(Tag surf, bool& u_periodic, bool& v_periodic, double& u_period, double& v_period);

// Which of the low and the high side of each direction are single points.
int AskDegenerateSides(Tag surf, bool u_sides[2], bool v_sides[2], UVBox* box = nullptr);

// QK_ERROR_not_on_surface for a position that is off it.
int ParameteriseVector(Tag surf, const Vector3& position, Vector2& uv);

// ---- Shape ----

// The unit natural normal.
int EvalNormal(Tag surf, const Vector2& uv, Vector3& normal);
int EvalNormalAt(Tag surf, double u, double v, Vector3& normal);

// A close box round the surface over `range`: right-handed unit axes and the full size along each,
// largest first.
int FindNonAlignedBox(Tag surf, const UVBox& range, Vector3* centre, std::array<Vector3, 3>* axes, std::array<double, 3>* sizes);

// New curves for the branches of the intersection that enter the box.
int IntersectInBox(Tag surf_1, Tag surf_2, const Box3& box, std::vector<Tag>& curves);

// ---- The topology that uses a surface ----

// Appends them.
int AskFaces(Tag surf, std::vector<Tag>& faces);

}  // namespace qmr::ToQKApi::Surf
