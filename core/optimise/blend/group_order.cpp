#include "core/optimise/blend/group_order.h"

#include <algorithm>

#include "core/frame/version.h"
#include "qk/errors.h"

namespace qmr {
namespace {

bool WeighsByRestingFaces(const BlendMergeSet& set) {
  return VersionAtLeast(set.version, Release(16, 1));
}

// Each record carries another by the faces of its own that the other rests on: from 16.1.0 each
// as often as faces of the other rest on it. The faces are looked up in the records that hold them
// rather than in every record, which on a large body would be asked about every pair.
void AddSupportEdges(BlendMergeSet& set, const BlendGroup& records, TagGraph& graph,
                     bool by_resting_faces) {
  const std::set<int> distinct(records.begin(), records.end());
  if (distinct.size() < 2) return;
  std::map<Tag, std::vector<int>> holders;  // once for each time that a record holds the face
  for (const int carrier : distinct) {
    for (const Tag face : set.records[carrier].faces) holders[face].push_back(carrier);
  }
  for (const int carried : records) {
    std::map<Tag, int> counts;
    CountUnderFaces(set.records[carried], counts);
    std::map<int, double> weights;
    for (const auto& [under, count] : counts) {
      const auto found = holders.find(under);
      if (found == holders.end()) continue;
      for (const int carrier : found->second) weights[carrier] += by_resting_faces ? count : 1;
    }
    for (const auto& [carrier, weight] : weights) {
      if (carrier != carried && weight > 0) graph.AddWeightedEdge(carrier, carried, weight);
    }
  }
}

BlendGroup AllRecords(const BlendMergeSet& set) {
  BlendGroup records(set.records.size());
  for (int i = 0; i < static_cast<int>(records.size()); ++i) records[i] = i;
  return records;
}

// The graph of all records, weighted as the version says or, for the oldest behaviour, by faces.
TagGraph SupportGraphOfAll(BlendMergeSet& set, bool by_resting_faces) {
  TagGraph graph(/*edge_weighted=*/true, /*node_weighted=*/false);
  const BlendGroup records = AllRecords(set);
  for (const int record : records) graph.AddNode(record);
  AddSupportEdges(set, records, graph, by_resting_faces);
  return graph;
}

bool IsRecord(const BlendMergeSet& set, int index) {
  return index >= 0 && index < static_cast<int>(set.records.size());
}

// Appends the split-off face's record to the set and its index to the group.
void AppendSplit(BlendMergeSet& set, const BlendRecord& split, BlendGroup& group) {
  set.AddRecord(split);
  group.push_back(static_cast<int>(set.records.size()) - 1);
}

// Whether a face of `a` resting on `g` carries `g` in turn, in `b`.
bool IsMutual(BlendMergeSet& set, int a, int b, Tag g) {
  std::vector<Tag> resting;
  FacesRestingOn(set.records[a], g, resting);
  // Looked up, not indexed: an entry made here would count `g` among b's faces for the merge of
  // edges to cylinders, which asks which faces have an entry.
  const auto& unders = set.records[b].under_face_sets;
  const auto unders_of_g = unders.find(g);
  return unders_of_g != unders.end() &&
         std::ranges::any_of(resting, [&](Tag h) { return unders_of_g->second.contains(h); });
}

bool BreakCycle(BlendMergeSet& set, int a, int b, BlendGroup& group, bool spare_mutual) {
  const int n = static_cast<int>(set.records.size());
  if (a == b || !IsRecord(set, a) || !IsRecord(set, b)) return false;
  std::set<Tag> unders_of_a;
  AllUnderFaces(set.records[a], unders_of_a);
  std::vector<Tag> carriers;  // The faces of b on which a rests.
  for (const Tag face : set.records[b].faces) {
    if (unders_of_a.contains(face)) carriers.push_back(face);
  }
  std::ranges::sort(carriers);
  std::vector<Tag> to_split;
  for (const Tag g : carriers) {
    if (!spare_mutual || !IsMutual(set, a, b, g)) to_split.push_back(g);
  }
  BlendRecord split(set.version);
  for (const Tag g : to_split) {
    if (SplitOffFace(set.records[b], g, split)) {
      AppendSplit(set, split, group);
      continue;
    }
    std::vector<Tag> resting;
    FacesRestingOn(set.records[a], g, resting);
    for (const Tag h : resting) {
      if (SplitOffFace(set.records[a], h, split)) AppendSplit(set, split, group);
    }
  }
  return static_cast<int>(set.records.size()) > n;
}

// Breaks each cycle that the order of `entry` runs against, from its last record back.
bool BreakCyclesOf(BlendMergeSet& set, const BlendGroup& entry, const TagGraph& graph,
                   BlendGroup& group, bool spare_mutual) {
  std::map<int, int> position;
  for (int k = 0; k < static_cast<int>(entry.size()); ++k) position[entry[k]] = k;
  bool changed = false;
  for (int k = static_cast<int>(entry.size()) - 1; k >= 0; --k) {
    const int r = entry[k];
    TagGraph::TagSet resting;
    graph.Successors(r, resting);
    for (const int s : resting) {
      if (position[r] > position[s] && BreakCycle(set, r, s, group, spare_mutual)) changed = true;
    }
  }
  return changed;
}

}  // namespace

void BuildSupportGraph(BlendMergeSet& set, const BlendGroup& records, TagGraph& graph) {
  graph.Clear();
  for (const int record : records) graph.AddNode(record);
  AddSupportEdges(set, records, graph, WeighsByRestingFaces(set));
}

bool OrderBlendGroups(BlendMergeSet& set, BlendGroups& groups) {
  groups.clear();
  return SupportGraphOfAll(set, WeighsByRestingFaces(set)).OrderedGroups(groups);
}

bool OrderBlendGroupsBefore150(BlendMergeSet& set, BlendGroups& groups) {
  groups.clear();
  const TagGraph graph = SupportGraphOfAll(set, /*by_resting_faces=*/false);
  BlendGroups ordered;
  const bool result = graph.OrderedGroups(ordered);
  for (const BlendGroup& group : ordered) {
    if (group.size() <= 1) {
      groups.push_back(group);
      continue;
    }
    TagGraph subgraph(/*edge_weighted=*/true, /*node_weighted=*/false);
    graph.Subgraph(group, subgraph);
    BlendGroups parts;
    SplitBlendGroupBefore150(set, group, subgraph, parts);
    std::ranges::move(parts, std::back_inserter(groups));
  }
  return result;
}

bool SplitBlendGroup(BlendMergeSet& set, BlendGroup& group, BlendGroups& parts, bool& changed) {
  TagGraph graph(/*edge_weighted=*/true, /*node_weighted=*/false);
  BuildSupportGraph(set, group, graph);
  const BlendGroup entry = group;
  changed = BreakCyclesOf(set, entry, graph, group, /*spare_mutual=*/true);
  parts.clear();
  if (!changed) {
    parts.push_back(group);
    return true;
  }
  BuildSupportGraph(set, group, graph);
  graph.OrderedGroups(parts);
  return true;
}

bool SplitBlendGroupBefore150(BlendMergeSet& set, const BlendGroup& group, TagGraph& graph,
                              BlendGroups& parts) {
  BlendGroup grown = group;
  const bool changed = BreakCyclesOf(set, group, graph, grown, /*spare_mutual=*/false);
  parts.clear();
  if (!changed) {
    parts.push_back(group);
    return true;
  }
  BuildSupportGraph(set, grown, graph);
  graph.OrderedGroups(parts);
  return true;
}

bool BreakSupportCycle(BlendMergeSet& set, int a, int b, BlendGroup& group) {
  return BreakCycle(set, a, b, group, /*spare_mutual=*/true);
}

bool BreakSupportCycleBefore150(BlendMergeSet& set, int a, int b, BlendGroup& group) {
  return BreakCycle(set, a, b, group, /*spare_mutual=*/false);
}

}  // namespace qmr
