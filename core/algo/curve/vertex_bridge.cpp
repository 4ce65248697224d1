#include "core/algo/curve/vertex_bridge.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/algo/curve/curve_fitting.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Where the curve of an edge stops short of the vertex.
struct Abutment {
  Tag edge = kNullTag;
  bool at_end = false;
  Vector3 point, heading;  // The heading is out of the edge.
};

bool FindAbutments(Tag vertex, std::array<Abutment, 2>& abutments) {
  std::vector<Tag> edges;
  std::vector<bool> ends_here;
  if (Vertex::AskOrientedEdges(vertex, edges, &ends_here) != 0 || edges.size() != abutments.size())
    return false;
  for (int i : {0, 1}) {
    auto& [edge, at_end, point, heading] = abutments[i];
    edge = edges[i];
    at_end = ends_here[i];
    if (Edge::AskEndPositionAndTangent(edge, at_end, /*normalise=*/true, point, heading) != 0)
      return false;
    if (!at_end) heading = -heading;
  }
  return true;
}

// The inner control point next to `from`. It carries the edge on, unless that leads away from the
// other side, and stays in a slim tube round the chord.
Vector3 Handle(const Abutment& from, const Vector3& to) {
  constexpr double kLeastAlignment = 0.3;
  const double gap = VectorDistance(from.point, to);
  const Vector3 across = VectorUnit(to - from.point);
  const Vector3 heading = VectorDot(from.heading, across) < kLeastAlignment ? across : from.heading;
  double length = gap / 3;
  Vector3 entry, exit;
  if (LineCylinderIntersect(from.point, heading, from.point, across, gap / 6, entry, exit))
    length = std::min(length, VectorDistance(from.point, exit));
  return from.point + length * heading;
}

bool InsertBridge(Tag vertex, Tag surf, const Abutment& first, const Abutment& second,
                  double tolerance, int version) {
  constexpr int kSamples = 20;
  const std::array control{first.point, Handle(first, second.point), Handle(second, first.point),
                           second.point};
  Tag curve, new_vertex, bridge;
  // The bridge runs over the whole of its curve, on whatever parameters the fit gave it: a fit
  // through points need not run over (0, 1).
  Interval range;
  if (!FitSPCurveToBezier(surf, control, tolerance, version, curve, kSamples) ||
      Curve::AskInterval(curve, range) != 0 ||
      Edge::EulerSplit(first.edge, first.at_end, new_vertex, bridge) != 0 ||
      Edge::AttachCurveWithRecord(bridge, curve, first.at_end, range, /*check_vertices=*/false,
                                  /*check_geometry=*/false) != 0 ||
      Vertex::SetPrecision(vertex, second.point, tolerance) != 0 ||
      Vertex::SetPrecision(new_vertex, first.point, tolerance) != 0)
    return false;
  for (Tag end : {vertex, new_vertex})
    Vertex::OptimisePrecision(end, /*widen=*/false, /*allow_set=*/false);
  bool fins_touch;
  return Edge::AnyFaceHasFault13804(bridge, fins_touch) == 0 && !fins_touch;
}

}  // namespace

bool BridgeTolerantVertexGap(Tag vertex, double tolerance, int version) {
  constexpr double kLeastPrecisionRatio = 20;
  double precision;
  std::vector<Tag> faces;
  std::array<Abutment, 2> abutments;
  Tag surf;
  if (Vertex::AskPrecision(vertex, precision) != 0 ||
      precision < kLeastPrecisionRatio * tolerance || Vertex::AskFaces(vertex, faces) != 0 ||
      faces.size() != 1 || !FindAbutments(vertex, abutments) ||
      Face::AskSurf(faces.front(), surf) != 0)
    return false;
  ScopedMark mark;
  return mark.KeepIf(InsertBridge(vertex, surf, abutments[0], abutments[1], tolerance, version));
}

}  // namespace qmr
