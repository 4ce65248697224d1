// Removing the chains of small edges: chains that touch are removed together, the others one by
// one, each under its own mark.
#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/polyline_ends.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/vertex.h"
#include "core/math/box.h"
#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/entities.h"
#include "core/math/sorting.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Vertex = ToQKApi::Vertex;

// Touching tests go pairwise up to this many, and through a box tree beyond.
constexpr size_t kMostPairwise = 50;
// A lone chain this short, against the collapse tolerance, becomes a vertex.
constexpr double kCollapsibleChainFraction = 0.8;
constexpr int kDeviationSamplesPerFace = 20;
constexpr double kExactDeviation = 5e-9;
constexpr double kPrecisionPerDeviation = 1.25;
constexpr double kLeastResetPrecision = 1e-6;

bool EdgesShareVertex(Tag edge_1, Tag edge_2, bool& share) {
  Tag first, second;
  if (Edge::AskCommonVertexPair(edge_1, edge_2, first, second)) return false;
  share = first != kNullTag;
  return true;
}

bool ChainsShareEndVertex(const SmallEdgeChain& a, const SmallEdgeChain& b, bool& touch) {
  touch = false;
  for (Tag end_a : {a.edges.front(), a.edges.back()}) {
    for (Tag end_b : {b.edges.front(), b.edges.back()}) {
      if (!EdgesShareVertex(end_a, end_b, touch)) return false;
      if (touch) return true;
    }
  }
  return true;
}

// The box of the balls of the edge's vertices. False when the kernel fails.
bool EdgeVertexBox(Tag edge, Box3& box, bool& no_vertices) {
  Vector3 positions[2];
  double precisions[2];
  box = {};
  if (Edge::AskVertexPositionsAndPrecisions(edge, positions, precisions, no_vertices)) return false;
  if (no_vertices) return true;
  for (int axis = 0; axis < 3; ++axis) {
    box.min[axis] =
        std::min(positions[0][axis] - precisions[0], positions[1][axis] - precisions[1]);
    box.max[axis] =
        std::max(positions[0][axis] + precisions[0], positions[1][axis] + precisions[1]);
  }
  return true;
}

Box3 Union(const Box3& a, const Box3& b) {
  Box3 box;
  for (int axis = 0; axis < 3; ++axis) {
    box.min[axis] = std::min(a.min[axis], b.min[axis]);
    box.max[axis] = std::max(a.max[axis], b.max[axis]);
  }
  return box;
}

// Links the items that touch, pairwise for few and by their boxes for many. Items are known by
// their keys; `box_of` says false on failure and leaves out an item without a box.
template <class Touch, class BoxOf>
bool LinkTouching(std::span<const Tag> keys, TagGraph& graph, Touch touch, BoxOf box_of) {
  graph.Clear();
  for (Tag key : keys) graph.AddNode(key);
  const auto link = [&](Tag a, Tag b) {
    bool touching;
    return touch(a, b, touching) && (!touching || graph.AddEdge(a, b));
  };
  if (keys.size() <= kMostPairwise) {
    for (size_t i = 0; i < keys.size(); ++i)
      for (size_t j = i + 1; j < keys.size(); ++j)
        if (!link(keys[i], keys[j])) return false;
    return true;
  }
  BoxTree tree;
  std::set<Tag> boxed;
  for (Tag key : keys) {
    Box3 box;
    bool none;
    if (!box_of(key, box, none)) return false;
    if (!none && tree.Insert(key, box)) boxed.insert(key);
  }
  for (Tag key : keys) {
    // An item without a box (an edge without vertices, a chain that ends in one) shares no vertex
    // with anything, so it stays unlinked, as it would pairwise; it does not fail the whole.
    if (!boxed.contains(key)) continue;
    std::vector<Tag> overlapping;
    if (!tree.FindOverlapping(key, overlapping, 0) || !tree.Remove(key)) return false;
    for (Tag other : overlapping)
      if (!link(key, other)) return false;
  }
  return true;
}

