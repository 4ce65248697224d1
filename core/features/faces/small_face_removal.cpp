/*
 * Removes a small face from a body, mostly by shrinking it to a single vertex. RemoveSmallFace
 * chooses a path by version and face class. The main path first refuses unsuitable faces and scans
 * the edges around the face, then changes the model under a mark, and keeps the collapse only if
 * the ball of the vertex that is left stays within limits. The scan also notes short edges and
 * small or sliver neighbours in the tiny-feature attributes of the face, before the model is
 * changed.
 */
#include "core/features/faces/small_face_removal.h"

#include <algorithm>

#include "core/algo/query/edge_queries.h"
#include "core/algo/query/lengths.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/narrow/lengths.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "qk/euler.h"
#include "qk/precision.h"
#include "qk/topology.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Face = ToQKApi::Face;
namespace Vertex = ToQKApi::Vertex;

// The answers of the variant of releases before 28.1.
constexpr int kLegacyRefused = 2;
constexpr int kLegacyFailed = kFailed;

constexpr double kSmoothEdgeAngle = 0.349066;  // 20 degrees
// Below this the face has no centre worth moving its vertex to.
constexpr double kNegligibleArea = 1e-16;
constexpr double kPrecisionRetryMargin = 5e-8;
constexpr double kRepairMargin = 1e-7;
// It stands for the shortest spoke while none has counted. A face without spokes then passes the
// spoke test for a radius up to nearly 500, which leaves the tolerance as the limit that matters.
constexpr double kNoSpokeYet = 1000.0;

// Whether the new vertex would swallow a spoke, or grow beyond the small-face tolerance.
bool BallTooLarge(double radius, double shortest_spoke, double tolerance) {
  // A spoke must be longer than twice the radius: one of 0.01 allows a radius of 0.004, with 0.002
  // to spare, but not 0.005, which leaves nothing.
  return shortest_spoke - 2 * radius < kLinearResolution || LengthExceeds(radius, tolerance);
}

std::vector<Tag> EdgesOf(Tag face, int& code) {
  std::vector<Tag> edges;
  code = Face::AskEdges(face, edges);
  return edges;
}

bool AllLaminar(std::span<const Tag> edges) {
  // An edge that cannot be asked counts as not laminar. An empty list would pass, so
  // CollapseSmallFace refuses a face without edges before it asks.
  return std::ranges::all_of(edges, [](Tag edge) {
    bool laminar = false;
    return Edge::HasTypeToken(edge, laminar) == 0 && laminar;
  });
}

bool StillAnEdge(Tag edge) { return IsEntityAlive(edge); }

// The edge that the kernel may find redundant, or null: the longest smooth one, of a mesh face.
Tag LongestSmoothEdge(std::span<const Tag> edges) {
  Tag best = kNullTag;
  double best_length = 0;
  for (Tag edge : edges) {
    double length;
    // One length that cannot be found ends the comparison, and the first edge is offered instead,
    // smooth or not.
    if (Edge::FindLength(edge, length)) return edges.front();
    bool smooth = false;
    Edge::IsSmooth(edge, kSmoothEdgeAngle, smooth);
    if (smooth && length > best_length) {
      best = edge;
      best_length = length;
    }
  }
  return best;
}

// A code of 0 from the kernel does not say that it found the edge redundant.
int DeleteRedundantEdge(Tag edge) {
  const int code = ToQKApi::Topol::DeleteRedundantOne(edge);
  return code == QK_ERROR_none && StillAnEdge(edge) ? QK_ERROR_cannot_remove : code;
}

int CollapseSmallFace(Tag face, int version, double tolerance, bool check_spokes,
                      Tag* collapse_vertex);

