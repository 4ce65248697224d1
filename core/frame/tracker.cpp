/*
 * Tracing runs in three stages: originals are marked with an attribute, products are gathered and
 * linked to originals, and each cluster of links is classified as a record or dropped. The
 * originals must be set before the modelling call, because only marks present at that time can be
 * inherited. Queries that go by attributes rebuild the links first, while the others keep what
 * LinkPair and its callers added; both end in BuildRecords. Trackers share one attribute
 * definition and one set of ids, from which the destructor tells whether whole parts may be
 * purged.
 */
#include "core/frame/tracker.h"

#include <ranges>

#include "core/frame/group_manager.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "qk/attrib.h"
#include "qk/entity.h"

namespace qmr {
namespace {

constexpr const char* kAttdefName = "QMR__INTERNAL_TRACKING_ATTRIB";
constexpr int kOriginalField = 0;
constexpr int kTrackerField = 1;

std::set<int> ids_in_use;

int TakeFreeId() {
  // With 0, 1 and 3 taken, the inserts of 0 and 1 fail and 2 is returned, so the ids of ended
  // trackers are used again.
  int id = 0;
  while (!ids_in_use.insert(id).second) ++id;
  return id;
}

Tag FindOrCreateAttdef() {
  Tag attdef;
  // A failed search returns here as well, so a definition is created only after a search that
  // worked and found none.
  if (AskValue(attdef, QK_ATTDEF_find, kAttdefName) || attdef != kNullTag) return attdef;
  constexpr QK_CLASS_t kOwners[] = {QK_CLASS_face, QK_CLASS_edge,  QK_CLASS_vertex,
                                    QK_CLASS_surf, QK_CLASS_curve, QK_CLASS_group};
  constexpr int kFields[] = {QK_ATTRIB_field_integer, QK_ATTRIB_field_integer};
  const QK_ATTDEF_sf_t form{
      kAttdefName, QK_ATTRIB_class_inherited, Count(kOwners), kOwners, Count(kFields), kFields};
  AskValue(attdef, QK_ATTDEF_create, &form);
  return attdef;
}

}  // namespace

QMR_Tracker::QMR_Tracker() : id_(TakeFreeId()) {
  release_id_.emplace([id = id_] { ids_in_use.erase(id); });
}

// The identifier is given back even when removing the attributes fails: one left taken would keep
// every later tracker from purging what is left in the parts.
QMR_Tracker::~QMR_Tracker() {
  if (attdef_ == kNullTag) return;
  DropExceptions([&] {
    RemoveTrackingAttributes();
    // This tracker's own id has to go first, or the set could not be empty in the test that
    // follows.
    release_id_.reset();
    if (ids_in_use.empty()) PurgeTrackingAttributes();
  });
}

bool QMR_Tracker::CollectEntities(Tag body, const std::set<QK_CLASS_t>& classes,
                                  std::set<Tag>& entities) {
  entities.clear();
  return !classes.contains(QK_CLASS_shell) && !classes.contains(QK_CLASS_region) &&
         QMR_GroupManager::CollectEntities(body, classes, entities);
}

bool QMR_Tracker::Reset(Tag body, const std::set<QK_CLASS_t>& classes) {
  originals_.clear();
  std::set<Tag> entities;
  if (!CollectEntities(body, classes, entities)) return false;
  SetEntities(entities);
  return true;
}

void QMR_Tracker::SetEntities(const std::set<Tag>& entities) {
  originals_.clear();
  // The class is asked now because the entity may no longer exist when its record is built.
  for (Tag entity : entities) ToQKApi::AskClass(entity, originals_[entity]);
  AttachTrackingAttributes();
}

void QMR_Tracker::AttachTrackingAttributes() {
  if (attdef_ == kNullTag) attdef_ = FindOrCreateAttdef();
  if (attdef_ == kNullTag) return;
  std::vector<Tag> existing;
  for (Tag original : std::views::keys(originals_)) {
    Tag attrib;
    ToQKApi::AskAttribs(original, attdef_, existing);
    if (!existing.empty() || AskValue(attrib, QK_ATTRIB_create_empty, original, attdef_)) continue;
    // An attribute with only one field set would mislead the later reading of originals and ids,
    // so it is deleted.
    if (QK_ATTRIB_set_ints(attrib, kOriginalField, 1, &original) ||
        QK_ATTRIB_set_ints(attrib, kTrackerField, 1, &id_)) {
      ToQKApi::DeleteEntity(attrib);
    }
  }
}

void QMR_Tracker::RemoveTrackingAttributes() const {
  for (Tag original : std::views::keys(originals_)) {
    // A deleted original took its attributes with it; asking the kernel to remove them would
    // only leave an error on the thread.
    if (Holds(QK_ENTITY_is, original)) QK_ENTITY_delete_attribs(original, attdef_);
  }
}

// Products may carry inherited attributes that RemoveTrackingAttributes does not reach, as it
// visits originals only. Each part is found through an entity that still exists and is then
// cleared for all trackers, which is why no other may be alive.
void QMR_Tracker::PurgeTrackingAttributes() const {
  std::set<Tag> parts;
  const auto add_part_of = [&](Tag entity) {
    Tag part;
    if (Holds(QK_ENTITY_is, entity) && !ToQKApi::AskPart(entity, part) && part != kNullTag)
      parts.insert(part);
  };
  std::ranges::for_each(std::views::keys(originals_), add_part_of);
  std::ranges::for_each(products_, add_part_of);
  ToQKApi::Body::DeleteAttribsOfParts(parts, attdef_);
}

void QMR_Tracker::LinkPair(Tag a, Tag b) {
  links_.AddNode(a);
  // Edges in both directions make linked entities strongly connected, so a component holds
  // everything reachable by links.
  links_.AddEdgeAndNodes(a, b);
  links_.AddEdgeAndNodes(b, a);
}

bool QMR_Tracker::LinkLists(std::span<const Tag> firsts, std::span<const Tag> seconds) {
  if (firsts.size() != seconds.size()) return false;
  for (size_t i = 0; i < firsts.size(); ++i) LinkPair(firsts[i], seconds[i]);
  return true;
}

void QMR_Tracker::LinkEntities(Tag entity, std::span<const Tag> others) {
  for (Tag other : others) LinkPair(entity, other);
}

void QMR_Tracker::ApplyTrackRecords(std::span<const FeatureGroupRecord> records) {
  for (const FeatureGroupRecord& record : records) {
    // Originals 1 and 2 with product 5 give the links 1-5 and 2-5, hence one cluster of three.
    for (Tag original : record.originals) LinkEntities(original, record.products);
  }
}

bool QMR_Tracker::RecordsForBody(Tag body, QK_CLASS_t entity_class, FeatureGroupRecords& records) {
  return CollectEntities(body, {entity_class}, products_) && ComputeRecords(records);
}

bool QMR_Tracker::RecordsForPart(Tag part, FeatureGroupRecords& records) {
  return ProductsFromPart(part) && ComputeRecords(records);
}

bool QMR_Tracker::RecordsForEntities(const std::set<Tag>& entities, FeatureGroupRecords& records) {
  products_ = entities;
  return BuildRecords(records);
}

bool QMR_Tracker::RecordsForBodyLinked(Tag body, const std::set<QK_CLASS_t>& classes,
                                       FeatureGroupRecords& records) {
  return CollectEntities(body, classes, products_) && BuildRecords(records);
}

bool QMR_Tracker::ProductsFromPart(Tag part) {
  products_.clear();
  std::vector<Tag> attribs, ours, owners;
  std::vector<int> trackers;
  if (attdef_ == kNullTag || ToQKApi::Body::AskPartAttribs(part, attdef_, attribs) ||
      ToQKApi::AskAttribNthInts(attribs, kTrackerField, 0, trackers)) {
    return false;
  }
  // Other trackers mark entities through the same definition, so only attributes with this id
  // count.
  for (size_t i = 0; i < attribs.size(); ++i) {
    if (trackers[i] == id_) ours.push_back(attribs[i]);
  }
  if (ToQKApi::AskAttribOwners(ours, owners)) return false;
  products_.insert(owners.begin(), owners.end());
  return true;
}

std::vector<Tag> QMR_Tracker::OriginalsOf(Tag product) const {
  std::vector<Tag> attribs, originals;
  if (attdef_ != kNullTag) ToQKApi::AskAttribs(product, attdef_, attribs);
  ToQKApi::AskAttribNthInts(attribs, kOriginalField, 0, originals);
  // The attribute may name an original of another tracker, which would bring a foreign entity into
  // the cluster.
  std::erase_if(originals, [&](Tag original) { return !originals_.contains(original); });
  return originals;
}

void QMR_Tracker::RebuildLinksFromAttributes() {
  links_.Clear();
  // A product with no known original adds no node, so this route never reports it as created.
  for (Tag product : products_) LinkEntities(product, OriginalsOf(product));
}

bool QMR_Tracker::ComputeRecords(FeatureGroupRecords& records) {
  RebuildLinksFromAttributes();
  return BuildRecords(records);
}

bool QMR_Tracker::BuildRecords(FeatureGroupRecords& records) const {
  records.clear();
  TagGraph::Groups clusters;
  links_.StronglyConnectedComponents(clusters, /*keep_singletons=*/true);
  for (const TagGraph::TagList& cluster : clusters) {
    if (auto record = ComponentRecord({cluster.begin(), cluster.end()}))
      records.push_back(std::move(*record));
  }
  return true;
}

// Say 10 and 11 are originals and 20 is new. If 10 lives on alone, nothing changed and there is no
// record; 10 with 20 is a split; 10 having absorbed the deleted 11 is a merge. If 20 replaces 10,
// or both, no original survives and the kind is derived.
std::optional<FeatureGroupRecord> QMR_Tracker::ComponentRecord(const std::set<Tag>& cluster) const {
  FeatureGroupRecord record;
  bool has_product = false;
  int n_survivors = 0;
  for (Tag entity : cluster) {
    const auto original = originals_.find(entity);
    const bool is_original = original != originals_.end();
    const bool survives = is_original && Holds(QK_ENTITY_is, entity);
    const bool is_product = products_.contains(entity);
    if (is_original) record.AddOriginal(entity, original->second);
    // A surviving original counts as a product even when the query did not collect it, but cannot
    // by itself make has_product true.
    if (is_product || survives) record.AddProduct(entity);
    has_product |= is_product;
    n_survivors += survives;
  }
  const bool has_one_original = record.originals.size() == 1;
  const bool only_survivor_is_left = n_survivors == 1 && record.products.size() == 1;
  if (!has_product || (has_one_original && only_survivor_is_left)) return std::nullopt;

  if (record.originals.empty()) {
    record.kind = kKindCreated;
  } else if (only_survivor_is_left) {
    record.kind = kKindMerged;
  } else {
    record.kind = has_one_original && n_survivors == 1 ? kKindSplit : kKindDerived;
  }
  return record;
}

}  // namespace qmr
