#include "qdkernel/edit/topology/redundancy.h"

#include <map>

#include "qdkernel/edit/replace/local_check.h"
#include "qdkernel/edit/topology/merge.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/query/face_parameters.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/ownership.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The faults of the faces' boundaries, by state.
std::map<int, int> BoundaryFaultCounts(std::span<const Face> faces) {
  std::map<int, int> counts;
  for (const Face face : faces) {
    for (const Fault& fault : BoundaryFaults(face)) ++counts[fault.state];
  }
  return counts;
}

bool HasMoreFaults(const std::map<int, int>& after, const std::map<int, int>& before) {
  return std::ranges::any_of(after, [&](const auto& entry) {
    const auto known = before.find(entry.first);
    return entry.second > (known == before.end() ? 0 : known->second);
  });
}

// Dissolves edges and vertices, and keeps account of what became of them.
class Dissolver {
 public:
  explicit Dissolver(double facet_angle = kPi) : facet_angle_(facet_angle) {}

  bool Dissolve(Edge edge) {
    std::vector<Face> faces = edge.faces();
    SortUnique(faces);
    const std::array ends{edge.start(), edge.end()};
    if (!DissolveEdge(edge, facet_angle_)) return false;
    if (faces.size() == 2) NoteMerge(faces[0], faces[1]);
    deleted_.push_back(edge);
    loosened_.insert(ends.begin(), ends.end());
    return true;
  }

  void Dissolve(Vertex vertex) {
    const std::vector<Edge> edges = vertex.edges();
    if (!DissolveVertex(vertex, facet_angle_)) return;
    if (edges.size() == 2) NoteMerge(edges[0], edges[1]);
    deleted_.push_back(vertex);
  }

  // Dissolves the edges between the same two faces together, or none of them if the face that
  // they leave has a fault of its boundary that the two did not have between them.
  void DissolveSound(std::span<const Edge> edges) {
    // Most edges cannot go at all, and only for those that can are the faults worth finding.
    if (!CanDissolve(edges)) return;
    std::vector<Face> faces = edges.front().faces();
    SortUnique(faces);
    const std::map<int, int> before = BoundaryFaultCounts(faces);
    const Dissolver saved = *this;
    Transaction attempt;
    DissolveAll(edges);
    std::erase_if(faces, [](Face face) { return !face.alive(); });
    if (HasMoreFaults(BoundaryFaultCounts(faces), before)) {
      *this = saved;
      return;
    }
    attempt.Keep();
  }

  // The vertices of the edges dissolved so far.
  const std::set<Vertex>& loosened() const { return loosened_; }

  void Report(Tracking& tracking) const {
    for (const auto& [survivor, absorbed] : merged_) tracking.Merged(survivor, absorbed);
    tracking.Deleted(deleted_);
  }

 private:
  bool DissolveAll(std::span<const Edge> edges) {
    bool any = false;
    for (const Edge edge : edges) {
      if (edge.alive() && Dissolve(edge)) any = true;
    }
    return any;
  }

  // Whether any of the edges would go, which is then undone.
  bool CanDissolve(std::span<const Edge> edges) {
    const Dissolver saved = *this;
    Transaction trial;
    const bool any = DissolveAll(edges);
    *this = saved;
    return any;
  }

  void NoteMerge(Entity survivor, Entity doomed) {
    std::vector<Entity>& absorbed = merged_[survivor];
    absorbed.push_back(doomed);
    if (const auto earlier = merged_.extract(doomed)) Append(absorbed, earlier.mapped());
  }

  double facet_angle_;
  std::map<Entity, std::vector<Entity>> merged_;
  std::vector<Entity> deleted_;
  std::set<Vertex> loosened_;
};

struct Candidates {
  std::vector<Edge> edges;
  std::set<Vertex> vertices;
};

// With an edge go the others between the same two faces, which merging would leave inside one.
std::vector<Edge> WithParallels(Edge edge) {
  if (edge.faces().size() != 2) return {edge};
  const Face other = edge.faces()[1];
  std::vector<Edge> edges = edge.faces()[0].edges();
  std::erase_if(edges, [&](Edge e) { return std::ranges::count(e.faces(), other) == 0; });
  return edges;
}