int RemoveSmallFaceAtRedundantEdge(Tag face, int version, double tolerance, bool check_spokes) {
  int code;
  const std::vector<Tag> edges = EdgesOf(face, code);
  if (code) return QMR_ERROR_unsuitable_entity;
  std::vector<Tag> mixed_edges;
  const Face::FaceClass face_class = Face::Classify(face, mixed_edges);
  if (face_class == Face::kMesh) return DeleteRedundantEdge(LongestSmoothEdge(edges));
  // A face whose edges are all mixed is collapsed like a classic one. No place for the vertex is
  // passed on, so the caller of RemoveSmallFace gets a null vertex on this path too.
  if (face_class == Face::kMeshWithMixedEdges && mixed_edges.size() == edges.size())
    return CollapseSmallFace(face, version, tolerance, check_spokes, nullptr);
  // In the remaining cases the first edge of the facet category is the only one tried.
  const auto facet = std::ranges::find_if(
      edges, [](Tag edge) { return Edge::ClassifyFaceCategories(edge) == kCategoryFacet; });
  return facet == edges.end() ? QK_ERROR_cannot_remove : DeleteRedundantEdge(*facet);
}

// Collapses all but two edges of the face, then the face itself. The vertex that is left comes
// back; the caller's mark undoes a failure.
int CollapseToVertex(Tag face, Tag& vertex) {
  int code;
  const std::vector<Tag> edges = EdgesOf(face, code);
  if (code) return code;
  // A face of four edges loses two here and one of two edges loses none. Writing the bound as i +
  // 2 keeps it right for fewer than two edges, where an unsigned size() - 2 would wrap round. The
  // vertices are asked for at each turn, because the merge before may have replaced them.
  for (size_t i = 0; i + 2 < edges.size(); ++i) {
    Tag start, end;
    if ((code = Edge::AskVertexPair(edges[i], start, end))) return code;
    if ((code = Edge::MergeVertices(edges[i], start, /*adjust=*/false, /*optimise=*/false, 0)))
      return code;
  }
  return UnslitTwoEdgeFace(face, vertex);
}

// Moves the vertex to the middle of the edge ends that met the face, and gives it a ball that
// holds them. `radius` comes back as the ball needed.
int SettleCollapseVertex(Tag vertex, double area, const Vector3& centroid, double tolerance,
                         double precision, int version, double& radius) {
  radius = std::max(tolerance, precision);
  // A face of negligible area, or one whose area could not be measured and was set to 0, leaves
  // the vertex where it is; the radius is then the larger of tolerance and precision.
  if (area <= kNegligibleArea) return QK_ERROR_none;
  Vector3 centre;
  if (!VertexEndPointsBall(vertex, kNullTag, centre, radius, /*use_nominal=*/true))
    centre = centroid;
  const int code = Vertex::SetPrecision(vertex, centre, std::max(tolerance, precision));
  // From release 33 a refused precision is tried once more with the ball that the edge ends need.
  // With a tolerance of 1e-5, a precision of 1e-8 and a ball of 9e-6, the first try is 1e-5 and
  // the second 9.05e-6.
  if (code == QK_ERROR_none || !VersionAtLeast330000(version)) return code;
  return Vertex::SetPrecision(vertex, centre, std::max(radius + kPrecisionRetryMargin, precision));
}

