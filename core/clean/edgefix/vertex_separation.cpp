// Two vertices of an edge whose balls touch, or lie farther apart than the edge allows: a ladder
// of ever stronger repairs, which stops once the fault is gone.
#include <algorithm>
#include <set>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/edge/small_faces.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/algo/vertex/very_short_edges.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/geometry/quadric.h"
#include "core/math/periodic.h"
#include "core/math/resolution.h"
#include "qk/errors.h"

namespace qmr {

// Whether the curve of a closed edge leaves a gap in its period that the faces do not follow,
// and how long that gap is. A curve that is not periodic has none.
bool MeasurePeriodicEdgeGap(Tag edge, bool& off_faces, int version, double* gap_length);

namespace {

// Above this an edge or vertex precision is taken for a mistake, and set again from the geometry.
inline constexpr double kOversizedPrecision = 5e-4;
// Serves both as the number of points sampled along the edge and as the number of chords that
// measure the gap.
inline constexpr int kGapSamples = 200;

// Edges with exactly one face are tightened. An edge whose faces cannot be counted is left alone.
void TightenLaminarEdgesAt(Tag vertex, double tolerance) {
  std::vector<Tag> edges;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  for (const Tag edge : edges) {
    int faces = 0;
    if (ToQKApi::Edge::CountFaces(edge, faces) == 0 && faces == 1)
      TightenEdgePrecision(edge, tolerance);
  }
}

// The precision is the one the caller read before it tightened the edges, and a vertex that was
// exact then is skipped. The second repair is tried only if short edges were merged, since
// otherwise nothing would have changed since the first.
void RepairVertexGeometry(Tag vertex, double precision, double tolerance) {
  if (precision <= edgefix::kExactPrecision) return;
  if (RepairEntityGeometry(vertex, tolerance, false, true, false)) return;
  if (MergeVeryShortEdgesAtVertex(vertex, tolerance, 0.0, false))
    RepairEntityGeometry(vertex, tolerance, false, true, false);
}

void ResetOversizedPrecisionsAt(Tag vertex, double tolerance) {
  if (!vertex) return;
  std::vector<Tag> edges;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  for (const Tag edge : edges) {
    // An edge at 6e-4 lies above the limit and is set again from its geometry, while one at 4e-4
    // keeps its precision.
    double precision = 0;
    if (ToQKApi::Edge::AskPrecision(edge, precision) == 0 && precision > kOversizedPrecision)
      SetEdgePrecisionToGeometry(edge, tolerance, {.tolerant_only = true, .samples = 15});
  }
  // Read after the edges have been reset, so the vertex is judged in the state they leave behind.
  double precision = 0;
  if (ToQKApi::Vertex::AskPrecision(vertex, precision) == 0 && precision > kOversizedPrecision)
    RepairEntityGeometry(vertex, tolerance, false, true, false);
}

}  // namespace

// The result says whether the question could be answered, and off_faces holds the answer itself.
// An edge without a curve of its own, or with one that is not periodic, succeeds with off_faces
// false. The gap length is optional and is written only when off_faces is true, so callers must
// test that first.
bool MeasurePeriodicEdgeGap(Tag edge, bool& off_faces, int version, double* gap_length) {
  off_faces = false;
  Tag curve = kNullTag;
  if (ToQKApi::Edge::AskCurve(edge, curve) != 0) return false;
  if (!curve) return true;
  bool periodic = false;
  if (ToQKApi::Curve::IsPeriodic(curve, periodic) != 0) return false;
  if (!periodic) return true;

  std::vector<Vector3> points;
  std::set<Tag> surfs;
  if (!SampleEdgeUniform(edge, kGapSamples, points)) return false;
  if (ToQKApi::Edge::AskFaceSurfs(edge, surfs) != 0) return false;
  // Without surfaces there is nothing to compare with. From 33.1.4 that is a failure; before it,
  // the distance stays at its starting value and the test below goes ahead.
  if (surfs.empty() && VersionAtLeast(version, Release(33, 1, 4))) return false;

  bool answer = true;
  double nearest = edgefix::kNoDistance;
  for (const Tag surf : surfs) {
    double largest = 0, mean = 0;
    if (ToQKApi::Geom::FindMaxDistanceToPoints(surf, points, largest, &mean) != 0) {
      answer = false;
      break;
    }
    // The surface that fits best decides: with mean distances of 0.02 and 0.3, the curve counts as
    // 0.02 away.
    nearest = std::min(nearest, mean);
  }
  // The box supplies the width that the distance is held against. A second half axis of 0.05 gives
  // a width of 0.1 and a limit of 0.01, so a distance of 0.02 lies off the faces. The floor of
  // 1e-6 keeps a nearly straight curve, whose width is close to zero, from having a limit of
  // almost nothing.
  OrientedBox box;
  box.FitPoints(points, /*as_polyline=*/true);
  // A gap that the faces do not follow lies off them by more than a tenth of the curve's width.
  if (answer) off_faces = nearest > std::max(1e-6, 0.1 * 2 * VectorLength(box.half_axes[1]));
  if (!answer || !off_faces || !gap_length) return answer;

  Interval range, whole;
  Tag edge_curve = kNullTag;
  bool same_sense = true;
  if (ToQKApi::Edge::AskCurveIntervalAndSense(edge, edge_curve, range, same_sense) != 0 ||
      ToQKApi::Curve::AskInterval(edge_curve, whole) != 0)
    return false;
  // What the edge leaves unused of the period: on a curve from 0 to 6, an edge from 4 to 8 uses 4
  // and leaves a gap of 2.
  const double gap = whole.Length() - range.Length();
  if (gap < edgefix::kParameterResolution) {
    *gap_length = 0;
    return true;
  }
  // The gap begins where the edge ends, brought back into the base period. In the same example 8
  // becomes 2, and the length is measured from 2 to 4, the part the edge does not cover. The upper
  // end may pass the end of the period, which a periodic curve allows.
  double end = range.high;
  WrapIntoPeriod(whole.low, whole.high, end);
  return ApproxCurveLengthByChords(edge_curve, {end, end + gap}, *gap_length, kGapSamples);
}

// Precisions are tightened to the plain tolerance and small faces are judged by it, while the
// vertex repairs work to the edge's own tolerance_. The early rungs only adjust geometry and
// precision; the later ones may remove faces or merge vertices, so their order matters.
bool RemoveEdgeErrors::FixVertexSeparation(bool recheck) {
  const Tag edge = fault_.entity_1;
  const double tolerance = PlainTolerance();
  Tag vertices[2] = {kNullTag, kNullTag};

  const auto gone = [&](bool full_check) {
    // Without recheck the edge is not checked at all, and the distance between the two vertices
    // decides.
    if (!recheck) return VerticesSeparated(vertices[0], vertices[1]);
    // A rung that merged or removed the edge took the fault with it; checking the dead edge would
    // only fail, and send the ladder on to repair what is no longer there.
    if (!edgefix::IsAlive(edge)) return true;
    int count = 0;
    // A check that fails does not count as gone, so the ladder goes on. The full check is asked
    // for once, after the oversized precisions have been reset.
    const int code = full_check ? ToQKApi::Edge::CountCheckFaults(edge, false, count)
                                : ToQKApi::Edge::CountFaults(edge, check_options_, count);
    return code == 0 && count == 0;
  };
  // A closed edge has one vertex or none, and this keeps the same vertex from being repaired
  // twice.
  const auto distinct = [&] { return vertices[1] && vertices[1] != vertices[0]; };

  if (VersionFrom(27, 1)) OptimiseEdgeNeighbourhood(edge_);
  ToQKApi::Edge::AskVertices(edge, vertices);
  if (vertices[0]) ToQKApi::Vertex::OptimisePrecisionTo(vertices[0], tolerance_, false, false);
  if (distinct()) ToQKApi::Vertex::OptimisePrecisionTo(vertices[1], tolerance_, false, false);
  if (gone(false)) return true;

  // Read before the edges are tightened. These values decide which vertices get repaired, and p0
  // is used again for the short edge below.
  double p0 = 0, p1 = 0;
  ToQKApi::Vertex::AskPrecision(vertices[0], p0);
  ToQKApi::Vertex::AskPrecision(vertices[1], p1);
  TightenLaminarEdgesAt(vertices[0], tolerance);
  TightenLaminarEdgesAt(vertices[1], tolerance);
  RepairVertexGeometry(vertices[0], p0, tolerance_);
  if (distinct()) RepairVertexGeometry(vertices[1], p1, tolerance_);
  if (WantsCleanReport()) {
    // Reported before the next check can end the ladder, because the repairs above may already
    // have touched these edges.
    for (const Tag vertex : vertices) {
      std::vector<Tag> edges;
      if (vertex) ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
      AddCleanReportEntities(edges);
    }
  }
  if (gone(false)) return true;

  // Starts true, so the edge can be removed only if the call succeeds and clears it. A start
  // vertex whose precision lies clearly above the tolerance also rules the removal out.
  bool closed = true;
  if (VersionFrom(31, 1, 3) && p0 - tolerance_ < kLinearResolution &&
      ToQKApi::Edge::HasFirstTypeToken3650(edge_, closed) == 0 && !closed &&
      RemoveShortEdge(edge_, tolerance_))
    return true;

  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge, faces);
  // The first face removed ends the work at once, since the removal may have taken the edge or
  // other faces of this list with it. If a removal fails, the next face is tried.
  for (const Tag face : faces) {
    bool small = false;
    double size = 0;
    if (IsFaceSmall(face, tolerance, small, size) == 0 && small &&
        RemoveSmallFace(face, version_, tolerance, true) == 0)
      return true;
  }

