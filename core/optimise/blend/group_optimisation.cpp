/*
 * Samples the edges round a group or a record, lets the kernel change the faces, and compares the
 * edges with their samples afterwards. Edges that moved send the model back to the mark for one
 * more change with those edges held. With check_edges off there are no samples and no outer mark,
 * and the change rolls itself back. Both optimising functions pass their verdict through Kept and
 * then to the mark, so that outcome, tracking records and model agree. Records are refreshed
 * first, since the edges to sample are read from them.
 */
#include "core/optimise/blend/group_optimisation.h"

#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/optimise/blend/edge_deviation.h"
#include "qk/classes.h"
#include "qk/errors.h"

namespace qmr {
namespace {

bool EdgeCheckFrom300(const BlendMergeSet& set) {
  return VersionAtLeast(set.version, Release(30, 0));
}

std::set<Tag> DeviatingEdges(const BlendMergeSet& set, const EdgeSampleMap& samples) {
  std::set<Tag> deviating;
  FindDeviatingEdges(set, samples, deviating);
  return deviating;
}

// Whether the second change may stand: from 30.0.0 only when no edge deviates still.
bool SecondChangeStands(const BlendMergeSet& set, const EdgeSampleMap& samples) {
  // Below 30.0.0 the edges are not compared again, so a second change stands even if one is still
  // off its samples.
  return !EdgeCheckFrom300(set) || DeviatingEdges(set, samples).empty();
}

// Only the change that stands hands the kernel's tracking to the operation: the records of a change
// that was rolled back would name entities that the rollback took away.
bool Kept(bool stands, BlendChangeOutcome& outcome) {
  if (!stands) {
    // The kernel change itself may have succeeded and filled the outcome before the edge check
    // turned it down.
    outcome.Clear();
    return false;
  }
  CurrentFeatureGroupCollector().AddRecords(outcome.track_records);
  return true;
}

void AddCheckEdgesOf(const BlendMergeSet& set, int index, std::set<Tag>& edges) {
  const BlendRecord& record = set.records[index];
  for (const Tag face : record.faces) {
    // Looked up with find because a face without mergeable edges has no entry, and the const set
    // cannot gain one.
    if (const auto found = set.mergeable_edges.find(face); found != set.mergeable_edges.end())
      edges.insert(found->second.begin(), found->second.end());
  }
  if (!record.faces.empty()) edges.insert(record.free_edges.begin(), record.free_edges.end());
}

// After a first change made since `mark`: when edges moved, goes back to the mark and changes again
// with them, and with `held_first`, held in place.
template <class Change>
bool ChangeHoldingMovedEdges(BlendMergeSet& set, ScopedMark& mark, const EdgeSampleMap& samples,
                             const std::set<Tag>& held_first, const Change& change) {
  std::set<Tag> deviating = DeviatingEdges(set, samples);
  if (deviating.empty()) return true;
  // The roll back undoes the first change with whatever it held, so earlier constraints must be
  // passed again: with 7 held at first and edge 12 moved, the second change holds 7 and 12.
  deviating.insert(held_first.begin(), held_first.end());
  if (!mark.RollBack() || !change(&deviating)) return false;
  return SecondChangeStands(set, samples);
}

}  // namespace

bool OptimiseFaceGroup(BlendMergeSet& set, const BlendGroup& group, BlendChangeOutcome& outcome) {
  outcome.Clear();
  for (const int index : group) {
    if (!RefreshRecord(set.records[index])) return false;
  }
  const auto change = [&](const std::set<Tag>* held, bool own_mark) {
    return ChangeGroupFaces(set, group, outcome, held, nullptr, own_mark);
  };
  if (!set.check_edges) return Kept(change(nullptr, /*own_mark=*/true), outcome);

  std::set<Tag> edges;
  CollectGroupCheckEdges(set, group, edges, /*keep=*/false);
  // Taken before the mark and before any change; after a roll back the same samples serve to judge
  // the second change.
  const EdgeSampleMap samples = SampleCheckEdges(set, edges);
  ScopedMark mark({.clear_exclusion = true});
  if (!mark.made()) return false;
  // Neither change sets a mark of its own, as this one has to cover both and be the point that the
  // second starts from.
  const bool stands =
      change(nullptr, /*own_mark=*/false) &&
      ChangeHoldingMovedEdges(set, mark, samples, {}, [&](const std::set<Tag>* held) {
        return change(held, /*own_mark=*/false);
      });
  return mark.KeepIf(Kept(stands, outcome));
}

bool OptimiseSingleFace(BlendMergeSet& set, int index, BlendChangeOutcome& outcome) {
  outcome.Clear();
  BlendRecord& record = set.records[index];
  if (!RefreshRecord(record)) return false;
  if (!set.check_edges)
    return Kept(ChangeRecordFaces(record, outcome, nullptr, nullptr, /*own_mark=*/true), outcome);

  std::set<Tag> edges;
  CollectRecordCheckEdges(set, index, edges, /*keep=*/false);
  const EdgeSampleMap samples = SampleCheckEdges(set, edges);
  ScopedMark mark({.clear_exclusion = true});
  if (!mark.made()) return false;
  const auto change = [&](const std::set<Tag>* held) {
    return ChangeRecordFaces(set.records[index], outcome, held, nullptr, /*own_mark=*/false);
  };

  // A refusal may name the vertices and edges that would have had to move; held, they may not.
  std::set<Tag> constraints;
  const auto first_change = [&] {
    FeatureGroupRecords repair_records;
    if (ChangeRecordFaces(set.records[index], outcome, nullptr, &repair_records,
                          /*own_mark=*/false))
      return true;
    // The roll back comes last in the test, so it is spent only where a second try can follow;
    // otherwise the KeepIf at the end undoes the refused change.
    if (repair_records.empty() || !VersionAtLeast(set.version, Release(16, 0)) || !mark.RollBack())
      return false;
    ConstraintsFromRepairRecords(set.version, repair_records, edges, constraints);
    // With nothing to hold, the second try would be the refused change over again.
    return !constraints.empty() && change(&constraints);
  };
  const bool stands =
      first_change() && ChangeHoldingMovedEdges(set, mark, samples, constraints, change);
  return mark.KeepIf(Kept(stands, outcome));
}

bool CollectGroupCheckEdges(const BlendMergeSet& set, const BlendGroup& group, std::set<Tag>& edges,
                            bool keep) {
  if (!keep) edges.clear();
  for (const int index : group) AddCheckEdgesOf(set, index, edges);
  return true;
}

bool CollectRecordCheckEdges(const BlendMergeSet& set, int index, std::set<Tag>& edges, bool keep) {
  if (!keep) edges.clear();
  AddCheckEdgesOf(set, index, edges);
  return true;
}

bool ConstraintsFromRepairRecords(int version, const FeatureGroupRecords& records,
                                  const std::set<Tag>& candidates, std::set<Tag>& held) {
  held.clear();
  const auto originals_of_class = [](const FeatureGroupRecord& record, QK_CLASS_t wanted) {
    std::vector<Tag> found;
    // The two lists run in parallel; an original without a class at its index is passed over.
    for (size_t i = 0; i < record.originals.size() && i < record.original_classes.size(); ++i) {
      if (record.original_classes[i] == wanted) found.push_back(record.originals[i]);
    }
    return found;
  };
  const auto hold_candidates = [&](const auto& edges) {
    bool any = false;
    for (const Tag edge : edges) {
      if (!candidates.contains(edge)) continue;
      held.insert(edge);
      any = true;
    }
    return any;
  };
  for (const FeatureGroupRecord& record : records) {
    switch (record.kind) {
      case QK_track_unsolved_vertices:
        for (const Tag vertex : originals_of_class(record, QK_CLASS_vertex)) held.insert(vertex);
        break;
      case QK_track_unsolved_edge: {
        for (const Tag edge : originals_of_class(record, QK_CLASS_edge)) held.insert(edge);
        // Two faces that do not meet: the edges between them.
        if (const std::vector<Tag> faces = originals_of_class(record, QK_CLASS_face);
            faces.size() == 2)
          ToQKApi::Face::AskCommonEdges(faces[0], faces[1], held, /*append=*/true);
        break;
      }
      case QK_track_unsolved_faces: {
        std::vector<Tag> edges;
        const bool asked =
            ToQKApi::Face::AskEdgesOfFaceList(record.originals, edges) == QK_ERROR_none;
        // The faces' own edges come first; edges that merely meet their vertices are asked for
        // from 26.0.0, and only when no own edge was a candidate or the kernel call failed. With
        // own edges 4 and 5 and candidates 8 and 9, the first pass holds nothing, and edge 8 is
        // then held if it meets a vertex of one of the faces.
        if ((!asked || !hold_candidates(edges)) && VersionAtLeast(version, Release(26, 0))) {
          std::set<Tag> around;
          ToQKApi::Face::AskEdgesAtVerticesOfFaceList(record.originals, around);
          hold_candidates(around);
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

}  // namespace qmr