int CollapseSmallFace(Tag face, int version, double tolerance, bool check_spokes,
                      Tag* collapse_vertex) {
  double area;
  Vector3 centroid;
  // Area and centroid are taken now, as the face is gone by the time the vertex is settled.
  if (FaceAreaAndCentroid(face, area, centroid)) area = 0;

  Tag body;
  int n_faces = 0, n_loops = 0;
  // The only face of a body is not collapsed, since there would be no other face left to close
  // over it.
  if (Face::AskBody(face, body) || body == kNullTag || ToQKApi::Body::CountFaces(body, n_faces) ||
      n_faces < 2)
    return QK_ERROR_cannot_remove;
  if (int code = Face::CountLoops(face, n_loops)) return code;
  if (n_loops > 1) return QK_ERROR_cannot_remove;
  int code;
  const std::vector<Tag> edges = EdgesOf(face, code);
  if (code) return code;
  if (edges.empty()) return QK_ERROR_cannot_remove;

  bool spokes_ok;
  double shortest;
  // The scan runs even when check_spokes is off, because the shortest spoke is still needed to
  // judge the ball after the collapse.
  if ((code = ScanEdgesAroundSmallFace(face, tolerance, spokes_ok, shortest))) return code;
  if (check_spokes && !spokes_ok) return QK_ERROR_cannot_remove;
  double precision;
  // This too has to be read while the face and its edges exist; the vertex that is left gets at
  // least this precision.
  if ((code = Face::FindMaxPrecision(face, precision))) return code;

  // From here on, a return without Keep or KeepIf undoes the changes made so far. The early
  // returns that call Keep have changed nothing.
  ScopedMark mark;
  if (!mark.made()) return QK_ERROR_cannot_remove;
  std::vector<Tag> vertices;
  if ((code = Face::AskVertices(face, vertices))) {
    mark.Keep();
    return code;
  }

  // With all its edges laminar the face has no neighbour to close the gap, so it is deleted
  // outright and no vertex is settled.
  if (AllLaminar(edges))
    return mark.KeepIf((code = Face::DeleteFromSheetBody(face, false)) == 0) ? QK_ERROR_none : code;
  Tag vertex = kNullTag;
  if (edges.size() == 1) {
    // A ring without a vertex leaves nothing behind to settle, so success is reported at once and
    // collapse_vertex is not set.
    if (vertices.empty())
      return mark.KeepIf(DeleteRingFace(face, version) == 0) ? QK_ERROR_none
                                                             : QK_ERROR_cannot_remove;
    if (vertices.size() > 1) {
      mark.Keep();
      return QK_ERROR_cannot_remove;
    }
    if (DeleteFaceWithItsEdge(face)) return QK_ERROR_cannot_remove;
    // The face goes together with its edge, but their vertex stays and is settled like that of a
    // larger face.
    vertex = vertices.front();
  } else if ((code = CollapseToVertex(face, vertex))) {
    return code;
  }

  double radius;
  code = SettleCollapseVertex(vertex, area, centroid, tolerance, precision, version, radius);
  // The radius judged is that of the ball needed, against the shortest spoke as measured before
  // the collapse.
  if (code == QK_ERROR_none && BallTooLarge(radius, shortest, tolerance)) {
    DebugTrace(2, "Collapsed face tolerance requirement exceeds limits, undoing ...\n");
    code = QK_ERROR_cannot_remove;
  }
  if (code == QK_ERROR_none) {
    RepairEntityGeometry(vertex, radius + kRepairMargin, /*recentre=*/false,
                         /*merge_short_edges=*/true, /*use_end_point_ball=*/false);
  }
  // A vertex that does not cover the ends of its edges is no collapse.
  if (!mark.KeepIf(code == QK_ERROR_none)) return code;
  // This is reached only when a vertex is left and the collapse was kept.
  if (collapse_vertex) *collapse_vertex = vertex;
  return QK_ERROR_none;
}

// The one-edge faces of releases before 28.1.
int CollapseOneEdgeFaceLegacy(Tag face, Tag edge, int version) {
  Tag start, end;
  Edge::AskVertexPair(edge, start, end);
  const auto delete_ring = [&] {
    const int code = DeleteRingFace(face, version);
    if (code) {
      DebugTrace(2, "Error %d in small face removal\n", code);
      return code;
    }
    DebugTrace(3, "Small Ring face collapsed successfully\n");
    return QK_ERROR_none;
  };
  if (start == kNullTag) return delete_ring();
  if (start != end) {
    DebugTrace(2, "Unrecognized ring face config\n");
    return kLegacyRefused;
  }
  int n_edges = 0;
  Vertex::CountEdges(start, n_edges);
  // With two edges counted at the vertex it can be merged out of the edge, which turns the face
  // into a plain ring. With more, other edges need the vertex, so the face and its edge go and the
  // vertex stays. A count below two is refused.
  if (n_edges == 2) {
    if (int code = QK_VERTEX_euler_merge_edges(start, edge)) {
      DebugTrace(2, "Can't remove split ring face\n");
      return code;
    }
    return delete_ring();
  }
  if (n_edges > 2) {
    if (int code = DeleteFaceWithItsEdge(face)) {
      DebugTrace(2, "Error %d in small face removal\n", code);
      return code;
    }
    DebugTrace(3, "Small Split Ring face collapsed successfully\n");
    return QK_ERROR_none;
  }
  DebugTrace(2, "Can't remove split ring face\n");
  return kLegacyRefused;
}

