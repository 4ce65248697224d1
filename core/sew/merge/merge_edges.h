#pragma once

#include <vector>

#include "core/frame/feature_groups.h"
#include "core/math/check_record.h"
#include "core/sew/merge/merge_codes.h"

namespace qmr {

struct MergeChoices {
  bool match_geometry = false;         // Refuse edges that do not coincide within the tolerance.
  bool check_faces = false;            // Those around the merge; their faults are no failure.
  bool allow_partial_overlap = false;  // When matching: split off what sticks out.
  bool allow_common_face = false;      // For laminar edges that share one vertex.
  bool skip_edge_repair = false;       // Do not run the edge fault fixer on the result.
};

// Makes one edge of two that lie on top of each other, by Euler operations. Laminar edges are
// knitted and edges at one vertex zipped, and `edge_1` survives; otherwise the face between them
// goes.
//
// Returns one of merge_codes.h. Any but kMerged leaves the model as it was. On success the records
// of what died and was made are appended to `groups`; `faults` is replaced by those of the faces
// checked (before 31.1.1, of the last alone).
int MergeEdges(Tag edge_1, Tag edge_2, double tolerance, FeatureGroupRecords& groups,
               std::vector<CheckRecord>& faults, const MergeChoices& choices = {});

}  // namespace qmr
