/*
 * Takes a sliver face out of the model in stages, with the record carrying the tolerance, version
 * and chains from one stage to the next. Shortcuts come first: a merge into a neighbour since
 * release 16.0, removal as a small face before it. Otherwise the loop is cut into chains, and the
 * shape and surroundings are tested while a refusal can still be kLeftAlone. Then the short ends
 * are collapsed to points and the two sides made one, by an unslit or by a split that calls
 * RemoveSliver again for the parts. RepairTouchedEdge is a separate later step for the edges left.
 */
#include "core/features/slivers/sliver_removal.h"

#include <algorithm>
#include <cmath>

#include "core/algo/edge/exact_edge.h"
#include "core/algo/query/edge_queries.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/algo/topology/small_repairs.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/errors.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/edges.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A spoke or an end shorter than this many tolerances stops the removal.
constexpr double kShortFactor = 2.0;
// A tiny sliver, before release 16.0, has a perimeter below this many tolerances.
constexpr double kTinyPerimeterFactor = 4.0;
// Of a sliver with one long side, an end that nearly matches it is the other.
constexpr double kNearlyAsLong = 0.05;
// Two vertices touch when their balls come this close.
constexpr double kTouching = 1e-8;
// Multiplied by the radius of the enclosing ball, so the sampling of an edge scales with the ball:
// a radius of 3e-5 gives about 1e-5.
constexpr double kSampleFraction = 0.333;
// Vertex precisions that differ by no more than this count as unchanged, and a merged vertex must
// stay within this margin of its allowed precision.
constexpr double kPrecisionSlack = 1e-8;

// Whether the face is small, and then removes it as one.
std::optional<int> RemoveTinySliver(const SliverFaceRecord& record) {
  double perimeter = 0;
  // An empty result lets RemoveSliver go on to the chains, while a value ends it. With a tolerance
  // of 1e-5, a perimeter of 3.9e-5 is looked at further and one of 5e-5 is not.
  if (FaceEdgeLengthSum(record.face, perimeter) != 0 ||
      kTinyPerimeterFactor * record.tolerance <= perimeter)
    return std::nullopt;
  DebugTrace(0, "Tiny sliver face\n");
  bool small = false;
  double size = 0;
  IsFaceSmall(record.face, record.tolerance, small, size);
  if (!small) return std::nullopt;
  DebugTrace(0, "Sliver face %d is small\n", record.face);
  // Once the face is judged small, this outcome is final: a failure goes back to the caller as it
  // is, and the chains are not tried.
  const int code =
      RemoveSmallFace(record.face, record.version, record.tolerance, record.choices.check_spokes);
  if (code != 0) {
    DebugTrace(0, "error %d in removing small sliver face\n", code);
  } else {
    DebugTrace(0, "Sliver face removed as small face\n");
  }
  return code;
}

// Needs exactly two long sides. With one, an end that is nearly as long as it becomes the second.
bool HasTwoLongSides(SliverFaceRecord& record) {
  const int n = std::ssize(record.lengthwise);
  if (n == 2) return true;
  DebugTrace(0, "%d lengthwise chains\n", n);
  if (n != 1) return false;
  const double longest = record.chains[record.lengthwise[0]].length;
  std::vector<int> candidates;
  // With a longest side of 10, an end of 9.6 falls short by 0.4, which is under 0.5, and
  // qualifies; an end of 9 does not. Two such ends leave the choice open, so the face is refused.
  for (int end : record.widthwise) {
    if (longest - record.chains[end].length < kNearlyAsLong * longest) candidates.push_back(end);
  }
  if (candidates.size() != 1) return false;
  // The place must leave `widthwise`, or the new side would later be measured and collapsed as an
  // end. Appending it keeps the longest chain as Side(0), onto whose vertices the ends are
  // collapsed.
  std::erase(record.widthwise, candidates[0]);
  record.lengthwise.push_back(candidates[0]);
  DebugTrace(0, "Chain Classification revised successfully\n");
  return true;
}

