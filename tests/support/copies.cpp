/*
 * Moves bodies by transforming their geometry in place, and joins shifted copies of a received
 * model into one body. The move gathers the points, curves and surfaces attached to the body and
 * passes them to the kernel in a single call. The joining receives the model once per copy, moves
 * the later ones and merges them into the first with one boolean.
 */
#include "tests/support/copies.h"

#include <set>
#include <vector>

#include "qdkernel.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace support {

void Translate(QK_BODY_t body, double dx) { Translate(body, QK_VECTOR_t{dx, 0, 0}); }

void Translate(QK_BODY_t body, const QK_VECTOR_t& by) {
  // A set, because several faces or edges may share one geometry, which must be shifted once and
  // not once per user.
  std::set<QK_GEOM_t> geoms;
  for (QK_VERTEX_t vertex : VerticesOf(body)) {
    if (QK_POINT_t point = Ask(QK_VERTEX_ask_point, vertex)) geoms.insert(point);
  }
  for (QK_EDGE_t edge : EdgesOf(body)) {
    if (QK_CURVE_t curve = Ask(QK_EDGE_ask_curve, edge)) geoms.insert(curve);
  }
  // An SP-curve lies in its surface's parameters, so it goes where the surface goes.
  for (QK_FIN_t fin : FinsOf(body)) {
    const QK_CURVE_t curve = Ask(QK_FIN_ask_curve, fin);
    if (curve && ClassOf(curve) != QK_CLASS_spcurve) geoms.insert(curve);
  }
  for (QK_FACE_t face : FacesOf(body)) {
    if (QK_SURF_t surf = Ask(QK_FACE_ask_surf, face)) geoms.insert(surf);
  }
  QK_TRANSF_sf_t form{{{1, 0, 0, by.x}, {0, 1, 0, by.y}, {0, 0, 1, by.z}, {0, 0, 0, 1}}};
  QK_TRANSF_t shift = QK_ENTITY_null;
  QK_GEOM_transform_2_o_t options = QK_GEOM_transform_2_o_default();
  options.copy = QK_LOGICAL_false;
  const std::vector<QK_GEOM_t> given(geoms.begin(), geoms.end());
  std::vector<QK_GEOM_t> moved(given.size());
  QK_TRANSF_create(&form, &shift);
  QK_GEOM_transform_2(static_cast<int>(given.size()), given.data(), shift, &options, moved.data());
}

QK_BODY_t ReceiveCopies(const char* model, int copies, double spacing) {
  return ReceiveCopies(model, copies, QK_VECTOR_t{spacing, 0, 0});
}

QK_BODY_t ReceiveCopies(const char* model, int copies, const QK_VECTOR_t& step) {
  const QK_BODY_t body = ReceiveModel(model);
  std::vector<QK_BODY_t> others;
  // The first body stays in place as copy 0. With three copies and a step of 5, the others move by
  // 5 and 10.
  for (int i = 1; i < copies; ++i) {
    others.push_back(ReceiveModel(model));
    Translate(others.back(), QK_VECTOR_t{i * step.x, i * step.y, i * step.z});
  }
  if (!others.empty()) {
    const QK_BODY_boolean_o_t options = QK_BODY_boolean_o_default();
    QK_boolean_r_t result{};
    QK_BODY_boolean_2(body, static_cast<int>(others.size()), others.data(), &options, nullptr,
                      &result);
    QK_boolean_r_f(&result);
  }
  return body;
}

}  // namespace support
