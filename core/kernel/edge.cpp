/*
 * Answers questions about an edge's faces, fins, vertices, type, precision and curve by handing
 * its tag to the kernel, and splits an edge at a point. The shared helpers turn away a null edge
 * and pass the kernel's code back. AskValue presets just the one output that it passes last, so
 * functions with more outputs clear the others themselves. No state is kept here between calls.
 */
#include "core/kernel/edge.h"

#include "core/kernel/conventions.h"
#include "qk/topology.h"
#include "core/frame/not_built_yet.h"
#include "qk/topology_edit.h"

namespace qmr::ToQKApi::Edge {

int AskFaces(Tag edge, std::vector<Tag>& faces) { return AskList(faces, QK_EDGE_ask_faces, edge); }

int AskOtherVertex(Tag edge, Tag vertex, Tag& other) {
  other = kNullTag;
  Tag ends[2] = {};
  if (int code = CallOn(QK_EDGE_ask_vertices, edge, &ends[0])) return code;
  // With ends 5 and 9, vertex 5 gives 9, and vertex 7, which is on neither end, gives 5.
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
  // The preset type says nothing after a failure, so the code is tested first to make the answer
  // true.
  is_open = code != QK_ERROR_none || type.vertex_type == QK_EDGE_type_open;
  return code;
}

int AskCurveOrFinCurve(Tag edge, Tag& curve) {
  const int code = AskValue(curve, QK_EDGE_ask_curve, edge);
  // Success with a null curve marks a tolerant edge, whose geometry lies on its fins.
  if (code != QK_ERROR_none || curve != kNullTag) return code;
  Tag fin;
  AskValue(fin, QK_EDGE_ask_first_fin, edge);
  return QK_FIN_ask_curve(fin, &curve);
}

int CountFaces(Tag edge, int& count) { return AskCount(count, QK_EDGE_ask_faces, edge); }

int AskFins(Tag edge, std::vector<Tag>& fins) { return AskList(fins, QK_EDGE_ask_fins, edge); }

int AskVertices(Tag edge, Tag vertices[2]) {
  vertices[0] = vertices[1] = kNullTag;
  return CallOn(QK_EDGE_ask_vertices, edge, vertices);
}

int AskVertexPair(Tag edge, Tag& start, Tag& end) {
  Tag vertices[2];
  const int code = AskVertices(edge, vertices);
  // Copied whatever the code, since AskVertices has nulled both before asking.
  start = vertices[0];
  end = vertices[1];
  return code;
}

int AskCurve(Tag edge, Tag& curve) { return AskValue(curve, QK_EDGE_ask_curve, edge); }

int AskCurveAndInterval(Tag edge, Tag& curve, Interval& interval) {
  bool same_sense;
  return AskCurveIntervalAndSense(edge, curve, interval, same_sense);
}

int AskCurveIntervalAndSense(Tag edge, Tag& curve, Interval& interval, bool& same_sense) {
  curve = kNullTag;
  interval = {};
  QK_CLASS_t curve_class;
  QK_VECTOR_t ends[2];
  QK_LOGICAL_t sense;
  // The sense comes last in the kernel's outputs, so the others travel as arguments; the class and
  // end points are dropped.
  const int code = AskValue(sense, QK_EDGE_ask_geometry, edge, true, &curve, &curve_class, &ends[0], AsKernel(&interval));
  if (code == QK_ERROR_none) same_sense = IsTrue(sense);
  return code;
}

int ImprintPointSplit(Tag edge, Tag point, Tag& new_vertex, Tag& new_edge) {
  new_vertex = kNullTag;
  return AskValue(new_edge, QK_EDGE_imprint_point, edge, point, &new_vertex);
}

int SetPrecision(Tag, double, bool) { NotBuiltYet("ToQKApi::Edge::SetPrecision"); }

int ResetPrecision(Tag) { NotBuiltYet("ToQKApi::Edge::ResetPrecision"); }

int FindDeviation(Tag, Tag, double&, bool, double, double*, bool*) { NotBuiltYet("ToQKApi::Edge::FindDeviation"); }

}  // namespace qmr::ToQKApi::Edge
