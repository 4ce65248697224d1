#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>

#include "core/frame/feature_groups.h"
#include "core/frame/protected_frame.h"
#include "core/math/containers/tag_graph.h"

namespace qmr {

// Finds what became of entities through kernel calls that return no track records. Each original is
// given an attribute with its own tag, which the kernel passes on to whatever replaces, splits or
// absorbs it. Originals and products are then linked, by those attributes or explicitly, and each
// connected cluster that shows a change becomes one record. A deletion gives none.
//
// The attributes are removed when the last tracker ends.
class QMR_Tracker {
 public:
  QMR_Tracker();
  QMR_Tracker(Tag body, QK_CLASS_t entity_class) : QMR_Tracker() { Reset(body, {entity_class}); }
  ~QMR_Tracker();

  // Set the originals: the body's vertices, edges, fins, faces, groups, curves or surfaces (for no
  // classes the body itself), or the given entities.
  bool Reset(Tag body, const std::set<QK_CLASS_t>& classes);
  void SetEntities(const std::set<Tag>& entities);

  void LinkPair(Tag a, Tag b);
  // Links the entries pair by pair. False when the lists differ in length.
  bool LinkLists(std::span<const Tag> firsts, std::span<const Tag> seconds);
  void LinkEntities(Tag entity, std::span<const Tag> others);
  // Links every original of a record with every product.
  void ApplyTrackRecords(std::span<const FeatureGroupRecord> records);

  // These go by the attributes, and forget the explicit links. The products are the body's entities
  // of a class, or all in the part that carry this tracker's attribute.
  bool RecordsForBody(Tag body, QK_CLASS_t entity_class, FeatureGroupRecords& records);
  bool RecordsForPart(Tag part, FeatureGroupRecords& records);

  // These go by the links as they stand.
  bool RecordsForEntities(const std::set<Tag>& entities, FeatureGroupRecords& records);
  bool RecordsForBodyLinked(Tag body, const std::set<QK_CLASS_t>& classes,
                            FeatureGroupRecords& records);

 private:
  static bool CollectEntities(Tag body, const std::set<QK_CLASS_t>& classes,
                              std::set<Tag>& entities);

  void AttachTrackingAttributes();
  void RemoveTrackingAttributes() const;
  void PurgeTrackingAttributes() const;

  bool ProductsFromPart(Tag part);
  std::vector<Tag> OriginalsOf(Tag product) const;
  void RebuildLinksFromAttributes();
  bool ComputeRecords(FeatureGroupRecords& records);
  bool BuildRecords(FeatureGroupRecords& records) const;
  std::optional<FeatureGroupRecord> ComponentRecord(const std::set<Tag>& cluster) const;

  const int id_;  // The least that no living tracker has.
  std::optional<Cleanup> release_id_;
  Tag attdef_ = kNullTag;
  std::map<Tag, QK_CLASS_t> originals_;
  std::set<Tag> products_;
  TagGraph links_;  // Each link runs both ways.
};

}  // namespace qmr
