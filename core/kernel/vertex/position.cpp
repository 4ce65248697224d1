// Where a vertex is.
#include "core/kernel/conventions.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "qk/attachment.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Vertex {

int AskPoint(Tag vertex, Tag& point) { return CallOn(QK_VERTEX_ask_point, vertex, &point); }

int AskPosition(Tag vertex, Vector3& position) {
  Tag point = kNullTag;
  QK_POINT_sf_t form{};
  int code = AskPoint(vertex, point);
  if (code == QK_ERROR_none) code = AskValue(form, QK_POINT_ask, point);
  // Written in every case: when the point cannot be asked, the caller gets the position of the
  // empty form.
  position = form.position;
  return code;
}

int AskPositionAndPrecision(Tag vertex, Vector3& position, double& precision) {
  // Cleared first, because a failure to get the precision returns before AskPosition can write it.
  position = {};
  if (int code = AskValue(precision, QK_VERTEX_ask_precision, vertex)) return code;
  return AskPosition(vertex, position);
}

int AskPositions(std::span<const Tag> vertices, std::vector<Vector3>& positions) {
  const int code = AppendEach(positions, vertices, AskPosition);
  // This also drops positions that the list held before the call.
  if (code != QK_ERROR_none) positions.clear();
  return code;
}

int AttachPoint(Tag vertex, Tag point) {
  Tag old_point = kNullTag;
  if (int code = AskPoint(vertex, old_point)) return code;
  // A vertex without a point has nothing to detach or delete, and goes straight to the attaching.
  if (old_point != kNullTag) {
    if (int code = QK_TOPOL_detach_geom(vertex)) return code;
    if (int code = DeleteEntity(old_point)) return code;
  }
  return QK_VERTEX_attach_points(1, &vertex, &point);
}

int MovePoint(Tag vertex, const Vector3& position) {
  Tag point;
  if (int code = MakePoint(position, point)) return code;
  const int code = AttachPoint(vertex, point);
  // A new point that could not be attached belongs to no vertex, so it is deleted here. The caller
  // still gets the code of the attaching.
  if (code != QK_ERROR_none) DeleteEntity(point);
  return code;
}

int IsNearPosition(Tag vertex, const Vector3& position, bool& near, double tolerance) {
  near = false;
  double precision = QK_EXACT_PRECISION, distance;
  if (int code = AskPrecision(vertex, precision)) return code;
  // The distance has no value unless the first test holds, so the order matters. With precision
  // 0.01 and tolerance 0.02, a distance of 0.03 leaves about 0, which is below the resolution and
  // counts as near.
  near = VertexPointDistance(vertex, position, distance) &&
         distance - (precision + tolerance) < kLinearResolution;
  return QK_ERROR_none;
}

int AreWithinPrecisions(Tag vertex_1, Tag vertex_2, bool& within, double extra) {
  // A vertex is within reach of itself, even when it has no point to ask for.
  within = vertex_1 == vertex_2;
  if (within) return QK_ERROR_none;
  Vector3 position_1, position_2;
  double precision_1, precision_2;
  if (int code = AskPositionAndPrecision(vertex_1, position_1, precision_1)) return code;
  if (int code = AskPositionAndPrecision(vertex_2, position_2, precision_2)) return code;
  // Squares are compared to spare a root: precisions 0.1 and 0.2 with 0.2 extra give 0.25, and a
  // distance of 0.4 passes with 0.16. The sum must not be negative, since squaring loses its sign.
  within =
      VectorDistanceSquared(position_1, position_2) <= Square(precision_1 + precision_2 + extra);
  return QK_ERROR_none;
}

int LiesOnSurfaceDegeneracy(Tag vertex, Tag face, bool& on_degeneracy) {
  on_degeneracy = false;
  Tag surf;
  std::vector<Vector3> poles;
  if (Face::AskSurf(face, surf) || Surf::AskDegeneratePoints(surf, poles)) return QK_ERROR_none;
  for (const Vector3& pole : poles) {
    // IsNearPosition resets its output, so without this test a later pole would wipe out a hit.
    if (!on_degeneracy) IsNearPosition(vertex, pole, on_degeneracy, QK_EXACT_PRECISION);
  }
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Vertex
