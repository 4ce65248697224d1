/*
 * Carries blend records from ordering to merged faces. Groups come in the order of support; a lone
 * record is changed by itself, several records together. A group that fails is split at its
 * support cycles and tried in parts, or taken record by record. Only changes that stood add their
 * faces to the results. The set is shared by all steps and may gain records during ordering or
 * splitting, so records are passed by index. FindMergeableEdges has to run before the groups are
 * changed, since the edge check reads what it stores.
 */
#include "core/optimise/blend/merge_drivers.h"

#include <array>
#include <cmath>
#include <span>

#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/optimise/blend/group_optimisation.h"
#include "core/optimise/blend/group_order.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// Two radii within this many edge tolerances are one.
constexpr double kRadiusMatchFactor = 2;
// The least |cos| between the axes of a blend and a cylinder that continue each other.
constexpr double kLeastAxisAlignment = 0.95;

void AddToResults(const BlendChangeOutcome& outcome, BlendMergeResults results) {
  results.optimised_faces.insert(outcome.optimised_faces.begin(), outcome.optimised_faces.end());
  results.changed_surface_faces.insert(outcome.changed_surface_faces.begin(),
                                       outcome.changed_surface_faces.end());
}

bool OptimiseGroup(BlendMergeSet& set, const BlendGroup& group, BlendMergeResults results) {
  BlendChangeOutcome outcome;
  if (!OptimiseFaceGroup(set, group, outcome)) return false;
  AddToResults(outcome, results);
  return true;
}

bool OptimiseRecord(BlendMergeSet& set, int index, BlendMergeResults results) {
  BlendChangeOutcome outcome;
  if (!OptimiseSingleFace(set, index, outcome)) return false;
  AddToResults(outcome, results);
  return true;
}

void OptimiseRecordByRecord(BlendMergeSet& set, const BlendGroup& group,
                            BlendMergeResults results) {
  // A record that fails is left as it was and the next is tried all the same, so the result is not
  // looked at.
  for (const int index : group) OptimiseRecord(set, index, results);
}

// Each group in turn; `on_failure` takes a group of several records that could not be changed.
template <class OnFailure>
void OptimiseGroups(BlendMergeSet& set, BlendGroups& groups, BlendMergeResults results,
                    const OnFailure& on_failure) {
  // Taken by non-const reference because a retry appends the indices of split-off records to the
  // group. A lone record that fails has no retry, and an empty group is passed over.
  for (BlendGroup& group : groups) {
    if (group.size() == 1) {
      OptimiseRecord(set, group.front(), results);
    } else if (group.size() > 1 && !OptimiseGroup(set, group, results)) {
      on_failure(group);
    }
  }
}

bool IsNear(double a, double b, double edge_tolerance) {
  // The limit itself does not count: with an edge tolerance of 0.01, radii 5 and 5.015 match,
  // while 5 and 5.03 do not.
  return std::abs(a - b) < kRadiusMatchFactor * edge_tolerance;
}

void AddMergeableEdge(BlendMergeSet& set, Tag edge, std::span<const Tag> faces) {
  for (const Tag face : faces) set.mergeable_edges[face].insert(edge);
}

// An edge between two blends of one kind and radius.
void JudgeEdgeBetweenRecords(BlendMergeSet& set, Tag edge, int a, int b) {
  const BlendRecord& first = set.records[a];
  const BlendRecord& second = set.records[b];
  if (first.kind != second.kind || !IsNear(first.radius, second.radius, set.edge_tolerance)) return;
  std::vector<Tag> faces;
  if (ToQKApi::Edge::AskFaces(edge, faces) != QK_ERROR_none) return;
  AddMergeableEdge(set, edge, faces);
}