int CollapseSmallFaceLegacy(Tag face, int version, double tolerance, bool check_spokes) {
  int n_loops = 0;
  Face::CountLoops(face, n_loops);
  if (n_loops > 1) {
    DebugTrace(2, "Multi looped small face- skipping\n");
    return kLegacyRefused;
  }
  int code;
  std::vector<Tag> edges = EdgesOf(face, code);
  if (edges.empty()) {
    DebugTrace(2, "No edges in small face\n");
    return kLegacyRefused;
  }
  bool spokes_ok;
  double shortest;
  // As in the newer variant, the scan is needed for the shortest spoke even when the check is off.
  if (ScanEdgesAroundSmallFace(face, tolerance, spokes_ok, shortest)) return kLegacyRefused;
  if (check_spokes && !spokes_ok) {
    DebugTrace(2, "Small edges around small face - skipping\n");
    return kLegacyRefused;
  }
  double precision;
  Face::FindMaxPrecision(face, precision);
  ScopedMark mark;
  if (!mark.made()) return kLegacyFailed;
  // Only a limit that the collapse exceeds undoes it.
  mark.Keep();
  if (edges.size() == 1) return CollapseOneEdgeFaceLegacy(face, edges.front(), version);

  double area;
  Vector3 centroid;
  if (FaceAreaAndCentroid(face, area, centroid)) area = 0;
  for (size_t i = 0; i + 2 < edges.size(); ++i) {
    Tag start, end;
    Edge::AskVertexPair(edges[i], start, end);
    Edge::MergeVertices(edges[i], start, false, false, 0);
  }
  std::vector<Tag> vertices;
  // The edges are read afresh, since the list from before still names those that were merged away.
  // The merges are judged by the shape they leave: two edges between two vertices, which is what
  // the unslit needs.
  edges = EdgesOf(face, code);
  Face::AskVertices(face, vertices);
  if (edges.size() != 2 || vertices.size() != 2) {
    DebugTrace(2, "Unexpected small face topol\n");
    return kLegacyFailed;
  }
  if ((code = Face::EulerUnslit(face, edges.front()))) {
    DebugTrace(2, "Error in unslit %d\n", code);
    return kLegacyFailed;
  }
  Tag vertex, doomed;
  // The two edges are one by now, and its start is the vertex that stays. Merging away its other
  // end shrinks the edge to that point.
  Edge::AskVertexPair(edges.front(), vertex, doomed);
  if ((code = Edge::MergeVertices(edges.front(), doomed, false, false, 0))) {
    DebugTrace(2, "Error in merge %d\n", code);
    return kLegacyFailed;
  }
  DebugTrace(3, "Small face collapsed.\n");

  double radius = std::max(tolerance, precision);
  if (area > kNegligibleArea) {
    Vector3 centre;
    if (!VertexEndPointsBall(vertex, kNullTag, centre, radius, /*use_nominal=*/true))
      centre = centroid;
    Vertex::SetPrecision(vertex, centre, std::max(tolerance, precision));
  }
  if (BallTooLarge(radius, shortest, tolerance)) {
    DebugTrace(2, "Collapsed face tolerance requirement exceeds limits, undoing ...\n");
    // The mark was kept above, so exceeding the limits has to roll it back explicitly.
    mark.RollBack();
    return kLegacyFailed;
  }
  RepairEntityGeometry(vertex, radius + kRepairMargin, false, true, false);
  DebugTrace(3, "Collapse successful.\n");
  return QK_ERROR_none;
}

void NoteShortSpoke(TinyFeatureFaceAttrib& face, Tag spoke) {
  const TinyFeatureEdgeAttrib edge(spoke);
  // Only the first match is noted: a spoke that bounds both a small face and a sliver is entered
  // under the small face, and the spoke itself is entered only when it bounds neither.
  if (const std::vector<Tag> small = edge.AskSmallFaces(); !small.empty()) {
    for (Tag neighbour : small) face.AddSmallFaceNeighbour(neighbour);
  } else if (const std::vector<Tag> slivers = edge.AskSliverFaces(); !slivers.empty()) {
    for (Tag neighbour : slivers) face.AddSliverFaceNeighbour(neighbour);
  } else {
    face.AddSmallEdgeNeighbour(spoke);
  }
}