Candidates CandidatesIn(std::span<const Topol> topols) {
  Candidates found;
  std::set<Face> faces;
  for (const Topol topol : topols) {
    if (const auto edge = topol.As<Edge>()) {
      Append(found.edges, WithParallels(edge));
      continue;
    }
    for (const Topol part : TopologyIn(topol)) {
      if (const auto face = part.As<Face>()) faces.insert(face);
      if (const auto vertex = part.As<Vertex>()) found.vertices.insert(vertex);
    }
  }
  for (const Face face : faces) {
    for (const Fin fin : face.fins()) {
      if (faces.contains(fin.mate().face())) found.edges.push_back(fin.edge());
    }
  }
  SortUnique(found.edges);
  return found;
}

bool IsHole(Loop loop) {
  const int type = LoopType(loop);
  return loop.face().loops().size() > 1 &&
         (type == QK_LOOP_type_inner || type == QK_LOOP_type_inner_pole);
}

// A ring that fits into its own tube, such as one round a pole, cuts nothing out of its face.
bool IsCollapsedRing(Edge edge) {
  const std::optional<Course> course = CourseOf(edge);
  return !course || Length(*course->curve, course->interval) <= 2 * kTwoPi * edge.precision();
}

// Deletes a wire edge, or a laminar ring that its face can cover.
bool DeleteFreeEdge(Edge edge) {
  const Body body = edge.body();
  if (edge.is_wire()) {
    const std::array ends{edge.start(), edge.end()};
    Erase(edge);
    std::ranges::for_each(ends, EraseIfLoose);
  } else {
    const Loop loop = edge.first_fin().loop();
    if (!edge.is_ring() || !(IsCollapsedRing(edge) || IsHole(loop))) return false;
    DeleteLoop(loop);
  }
  RegroupShells(body);
  return true;
}

}  // namespace

Tracking DeleteRedundant(std::span<const Topol> topols, const RedundancyOptions& options) {
  Candidates candidates = CandidatesIn(topols);
  const auto is_spared = [&](Topol topol) { return options.spared.contains(topol); };
  Dissolver dissolver(options.facet_angle);
  const auto may_go = [&](Edge edge) {
    const std::vector<Face> faces = edge.faces();
    return edge.alive() && !is_spared(edge) &&
           !(faces.size() > 1 && std::ranges::any_of(faces, is_spared));
  };
  const std::set<Edge> listed(candidates.edges.begin(), candidates.edges.end());
  for (const Edge edge : candidates.edges) {
    PollAbort();
    if (!may_go(edge)) continue;
    std::vector<Edge> together = WithParallels(edge);
    std::erase_if(together, [&](Edge e) { return !listed.contains(e) || !may_go(e); });
    if (together.empty()) together = {edge};
    dissolver.DissolveSound(together);
  }

  candidates.vertices.insert(dissolver.loosened().begin(), dissolver.loosened().end());
  for (const Vertex vertex : candidates.vertices) {
    if (!vertex.alive() || is_spared(vertex)) continue;
    const std::vector<Edge> edges = vertex.edges();
    if (edges.size() == 2 && std::ranges::any_of(edges, is_spared)) continue;
    dissolver.Dissolve(vertex);
  }
  // Curves cannot be joined across their own ends, but a vertex left alone there may yet go.
  for (const Vertex vertex : candidates.vertices) {
    if (!vertex.alive() || is_spared(vertex) || vertex.edges().size() != 1) continue;
    dissolver.Dissolve(vertex);
  }
  Tracking tracking;
  dissolver.Report(tracking);
  return tracking;
}

LocalResult DeleteEdges(std::span<const Edge> edges, Tracking& tracking) {
  if (edges.empty()) return {QK_local_nothing_to_do, {}};
  Transaction attempt;
  Dissolver dissolver;
  std::vector<Edge> free_edges;
  for (const Edge edge : edges) {
    const bool is_free = edge.fin_count() < 2;
    if (!(is_free ? DeleteFreeEdge(edge) : dissolver.Dissolve(edge)))
      return {QK_local_failed, edge};
    if (is_free) free_edges.push_back(edge);
  }
  for (const Vertex vertex : dissolver.loosened()) {
    if (vertex.alive() && vertex.edge_end_count() == 0) dissolver.Dissolve(vertex);
  }
  attempt.Keep();
  dissolver.Report(tracking);
  tracking.Deleted(free_edges);
  return {};
}

void DeleteHole(Loop loop) {
  const bool is_open_hole = std::ranges::all_of(loop.edges(), &Edge::is_laminar) && IsHole(loop);
  Require(is_open_hole, QK_ERROR_unsuitable_entity, loop.tag());
  const Body body = loop.body();
  DeleteLoop(loop);
  RegroupShells(body);
}

}  // namespace qk