// An edge between a blend on a cylinder and a cylinder that goes on from it: the same radius, the
// same axis, and the material on the side that the blend's convexity says.
void JudgeEdgeToCylinder(BlendMergeSet& set, Tag edge, int index) {
  const BlendRecord& record = set.records[index];
  Tag sides[2];
  if (ToQKApi::Edge::AskFacePair(edge, sides[0], sides[1]) != QK_ERROR_none) return;
  const bool in_record[2] = {record.under_face_sets.contains(sides[0]),
                             record.under_face_sets.contains(sides[1])};
  if (in_record[0] == in_record[1]) return;
  const Tag blend = in_record[0] ? sides[0] : sides[1];
  const Tag other = in_record[0] ? sides[1] : sides[0];

  Tag blend_surf, other_surf;
  QK_CLASS_t blend_class, other_class;
  QK_LOGICAL_t other_sense;
  if (ToQKApi::Face::AskSurfAndClass(blend, blend_surf, blend_class) != QK_ERROR_none ||
      ToQKApi::Face::AskOrientedSurf(other, other_surf, other_sense) != QK_ERROR_none ||
      ToQKApi::AskClass(other_surf, other_class) != QK_ERROR_none)
    return;
  if (blend_class != QK_CLASS_cyl || other_class != QK_CLASS_cyl) return;
  if ((record.kind == QK_convexity_convex) != IsTrue(other_sense)) return;
  Vector3 location, blend_axis, other_axis;
  double blend_radius, other_radius;
  if (ToQKApi::AskCylinder(blend_surf, location, blend_axis, blend_radius) != QK_ERROR_none ||
      ToQKApi::AskCylinder(other_surf, location, other_axis, other_radius) != QK_ERROR_none)
    return;
  // The absolute value lets axes that point opposite ways pass; for unit axes 0.95 admits an angle
  // of up to about 18 degrees.
  if (IsNear(record.radius, other_radius, set.edge_tolerance) &&
      std::abs(VectorDot(blend_axis, other_axis)) >= kLeastAxisAlignment)
    AddMergeableEdge(set, edge, std::array{blend, other});
}

}  // namespace

int MergeBlendGroups(BlendMergeSet& set, int blend_mode, BlendMergeResults results) {
  if (blend_mode != kBlendModeMerge) return 0;
  // Stays on in the set after the call and sends the optimising functions down their sampled path.
  set.check_edges = true;
  // Entries are keyed by face and not by record, so they still apply to a face that is later split
  // off into a record of its own.
  FindMergeableEdges(set);
  return MergeBlendGroupsWithoutEdgeCheck(set, blend_mode, results);
}

int MergeBlendGroupsWithoutEdgeCheck(BlendMergeSet& set, int blend_mode,
                                     BlendMergeResults results) {
  // check_edges is left as the caller set it, so a set that has it on is still checked here.
  if (blend_mode != kBlendModeMerge) return 0;
  BlendGroups groups;
  OrderBlendGroups(set, groups);
  OptimiseGroups(set, groups, results,
                 [&](BlendGroup& group) { RetryBlendGroup(set, group, results); });
  return 0;
}

int MergeBlendGroupsBefore150(BlendMergeSet& set, int blend_mode, BlendMergeResults results) {
  if (blend_mode != kBlendModeMerge) return 0;
  BlendGroups groups;
  OrderBlendGroupsBefore150(set, groups);
  // The ordering has already broken up the cycles, so a group that fails is not split again.
  OptimiseGroups(set, groups, results,
                 [&](BlendGroup& group) { OptimiseRecordByRecord(set, group, results); });
  return 0;
}

bool RetryBlendGroup(BlendMergeSet& set, BlendGroup& group, BlendMergeResults results) {
  BlendGroups parts;
  bool changed = false;
  // The group gains the new indices here: if {3, 5} failed and a face became record 9, it is now
  // {3, 5, 9}, and the parts are made from these three.
  SplitBlendGroup(set, group, parts, changed);
  for (const BlendGroup& part : parts) {
    if (part.size() == 1) {
      OptimiseRecord(set, part.front(), results);
    } else if (!changed || !OptimiseGroup(set, part, results)) {
      // Unsplit, the part is the group that has failed already.
      OptimiseRecordByRecord(set, part, results);
    }
  }
  return true;
}

bool FindMergeableEdges(BlendMergeSet& set) {
  set.mergeable_edges.clear();
  std::map<Tag, std::vector<int>> records_of_edge;
  for (int index = 0; index < static_cast<int>(set.records.size()); ++index) {
    for (const Tag edge : set.records[index].support_edges) records_of_edge[edge].push_back(index);
  }
  const bool to_cylinders = VersionAtLeast(set.version, Release(16, 0));
  // An edge listed by two records is judged between them, and one listed by a single record
  // against a neighbouring cylinder from 16.0.0; an edge listed three times or more is left out.
  for (const auto& [edge, records] : records_of_edge) {
    if (records.size() == 2) {
      JudgeEdgeBetweenRecords(set, edge, records[0], records[1]);
    } else if (records.size() == 1 && to_cylinders) {
      JudgeEdgeToCylinder(set, edge, records[0]);
    }
  }
  return true;
}

}  // namespace qmr