bool BoundsSmallOrSliverFaces(Tag edge) {
  const TinyFeatureEdgeAttrib attrib(edge);
  return !attrib.AskSmallFaces().empty() || !attrib.AskSliverFaces().empty();
}

}  // namespace

int RemoveSmallFace(Tag face, int version, double tolerance, bool check_spokes,
                    Tag* collapse_vertex) {
  std::vector<Tag> mixed_edges;
  const Face::FaceClass face_class = Face::Classify(face, mixed_edges);
  // The vertex is cleared before the paths part, so it stays null on every path that leaves none
  // or does not report it.
  if (collapse_vertex) *collapse_vertex = kNullTag;
  // A mesh face takes the redundant-edge path from release 33 and is collapsed like any other
  // before that; a classic face is collapsed in either case. Releases before 28.1 get the legacy
  // variant for all classes.
  if (VersionAtLeast330000(version) && face_class != Face::kClassic)
    return RemoveSmallFaceAtRedundantEdge(face, version, tolerance, check_spokes);
  if (!VersionAtLeast(version, Release(28, 1)))
    return CollapseSmallFaceLegacy(face, version, tolerance, check_spokes);
  return CollapseSmallFace(face, version, tolerance, check_spokes, collapse_vertex);
}

int SpokeEdgesOfFace(Tag face, std::vector<Tag>& spokes) {
  std::vector<Tag> vertices;
  std::set<Tag> own_edges;
  int code = Face::AskVertices(face, vertices);
  if (code == QK_ERROR_none) code = Face::AskEdgeSet(face, own_edges);
  for (Tag vertex : vertices) {
    std::vector<Tag> edges;
    code = Vertex::AskOrientedEdges(vertex, edges);
    for (Tag edge : edges) {
      // An edge that joins two vertices of the face turns up at both, so it is added only once.
      // Spokes already in the list stay, since the list is not cleared.
      if (!own_edges.contains(edge) && std::ranges::find(spokes, edge) == spokes.end())
        spokes.push_back(edge);
    }
  }
  return code;
}

bool SpokeEdgesLongEnough(std::span<const Tag> faces, double bound) {
  constexpr int kChords = 15;
  std::set<Tag> spokes;
  if (Face::AskOuterEdgesAtVertices(faces, spokes)) return false;
  // A spoke whose length cannot be found counts as too short, while a group without spokes passes.
  return std::ranges::all_of(spokes, [&](Tag spoke) {
    double length;
    return ApproxEdgeLengthByChords(spoke, length, kChords) && length >= bound;
  });
}

int ScanEdgesAroundSmallFace(Tag face, double tolerance, bool& ok, double& shortest) {
  ok = true;
  shortest = kNoSpokeYet;
  TinyFeatureFaceAttrib attrib(face);
  std::vector<Tag> spokes;
  int code = SpokeEdgesOfFace(face, spokes);
  for (Tag spoke : spokes) {
    const double length = GetEdgeLength(spoke);
    // The limit is the diameter of a ball of the tolerance: at 1e-5, a spoke of 1.5e-5 is short.
    const bool short_spoke = length < 2 * tolerance;
    if (short_spoke) {
      ok = false;
      NoteShortSpoke(attrib, spoke);
    }
    // A short spoke along a small or sliver face does not count as the shortest. At a tolerance of
    // 1e-5, take spokes of 1.5e-5 and 4e-5: if the first bounds a sliver, the shortest is 4e-5 and
    // a radius of 1e-5 still fits. If it bounds neither kind, the shortest is 1.5e-5 and
    // BallTooLarge refuses that radius, even with check_spokes off.
    if (length < shortest && !(short_spoke && BoundsSmallOrSliverFaces(spoke))) shortest = length;
  }

  // The neighbours across the face's own edges are only noted in its attributes; they change
  // neither `ok` nor `shortest`. One that is both small and sliver is noted as small.
  std::vector<Tag> edges;
  code = Face::AskEdges(face, edges);
  for (Tag edge : edges) {
    Tag other;
    if (OtherFaceOfEdge(face, edge, other) != QK_ERROR_none) continue;
    const TinyFeatureFaceAttrib neighbour(other);
    const bool sliver = neighbour.IsSliver().has_value(), small = neighbour.IsSmall().has_value();
    if (sliver && small) DebugTrace(3, "face sliver as well as small\n");
    if (small)
      code = attrib.AddSmallFaceNeighbour(other);
    else if (sliver)
      code = attrib.AddSliverFaceNeighbour(other);
  }
  return code;
}

