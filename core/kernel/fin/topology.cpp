// The topology round a fin.
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Fin {

namespace {

int AskOfEdge(Tag fin, int (*ask)(Tag, bool&), bool& flag) {
  flag = false;
  Tag edge;
  if (int code = AskEdge(fin, edge)) return code;
  return ask(edge, flag);
}

// True when the kernel cannot say.
bool RunsWithEdge(Tag fin) {
  bool positive;
  return IsPositive(fin, positive) || positive;
}

}  // namespace

int IsFin(Tag tag, bool& is_fin) { return IsLiveOfClass(tag, QK_CLASS_fin, is_fin); }

int AskEdge(Tag fin, Tag& edge) { return AskValue(edge, QK_FIN_ask_edge, fin); }

int AskFace(Tag fin, Tag& face) { return AskValue(face, QK_FIN_ask_face, fin); }

int AskNextOfEdge(Tag fin, Tag& next) { return AskValue(next, QK_FIN_ask_next_of_edge, fin); }

int AskLoop(Tag fin, Tag& loop) { return CallOn(QK_FIN_ask_loop, fin, &loop); }

int AskNextInLoop(Tag fin, Tag& next) { return CallOn(QK_FIN_ask_next_in_loop, fin, &next); }

int AskPreviousInLoop(Tag fin, Tag& previous) {
  return CallOn(QK_FIN_ask_previous_in_loop, fin, &previous);
}

int AskNeighbourInLoop(Tag fin, bool next, Tag& neighbour) {
  return next ? AskNextInLoop(fin, neighbour) : AskPreviousInLoop(fin, neighbour);
}

int IsPositive(Tag fin, bool& positive) { return AskFlag(positive, QK_FIN_is_positive, fin); }

int IsPositiveRaw(Tag fin, QK_LOGICAL_t& positive) {
  return CallOn(QK_FIN_is_positive, fin, &positive);
}

bool IsReversedOnSide(Tag fin, bool face_sense, int side) {
  // A loop runs anticlockwise about the face normal, so it rises along these two sides.
  const bool rises = face_sense == (side == kUHighSide || side == kVLowSide);
  // The fin's own direction along the side is given by rises; the edge's is the same if the fin
  // runs with it and opposite if not. With face_sense true on kUHighSide, a fin running against
  // its edge gives true: the edge falls there.
  return RunsWithEdge(fin) != rises;
}

int AskSurf(Tag fin, Tag& surf) {
  surf = kNullTag;
  Tag face;
  // A fin with no face returns no error and a null surf, so callers must look at the tag as well
  // as the code.
  if (int code = AskFace(fin, face); code || face == kNullTag) return code;
  return Face::AskSurf(face, surf);
}

int AskOrientedSurf(Tag fin, Tag& surf, bool& face_sense) {
  surf = kNullTag;
  face_sense = true;
  Tag face;
  // Read into a local so that face_sense stays true if the call fails.
  bool sense;
  if (int code = AskFace(fin, face); code || face == kNullTag) return code;
  if (int code = Face::AskOrientedSurfSense(face, surf, sense)) return code;
  face_sense = sense;
  return QK_ERROR_none;
}

int EdgeHasTypeToken(Tag fin, bool& is_laminar) {
  return AskOfEdge(fin, Edge::HasTypeToken, is_laminar);
}

int EdgeHasFirstTypeToken3650(Tag fin, bool& is_open) {
  return AskOfEdge(fin, Edge::HasFirstTypeToken3650, is_open);
}

int AskEdgesOfFins(std::span<const Tag> fins, std::vector<Tag>& edges) {
  // Gathered apart from edges, so that fins may be a view of that same vector. What was found
  // before a failure is still handed over.
  std::vector<Tag> found;
  const int code = AppendEach(found, fins, AskEdge);
  edges = std::move(found);
  return code;
}

int AskVertices(Tag fin, Tag vertices[2]) { return AskVertexPair(fin, vertices[0], vertices[1]); }

int AskVertexPair(Tag fin, Tag& start, Tag& end) {
  Tag edge;
  AskEdge(fin, edge);
  // Swapping the outputs turns the edge's order into the fin's. A sense that cannot be asked
  // counts as running with the edge.
  return RunsWithEdge(fin) ? Edge::AskVertexPair(edge, start, end)
                           : Edge::AskVertexPair(edge, end, start);
}

int AskEndVertex(Tag fin, bool at_end, Tag& vertex) {
  vertex = kNullTag;
  Tag edge;
  bool positive;
  if (int code = AskEdge(fin, edge)) return code;
  if (int code = IsPositive(fin, positive)) return code;
  // The fin's end is the edge's end only when both run the same way; for a fin against its edge,
  // at_end true asks for the edge's start.
  return Edge::AskEndVertex(edge, at_end == positive, vertex);
}

int AskVertexList(Tag fin, std::vector<Tag>& vertices) {
  VertexPair ends;
  const int code = AskVertices(fin, ends.data());
  vertices = DistinctVertices(ends);
  return code;
}

int AskVertexPoints(Tag fin, std::vector<Tag>& points) {
  points.clear();
  std::vector<Tag> vertices;
  const int code = AskVertexList(fin, vertices);
  // A null placeholder goes in before each call, so points[i] belongs to vertices[i] even if the
  // call sets nothing.
  for (Tag vertex : vertices) Vertex::AskPoint(vertex, points.emplace_back(kNullTag));
  return code;
}

int AskCommonVertices(Tag fin_1, Tag fin_2, Tag& first, Tag& second) {
  return AskSharedVertices(AskVertices, fin_1, fin_2, first, second);
}

int AreEndVerticesClose(Tag fin, bool& same_vertex, bool& close, double tolerance) {
  same_vertex = close = false;
  Tag start, end;
  if (int code = AskVertexPair(fin, start, end)) return code;
  same_vertex = start == end;
  // Two null tags also count as the same vertex. close stays false here, so a caller that wants
  // either case must test both flags.
  if (same_vertex) return QK_ERROR_none;
  Vector3 positions[2];
  double precisions[2];
  if (int code = Vertex::AskPositionAndPrecision(start, positions[0], precisions[0])) return code;
  if (int code = Vertex::AskPositionAndPrecision(end, positions[1], precisions[1])) return code;
  // Precisions of 0.001 and 0.002 with a tolerance of 0.0005 allow a gap of up to 0.0035.
  close = VectorDistance(positions[0], positions[1]) <= precisions[0] + precisions[1] + tolerance;
  return QK_ERROR_none;
}

int AskEdgePrecision(Tag fin, double& precision) {
  // This value stands when the ask for the edge fails or there is none.
  precision = QK_EXACT_PRECISION;
  Tag edge;
  if (int code = AskEdge(fin, edge); code || edge == kNullTag) return code;
  return Edge::AskPrecision(edge, precision);
}

}  // namespace qmr::ToQKApi::Fin