  // Asked again, because the merges of short edges above may have changed which vertices the edge
  // has.
  ToQKApi::Edge::AskVertices(edge, vertices);
  ResetOversizedPrecisionsAt(vertices[0], tolerance_);
  if (vertices[1] != vertices[0]) ResetOversizedPrecisionsAt(vertices[1], tolerance_);
  if (gone(true)) return true;

  if (VersionFrom(33, 1, 1) && vertices[0] != vertices[1]) {
    // Two balls of radius 1e-5 with centres 2e-5 apart need an enclosing ball of radius 2e-5, so
    // they pass for a tolerance of 3e-5 and fail for one of 1e-5.
    Vector3 c0, c1, centre;
    double r0 = 0, r1 = 0, radius = 0;
    if (ToQKApi::Vertex::AskPositionAndPrecision(vertices[0], c0, r0) == 0 &&
        ToQKApi::Vertex::AskPositionAndPrecision(vertices[1], c1, r1) == 0 &&
        SphereEnclosingTwoSpheres(c0, r0, c1, r1, centre, radius) && radius < tolerance_) {
      // Both ends fit in one tolerance ball: the faces at the edge are too small to keep.
      if (!RemoveSmallFacesAtEdge(edge, version_, tolerance_, false)) {
        // The second attempt, with its last argument true, is made only if the curve's unused
        // stretch lies off the faces and is shorter than the tolerance.
        bool off_faces = false;
        double gap = 0;
        if (MeasurePeriodicEdgeGap(edge, off_faces, version_, &gap) && off_faces &&
            gap < tolerance_ && RemoveSmallFacesAtEdge(edge, version_, tolerance_, true))
          return true;
      }
    }
  }

