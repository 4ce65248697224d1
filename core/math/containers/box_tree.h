#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

struct BoxTreeNode;
struct BoxTreeEntry;

// A spatial index of boxes, each stored under a tag (any int will do): an R*-tree with five entries
// to a node and no forced re-insertion.
//
// Boxes that touch overlap. A query's box is first grown by its tolerance, if that is positive.
// Answers replace the output, and come in the tree's own order, which depends only on the sequence
// of insertions and removals.
class BoxTree {
 public:
  BoxTree();
  ~BoxTree();

  void Clear();

  // False, with nothing changed, when the tag is in the tree already.
  bool Insert(Tag tag, const Box3& box);

  // False when the tag is not in the tree.
  bool Remove(Tag tag);

  // The other entries that overlap the tag's box. False when the tag is not in the tree.
  bool FindOverlapping(Tag tag, std::vector<Tag>& tags, double tolerance) const;
  bool FindOverlappingSet(Tag tag, std::set<Tag>& tags, double tolerance) const;

  // Whether the tag's box overlaps `box`, grown by the tolerance as a query's is; false when the
  // tag is not in the tree. It answers as FindInBox would, without a search.
  bool Overlaps(Tag tag, const Box3& box, double tolerance) const;
  // The tag's box; false when the tag is not in the tree.
  bool BoxOf(Tag tag, Box3& box) const;

  // The entries that overlap the box. Returns true.
  bool FindInBox(const Box3& box, std::vector<Tag>& tags, double tolerance) const;

  // Cuts the entries into groups that lie close together: one for each leaf at levels 0 and 1, and
  // up to five times larger with each level above that. False for a negative level.
  bool GroupsAtLevel(int level, std::vector<std::vector<Tag>>& groups) const;

  // The level of the root: 0 while every entry fits in one leaf.
  int RootLevel() const;

 private:
  void InsertLeaf(Tag tag, const Box3& box);
  // Puts in an entry at the level that its child, or its lack of one, asks for.
  void InsertSubtree(BoxTreeEntry entry);

  std::unique_ptr<BoxTreeNode> root_;
  std::map<Tag, Box3> boxes_;
};

}  // namespace qmr