// A chain is known in the graph by its place plus one, since a null tag is no key.
Tag ChainKey(size_t place) { return static_cast<Tag>(place + 1); }
int ChainPlace(Tag key) { return key - 1; }

// Links the chains whose end edges share a vertex.
bool BuildChainGraph(const std::vector<SmallEdgeChain>& chains, TagGraph& graph) {
  std::vector<Tag> keys;
  for (size_t i = 0; i < chains.size(); ++i) keys.push_back(ChainKey(i));
  const auto touch = [&](Tag a, Tag b, bool& touching) {
    return ChainsShareEndVertex(chains[ChainPlace(a)], chains[ChainPlace(b)], touching);
  };
  const auto box_of = [&](Tag key, Box3& box, bool& none) {
    const SmallEdgeChain& chain = chains[ChainPlace(key)];
    if (!EdgeVertexBox(chain.edges.front(), box, none)) return false;
    if (none || chain.edges.back() == chain.edges.front()) return true;
    Box3 last;
    bool last_none;
    if (!EdgeVertexBox(chain.edges.back(), last, last_none)) return false;
    if (!last_none) box = Union(box, last);
    return true;
  };
  return LinkTouching(keys, graph, touch, box_of);
}

// Links the edges that share a vertex.
bool BuildEdgeAdjacencyGraph(std::span<const Tag> edges, TagGraph& graph) {
  return LinkTouching(edges, graph, EdgesShareVertex, EdgeVertexBox);
}

bool EdgesAtVertexCheckClean(Tag vertex) {
  std::vector<Tag> edges;
  if (Vertex::AskOrientedEdges(vertex, edges)) return false;
  return std::ranges::all_of(edges, [](Tag edge) {
    int faults = 0;
    return !Edge::CountCheckFaults(edge, true, faults) && faults == 0;
  });
}

// Makes a short result edge a vertex. False leaves the caller to roll back.
bool CollapseResultEdge(Tag edge, double length, double collapse_tol, int version,
                        bool reset_precisions) {
  Tag vertex;
  if (Edge::AskEndVertex(edge, /*at_end=*/false, vertex) ||
      Edge::MergeVerticesAtEnd(edge, /*at_end=*/true, /*adjust=*/true, /*optimise=*/true, 0))
    return false;
  const bool faceted = VersionAtLeast330000(version);
  if (faceted && Edge::CategoriseGeom(vertex) == kCategoryMixed &&
      !RepairPolylineCurvesAtVertex(vertex, collapse_tol,
                                    {.set_vertex_precision = true, .use_other_fin_ends = true}))
    return false;
  std::vector<Tag> edges;
  if (Vertex::AskOrientedEdges(vertex, edges)) return false;
  if (reset_precisions && faceted) {
    for (Tag at_vertex : edges) {
      int faults = 0;
      if (!Edge::CountCheckFaults(at_vertex, true, faults) && faults > 0)
        Edge::SetPrecision(at_vertex, length, false);
    }
  }
  // Checked once every precision has been set, so that no later setting goes unchecked.
  return EdgesAtVertexCheckClean(vertex);
}

