#pragma once

#include <vector>

#include "core/frame/feature_groups.h"

namespace qmr {

// What one merge has deleted and made, in order. The recorders ignore the null tag and repeats.
struct MergeChangeLists {
  struct Piece {
    Tag tag;
    Tag origin;  // What it was split from.
  };

  std::vector<Tag> deleted_edges, deleted_faces;
  std::vector<Piece> created_edges, created_faces;

  void RecordCreatedEdge(Tag edge, Tag origin);
  void RecordCreatedFace(Tag face, Tag origin);

  // An edge that the merge made counts as deleted only; such a face leaves no trace.
  void RecordDeletedEdge(Tag edge);
  void RecordDeletedFace(Tag face);

  // Appends a record for each entry: edges before faces, the deleted before the made.
  void RecordMergeGroups(FeatureGroupRecords& groups) const;
};

}  // namespace qmr