// With a tolerance of 1e-5, an end of 1.5e-5 passes with a trace and one of 2.5e-5 refuses the
// face. A face without ends, whose sides meet at both corners, passes.
bool EndsAreShort(const SliverFaceRecord& record) {
  for (int end : record.widthwise) {
    const double length = record.chains[end].length;
    if (length > kShortFactor * record.tolerance) {
      DebugTrace(0, "Long widthwise chain - skipping\n");
      return false;
    }
    if (length > record.tolerance)
      DebugTrace(0, "WidthWise Chain Longer than tol but within twice tol\n");
  }
  return true;
}

// Notes on the face's attribute the small features round it, for the cluster stage. `ok` is false
// when a spoke at a corner is short.
int ScanEdgesAroundSliver(const SliverFaceRecord& record, bool& ok) {
  ok = true;
  TinyFeatureFaceAttrib attrib(record.face);
  std::vector<Tag> face_edges;
  int code = Face::AskEdges(record.face, face_edges);
  if (record.lengthwise.size() == 2) {
    // In the order met, so that the neighbour lists follow the corners.
    std::vector<Tag> spokes;
    for (int side = 0; side < 2; ++side) {
      for (Tag corner : record.Side(side).ChainEndVertices()) {
        std::vector<Tag> edges;
        Vertex::AskOrientedEdges(corner, edges);
        // The sides can share corners, and one edge can join two corners, so each spoke is taken
        // once. The face's own edges are left out, as its ends are short by nature.
        for (Tag edge : edges)
          if (std::ranges::count(face_edges, edge) == 0 && std::ranges::count(spokes, edge) == 0)
            spokes.push_back(edge);
      }
    }
    for (Tag spoke : spokes) {
      if (GetEdgeLength(spoke) >= kShortFactor * record.tolerance) continue;
      // The scan goes on after the first short spoke, so that the attribute gets an entry for each
      // of them.
      ok = false;
      TinyFeatureEdgeAttrib edge_attrib(spoke);
      const std::vector<Tag> small = edge_attrib.AskSmallFaces(),
                             slivers = edge_attrib.AskSliverFaces();
      // A short spoke that is already noted as part of small or sliver faces is recorded through
      // those faces, small ones first; otherwise the edge itself is recorded.
      if (!small.empty()) {
        for (Tag face : small) code = attrib.AddSmallFaceNeighbour(face);
      } else if (!slivers.empty()) {
        for (Tag face : slivers) code = attrib.AddSliverFaceNeighbour(face);
      } else {
        code = attrib.AddSmallEdgeNeighbour(spoke);
      }
    }
  }
  for (Tag edge : face_edges) {
    std::vector<Tag> faces;
    Tag other = kNullTag;
    // An edge without exactly two faces, such as one on the border of a sheet, has no single
    // neighbour to note. This pass adds notes but leaves `ok` as it is.
    if (Edge::AskFaces(edge, faces) != 0 || faces.size() != 2 ||
        OtherFaceOfEdge(record.face, edge, other) != 0)
      continue;
    TinyFeatureFaceAttrib neighbour(other);
    const bool sliver = neighbour.IsSliver().has_value(), small = neighbour.IsSmall().has_value();
    if (sliver && small) DebugTrace(0, "face sliver as well as small\n");
    // A neighbour marked as both is entered once, as small.
    if (small) {
      code = attrib.AddSmallFaceNeighbour(other);
    } else if (sliver) {
      code = attrib.AddSliverFaceNeighbour(other);
    }
  }
  return code;
}