// The radius of a ball round the balls of the edges' vertices.
bool EdgeGroupSphereRadius(std::span<const Tag> edges, double& radius) {
  radius = 0;
  std::vector<std::pair<Vector3, double>> balls;
  for (Tag edge : edges) {
    Vector3 positions[2], centre;
    double precisions[2], r;
    bool no_vertices;
    if (Edge::AskVertexPositionsAndPrecisions(edge, positions, precisions, no_vertices) ||
        no_vertices ||
        !SphereEnclosingTwoSpheres(positions[0], precisions[0], positions[1], precisions[1], centre,
                                   r))
      break;
    balls.emplace_back(centre, r);
  }
  // Each ball is stood for by its centre and eighteen points of its surface.
  std::vector<Vector3> points;
  // The double nearest one over the square root of two; dividing by the root lands one below it.
  constexpr double kDiagonal = 0.7071067811865476;
  for (const auto& [c, r] : balls) {
    points.push_back(c);
    for (int a = 0; a < 3; ++a) {
      Vector3 axis;
      axis[a] = r;
      points.push_back(c + axis);
      points.push_back(c - axis);
      for (int b = a + 1; b < 3; ++b) {
        Vector3 other;
        other[b] = r;
        for (const Vector3& d : {axis + other, axis - other}) {
          points.push_back(c + kDiagonal * d);
          points.push_back(c - kDiagonal * d);
        }
      }
    }
  }
  OrientedBox box;
  if (!box.FitPointSet(points)) return false;
  for (const auto& [c, r] : balls) radius = std::max(radius, VectorDistance(box.centre, c) + r);
  return true;
}

// The faces all of whose edges are among these, ascending.
void FacesBoundedByEdges(std::span<const Tag> edges, std::vector<Tag>& faces) {
  const std::set<Tag> given(edges.begin(), edges.end());
  std::set<Tag> candidates;
  Edge::AskFacesOfEdges(given, candidates, false);
  for (Tag face : candidates) {
    std::vector<Tag> own;
    if (ToQKApi::Face::AskEdges(face, own) || own.size() > given.size()) continue;
    if (std::ranges::all_of(own, [&](Tag edge) { return given.contains(edge); }))
      faces.push_back(face);
  }
}

// Gives the edge the precision that its curve needs on its faces, up to the maximum.
bool SetEdgePrecisionFromFaces(Tag edge, double max_precision) {
  Tag curve;
  if (Edge::AskCurve(edge, curve)) return false;
  if (curve == kNullTag) return true;
  Interval interval;
  std::vector<Tag> faces;
  if (Edge::FindInterval(edge, interval) || Edge::AskFaces(edge, faces)) return false;
  double deviation = 0;
  for (Tag face : faces) {
    double from_face = 0;
    if (CurveDeviationFromFace(curve, interval, face, kDeviationSamplesPerFace, from_face))
      return false;
    deviation = std::max(deviation, from_face);
  }
  if (deviation <= kExactDeviation) return true;
  return Edge::SetPrecisionWithRetry(
             edge, std::max(kPrecisionPerDeviation * deviation, kLeastResetPrecision),
             max_precision, nullptr, nullptr, true) == 0;
}

// The places of the chains, shortest first. False when they cannot be sorted.
bool SortByLength(const std::vector<SmallEdgeChain>& chains, std::span<const int> positions,
                  std::vector<int>& order) {
  std::vector<double> lengths;
  for (int i : positions) lengths.push_back(chains[i].length);
  order.assign(positions.begin(), positions.end());
  return HeapSortWithIndices(lengths, order, /*ascending=*/true);
}

// Collapses a lone chain that carries on into nothing.
bool CollapseChainToVertex(const SmallEdgeChain& chain) {
  if (chain.status != SmallEdgeChain::kValid) return false;
  const std::vector<Tag>& edges = chain.result_edges.empty() ? chain.edges : chain.result_edges;
  if (edges.empty() || !SmallEdgeChain::CollapseNonTargetEdges(edges, edges.front())) return false;
  const Tag edge = edges.front();
  Vector3 positions[2], centre;
  double precisions[2], radius;
  bool no_vertices;
  Tag vertex;
  if (Edge::AskVertexPositionsAndPrecisions(edge, positions, precisions, no_vertices) ||
      no_vertices || Edge::AskEndVertex(edge, false, vertex) ||
      Edge::MergeVerticesAtEnd(edge, /*at_end=*/true, false, false, 0) ||
      !SphereEnclosingTwoSpheres(positions[0], precisions[0], positions[1], precisions[1], centre,
                                 radius) ||
      Vertex::SetPrecision(vertex, centre, radius))
    return false;
  Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
  return EdgesAtVertexCheckClean(vertex);
}

}  // namespace

