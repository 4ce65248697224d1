/*
 * Carries group membership across an operation that replaces entities. Init or InitFromEntity must
 * run while the originals still exist, because it notes which groups own them; the apply functions
 * later read those notes to put the products into the same groups. Groups that were themselves
 * replaced are kept in group_map_, which is filled first from the records and then as vanished
 * groups are recreated. AddGroupRecords gives that map back as records.
 */
#include "core/frame/group_manager.h"

#include <algorithm>

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/group.h"
#include "core/kernel/topol.h"
#include "qk/entity.h"
#include "qk/topology.h"

namespace qmr {
namespace {

// Gathers into a local set first, so a failed inquiry leaves `entities` untouched.
bool AddSubEntities(Tag topol, QK_CLASS_t wanted, std::set<Tag>& entities) {
  std::set<Tag> found;
  if (ToQKApi::Topol::CollectSubEntities(topol, wanted, found)) return false;
  entities.merge(found);
  return true;
}

// Asks each carrier, a face, edge or fin, for its geometry and stops at the first failure, by
// which time `geoms` may already hold some of the results.
bool AddGeometryOf(Tag topol, QK_CLASS_t carrier_class, int (*ask)(Tag, Tag*),
                   std::set<Tag>& geoms) {
  std::set<Tag> carriers;
  return AddSubEntities(topol, carrier_class, carriers) &&
         std::ranges::all_of(carriers, [&](Tag carrier) {
           Tag geom;
           if (AskValue(geom, ask, carrier)) return false;
           // Most fins, and a tolerant edge, carry no curve of their own; a null tag is no
           // entity to manage, and would only fail every later inquiry made of it.
           if (geom != kNullTag) geoms.insert(geom);
           return true;
         });
}

bool IsOfOneGroup(const FeatureGroupRecord& record) {
  return record.originals.size() == 1 && record.original_classes == std::vector{QK_CLASS_group};
}

// A failed inquiry or a null part counts as not being in one part.
bool AreInOnePart(Tag group, Tag other) {
  Tag part, other_part;
  return !ToQKApi::Group::AskPart(group, part) && !ToQKApi::Group::AskPart(other, other_part) &&
         part != kNullTag && part == other_part;
}

// The chain stops at the first failure. Members join the survivor before they leave the old group,
// so a failure in between leaves them in at least one of the two.
bool MoveMembersAndDelete(Tag group, Tag survivor) {
  std::vector<Tag> members;
  return AreInOnePart(group, survivor) && !ToQKApi::Group::AskEntities(group, members) &&
         !ToQKApi::Group::MergeEntities(survivor, members) &&
         !ToQKApi::Group::RemoveEntities(group, members) && !ToQKApi::DeleteEntity(group);
}

}  // namespace

// With no classes given, the body itself is the one entity collected. A class that is neither
// topology, group, surface nor curve ends in CollectGeometry, which refuses it.
bool QMR_GroupManager::CollectEntities(Tag body, const std::set<QK_CLASS_t>& classes,
                                       std::set<Tag>& entities) {
  if (!Holds(QK_ENTITY_is, body)) return false;
  if (classes.empty()) entities.insert(body);
  return std::ranges::all_of(classes, [&](QK_CLASS_t wanted) {
    switch (wanted) {
      case QK_CLASS_vertex:
      case QK_CLASS_edge:
      case QK_CLASS_fin:
      case QK_CLASS_face:
      case QK_CLASS_shell:
      case QK_CLASS_region:
        return AddSubEntities(body, wanted, entities);
      case QK_CLASS_group:
        return CollectOwningGroups(body, entities);
      default:
        return CollectGeometry(body, wanted, entities);
    }
  });
}

bool QMR_GroupManager::CollectGeometry(Tag topol, QK_CLASS_t geom_class, std::set<Tag>& entities) {
  if (geom_class == QK_CLASS_surf)
    return AddGeometryOf(topol, QK_CLASS_face, QK_FACE_ask_surf, entities);
  // The curves join the set only once those of the edges and of the fins are both known.
  std::set<Tag> edge_curves, fin_curves;
  if (geom_class != QK_CLASS_curve ||
      !AddGeometryOf(topol, QK_CLASS_edge, QK_EDGE_ask_curve, edge_curves) ||
      !AddGeometryOf(topol, QK_CLASS_fin, QK_FIN_ask_curve, fin_curves))
    return false;
  entities.merge(edge_curves);
  entities.merge(fin_curves);
  return true;
}

// Climbs one level of nesting per round and ends when a level has no owners. For entity 5 in group
// 10, itself in group 20, it collects 10, then 20, then finds nothing more. The starting entity is
// not added by itself; it can only come in as a member.
bool QMR_GroupManager::WalkOwningGroups(Tag entity, std::set<Tag>& entities, bool with_members) {
  for (std::set<Tag> members = {entity}, groups; !members.empty(); members.swap(groups)) {
    if (ToQKApi::AskOwningGroups(members, groups)) return false;
    entities.insert(groups.begin(), groups.end());
    if (with_members && ToQKApi::Group::AskEntitiesOfGroups(groups, entities, /*append=*/true))
      return false;
  }
  return true;
}

bool QMR_GroupManager::CollectOwningGroups(Tag entity, std::set<Tag>& entities) {
  return WalkOwningGroups(entity, entities, /*with_members=*/false);
}

bool QMR_GroupManager::CollectGroupsAndMembers(Tag entity, std::set<Tag>& entities) {
  return WalkOwningGroups(entity, entities, /*with_members=*/true);
}

bool QMR_GroupManager::Init(Tag body, const std::set<QK_CLASS_t>& classes) {
  *this = {};
  if (!CollectEntities(body, classes, entities_)) return false;
  NoteOwningGroups();
  return true;
}

bool QMR_GroupManager::InitFromEntity(Tag entity) {
  *this = {};
  if (!CollectGroupsAndMembers(entity, entities_)) return false;
  NoteOwningGroups();
  return true;
}

void QMR_GroupManager::NoteOwningGroups() {
  for (Tag entity : entities_) {
    std::set<Tag> groups;
    // A failed inquiry is treated like an entity without groups: no entry is made, and GroupsOf
    // answers with the empty set.
    if (!ToQKApi::AskOwningGroupsOfEntity(entity, groups) && !groups.empty())
      owning_groups_[entity] = std::move(groups);
  }
}

const std::set<Tag>& QMR_GroupManager::GroupsOf(Tag original) const {
  static const std::set<Tag> kNone;
  const auto found = owning_groups_.find(original);
  return found == owning_groups_.end() ? kNone : found->second;
}

Tag QMR_GroupManager::StandIn(Tag group) const {
  const auto found = group_map_.find(group);
  return found == group_map_.end() ? group : found->second;
}

// Replaced groups are registered before any record is applied, since a face's record may come
// ahead of the record of the group it belongs to. This form stops at the first record that fails.
bool QMR_GroupManager::ApplyFeatureGroups(std::span<const FeatureGroupRecord> records) {
  RegisterReplacedGroups(records);
  return std::ranges::all_of(records,
                             [&](const FeatureGroupRecord& record) { return Apply(record); });
}

// Goes on past failures and returns true even then; the caller has to look at `failed`.
bool QMR_GroupManager::ApplyFeatureGroupsCollectFailures(
    std::span<const FeatureGroupRecord> records, FeatureGroupRecords& failed) {
  RegisterReplacedGroups(records);
  failed.clear();
  for (const FeatureGroupRecord& record : records) {
    if (!Apply(record)) failed.push_back(record);
  }
  return true;
}

void QMR_GroupManager::RegisterReplacedGroups(std::span<const FeatureGroupRecord> records) {
  for (const FeatureGroupRecord& record : records) {
    if (record.kind == kKindDerived && IsOfOneGroup(record) && !record.products.empty()) {
      group_map_[record.originals[0]] = record.products[0];
    }
  }
}

// One group with several products means the group was divided, and its pieces are joined again. A
// group with a single product is handled like any other entity, so the product enters the groups
// that held the original.
bool QMR_GroupManager::Apply(const FeatureGroupRecord& record) {
  return IsOfOneGroup(record) && record.products.size() > 1 ? MergeProductGroups(record)
                                                            : ApplyRecord(record);
}

bool QMR_GroupManager::ApplyRecord(const FeatureGroupRecord& record) {
  if (record.products.empty()) return true;
  // Tested after the empty case, so an unknown kind without products still succeeds. Kind 1037 is
  // refused here.
  if (record.kind < kKindDeleted || record.kind > kKindNewGeometry) return false;
  if (record.kind != kKindMerged && record.kind != kKindSplit && record.kind != kKindDerived)
    return true;

  // With several products there is no telling which belongs to which original's groups.
  const auto differs_from_first = [&](Tag original) {
    return GroupsOf(original) != GroupsOf(record.originals[0]);
  };
  // Originals 5 in group 10 and 6 in group 11 can give a single product 7, which joins both
  // groups; products 7 and 8 would be refused.
  if (record.products.size() > 1 && std::ranges::any_of(record.originals, differs_from_first))
    return false;
  return std::ranges::all_of(record.originals, [&](Tag original) {
    return AddProductsToGroupsOf(original, record.products);
  });
}

bool QMR_GroupManager::AddProductsToGroupsOf(Tag original, std::span<const Tag> products) {
  if (products.empty()) return true;
  return std::ranges::all_of(GroupsOf(original), [&](Tag group) {
    const auto add = [&] {
      return ToQKApi::Group::MergeEntities(StandIn(group), products) == QK_ERROR_none;
    };
    return add() || (StandIn(group) == group && ReplaceGroup(group, products[0]) && add());
  });
}

// Only a group that is really gone is replaced; a living one that refused the products stays a
// failure.
bool QMR_GroupManager::ReplaceGroup(Tag vanished, Tag first_member) {
  bool is_alive;
  Tag group;
  if (ToQKApi::IsEntityBool(vanished, is_alive) || is_alive ||
      ToQKApi::Group::CreateFromEntity(first_member, group))
    return false;
  // Mapped before the call below, which puts the new group into the groups that owned the vanished
  // one and may recreate those in turn. If 10 lay in 20 and both are gone, 10 gets a new group,
  // and 20 gets one created from it.
  group_map_[vanished] = group;
  return AddProductsToGroupsOf(vanished, {&group, 1});
}

// For group 10 with products 20 and 21, registered as derived, the survivor is 20: the members of
// 21 move there and 21 is deleted. The survivor is skipped, as it would otherwise be emptied and
// deleted itself.
bool QMR_GroupManager::MergeProductGroups(const FeatureGroupRecord& record) const {
  const Tag survivor = StandIn(record.originals[0]);
  return Holds(QK_ENTITY_is, survivor) && std::ranges::all_of(record.products, [&](Tag group) {
           return group == survivor || MoveMembersAndDelete(group, survivor);
         });
}

void QMR_GroupManager::AddGroupRecords(FeatureGroupRecords& records) const {
  records.clear();
  for (const auto& [group, stand_in] : group_map_) {
    records.push_back(FeatureGroupRecord::OneToOne(kKindDerived, group, QK_CLASS_group, stand_in));
  }
}

}  // namespace qmr
