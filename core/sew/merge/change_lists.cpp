/*
 * Collects the edges and faces that a merge makes and deletes, and turns the lists into feature
 * group records. The helpers keep null tags and repeats out of each list by a linear search before
 * they append. A deletion also looks through the created list, and edges and faces differ in what
 * then stays behind.
 */
#include "core/sew/merge/change_lists.h"

#include <algorithm>

#include "qk/classes.h"

namespace qmr {
namespace {

using Pieces = std::vector<MergeChangeLists::Piece>;

void AddPiece(Pieces& pieces, Tag tag, Tag origin) {
  // A tag that is recorded again keeps its first origin.
  if (tag != kNullTag && std::ranges::count(pieces, tag, &MergeChangeLists::Piece::tag) == 0)
    pieces.push_back({tag, origin});
}

bool RemovePiece(Pieces& pieces, Tag tag) {
  return std::erase_if(pieces, [&](const auto& piece) { return piece.tag == tag; }) > 0;
}

void AddOnce(std::vector<Tag>& tags, Tag tag) {
  if (tag != kNullTag && std::ranges::count(tags, tag) == 0) tags.push_back(tag);
}

void AppendRecords(QK_CLASS_t entity_class, const std::vector<Tag>& deleted, const Pieces& created,
                   FeatureGroupRecords& groups) {
  for (Tag tag : deleted) groups.push_back({kKindDeleted, {tag}, {entity_class}});
  for (const auto& [tag, origin] : created)
    groups.push_back(FeatureGroupRecord::OneToOne(kKindSplit, origin, entity_class, tag));
}

}  // namespace

void MergeChangeLists::RecordCreatedEdge(Tag edge, Tag origin) {
  AddPiece(created_edges, edge, origin);
}

void MergeChangeLists::RecordCreatedFace(Tag face, Tag origin) {
  AddPiece(created_faces, face, origin);
}

void MergeChangeLists::RecordDeletedEdge(Tag edge) {
  AddOnce(deleted_edges, edge);
  RemovePiece(created_edges, edge);
}

void MergeChangeLists::RecordDeletedFace(Tag face) {
  // With {12, 5} in created_faces, deleting face 12 only drops that entry, while deleting face 5
  // puts 5 in deleted_faces.
  if (!RemovePiece(created_faces, face)) AddOnce(deleted_faces, face);
}

void MergeChangeLists::RecordMergeGroups(FeatureGroupRecords& groups) const {
  AppendRecords(QK_CLASS_edge, deleted_edges, created_edges, groups);
  AppendRecords(QK_CLASS_face, deleted_faces, created_faces, groups);
}

}  // namespace qmr