void SmallEdgeChainFinder::WeighBefore() {
  if (weigh_each_removal && body != kNullTag && !body_faults_) body_faults_ = TallyFaults(body);
}

bool SmallEdgeChainFinder::Stands(bool done) {
  if (!done || !body_faults_) return done;
  FaultTally after = TallyFaults(body);
  if (HasNewFault(*body_faults_, after)) return false;
  body_faults_ = std::move(after);
  return true;
}

bool SmallEdgeChainFinder::RemoveChains() {
  if (chains.empty()) return true;
  TagGraph graph;
  TagGraph::Groups components;
  TagGraph::TagList isolated;
  if (!BuildChainGraph(chains, graph) || !graph.ConnectedComponents(components, false))
    return false;
  graph.IsolatedNodeList(isolated);
  const auto places = [](const TagGraph::TagList& keys) {
    std::vector<int> places;
    for (Tag key : keys) places.push_back(ChainPlace(key));
    return places;
  };
  if (!isolated.empty() && !RemoveSeparateChains(places(isolated))) return false;
  for (const TagGraph::TagList& component : components)
    if (!RemoveChainGroup(places(component))) return false;
  return true;
}

bool SmallEdgeChainFinder::RemoveSeparateChains(std::span<const int> places) {
  std::vector<int> order;
  const bool sorted = SortByLength(chains, places, order);
  std::set<int> collapsed;
  if (!drop_lone_edges) {
    for (int i : order) {
      SmallEdgeChain& chain = chains[i];
      if (chain.length > kCollapsibleChainFraction * collapse_tol) break;
      if (chain.HasNeighbour()) continue;
      WeighBefore();
      ScopedMark mark;
      if (mark.KeepIf(Stands(CollapseChainToVertex(chain)))) collapsed.insert(i);
    }
  }
  if (!sorted) return false;
  for (int i : order) {
    if (collapsed.contains(i)) continue;
    SmallEdgeChain& chain = chains[i];
    WeighBefore();
    ScopedMark mark;
    if (!mark.KeepIf(Stands(chain.Merge(*this)))) chain.status = SmallEdgeChain::kFailed;
  }
  if (drop_lone_edges) return true;
  for (int i : order) {
    SmallEdgeChain& chain = chains[i];
    if (collapsed.contains(i) || chain.status != SmallEdgeChain::kValid) continue;
    if (chain.result_edges.empty()) {
      chain.status = SmallEdgeChain::kFailed;
      continue;
    }
    WeighBefore();
    ScopedMark mark;
    const bool settled = std::ranges::all_of(chain.result_edges, [&](Tag edge) {
      double length;
      if (Edge::FindLength(edge, length)) return false;
      return length > collapse_tol + kLinearResolution ||
             CollapseResultEdge(edge, length, collapse_tol, version,
                                /*reset_precisions=*/chain.only_category_2_or_3);
    });
    if (!mark.KeepIf(Stands(settled))) chain.status = SmallEdgeChain::kFailed;
  }
  return true;
}