// Collapses each end onto the vertex that it shares with the first long side.
int CollapseWidthwiseChains(const SliverFaceRecord& record) {
  const auto [s, e] = record.Side(0).ChainEndVertices();
  int result = record.Side(0).fins.empty() ? kFailed : 0;
  for (int end : record.widthwise) {
    const SliverChain& chain = record.chains[end];
    const auto [ws, we] = chain.ChainEndVertices();
    // If Side(0) runs from A to B and this end from B to C, B is kept and C merged away. An end
    // that touches both A and B is collapsed onto A.
    const Tag kept = s == ws || s == we ? s : e == ws || e == we ? e : kNullTag;
    if (!kept) DebugTrace(0, "Complex widthwise chain\n");
    result = chain.fins.empty() ? kFailed : 0;
    for (Tag fin : chain.fins) {
      Tag ends[2] = {};
      // The vertices are read afresh for each fin, because the merge before may have replaced one
      // of them.
      AskFinEdgeVertices(fin, ends);
      if (ends[0] != kept && ends[1] != kept) DebugTrace(0, "Complex widthwise chain\n");
      const Tag doomed = ends[1] == kept ? ends[0] : ends[1];
      const int code =
          Edge::MergeVertices(QKOrDefault::Fin::AskEdge(fin), doomed,
                              VersionAtLeast(record.version, Release(16, 1)), false, 0.0);
      if (code != 0) {
        DebugTrace(0, "Error %d in collapsing edge", code);
        // Ends collapsed before this one stay collapsed, so the caller has to roll back.
        return kFailed;
      }
    }
  }
  return result;
}

// Collapses the edges whose vertices have come to touch.
bool MergeTouchingVerticesOfEdges(const SliverFaceRecord& record, std::vector<Tag>& edges) {
  std::vector<Tag> merged;
  for (Tag edge : edges) {
    Tag ends[2] = {};
    if (Edge::AskVertices(edge, ends) != 0) return false;
    Vector3 a, b;
    double ra = 0, rb = 0;
    if (Vertex::AskPositionAndPrecision(ends[0], a, ra) != 0 ||
        Vertex::AskPositionAndPrecision(ends[1], b, rb) != 0)
      continue;
    // Balls of radius 3e-6 and 4e-6 with centres 6e-6 apart overlap by 1e-6 and count as touching.
    // An edge with the same vertex at both ends passes too, so the samples below must decide.
    if (VectorDistance(a, b) - (ra + rb) >= kTouching) continue;
    Vector3 centre;
    double radius = 0;
    if (!SphereEnclosingTwoSpheres(a, ra, b, rb, centre, radius)) continue;
    std::vector<Vector3> points;
    SampleEdgePoints(edge, kSampleFraction * radius, points);
    // Close ends alone do not make an edge negligible: one that bulges out of the ball round both
    // vertices, such as a nearly closed circle, has real length and is kept.
    if (!std::ranges::all_of(points,
                             [&](const Vector3& p) { return VectorDistance(p, centre) < radius; }))
      continue;
    double precision = 0;
    // The merged vertex is read through `ends[0]`. If it has grown past the larger old precision
    // and the tolerance, the merge has already happened, so the whole removal fails instead of
    // skipping the edge.
    if (Edge::MergeVerticesAtEnd(edge, true, true, false, 0.0) != 0 ||
        Vertex::AskPrecision(ends[0], precision) != 0 ||
        precision >= std::max({ra, rb, record.tolerance}) + kPrecisionSlack)
      return false;
    merged.push_back(edge);
  }
  // Collapsed edges must not reach RepairTouchedEdge. They are erased after the loop because
  // erasing inside it would upset the iteration over `edges`.
  std::erase_if(edges, [&](Tag edge) { return std::ranges::count(merged, edge) > 0; });
  return true;
}

}  // namespace

