#pragma once

#include <map>
#include <set>
#include <span>

#include "core/frame/feature_groups.h"

namespace qmr {

// Keeps the application's groups whole across a repair. Made before the change, it notes which
// groups hold each managed entity; given the records of the change, it puts the products into the
// groups of their originals, re-creates a group that vanished, and rejoins one that was split.
//
// Changes are made one by one, and those before a failure stay: work under a mark.
class QMR_GroupManager {
 public:
  QMR_GroupManager() = default;
  QMR_GroupManager(Tag body, const std::set<QK_CLASS_t>& classes) { Init(body, classes); }
  QMR_GroupManager(Tag body, QK_CLASS_t entity_class)
      : QMR_GroupManager(body, std::set{entity_class}) {}

  // Manages the body's entities of the classes; see CollectEntities.
  bool Init(Tag body, const std::set<QK_CLASS_t>& classes);
  // Manages the groups that hold the entity, directly or not, and their members.
  bool InitFromEntity(Tag entity);

  const std::set<Tag>& GetEntities() const { return entities_; }

  // Stops at the first record that cannot be applied: one of a kind that says nothing of groups, or
  // one that takes originals of different groups to several products.
  bool ApplyFeatureGroups(std::span<const FeatureGroupRecord> records);
  // Applies all that can be, and returns true.
  bool ApplyFeatureGroupsCollectFailures(std::span<const FeatureGroupRecord> records,
                                         FeatureGroupRecords& failed);

  // Replaces `records` by one for each group that another now stands for.
  void AddGroupRecords(FeatureGroupRecords& records) const;

  // These add to `entities`, and what they found before a failure stays.
  // The body's vertices, edges, fins, faces, shells, regions, groups, curves or surfaces; for no
  // classes the body itself.
  static bool CollectEntities(Tag body, const std::set<QK_CLASS_t>& classes,
                              std::set<Tag>& entities);
  // QK_CLASS_surf: the surfaces of its faces. QK_CLASS_curve: the curves of its edges and fins.
  static bool CollectGeometry(Tag topol, QK_CLASS_t geom_class, std::set<Tag>& entities);
  // The groups that hold the entity, directly or not; the second adds their members.
  static bool CollectOwningGroups(Tag entity, std::set<Tag>& entities);
  static bool CollectGroupsAndMembers(Tag entity, std::set<Tag>& entities);

 private:
  // The groups owning the entity, those owning them and so on, each level with its members when
  // asked. Stops at the first inquiry that fails.
  static bool WalkOwningGroups(Tag entity, std::set<Tag>& entities, bool with_members);
  void NoteOwningGroups();
  const std::set<Tag>& GroupsOf(Tag original) const;
  Tag StandIn(Tag group) const;

  void RegisterReplacedGroups(std::span<const FeatureGroupRecord> records);
  bool Apply(const FeatureGroupRecord& record);
  bool ApplyRecord(const FeatureGroupRecord& record);
  bool AddProductsToGroupsOf(Tag original, std::span<const Tag> products);
  bool ReplaceGroup(Tag vanished, Tag first_member);
  bool MergeProductGroups(const FeatureGroupRecord& record) const;

  std::set<Tag> entities_;
  std::map<Tag, std::set<Tag>> owning_groups_;  // As they were before the change.
  std::map<Tag, Tag> group_map_;  // From a replaced group to the one that stands for it.
};

}  // namespace qmr
