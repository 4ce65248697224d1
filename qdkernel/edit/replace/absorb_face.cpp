#include "qdkernel/edit/replace/absorb_face.h"

#include "qdkernel/edit/replace/rebuild_vertex.h"
#include "qdkernel/edit/replace/replace_surfaces.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/fans.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

// How closely a face must lie on another to rest on it, and how far the precisions round the wound
// may grow.
constexpr double kWoundTolerance = 1e-5;
constexpr int kSampleDensity = 3;

// The faces that might take over, the one whose surface is nearest first.
std::vector<Face> HeirsOf(Face face) {
  const std::vector<Vec3> points = PointsOver(face, kSampleDensity);
  const Box3 box = BoxOf(face);
  const std::vector<Face> neighbours = AdjacentFaces(std::array{face}, /*by_vertices=*/false);
  const auto carries_face = [&](Face other) {
    return BoxOf(other).Overlaps(box, kWoundTolerance) &&
           std::ranges::all_of(points, [&](const Vec3& point) {
             return NearestOn(other, point, kWoundTolerance).has_value();
           });
  };

  std::vector<std::pair<double, Face>> ranked;
  for (const Face other : face.body().faces()) {
    if (other == face || !other.surface()) continue;
    if (std::ranges::count(neighbours, other) == 0 && !carries_face(other)) continue;
    double distance = 0;
    for (const Vec3& point : points) {
      distance = std::max(distance, Nearest(other.surface().value(), point).distance);
    }
    ranked.emplace_back(distance, other);
  }
  std::ranges::sort(ranked);
  std::vector<Face> heirs;
  for (const auto& [distance, heir] : ranked) heirs.push_back(heir);
  return heirs;
}

// Removes the edges between the faces, which become one.
bool JoinAcross(std::span<const Edge> common, Face doomed, Tracking& tracking) {
  for (const Edge edge : common) {
    if (!IsManifold(edge)) return false;
    tracking.Deleted(edge);
    const Fin fin = edge.first_fin().face() == doomed ? edge.first_fin() : edge.first_fin().mate();
    if (fin.loop() == fin.mate().loop()) {
      DeleteEdgeMakeLoop(edge, /*new_at_end=*/true);
    } else {
      DeleteEdgeJoinLoops(fin);
    }
  }
  return true;
}

// Where a removed edge ended, an edge of the dead face may now carry on from one of the heir's, or
// run back along it, beside the same neighbour. The heir's edge takes its place.
void TidyEnd(Vertex vertex, const std::vector<Edge>& inherited, Tracking& tracking) {
  if (!vertex.alive()) return;
  std::vector<Edge> edges = vertex.edges();
  if (edges.empty()) {
    tracking.Deleted(vertex);
    for (const Loop loop : vertex.isolated_loops()) DeleteIsolatedLoop(loop);
    return;
  }
  const auto is_inherited = [&](Edge edge) { return std::ranges::count(inherited, edge) > 0; };
  if (vertex.edge_end_count() != 2 || std::ranges::count_if(edges, is_inherited) != 1) return;
  const Edge surplus = *std::ranges::find_if(edges, is_inherited);
  if (!surplus.is_open()) return;
  const Vertex far = surplus.OtherVertex(vertex);
  tracking.Deleted({surplus, vertex});
  MergeVertices(surplus, vertex);
  TrimCurvesTo(far);
}

// The face's loops become holes in the one that it rests on, and what lay behind the two is one.
void OpenInto(Face face, Face heir) {
  const Region behind = face.back_shell().region(), behind_heir = heir.back_shell().region();
  if (behind != behind_heir && behind.solid() && behind_heir.solid()) {
    MergeRegions(behind_heir, behind);
  }
  for (const Loop loop : face.loops()) loop.set_face(heir);
  Erase(face);
  RegroupShells(heir.body());
}

bool HandOver(Face face, Face heir, Tracking& tracking) {
  const std::vector<Edge> inherited = face.edges();
  std::vector<Edge> common;
  std::vector<Vertex> ends;
  for (const Edge edge : inherited) {
    if (std::ranges::count(edge.faces(), heir) == 0) continue;
    common.push_back(edge);
    if (!edge.is_ring()) Append(ends, {edge.start(), edge.end()});
  }
  tracking.Deleted(face);
  if (common.empty()) {
    OpenInto(face, heir);
    return true;
  }
  if (!JoinAcross(common, face, tracking)) return false;
  for (const Vertex vertex : ends) TidyEnd(vertex, inherited, tracking);
  return true;
}

}  // namespace

bool AbsorbFace(Face face, bool avoid_clashes, Tracking& tracking) {
  const ReplaceOptions options{.tolerance = kWoundTolerance, .find_clashes = avoid_clashes};
  return std::ranges::any_of(HeirsOf(face), [&](Face heir) {
    Transaction attempt;
    Tracking changes;
    if (!HandOver(face, heir, changes)) return false;
    const ReplaceResult result =
        ReplaceSurfaces(std::array{Replacement{heir, heir.surface(), heir.sense()}}, options);
    if (result.status != QK_local_ok) return false;
    attempt.Keep();
    tracking.Append(changes);
    tracking.Append(result.tracking);
    return true;
  });
}

}  // namespace qk