bool SmallEdgeChainFinder::RemoveChainGroup(std::span<const int> places) {
  std::vector<int> order;
  if (!SortByLength(chains, places, order)) return false;
  for (int i : order) {
    WeighBefore();
    ScopedMark mark;
    if (!mark.KeepIf(Stands(chains[i].Merge(*this)))) chains[i].status = SmallEdgeChain::kFailed;
  }
  if (drop_lone_edges) return true;

  // What the merges left: edges still long, and short ones that may become vertices together.
  std::vector<Tag> all_results, short_edges;
  std::set<Tag> long_edges, unmeasured;
  std::map<Tag, double> lengths;
  for (int i : order) {
    if (chains[i].status != SmallEdgeChain::kValid) continue;
    for (Tag edge : chains[i].result_edges) {
      all_results.push_back(edge);
      double length;
      if (Edge::FindLength(edge, length))
        unmeasured.insert(edge);
      else if (length > collapse_tol + kLinearResolution)
        long_edges.insert(edge);
      else
        short_edges.push_back(edge);
      lengths[edge] = length;
    }
  }
  // A failure here leaves the short edges as they are, but the faces already found to be enclosed
  // by short edges are still removed.
  TagGraph adjacency;
  TagGraph::Groups components;
  TagGraph::TagSet collapsible;
  bool result = BuildEdgeAdjacencyGraph(short_edges, adjacency) &&
                adjacency.ConnectedComponents(components, false);
  if (result) adjacency.IsolatedNodeSet(collapsible);
  std::vector<Tag> enclosed_faces;
  for (const TagGraph::TagList& component : components) {
    double radius;
    if (!result || !EdgeGroupSphereRadius(component, radius)) {
      result = false;
      break;
    }
    if (2 * radius > collapse_tol) continue;
    collapsible.insert(component.begin(), component.end());
    FacesBoundedByEdges(component, enclosed_faces);
  }

  if (VersionAtLeast330000(version)) {
    for (Tag face : enclosed_faces) {
      WeighBefore();
      ScopedMark mark;
      Tag vertex = kNullTag;
      if (RemoveSmallFace(face, version, collapse_tol, /*check_spokes=*/false, &vertex) != 0)
        continue;
      std::vector<Tag> edges;
      const bool settled =
          vertex == kNullTag ||
          (!Vertex::AskOrientedEdges(vertex, edges) && EdgesAtVertexCheckClean(vertex) &&
           std::ranges::all_of(
               edges, [&](Tag edge) { return SetEdgePrecisionFromFaces(edge, collapse_tol); }));
      mark.KeepIf(Stands(settled));
    }
  }

  // Where the short edges are all that bounds one face, that face goes instead.
  Tag whole_face = kNullTag;
  if (!all_results.empty() && all_results.size() == collapsible.size()) {
    std::vector<Tag> common;
    int n_loops = 0, n_faces = 0;
    std::vector<Tag> face_edges;
    if (!Edge::AskCommonFaces(all_results, common) && common.size() == 1 &&
        !ToQKApi::Face::CountLoops(common[0], n_loops) && n_loops == 1 &&
        !ToQKApi::Face::AskEdges(common[0], face_edges) &&
        face_edges.size() == all_results.size() && !ToQKApi::Body::CountFaces(body, n_faces) &&
        n_faces > 1)
      whole_face = common[0];
  }
  if (whole_face != kNullTag) {
    // The face's own removal undoes what it can; a mark is wanted only to undo one that harms.
    WeighBefore();
    ScopedMark mark({.wanted = weigh_each_removal});
    const bool removed =
        RemoveSmallFace(whole_face, version, collapse_tol, /*check_spokes=*/true) == 0;
    // A removal that fails is left as it stands; one that harms the body is undone.
    const bool stands = !removed || Stands(true);
    mark.KeepIf(stands);
    if ((!removed || !stands) && result)
      for (int i : order) chains[i].status = SmallEdgeChain::kFailed;
    return result;
  }
  if (!result) return false;

  for (int i : order) {
    SmallEdgeChain& chain = chains[i];
    if (chain.status != SmallEdgeChain::kValid) continue;
    if (chain.result_edges.empty()) {
      chain.status = SmallEdgeChain::kFailed;
      continue;
    }
    WeighBefore();
    ScopedMark mark;
    const bool settled = std::ranges::all_of(chain.result_edges, [&](Tag edge) {
      if (unmeasured.contains(edge)) return false;
      if (long_edges.contains(edge) || !IsEntityAlive(edge)) return true;
      return collapsible.contains(edge) &&
             CollapseResultEdge(edge, lengths[edge], collapse_tol, version, false);
    });
    if (!mark.KeepIf(Stands(settled))) chain.status = SmallEdgeChain::kFailed;
  }
  return true;
}

}  // namespace qmr
