// The choice of repair for a face whose fins touch at one point, the touch point: by the loops of
// the face, and by the vertices and edges near that point.
#include <algorithm>
#include <ranges>

#include "core/clean/sheet/loop_short_edge.h"
#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/rollback.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/range_result.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "qk/euler.h"

namespace qmr {

namespace {

constexpr double kNearVertexMargin = 1e-16;  // Of squared distances.
// A plain length, unlike the squared margin above, because the edge test compares distances
// directly.
constexpr double kNearEdgeMargin = 1e-8;

bool HasEdge(std::span<const Tag> edges, Tag edge) {
  return std::ranges::find(edges, edge) != edges.end();
}

// The loop of an edge with one fin.
Tag LoneFinLoop(Tag edge) {
  // An edge with two fins belongs to no single loop and gives null, as a failed query does.
  std::vector<Tag> fins;
  Tag loop = kNullTag;
  if (ToQKApi::Edge::AskFins(edge, fins) != 0 || fins.size() != 1 ||
      ToQKApi::Fin::AskLoop(fins.front(), loop) != 0)
    return kNullTag;
  return loop;
}

// Whether `inner` runs along `outer` from end to end, no farther from it than their precisions.
bool LiesWhollyAlong(Tag inner, Tag outer) {
  double deviation = 0, inner_precision = 0, outer_precision = 0;
  double lengths[2] = {};
  bool reaches[4] = {};
  return ToQKApi::Edge::AskPrecision(inner, inner_precision) == 0 &&
         ToQKApi::Edge::AskPrecision(outer, outer_precision) == 0 &&
         ToQKApi::Edge::FindDeviation(inner, outer, deviation, true, 1.0, lengths, reaches) == 0 &&
         deviation <= inner_precision + outer_precision && reaches[0] && reaches[1];
}

// The vertex of the edge that lies within their precisions of the position, if one does.
Tag EndAt(Tag edge, const Vector3& position, double precision) {
  Tag ends[2] = {kNullTag, kNullTag};
  if (ToQKApi::Edge::AskVertices(edge, ends) != 0) return kNullTag;
  for (const Tag end : ends) {
    Vector3 at;
    double radius = 0;
    // The first end in reach wins, so on an edge shorter than the reach both ends may answer to
    // one position.
    if (end != kNullTag && ToQKApi::Vertex::AskPositionAndPrecision(end, at, radius) == 0 &&
        VectorDistance(at, position) <= radius + precision)
      return end;
  }
  return kNullTag;
}

}  // namespace

// Adds to `vertices` without clearing it, so the caller must pass an empty list. One vertex that
// cannot be measured ends the search with false.
bool SheetFaceCleaner::FindVerticesNearPoint(const Vector3& point, double tolerance,
                                             std::vector<Tag>& vertices) {
  std::vector<Tag> face_vertices;
  if (ToQKApi::Face::AskVertices(face(), face_vertices) != 0) return false;
  for (Tag vertex : face_vertices) {
    double precision = 0, squared = 0;
    if (ToQKApi::Vertex::AskPrecision(vertex, precision) != 0 ||
        !VertexPointDistanceSquared(vertex, point, squared))
      return false;
    const double reach = precision + tolerance;
    // Half the distance is held against the reach, so a vertex counts up to about twice the reach.
    // With a precision and a tolerance of 1e-5 each, the reach is 2e-5 and vertices nearer than
    // about 4e-5 are taken.
    if (reach * reach - squared / 4 > kNearVertexMargin) vertices.push_back(vertex);
  }
  return true;
}

bool SheetFaceCleaner::FindEdgesNearPoint(const Vector3& point, double tolerance,
                                          std::vector<Tag>& edges) {
  edges.clear();
  std::vector<Tag> face_edges;
  if (ToQKApi::Face::AskEdges(face(), face_edges) != 0) return false;
  bool last_measured = true;
  for (Tag edge : face_edges) {
    double precision = 0;
    QKRangeResult range;
    last_measured = ToQKApi::Edge::AskPrecision(edge, precision) == 0 &&
                    ToQKApi::Topol::RangeVector(edge, point, &range) == 0;
    // The full distance counts here, so edges are judged more strictly than vertices: with 1e-5
    // for both precision and tolerance, the limit is just under 2e-5.
    if (last_measured && precision + tolerance - range.distance > kNearEdgeMargin)
      edges.push_back(edge);
  }
  return last_measured;
}

// Gives the nearest edge first. False when the face has fewer than two edges, and edges[0] may
// then be set already.
bool SheetFaceCleaner::FindTwoNearestEdges(const Vector3& point, Tag edges[2]) {
  std::vector<Tag> face_edges;
  if (ToQKApi::Face::AskEdges(face(), face_edges) != 0 || face_edges.empty()) return false;
  QKRangeResult range;
  if (ToQKApi::Topol::RangeArrayVector(face_edges, point, &range) != 0) return false;
  edges[0] = range.entity;
  // The winner has to leave the list, or the second query would find it again.
  std::erase(face_edges, edges[0]);
  if (face_edges.empty() || ToQKApi::Topol::RangeArrayVector(face_edges, point, &range) != 0)
    return false;
  edges[1] = range.entity;
  return true;
}

// Chooses the repair by the number of vertices near the point and of loops in the face. True does
// not promise a mended face: several branches also give it when a query fails or there is nothing
// to work on.
bool SheetFaceCleaner::RepairLoopFault(const CheckRecord& fault, double tolerance) {
  const Vector3& point = fault.position;
  int loops = 0;
  if (ToQKApi::Face::CountLoops(face(), loops) != 0) return false;
  std::vector<Tag> vertices;
  if (!FindVerticesNearPoint(point, tolerance, vertices)) return false;

  if (vertices.empty()) return SplitLoopAtTouchPoint(fault, tolerance);
  // With several loops the touch is first treated as one between loops; the repair at vertices
  // runs only if that gives false.
  if (loops > 1) {
    return RepairTouchBetweenLoops(fault, tolerance) ||
           RepairTouchAtVertices(fault, vertices, tolerance);
  }
  if (vertices.size() == 1) {
    std::vector<Tag> edges;
    FindEdgesNearPoint(point, tolerance, edges);
    // More than two edges near a single vertex means that another edge passes by the ones that
    // meet there.
    if (edges.size() > 2) return SplitLoopAtVertexOnEdge(fault, vertices.front(), edges, tolerance);
    Tag nearest[2] = {kNullTag, kNullTag};
    if (!FindTwoNearestEdges(point, nearest)) return true;
    return MoveVertexToTouchPoint(nearest, vertices.front(), point);
  }
  if (vertices.size() == 2) {
    bool shared = false;
    Tag edge = kNullTag;
    if (ToQKApi::Vertex::FindCommonEdge(vertices[0], vertices[1], shared, edge) == 0 && shared) {
      // Two vertices of one edge at the point: the edge is too short for its vertices.
      FixCloseVerticesOfEdge(edge, point, tolerance, version_);
      return true;
    }
  }
  // Reached by two vertices without a common edge and by three or more.
  return RepairTouchAtVertices(fault, vertices, tolerance);
}

// Tries the repairs in turn and stops at the first that takes effect: deleting vertices with one
// edge, splitting at a fin contact, joining coincident vertices of a loop, and last joining the
// two nearest edges at the point.
bool SheetFaceCleaner::RepairTouchAtVertices(const CheckRecord& fault,
                                             const std::vector<Tag>& vertices, double) {
  bool deleted = false;
  for (Tag vertex : vertices) {
    int edges = 0;
    if (ToQKApi::Vertex::CountEdges(vertex, edges) == 0 && edges == 1) {
      ToQKApi::Vertex::EulerDelete(vertex);
      deleted = true;
    }
  }
  // The boundary has changed, so the steps below are not tried in the same call.
  if (deleted) return true;

  Tag nearest[2] = {kNullTag, kNullTag};
  if (!FindTwoNearestEdges(fault.position, nearest)) return true;
  for (Tag edge : nearest) {
    std::vector<Tag> fins;
    if (ToQKApi::Edge::AskFins(edge, fins) != 0) return true;
    // Only the first fin of each edge is tried, but against its whole loop, so the contact that is
    // removed need not be the one at the fault's position.
    if (!fins.empty() && RepairFinContact(fins.front()) != 0) return true;
  }
  if (JoinCoincidentLoopVertices()) return true;
  return JoinEdgesAtPoint(nearest[0], nearest[1], fault.position) == 0;
}

// Looks for two boundary edges of different loops where one runs wholly along the other, glues
// them together and deletes the glued edge with the inner loop, which merges the hole into its
// neighbour. False when no pair could be opened.
bool SheetFaceCleaner::OpenLoopsAlongSharedStretch(const Vector3& point, double tolerance) {
  std::vector<Tag> edges;
  if (!FindEdgesNearPoint(point, tolerance, edges)) return false;
  for (const Tag inner : edges) {
    // The pairs are tried in both orders, since either edge may be the one that lies along the
    // other.
    for (const Tag outer : edges) {
      const Tag inner_loop = LoneFinLoop(inner), outer_loop = LoneFinLoop(outer);
      if (inner_loop == kNullTag || outer_loop == kNullTag || inner_loop == outer_loop ||
          !LiesWhollyAlong(inner, outer))
        continue;
      // The attempt imprints and glues before it knows whether it will succeed. The mark keeps
      // these changes only on success, so that the next pair starts from the edges as they were
      // listed.
      ScopedMark mark;
      const auto opened = [&] {
        Tag inner_ends[2] = {kNullTag, kNullTag};
        std::vector<Vector3> positions;
        double precision = 0;
        if (ToQKApi::Edge::AskVertices(inner, inner_ends) != 0 ||
            ToQKApi::Vertex::AskPositions(inner_ends, positions) != 0 || positions.size() != 2 ||
            ToQKApi::Edge::AskPrecision(inner, precision) != 0)
          return false;
        // The stretch of `outer` between the inner edge's ends, split off where they lie inside it.
        Tag stretch = outer;
        for (const Vector3& position : positions) {
          // An end that already has a vertex on the stretch needs no cut.
          if (EndAt(stretch, position, precision) != kNullTag) continue;
          Tag vertex = kNullTag, rest = kNullTag;
          if (ToQKApi::Edge::ImprintPosition(stretch, position, vertex, rest) != 0) return false;
          // An imprint leaves two parts, and the work goes on with the one beside `inner`. With
          // `outer` from 0 to 10 and `inner` from 3 to 7, the cut at 3 leads to 3 to 10, and the
          // cut at 7 then to 3 to 7.
          if (LiesWhollyAlong(inner, rest)) stretch = rest;
        }
        const Tag start = EndAt(stretch, positions[0], precision);
        Tag stretch_ends[2] = {kNullTag, kNullTag};
        // Both ends must now match and the inner edge must still run along the stretch, or the
        // glue would join edges of different extent.
        if (start == kNullTag || EndAt(stretch, positions[1], precision) == kNullTag ||
            ToQKApi::Edge::AskVertices(stretch, stretch_ends) != 0 ||
            !LiesWhollyAlong(inner, stretch))
          return false;
        // The third argument tells whether the two edges run the same way: true when the stretch
        // begins where the inner edge begins.
        if (ToQKApi::Edge::GlueLaminarEdges(stretch, inner, stretch_ends[0] == start, false, false,
                                            true) != 0)
          return false;
        // The inner loop is the one that dies.
        std::vector<Tag> fins;
        // A successful glue leaves one fin from each loop on the stretch; with another count there
        // is no pair to delete.
        if (ToQKApi::Edge::AskFins(stretch, fins) != 0 || fins.size() != 2) return false;
        for (const Tag fin : fins) {
          Tag loop = kNullTag;
          bool positive = false;
          if (ToQKApi::Fin::AskLoop(fin, loop) != 0 || loop != inner_loop) continue;
          // The sense of the inner loop's fin tells the kernel which side of the edge loses its
          // loop.
          return ToQKApi::Fin::IsPositive(fin, positive) == 0 &&
                 QK_EDGE_euler_delete_with_loop(stretch, positive ? QK_LOGICAL_true
                                                                  : QK_LOGICAL_false) ==
                     QK_ERROR_none;
        }
        return false;
      };
      if (mark.KeepIf(opened())) return true;
    }
  }
  return false;
}

// Chooses the join by the number of edges near the point: four when both loops have a vertex
// there, three when one has, two when neither has. False lets RepairLoopFault go on to the repair
// at vertices, while true ends the repair.
bool SheetFaceCleaner::RepairTouchBetweenLoops(const CheckRecord& fault, double tolerance) {
  const Vector3& point = fault.position;
  // A join at the point alone would leave the two loops touching all along such a stretch, and
  // the sheet as faulty as before, so the stretch is opened first where there is one.
  if (OpenLoopsAlongSharedStretch(point, tolerance)) return true;
  std::vector<Tag> vertices, edges;
  if (!FindVerticesNearPoint(point, tolerance, vertices) ||
      !FindEdgesNearPoint(point, tolerance, edges))
    return false;

  if (edges.size() == 4) {
    Tag firsts[4], nexts[4];
    for (int i = 0; i < 4; ++i) {
      if (ToQKApi::Edge::AskFirstFin(edges[i], firsts[i]) != 0 ||
          ToQKApi::Fin::AskNextInLoop(firsts[i], nexts[i]) != 0)
        return true;
    }
    // An edge that follows another near edge in its loop, but not the first of them.
    int follower = 0;
    for (int i = 1; i < 4; ++i) {
      // Suppose edge 0 leads to 1 in one loop and 2 to 3 in the other. Edge 1 is excluded as the
      // successor of 0, and 2 follows no near edge, so 3 is chosen and the join is made across the
      // loops. Zero can stand for none because the search starts at 1.
      if (firsts[i] != nexts[0] && std::ranges::count(std::span(nexts).subspan(1), firsts[i]) > 0)
        follower = i;
    }
    return follower != 0 && JoinEdgesAtPoint(edges[0], edges[follower], point) == 0;
  }

  if (edges.size() == 3) {
    std::vector<Tag> at_vertex;
    // The caller has already found a vertex with the same point and tolerance, so the list is not
    // empty here.
    if (ToQKApi::Vertex::AskOrientedEdges(vertices.front(), at_vertex) != 0) return true;
    Tag a = kNullTag, b = kNullTag, c = kNullTag;
    for (Tag edge : edges) {
      if (!HasEdge(at_vertex, edge)) {
        c = edge;
      } else if (a == kNullTag) {
        a = edge;
      } else {
        b = edge;
      }
    }
    if (a == kNullTag || b == kNullTag || c == kNullTag) return false;
    Tag loops[3];
    // The edge that does not touch the vertex comes first, then the two that meet there.
    const Tag ordered[3] = {c, a, b};
    for (int i = 0; i < 3; ++i) {
      Tag fin = kNullTag;
      if (ToQKApi::Edge::AskFirstFin(ordered[i], fin) != 0 ||
          ToQKApi::Fin::AskLoop(fin, loops[i]) != 0)
        return true;
    }
    Tag new_vertex = kNullTag, new_edge = kNullTag;
    // The passing edge has no vertex near the point as the other two have, so it gets one before
    // the join.
    if (ToQKApi::Edge::ImprintPosition(c, point, new_vertex, new_edge) != 0) return true;
    // When all three edges are in one loop there are no two loops to join, and the work ends with
    // the new vertex.
    if (loops[0] == loops[1] && loops[1] == loops[2]) return true;
    return JoinEdgesAtPoint(c, a, point) == 0;
  }

  if (edges.size() == 2) {
    for (Tag edge : edges) {
      Tag new_vertex = kNullTag, new_edge = kNullTag;
      // Both edges are cut at the point first, so that the join finds a vertex on each.
      if (ToQKApi::Edge::ImprintPosition(edge, point, new_vertex, new_edge) != 0) return true;
    }
    return JoinEdgesAtPoint(edges[0], edges[1], point) == 0;
  }
  // Other numbers of edges are left alone, and true keeps the caller from trying the vertices.
  return true;
}

}  // namespace qmr
