// Boxes round topology, and the pairs of entities whose boxes touch.
#include "core/kernel/topol.h"
#include "core/math/containers/box_tree.h"

namespace qmr::ToQKApi::Topol {

namespace {

// Gives the empty box for an empty list, without an error. The first failing entity ends the walk,
// and `box` then holds the union of the entities before it.
int FindBoxOfAll(const auto& topols, Box3& box) {
  box = {};
  bool first = true;
  return ForEachUntilError(topols, [&](Tag topol) {
    Box3 own;
    if (int code = FindBox(topol, own)) return code;
    // The first box replaces the empty start value instead of joining it, or the union would take
    // in that start value as well.
    box = std::exchange(first, false) ? own : BoxUnion(own, box);
    return QK_ERROR_none;
  });
}

}  // namespace

int FindBox(Tag topol, Box3& box) { return AskValue(box, QK_TOPOL_find_box, topol); }

int FindGrownBox(Tag topol, double distance, Box3& box) {
  if (int code = FindBox(topol, box)) return code;
  BoxGrow(box, distance);
  return QK_ERROR_none;
}

int FindBoxOfSet(const std::set<Tag>& topols, Box3& box) { return FindBoxOfAll(topols, box); }

int FindBoxOfList(std::span<const Tag> topols, Box3& box) { return FindBoxOfAll(topols, box); }

int FindNonAlignedBox(Tag topol, QK_NABOX_t& box, bool tight) {
  box.box = {};
  QK_TOPOL_find_nabox_o_t options = QK_TOPOL_find_nabox_o_default();
  if (tight) options.quality = QK_nabox_quality_tight;
  return QK_TOPOL_find_nabox(1, &topol, nullptr, &options, &box);
}

// An entity whose box can't be found is left out of the tree, and its error is dropped.
int RelateBoxClashes(const std::set<Tag>& topols, Relation& relation) {
  BoxTree tree;
  for (Tag topol : topols) {
    if (Box3 box; !FindBox(topol, box)) tree.Insert(topol, box);
  }
  for (Tag topol : topols) {
    std::vector<Tag> touching;
    tree.FindOverlapping(topol, touching, kLinearResolution);
    for (Tag later : touching) {
      if (relation.Relate(later, topol) == Relation::kStop) return QK_ERROR_none;
    }
    // Each entity leaves the tree after its turn, so a pair comes up once. With 3, 5 and 8 all
    // touching, 3 meets 5 and 8, then 5 meets only 8.
    tree.Remove(topol);
  }
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Topol
