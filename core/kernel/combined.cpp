// The members of one kernel class that are made from those of others.
#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi {
namespace {

// Answers questions about fins, vertices, edges, faces and surfaces, and splits edges, by chaining
// calls of several kernel classes. Most paths first go from the entity to its edge or curve and
// then ask that. Both ways of splitting at a fin share SplitFin, which takes the actual split as a
// callback. Outputs are generally preset, so that a chain that breaks off early leaves a known
// value; this constant is the one for an edge's length.
constexpr double kUnknownEdgeLength = -2000.0;
constexpr int kLengthChordPoints = 25;

// Splits the fin's edge by `split(edge, new_vertex, new_edge)`. The new edge takes the end of the
// old.
int SplitFin(Tag fin, Tag& new_vertex, Tag& adjacent_fin, const auto& split) {
  new_vertex = adjacent_fin = kNullTag;
  Tag edge, vertex, new_edge;
  if (int code = Fin::AskEdge(fin, edge)) return code;
  // A split that fails part way may have named a vertex; the caller hears of it only on success.
  if (int code = split(edge, vertex, new_edge)) return code;
  new_vertex = vertex;
  // A vertex without a new edge means that nothing was divided. The vertex is reported, the
  // adjacent fin stays null, and the call succeeds.
  if (new_edge == kNullTag) return QK_ERROR_none;
  bool positive;
  if (int code = Fin::IsPositive(fin, positive)) return code;
  // The new edge lies at the old edge's end. A fin that runs with the edge reaches that end last,
  // so the new fin follows it in the loop; a fin that runs against it starts there, so the new fin
  // comes before it.
  return Fin::AskNeighbourInLoop(fin, /*next=*/positive, adjacent_fin);
}

bool IsBare(int (*ask_geometry)(Tag, Tag&), Tag topol) {
  Tag geom = kNullTag;
  // A failed inquiry counts as not bare, so DetachAllGeom cannot take an error for success.
  return ask_geometry(topol, geom) == QK_ERROR_none && geom == kNullTag;
}

}  // namespace

int Fin::AskPrecisionAt(Tag fin, const Vector3& position, double& precision) {
  precision = QK_EXACT_PRECISION;
  Tag edge;
  const int code = AskEdge(fin, edge);
  // Without an edge the precision stays at QK_EXACT_PRECISION, and the code is that of AskEdge.
  return edge == kNullTag ? code : Edge::AskPrecisionAtPosition(edge, position, precision);
}

int Fin::IsVertexWithinEdgeTolerance(Tag fin, Tag vertex, bool& within) {
  within = false;
  Vector3 position;
  double vertex_precision = QK_EXACT_PRECISION, edge_precision;
  Tag edge;
  if (int code = Vertex::AskPositionAndPrecision(vertex, position, vertex_precision)) return code;
  if (int code = AskEdge(fin, edge)) return code;
  if (int code = AskEdgePrecision(fin, edge_precision)) return code;
  QKRangeResult nearest;
  const int code =
      Topol::RangeVectorWithin(edge, position, vertex_precision + edge_precision, &nearest);
  within = code == QK_ERROR_none;
  return code;
}

int Fin::ImprintPosition(Tag fin, const Vector3& position, Tag& new_vertex, Tag& adjacent_fin) {
  return SplitFin(fin, new_vertex, adjacent_fin, [&](Tag edge, Tag& vertex, Tag& new_edge) {
    return Edge::ImprintPosition(edge, position, vertex, new_edge);
  });
}

int Fin::ImprintVertex(Tag fin, const Vector3& position, double tolerance, Tag& new_vertex,
                       Tag& adjacent_fin) {
  // Differs from ImprintPosition in passing a tolerance to the split; the handling of the fin is
  // the same.
  return SplitFin(fin, new_vertex, adjacent_fin, [&](Tag edge, Tag& vertex, Tag& new_edge) {
    return Edge::SplitAtPosition(edge, position, tolerance, vertex, new_edge);
  });
}