  // Move both vertices to their midpoint and merge them, or let the kernel make the edge exact.
  double q0 = 0, q1 = 0;
  // Precisions and positions are read afresh, as the rungs above may have changed both. If any of
  // them is unavailable, the whole step is skipped.
  Vector3 positions[2];
  bool have_both = vertices[0] && vertices[1] &&
                   ToQKApi::Vertex::AskPrecision(vertices[0], q0) == 0 &&
                   ToQKApi::Vertex::AskPrecision(vertices[1], q1) == 0 &&
                   ToQKApi::Vertex::AskPosition(vertices[0], positions[0]) == 0 &&
                   ToQKApi::Vertex::AskPosition(vertices[1], positions[1]) == 0;
  if (have_both) {
    Tag midpoint = kNullTag;
    ToQKApi::CreatePoint((positions[0] + positions[1]) * 0.5, midpoint);
    const double length = GetEdgeLength(edge);
    bool attached = false;
    // Merging needs balls that overlap along the edge yet are small against the tolerance. Two of
    // 1e-6 on an edge 1.5e-6 long, with a tolerance of 1e-5, pass both tests: 2e-6 exceeds the
    // length and 1e-5 exceeds 4e-6. On an edge 3e-6 long the first test fails, and the precision
    // is reset instead.
    if (q0 + q1 > length && tolerance > 2 * (q0 + q1)) {
      if (midpoint && ToQKApi::Edge::MergeVertices(edge, vertices[1], false, false, 0.0) == 0) {
        // Set after the merge, so that only the move to the midpoint depends on Keep.
        ScopedMark mark;
        attached = ToQKApi::Vertex::AttachPoint(vertices[0], midpoint) == 0;
        if (attached) {
          RepairEntityGeometry(vertices[0], tolerance_, false, true, false);
          mark.Keep();
        }
      }
    } else {
      ToQKApi::Edge::ResetPrecision(edge);
      OptimiseVertex(vertices[0], tolerance_);
      OptimiseVertex(vertices[1], tolerance_);
    }
    // The point is still ours unless the vertex took it, which covers the branch that never needed
    // it.
    if (midpoint && !attached) ToQKApi::DeleteEntities(std::span(&midpoint, 1));
  }
  if (gone(false)) return true;

  const Tag fin = QKOrDefault::Edge::AskFirstFin(edge);
  // An edge without fins has no neighbours in a loop, so from 33.1.4 on the ladder ends here
  // without success.
  if (!fin && VersionFrom(33, 1, 4)) return false;
  if (MergeHairpinEdges(QKOrThrow::Fin::AskNextInLoop(fin), QKOrThrow::Fin::AskPreviousInLoop(fin),
                        tolerance_)) {
    // This last rung counts the edge's faults even when the caller asked for no recheck.
    int count = 0;
    return ToQKApi::Edge::CountFaults(edge, check_options_, count) == 0 && count == 0;
  }
  return false;
}

