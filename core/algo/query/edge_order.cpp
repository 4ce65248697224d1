#include "core/algo/query/edge_order.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// How some edges meet. They are known by their places in `edges`.
struct EdgeJoints {
  std::vector<Tag> edges;
  std::vector<std::array<Tag, 2>> ends;
  std::map<Tag, std::vector<size_t>> at_vertex;  // Once for each end.

  bool Add(Tag edge) {
    std::array<Tag, 2>& vertices = ends.emplace_back();
    if (Edge::AskVertices(edge, vertices.data()) != 0) return false;
    for (Tag vertex : vertices) at_vertex[vertex].push_back(edges.size());
    edges.push_back(edge);
    return true;
  }

  // None where the edges branch.
  std::vector<Tag> FreeEnds() const {
    std::vector<Tag> free_ends;
    for (const auto& [vertex, places] : at_vertex) {
      if (places.size() > 2) return {};
      if (places.size() == 1) free_ends.push_back(vertex);
    }
    return free_ends;
  }

  // From one free end to the next.
  std::vector<Tag> WalkFrom(Tag vertex) const {
    std::vector<Tag> chain;
    for (size_t place = at_vertex.at(vertex).front();;) {
      chain.push_back(edges[place]);
      vertex = ends[place][ends[place][0] == vertex];
      const std::vector<size_t>& places = at_vertex.at(vertex);
      if (places.size() == 1) return chain;
      place = places[places[0] == place];
    }
  }
};

// Keeps the chosen fins of a loop, from the first of their run. False unless they make just one.
// Runs are found by where they start, so a list that names every fin of the loop yet counts
// differently (an edge given twice) has none and is refused, where stepping back along the loop
// to the start of a run would never stop.
bool KeepSingleRun(std::vector<Tag>& loop_fins, const std::set<Tag>& chosen) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < loop_fins.size(); ++i) {
    const Tag previous = loop_fins[(i == 0 ? loop_fins.size() : i) - 1];
    if (chosen.contains(loop_fins[i]) && !chosen.contains(previous)) starts.push_back(i);
  }
  if (starts.size() != 1) return false;
  std::ranges::rotate(loop_fins, loop_fins.begin() + starts.front());
  loop_fins.resize(chosen.size());
  return true;
}

}  // namespace

bool OrderEdgesIntoChain(std::vector<Tag>& edges) {
  EdgeJoints joints;
  for (Tag edge : edges) {
    if (IsEntity(edge) && !joints.Add(edge)) return false;
  }
  const std::vector<Tag> free_ends = joints.FreeEnds();
  if (free_ends.size() != 2) return false;
  const Tag start =
      std::ranges::min(free_ends, {}, [&](Tag end) { return joints.at_vertex[end].front(); });
  std::vector<Tag> chain = joints.WalkFrom(start);
  if (chain.size() != joints.edges.size()) return false;
  edges = std::move(chain);
  return true;
}

bool OrderEdgesAlongLoop(std::vector<Tag>& edges) {
  std::vector<Tag> loops, run, ordered;
  if (Edge::AskCommonLoops(edges, loops) != 0 || loops.size() != 1 ||
      Loop::AskFins(loops.front(), run) != 0)
    return false;
  if (run.size() != edges.size()) {
    std::vector<Tag> fins;
    if (Edge::AskFinsInLoop(edges, loops.front(), fins) != 0 ||
        !KeepSingleRun(run, {fins.begin(), fins.end()}))
      return false;
  }
  if (Fin::AskEdgesOfFins(run, ordered) != 0) return false;
  edges = std::move(ordered);
  return true;
}

}  // namespace qmr
