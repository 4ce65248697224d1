#include "core/optimise/analysis/blend_chains.h"

#include <cmath>
#include <map>
#include <numeric>

#include "core/frame/version.h"

namespace qmr {
namespace {

// A one-face coarse blend smaller than this many coarse tolerances links nothing, before 15.1.0.
constexpr double kSmallBlendFactor = 4;
// The mean radius of a group is snapped to a radius of its faces within this.
constexpr double kSnapMargin = 5e-9;
constexpr double kSameRadius = 1e-8;
constexpr double kSnapBelow = 0.4, kSnapAbove = 0.6;

struct FaceBlend {
  double radius;
  int kind;
};
using FaceBlends = std::map<Tag, FaceBlend>;

// The radius and kind of each face of the blends, or of those that `takes_part` admits.
template <class Admits>
FaceBlends BlendOfEachFace(const IdentifiedBlends& blends, const Admits& takes_part) {
  FaceBlends of_face;
  for (size_t i = 0; i < blends.faces.size(); ++i) {
    if (!takes_part(i)) continue;
    for (const Tag face : blends.faces[i]) of_face[face] = {blends.radii[i], blends.kinds[i]};
  }
  return of_face;
}

FaceBlends BlendOfEachFace(const IdentifiedBlends& blends) {
  return BlendOfEachFace(blends, [](size_t) { return true; });
}

double Mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// The mean, or the radius next to it when it lies near one: a chain of mostly one radius keeps it.
double SnappedRadius(const std::vector<double>& radii) {
  const double mean = Mean(radii);
  double lo = -1.0, hi = 1000.0;
  for (const double radius : radii) {
    if (radius < mean + kSnapMargin) lo = std::max(lo, radius);
    if (radius > mean - kSnapMargin) hi = std::min(hi, radius);
  }
  if (std::abs(hi - lo) < kSameRadius) return lo;
  const double t = (mean - lo) / (hi - lo);
  if (t < kSnapBelow) return lo;
  if (t > kSnapAbove) return hi;
  return mean;
}

// Each strongly connected group of the graph, with a radius from the fine blends of its faces,
// else the coarse ones, and the kind of its first face.
void GroupsOfGraph(const TagGraph& graph, const FaceBlends& fine, const FaceBlends& coarse,
                   bool snap, IdentifiedBlends& groups) {
  groups = {};
  TagGraph::Groups components;
  graph.StronglyConnectedComponents(components, /*keep_singletons=*/true);
  for (const TagGraph::TagList& component : components) {
    if (component.empty()) continue;
    std::vector<double> radii;
    for (const Tag face : component) {
      const auto found = fine.find(face);
      radii.push_back(found != fine.end() ? found->second.radius : coarse.at(face).radius);
    }
    const auto first = fine.find(component.front());
    groups.faces.push_back(component);
    groups.kinds.push_back(first != fine.end() ? first->second.kind
                                               : coarse.at(component.front()).kind);
    groups.radii.push_back(snap ? SnappedRadius(radii) : Mean(radii));
  }
}

}  // namespace

bool BuildBlendStarGraph(const std::vector<std::vector<Tag>>& lists, TagGraph& graph) {
  graph.Clear();
  for (const std::vector<Tag>& list : lists) {
    for (const Tag face : list) graph.AddNode(face);
    for (size_t i = 1; i < list.size(); ++i) {
      graph.AddEdge(list.front(), list[i]);
      graph.AddEdge(list[i], list.front());
    }
  }
  return true;
}

bool GroupBlendChains(const IdentifiedBlends& fine, const IdentifiedBlends& coarse,
                      IdentifiedBlends& groups, int version) {
  const FaceBlends fine_of_face = BlendOfEachFace(fine);
  // Only the coarse blends that hold a fine one link anything.
  std::vector<std::vector<Tag>> linking;
  const FaceBlends coarse_of_face = BlendOfEachFace(coarse, [&](size_t i) {
    const bool links =
        std::ranges::any_of(coarse.faces[i], [&](Tag face) { return fine_of_face.contains(face); });
    if (links) linking.push_back(coarse.faces[i]);
    return links;
  });
  TagGraph fine_graph, coarse_graph, graph;
  BuildBlendStarGraph(fine.faces, fine_graph);
  BuildBlendStarGraph(linking, coarse_graph);
  if (!fine_graph.Merge(coarse_graph, graph)) return false;
  GroupsOfGraph(graph, fine_of_face, coarse_of_face,
                /*snap=*/VersionAtLeast(version, Release(32, 0)), groups);
  return true;
}

bool GroupBlendChainsBefore151(const IdentifiedBlends& fine, const IdentifiedBlends& coarse,
                               double coarse_tolerance, IdentifiedBlends& groups) {
  const FaceBlends fine_of_face = BlendOfEachFace(fine);
  const FaceBlends coarse_of_face = BlendOfEachFace(coarse);
  TagGraph fine_graph, coarse_graph, graph;
  if (!BuildBlendStarGraph(fine.faces, fine_graph) ||
      !BuildBlendStarGraph(coarse.faces, coarse_graph))
    return false;
  for (size_t i = 0; i < coarse.faces.size(); ++i) {
    const bool small =
        coarse.faces[i].size() == 1 && coarse.radii[i] < kSmallBlendFactor * coarse_tolerance;
    if (small && !fine_graph.HasNode(coarse.faces[i].front()))
      coarse_graph.RemoveNode(coarse.faces[i].front());
  }
  if (!fine_graph.Merge(coarse_graph, graph)) return false;
  GroupsOfGraph(graph, fine_of_face, coarse_of_face, /*snap=*/false, groups);
  return true;
}

bool GroupBlendChainsBefore150(const IdentifiedBlends& fine, const IdentifiedBlends& coarse,
                               IdentifiedBlends& groups) {
  const FaceBlends fine_of_face = BlendOfEachFace(fine);
  groups = {};
  for (size_t i = 0; i < coarse.faces.size(); ++i) {
    std::vector<double> radii;
    for (const Tag face : coarse.faces[i]) {
      const auto found = fine_of_face.find(face);
      radii.push_back(found != fine_of_face.end() ? found->second.radius : coarse.radii[i]);
    }
    groups.faces.push_back(coarse.faces[i]);
    groups.kinds.push_back(coarse.kinds[i]);
    groups.radii.push_back(radii.empty() ? coarse.radii[i] : Mean(radii));
  }
  return true;
}

}  // namespace qmr