int DeleteRingFace(Tag face, int version) {
  Tag edge, positive_fin, negative_fin, positive_face;
  if (Face::AskOnlyEdge(face, edge) || Edge::AskFinsBySense(edge, positive_fin, negative_fin) ||
      ToQKApi::Fin::AskFace(positive_fin, positive_face))
    return QMR_ERROR_unsuitable_entity;
  // This says on which side of the edge the face lies, and so which side the kernel is to delete;
  // the fin on the other side leads to the surrounding loop.
  const bool on_positive = positive_face == face;
  if (VersionAtLeast(version, Release(31, 1))) {
    // The kernel closes the hole from the loop across the edge, which must be a hole of its face.
    const Tag across = on_positive ? negative_fin : positive_fin;
    Tag loop, surf;
    bool sphere = false;
    int type = 0;
    if (ToQKApi::Fin::AskLoop(across, loop) || ToQKApi::Loop::AskSurf(loop, surf) ||
        ToQKApi::Surf::IsSphere(surf, sphere))
      return QMR_ERROR_unsuitable_entity;
    // On a sphere the type of the loop is not asked for. On other surfaces a type that cannot be
    // found is refused like a wrong one.
    if (!sphere && (ToQKApi::Loop::AskType(loop, type) ||
                    (type != QK_LOOP_type_inner && type != QK_LOOP_type_inner_pole)))
      return QMR_ERROR_unsuitable_entity;
  }
  return QK_EDGE_euler_delete_ring_face(edge, on_positive ? QK_LOGICAL_true : QK_LOGICAL_false);
}

int DeleteFaceWithItsEdge(Tag face) {
  Tag edge;
  if (Face::AskOnlyEdge(face, edge)) return kFailed;
  std::vector<Tag> fins;
  Edge::AskFinsOnFace(edge, face, fins);
  if (fins.empty()) return kFailed;
  QK_LOGICAL_t positive;
  // The sense of the fin tells the kernel on which side of the edge the face to delete lies.
  if (int code = QK_FIN_is_positive(fins.back(), &positive)) return code;
  return QK_EDGE_euler_delete_with_face(edge, positive);
}

int UnslitTwoEdgeFace(Tag face, Tag& vertex) {
  vertex = kNullTag;
  int code;
  const std::vector<Tag> edges = EdgesOf(face, code);
  if (edges.size() != 2) {
    DebugTrace(2, "Unexpected slit face topol\n");
    return QK_ERROR_cannot_remove;
  }
  int n_vertices = 0;
  // Two edges alone are not enough: they must run between two different vertices, so that one is
  // left after the other is merged away.
  if (Face::CountVertices(face, n_vertices) || n_vertices != 2) {
    DebugTrace(2, "Unexpected slt face topol\n");
    return QK_ERROR_cannot_remove;
  }
  if ((code = Face::EulerUnslit(face, edges.front()))) {
    DebugTrace(2, "Error in unslit %d\n", code);
    return code;
  }
  Tag doomed;
  // The pair is asked for only after the unslit, when one edge is left between the two vertices.
  // The start is handed back as the survivor, and it means something only when the answer is
  // QK_ERROR_none.
  if ((code = Edge::AskVertexPair(edges.front(), vertex, doomed))) return code;
  if ((code = Edge::MergeVertices(edges.front(), doomed, false, false, 0))) {
    DebugTrace(2, "Error in merge %d\n", code);
    return code;
  }
  return QK_ERROR_none;
}

}  // namespace qmr