int RemoveSliver(SliverFaceRecord& record, std::vector<Tag>& touched_edges) {
  const Tag face = record.face;
  const int v = record.version;
  if (record.choices.try_chain_collapse && VersionAtLeast(v, Release(16, 0)) &&
      RemoveFaceByLoopWalk(face, record.tolerance, touched_edges) == 0)
    return 0;
  bool alive = false;
  if (int code = IsEntityBool(face, alive)) return code;
  // The face may already have gone with an earlier step, such as the removal of the other part of
  // a split. That counts as success and adds no edges.
  if (!alive) return 0;
  if (!VersionAtLeast(v, Release(16, 0))) {
    if (const std::optional code = RemoveTinySliver(record)) return *code;
  }
  // The order matters, since each step works on the chains the one before left. A face that does
  // not yield two sides is turned away by the next test.
  record.BuildChains();
  record.JoinFirstAndLastChains();
  record.ClassifyChains();
  if (!HasTwoLongSides(record) || !EndsAreShort(record)) return kLeftAlone;
  if (record.choices.check_spokes) {
    bool ok = true;
    ScanEdgesAroundSliver(record, ok);
    if (!ok) {
      DebugTrace(0, "Short edges around sliver - skipping\n");
      return kLeftAlone;
    }
  }
  // From here on the model has changed, and any failure must be undone by the caller.
  if (CollapseWidthwiseChains(record) != 0) return kFailed;
  if (record.lengthwise.size() != 2) return kFailed;
  // One edge on each side can be unslit directly; two against one, for instance, must be split
  // first.
  const bool single_edges = record.Side(0).fins.size() == 1 && record.Side(1).fins.size() == 1;
  const int code =
      single_edges ? CollapseSliverByUnslit(
                         record, QKOrDefault::Fin::AskEdge(record.Side(0).fins[0]), touched_edges)
                   : SplitSliver(record, touched_edges);
  // The ends are already collapsed, so even a kLeftAlone from the last stage has to become kFailed
  // to make the caller undo.
  if (code != 0) return kFailed;
  // Since 16.0 the parts of a split run with `check_spokes` off, so this merge waits for the outer
  // call and then covers the whole list, including edges that were in it before.
  if (VersionAtLeast(v, Release(16, 0)) && record.choices.check_spokes &&
      !MergeTouchingVerticesOfEdges(record, touched_edges))
    return kFailed;
  return 0;
}

int RepairTouchedEdge(int version, Tag edge, double tolerance) {
  Tag ends[2] = {};
  // The vertices and their precisions are taken before the repair, as the baseline that shows
  // below which vertices it changed.
  Edge::AskVertices(edge, ends);
  double before[2] = {};
  for (int i = 0; i < 2; ++i) Vertex::AskPrecision(ends[i], before[i]);
  if (Edge::Repair(edge, false, true, tolerance) != 0) {
    DebugTrace(0, "Could not repair edge %d\n", edge);
    return kFailed;
  }
  double precision = QK_EXACT_PRECISION;
  Edge::AskPrecision(edge, precision);
  if (precision > QK_EXACT_PRECISION) {
    if (!VersionAtLeast(version, Release(16, 0))) {
      Edge::ResetPrecision(edge);
    } else {
      FixEdgeCheckFaults(edge, false, tolerance, version);
    }
  }
  // A vertex whose ball grew may now swallow a short neighbouring edge. A change from 1e-5 to
  // 1.5e-5 leads to a look at the edges round it; one of 5e-9 does not.
  for (int i = 0; i < 2; ++i) {
    double after = 0;
    if (!ends[i] || Vertex::AskPrecision(ends[i], after) != 0 ||
        std::abs(after - before[i]) <= kPrecisionSlack)
      continue;
    std::vector<Tag> edges;
    Vertex::AskOrientedEdges(ends[i], edges);
    for (Tag other : edges) {
      Vector3 positions[2];
      // Precisions that the query leaves unset add up to -2, which no distance can be within.
      double precisions[2] = {-1, -1};
      bool ring = false;
      Tag vertices[2] = {};
      // A closed edge has no distance between its ends and would pass the overlap test whatever
      // its length, so it is passed over.
      if (Edge::AskVertices(other, vertices) != 0 || vertices[0] == vertices[1] ||
          Edge::AskVertexPositionsAndPrecisions(other, positions, precisions, ring) != 0)
        continue;
      if (VectorDistance(positions[0], positions[1]) > precisions[0] + precisions[1]) continue;
      for (Tag vertex : vertices) RepairEntityGeometry(vertex, tolerance, false, true, false);
    }
  }
  return 0;
}

}  // namespace qmr