// Either of two tests is enough. With all three precisions and the tolerance at 0.01, a distance
// of 0.025 lies within their sum of 0.03 but exceeds the largest by 0.015, so the vertices are
// separate. With a tolerance of 0.1 and a distance of 0.05, the second test fails but the first
// holds by 0.02.
bool RemoveEdgeErrors::VerticesSeparated(Tag vertex_0, Tag vertex_1) {
  double p0 = 0, p1 = 0;
  int code = ToQKApi::Vertex::AskPrecision(vertex_0, p0);
  if (code == 0) code = ToQKApi::Vertex::AskPrecision(vertex_1, p1);
  if (code == QK_ERROR_not_an_entity) return true;  // A vertex that went with a merge.
  if (code != 0) return false;

  double edge_precision = 0;
  Vector3 c0, c1;
  if (ToQKApi::Edge::AskPrecision(fault_.entity_1, edge_precision) != 0 ||
      ToQKApi::Vertex::AskPosition(vertex_0, c0) != 0 ||
      ToQKApi::Vertex::AskPosition(vertex_1, c1) != 0)
    return false;
  const double largest = std::max({tolerance_, p0, p1});
  const double distance = VectorDistance(c0, c1);
  return distance - (edge_precision + p0 + p1) > kLinearResolution ||
         distance - largest > kLinearResolution;
}

// Edges come first and vertices last, so that the balls are computed from the edges as optimised.
// Edges that are not tolerant are left untouched.
void RemoveEdgeErrors::OptimiseEdgeNeighbourhood(Tag edge) {
  const auto optimise = [&](Tag each) {
    bool tolerant = false;
    if (ToQKApi::Edge::IsTolerant(each, tolerant) == 0 && tolerant)
      ToQKApi::Edge::Optimise(each, tolerance_, false);
  };
  optimise(edge);
  std::vector<Tag> neighbours;
  ToQKApi::Edge::AskAdjacentEdges(edge, neighbours);
  for (const Tag neighbour : neighbours) optimise(neighbour);

  std::set<Tag> vertices;
  ToQKApi::Edge::AskVertexSet(edge, vertices);
  for (const Tag vertex : vertices) {
    Vector3 centre;
    double radius = edgefix::kExactPrecision;
    // The ball brings its own centre, so the vertex may move as well as change its precision. If
    // no ball is found, the vertex stays as it was.
    if (VertexBallAll(vertex, centre, radius, true))
      ToQKApi::Vertex::SetPrecision(vertex, centre, radius);
  }
}

bool RemoveEdgeErrors::RemoveShortEdge(Tag edge, double tolerance) {
  // An edge longer than the tolerance by the linear resolution or more is not short, and nothing
  // is changed.
  if (GetEdgeLength(edge) - tolerance >= kLinearResolution) return false;
  Tag vertices[2] = {kNullTag, kNullTag};
  ToQKApi::Edge::AskVertices(edge, vertices);

  // A ring at the vertex that is itself short would go with it.
  std::vector<Tag> others;
  if (vertices[0]) ToQKApi::Vertex::AskOrientedEdges(vertices[0], others);
  for (const Tag other : others) {
    Tag ends[2] = {kNullTag, kNullTag};
    // Only other edges that begin and end at the same vertex matter here; an edge whose vertices
    // cannot be asked is passed over.
    if (other == edge || ToQKApi::Edge::AskVertices(other, ends) != 0 || ends[0] != ends[1])
      continue;
    if (GetEdgeLength(other) - tolerance <= kLinearResolution) return false;
  }

  // Before 16.0 a closed edge takes the merging path as well.
  const bool open = vertices[0] && vertices[0] != vertices[1];
  if (open || !VersionFrom(16, 0)) {
    // The end vertex goes with the edge, so that the start one stays to be repaired.
    if (ToQKApi::Edge::MergeVertices(edge, vertices[1], false, false, 0.0) != 0) return false;
  } else {
    // A closed edge has no second vertex to merge, so it is deleted, but only if the kernel
    // confirms this flag. Otherwise the edge stays and the caller moves on to its next rung.
    bool laminar = false;
    if (ToQKApi::Edge::HasTypeToken(edge, laminar) != 0 || !laminar ||
        ToQKApi::Edge::Delete(edge, true) != 0)
      return false;
  }
  // The edge is gone by now, so the result is true whether or not this repair of the remaining
  // vertex succeeds.
  RepairEntityGeometry(vertices[0], tolerance_, false, true, false);
  return true;
}

}  // namespace qmr
