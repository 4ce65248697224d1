/*
 * Reads the position, faces and edge ends of a vertex, and replaces its point, handing back the
 * first kernel code that is not 0.
 */
#include "core/kernel/vertex.h"

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "qk/attachment.h"
#include "qk/curve_forms.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Vertex {

int AskPosition(Tag vertex, Vector3& position) {
  Tag point;
  QK_POINT_sf_t form{};
  int code = AskValue(point, QK_VERTEX_ask_point, vertex);
  if (code == QK_ERROR_none) code = AskValue(form, QK_POINT_ask, point);
  // Written after a failure too, so the code must be tested before the position is used.
  position = form.position;
  return code;
}

int AskFaces(Tag vertex, std::vector<Tag>& faces) { return AskList(faces, QK_VERTEX_ask_faces, vertex); }

int AskOrientedEdgeList(Tag vertex, std::vector<Tag>& edges, std::vector<QK_LOGICAL_t>& senses) {
  KernelArray<QK_LOGICAL_t> flags;
  const auto ask = [&](Tag of, int* count, Tag** tags) { return QK_VERTEX_ask_oriented_edges(of, count, tags, flags.out()); };
  const int code = AskList(edges, ask, vertex);
  // The kernel gives one count for both arrays, so the flags are measured by the number of edges.
  senses.assign(flags.data(), flags.data() + edges.size());
  return code;
}

int AttachPoint(Tag vertex, Tag point) {
  Tag old_point;
  if (int code = AskValue(old_point, QK_VERTEX_ask_point, vertex)) return code;
  if (old_point != kNullTag) {
    // The old point must be off the vertex before it is deleted.
    if (int code = QK_TOPOL_detach_geom(vertex)) return code;
    if (int code = DeleteEntity(old_point)) return code;
  }
  return QK_VERTEX_attach_points(1, &vertex, &point);
}

}  // namespace qmr::ToQKApi::Vertex