int Vertex::AskFinsAndSenses(Tag vertex, std::vector<Tag>& fins, std::vector<bool>& ends_here) {
  fins.clear();
  ends_here.clear();
  std::vector<Tag> edges;
  std::vector<bool> edge_ends_here;
  if (int code = AskOrientedEdgesAndSenses(vertex, edges, edge_ends_here)) return code;
  for (size_t i = 0; i < edges.size(); ++i) {
    std::vector<Tag> edge_fins;
    std::vector<bool> positive;
    if (int code = Edge::AskFinsAndSenses(edges[i], edge_fins, positive)) {
      // Drops what earlier edges gave, so that a caller gets either the full lists or empty ones.
      fins.clear();
      ends_here.clear();
      return code;
    }
    fins.insert(fins.end(), edge_fins.begin(), edge_fins.end());
    // A fin ends at the vertex when it runs with an edge that ends there, or against an edge that
    // starts there. Both are cases of the two flags being equal. An edge that is listed twice adds
    // its fins twice, once for each entry.
    for (bool runs_with_edge : positive) ends_here.push_back(runs_with_edge == edge_ends_here[i]);
  }
  return QK_ERROR_none;
}

int Vertex::AskFinsWithEdgeSense(Tag vertex, std::vector<Tag>& fins) {
  fins.clear();
  std::vector<Tag> all;
  std::vector<bool> ends_here;
  const int code = AskFinsAndSenses(vertex, all, ends_here);
  for (size_t i = 0; i < all.size(); ++i) {
    // Picks the fins that end at the vertex, in whichever sense they run along their edges. After
    // a failure the source lists are empty, and so is the result.
    if (ends_here[i]) fins.push_back(all[i]);
  }
  return code;
}

int Edge::AnyFaceHasFault13804(Tag edge, bool& has_fault) {
  has_fault = false;
  std::vector<Tag> faces;
  if (int code = AskFaces(edge, faces)) return code;
  for (Tag face : faces) {
    bool found;
    if (int code = Face::HasFault13804(face, found)) return code;
    has_fault = found;
    // Stops at the first face with the fault. If an inquiry fails, the faces before it had none,
    // so the flag is still false.
    if (found) break;
  }
  return QK_ERROR_none;
}

int Edge::FindLength(Tag edge, double& length) {
  length = kUnknownEdgeLength;
  Tag curve;
  Interval interval;
  if (int code = AskCurveAndInterval(edge, curve, interval)) return code;
  const int code = Curve::FindLength(curve, interval, length);
  // The request is compared as a number, so a request for the latest behaviour does not estimate.
  const bool may_estimate =
      code == QK_ERROR_bad_parameter && RequestedBehaviourVersion() >= Release(30, 0);
  // The chords are tried only when the kernel answered QK_ERROR_bad_parameter and the requested
  // behaviour allows it. If the estimate fails too, the kernel's own code is returned.
  return may_estimate && ApproxCurveLengthByChords(curve, interval, length, kLengthChordPoints)
             ? QK_ERROR_none
             : code;
}

int Edge::FindMidPosition(Tag edge, Vector3& position) {
  position.x = 0;
  Tag curve;
  Interval interval;
  if (int code = AskCurveAndInterval(edge, curve, interval)) return code;
  return Curve::FindMidPoint(curve, interval, position);
}

int Face::SplitEdgesAtPosition(Tag face, const Vector3& position, double tolerance) {
  std::vector<Tag> edges;
  // Listed before any split, so the edges that the splits create are not tried in turn. The result
  // says only whether the edges could be listed.
  const int code = AskEdges(face, edges);
  for (Tag edge : edges) Edge::SplitAtPositionQuiet(edge, position, tolerance);
  return code;
}

int Face::DetachAllGeom(Tag face, bool delete_geometry) {
  Topol::DetachGeom(face, delete_geometry);
  std::vector<Tag> fins;
  AskFins(face, fins);
  for (Tag fin : fins) Topol::DetachGeom(fin, delete_geometry);

  // Success is judged by what is left, not by the codes of the detaching calls. The face must have
  // no surface and each fin no curve; a face without fins needs only the first.
  const bool bare = IsBare(AskSurf, face) &&
                    std::ranges::all_of(fins, [](Tag fin) { return IsBare(Fin::AskCurve, fin); });
  return bare ? QK_ERROR_none : QMR_ERROR_unsuitable_entity;
}

int Surf::AskUserTopols(Tag geom, std::vector<Tag>& topols) {
  if (int code = Geom::AskUsers(geom, topols)) return code;
  for (Tag& user : topols) {
    bool is_fin;
    if (int code = Fin::IsFin(user, is_fin)) return code;
    if (!is_fin) continue;
    Tag edge;
    if (int code = Fin::AskEdge(user, edge)) return code;
    // Replaces a fin by its edge in place, and keeps a fin that has none. Two fins of one edge
    // give that edge twice: a face and fins a and b of edge e become face, e, e. A failure part
    // way leaves the list partly converted.
    if (edge != kNullTag) user = edge;
  }
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi
