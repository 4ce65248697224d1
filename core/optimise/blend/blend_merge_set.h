// All the blend records of one optimisation, addressed by their index, with what the merge of
// their groups shares.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/optimise/blend/blend_record.h"

namespace qmr {

// What the optimisation does with blends, from the option blend_treatment.
inline constexpr int kBlendModeIgnore = 0;  // Blends are faces like any other.
inline constexpr int kBlendModeKeep = 1;    // Blends are left as they are.
inline constexpr int kBlendModeMerge = 2;   // Blends are made exact, in groups.

// Indices of records, in the order in which they are changed.
using BlendGroup = std::vector<int>;
using BlendGroups = std::vector<BlendGroup>;

struct BlendMergeSet {
  explicit BlendMergeSet(int version) : version(version) {}

  void AddRecord(const BlendRecord& record) { records.push_back(record); }

  int version;  // The behaviour version asked for; every gate of the blend merge tests it.
  bool avoid_face_face = false;
  // Whether a change samples the edges round it, checks them afterwards and tries again.
  bool check_edges = false;
  double surface_fit_tolerance = 0;
  double edge_tolerance = 0;  // Doubled before 16.0.0.
  // Splitting a group appends records; none is removed while the groups are merged.
  std::vector<BlendRecord> records;
  // Per face: the edges to it from another blend or a cylinder of the same radius, which are
  // checked after its group has changed.
  std::map<Tag, std::set<Tag>> mergeable_edges;
};

}  // namespace qmr
