// Putting a vertex into an edge.
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/euler.h"

namespace qmr::ToQKApi::Edge {

int ImprintPoint(Tag edge, Tag point) {
  Tag new_vertex, new_edge;
  return ImprintPointSplit(edge, point, new_vertex, new_edge);
}

int ImprintPointSplit(Tag edge, Tag point, Tag& new_vertex, Tag& new_edge) {
  new_vertex = kNullTag;
  return AskValue(new_edge, QK_EDGE_imprint_point, edge, point, &new_vertex);
}

// Makes a point at the position and imprints that. Both outputs are null if no point can be made.
int ImprintPosition(Tag edge, const Vector3& position, Tag& new_vertex, Tag& new_edge) {
  new_vertex = new_edge = kNullTag;
  Tag point;
  if (int code = CreatePointFromVector(position, point)) return code;
  const int code = ImprintPointSplit(edge, point, new_vertex, new_edge);
  // After a failure the point is still ours and would be left over; after a success it must stay,
  // as the imprint has used it.
  if (code != QK_ERROR_none) DeleteEntity(point);
  return code;
}

// Without `keep_direction` the edge is reversed for the imprint alone, then it and any new edge
// are turned back.
int ImprintPositionOriented(Tag edge, const Vector3& position, bool keep_direction, Tag& new_vertex,
                            Tag& new_edge) {
  if (keep_direction) return ImprintPosition(edge, position, new_vertex, new_edge);
  new_vertex = new_edge = kNullTag;
  Tag point;
  // The point comes first, so a failure here leaves the edge unreversed.
  if (int code = CreatePointFromVector(position, point)) return code;
  if (int code = Reverse(edge)) {
    DeleteEntity(point);
    return code;
  }
  const int code = ImprintPointSplit(edge, point, new_vertex, new_edge);
  // Comes before the code is tested, so that a failed imprint gives the edge its direction back
  // too.
  Reverse(edge);
  if (code != QK_ERROR_none) {
    DeleteEntity(point);
    return code;
  }
  // An imprint can succeed without making a new edge, and then there is nothing to turn.
  if (new_edge != kNullTag) Reverse(new_edge);
  return code;
}

// Tries up to three ways: the nearest point of the edge, then a point between its fins, then the
// curve parameter. The code returned is that of the last way tried.
int SplitAtPosition(Tag edge, const Vector3& position, double tolerance, Tag& new_vertex,
                    Tag& new_edge) {
  new_vertex = new_edge = kNullTag;
  double precision;
  QKRangeResult nearest;
  if (int code = AskPrecision(edge, precision)) return code;
  // The edge's own precision widens the search: tolerance 0.01 and precision 0.002 accept a
  // position up to 0.012 away.
  if (int code = Topol::RangeVectorWithin(edge, position, tolerance + precision, &nearest))
    return code;
  int code = ImprintPosition(edge, nearest.position, new_vertex, new_edge);
  // The fins are searched from the position first asked for, not from the nearest point that has
  // just failed.
  if (code == QK_ERROR_not_on_curve)
    code = SplitAtPositionByFins(edge, position, tolerance, new_vertex, new_edge);
  // The request is compared as a number, so a request for the latest behaviour does not split.
  if (code != QK_ERROR_none && RequestedBehaviourVersion() >= Release(31, 0, 4))
    code = SplitAtParam(edge, nearest.parameters.u, &new_vertex, &new_edge);
  return code;
}

void SplitAtPositionQuiet(Tag edge, const Vector3& position, double tolerance) {
  Tag new_vertex, new_edge;
  SplitAtPosition(edge, position, tolerance, new_vertex, new_edge);
}

// An edge without fins returns no error and null outputs, so a caller has to look at `new_vertex`
// to know whether it was split.
int SplitAtPositionByFins(Tag edge, const Vector3& position, double tolerance, Tag& new_vertex,
                          Tag& new_edge) {
  new_vertex = new_edge = kNullTag;
  std::vector<Tag> fins;
  double precision;
  if (int code = AskFins(edge, fins)) return code;
  if (int code = AskPrecision(edge, precision); code || fins.empty()) return code;
  if (fins.size() > 2) fins.resize(2);
  std::vector<Vector3> places;
  for (Tag fin : fins) {
    QKRangeResult nearest;
    if (int code = Topol::RangeVectorWithin(fin, position, tolerance + precision, &nearest))
      return code;
    places.push_back(nearest.position);
  }
  // With one fin, front and back are the same place, which is its own midpoint. Two fins that
  // answer (1, 0, 0) and (1, 0, 0.002) give (1, 0, 0.001).
  return ImprintPosition(edge, PointMidpoint(places.front(), places.back()), new_vertex, new_edge);
}

// Either output may be a null pointer, and a failure writes to neither.
int SplitAtParam(Tag edge, double t, Tag* new_vertex, Tag* new_edge) {
  Tag vertex = kNullTag, rest = kNullTag;
  if (int code = CallOn(QK_EDGE_split_at_param, edge, t, &vertex, &rest)) return code;
  if (new_vertex) *new_vertex = vertex;
  if (new_edge) *new_edge = rest;
  return QK_ERROR_none;
}

int EulerSplit(Tag edge, bool new_at_end, Tag& new_vertex, Tag& new_edge) {
  return CallOn(QK_EDGE_euler_split, edge, new_at_end, &new_vertex, &new_edge);
}

}  // namespace qmr::ToQKApi::Edge
