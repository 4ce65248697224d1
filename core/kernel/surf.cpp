/*
 * Answers questions about a surface's parameters, normals, box and faces. Periodicity, periods and
 * degenerate sides are all read from the record of QK_SURF_ask_params, each method judging its
 * tokens in its own way. The non-aligned box takes more work, as the kernel's answer is reordered
 * and made right-handed.
 */
#include "core/kernel/surf.h"

#include <algorithm>
#include <functional>

#include "core/frame/not_built_yet.h"
#include "core/kernel/conventions.h"
#include "qk/attachment.h"
#include "qk/surf.h"

namespace qmr::ToQKApi::Surf {

int AskPeriodicity(Tag surf, bool& u_periodic, bool& v_periodic, Interval* u_range, Interval* v_range) {
  u_periodic = v_periodic = false;
  QK_SURF_params_t params;
  if (int code = AskValue(params, QK_SURF_ask_params, surf)) return code;
  // Anything but QK_periodic_no counts here, whereas AskPeriods accepts QK_periodic_yes alone, so
  // the two can differ for one surface.
  u_periodic = params.u.periodic != QK_periodic_no;
  v_periodic = params.v.periodic != QK_periodic_no;
  if (u_range) *u_range = params.u.range;
  if (v_range) *v_range = params.v.range;
  return QK_ERROR_none;
}

int AskPeriods(Tag surf, bool& u_periodic, bool& v_periodic, double& u_period, double& v_period) {
  QK_SURF_params_t params;
  const int code = AskValue(params, QK_SURF_ask_params, surf);
  // The flags are written even on failure, while the periods then keep their old values.
  u_periodic = params.u.periodic == QK_periodic_yes;
  v_periodic = params.v.periodic == QK_periodic_yes;
  if (code != QK_ERROR_none) return code;
  u_period = u_periodic ? IntervalLength(params.u.range) : 0;
  v_period = v_periodic ? IntervalLength(params.v.range) : 0;
  return QK_ERROR_none;
}

int AskDegenerateSides(Tag surf, bool u_sides[2], bool v_sides[2], UVBox* box) {
  QK_SURF_params_t params;
  const int code = AskValue(params, QK_SURF_ask_params, surf);
  // `sides` is a pointer to the caller's array, so these writes reach the caller although the pair
  // is a copy.
  for (const auto& [sides, param] : {std::pair(u_sides, params.u), std::pair(v_sides, params.v)}) {
    sides[0] = param.low_bound == QK_bound_degenerate;
    sides[1] = param.high_bound == QK_bound_degenerate;
  }
  if (box && code == QK_ERROR_none) *box = UVBox::FromRanges(params.u.range, params.v.range);
  return code;
}

int ParameteriseVector(Tag surf, const Vector3& position, Vector2& uv) { return AskValue(uv, QK_SURF_parameterise_vector, surf, position); }

int EvalNormal(Tag surf, const Vector2& uv, Vector3& normal) {
  QK_VECTOR_t position;
  return AskValue(normal, QK_SURF_eval_with_normal, surf, uv, 0, 0, false, &position);
}

int EvalNormalAt(Tag surf, double u, double v, Vector3& normal) { return EvalNormal(surf, {u, v}, normal); }

int FindNonAlignedBox(Tag surf, const UVBox& range, Vector3* centre, std::array<Vector3, 3>* axes, std::array<double, 3>* sizes) {
  QK_VECTOR_t middle{}, directions[3] = {};
  double half[3] = {};
  const int code = CallOn(QK_SURF_find_non_aligned_box, surf, range, &middle, &directions[0], &half[0]);
  // Sorts indices rather than sizes, so that each axis stays with its length. Half sizes {1, 2, 4}
  // give the order 2, 1, 0 and full sizes 8, 4, 2.
  std::array order = {0, 1, 2};
  std::ranges::stable_sort(order, std::greater(), [&](int i) { return half[i]; });
  const auto [first, second, third] = order;

  if (centre) *centre = middle;
  if (sizes) *sizes = {2 * half[first], 2 * half[second], 2 * half[third]};
  if (axes) {
    auto& [x, y, z] = *axes = {directions[first], directions[second], directions[third]};
    // Reordering can turn the axes left-handed, as swapping the first and third does. Reversing
    // one restores the hand and leaves the box as it was, since it extends equally both ways from
    // its centre. The names refer to the caller's array, so the change is seen there.
    if (VectorDot(VectorCross(x, y), z) < 0) z = -z;
  }
  return code;
}

int IntersectInBox(Tag, Tag, const Box3&, std::vector<Tag>&) { NotBuiltYet("ToQKApi::Surf::IntersectInBox"); }

int AskFaces(Tag surf, std::vector<Tag>& faces) { return AppendList(faces, QK_SURF_ask_faces, surf); }

}  // namespace qmr::ToQKApi::Surf
