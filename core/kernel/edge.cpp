#include "core/kernel/edge.h"

#include "core/kernel/conventions.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Edge {

int AskFaces(Tag edge, std::vector<Tag>& faces) { return AskList(faces, QK_EDGE_ask_faces, edge); }

int AskOtherVertex(Tag edge, Tag vertex, Tag& other) {
  other = kNullTag;
  Tag ends[2] = {};
  if (int code = CallOn(QK_EDGE_ask_vertices, edge, &ends[0])) return code;
  if (ends[0] != vertex || ends[1] != vertex) other = ends[0] != vertex ? ends[0] : ends[1];
  return QK_ERROR_none;
}

int AskPrecision(Tag edge, double& precision) {
  return AskValue(precision, QK_EDGE_ask_precision, edge);
}

int HasTypeToken(Tag edge, bool& is_laminar) {
  QK_EDGE_type_t type;
  const int code = AskValue(type, QK_EDGE_ask_type, edge);
  is_laminar = type.fins_type == QK_EDGE_type_laminar;
  return code;
}

int HasFirstTypeToken3650(Tag edge, bool& is_open) {
  QK_EDGE_type_t type;
  const int code = AskValue(type, QK_EDGE_ask_type, edge);
  is_open = code != QK_ERROR_none || type.vertex_type == QK_EDGE_type_open;
  return code;
}

int AskCurveOrFinCurve(Tag edge, Tag& curve) {
  const int code = AskValue(curve, QK_EDGE_ask_curve, edge);
  if (code != QK_ERROR_none || curve != kNullTag) return code;
  Tag fin;
  AskValue(fin, QK_EDGE_ask_first_fin, edge);
  return QK_FIN_ask_curve(fin, &curve);
}

}  // namespace qmr::ToQKApi::Edge
