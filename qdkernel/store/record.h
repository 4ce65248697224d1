// The stored form of an entity.
//
// A record refers to others only through links, and only one way: from the part to its whole, from
// the user to what it uses. The store derives the way back (a body's faces, a curve's edges, an
// entity's attributes), so the two can never disagree, and a record holds nothing that the store
// can work out: most of the model's memory is in records, and the undo log notes a change of link
// or field by itself rather than a copy of the whole record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "qdkernel/store/record_pool.h"
#include "qk/types.h"

namespace qk {

using Tag = QK_ENTITY_t;
inline constexpr Tag kNullTag = QK_ENTITY_null;

// What a link means, named after its source and then its target.
enum class Role : std::uint8_t {
  kRegionBody,
  kShellRegion,
  kFaceBody,
  kFaceSurface,
  kFaceFrontShell,
  kFaceBackShell,
  kLoopFace,
  kLoopVertex,
  kFinEdge,
  kFinCurve,
  kEdgeBody,
  kEdgeStart,
  kEdgeEnd,
  kEdgeCurve,
  kEdgeNominal,
  kEdgeWireShell,
  kVertexBody,
  kVertexPoint,
  kVertexLoneShell,
  kGeomBody,
  kGeomFirstDependent,
  kGeomSecondDependent,
  kGeomThirdDependent,
  kAttribOwner,
  kAttribDefinition,
  kGroupBody,
  kMembershipGroup,
  kMembershipEntity,

  // These are walked forwards only, so the store keeps no way back.
  kLoopFirstFin,
  kFinLoop,
  kFinNext,
  kFinPrevious,
};

constexpr bool HasWayBack(Role role) { return role < Role::kLoopFirstFin; }

// Counts the changes to the model. It never goes back, not even with a rollback.
using Revision = std::uint64_t;

// Data derived from a record and its surroundings; see store/derived.h.
struct DerivedData {
  const void* key;
  Revision valid_at;
  std::shared_ptr<const void> value;
  std::unique_ptr<DerivedData> next;
};

class Record {
 public:
  virtual ~Record() = default;

  // Records are allocated in lists by size; see store/record_pool.h.
  static void* operator new(std::size_t bytes) { return AllocateRecord(bytes); }
  static void operator delete(void* block, std::size_t bytes) { FreeRecord(block, bytes); }

  // An equal record, links included, without the derived data.
  virtual std::unique_ptr<Record> Clone() const = 0;

  // The links and their roles, in step. The links of a stored record change only by Store::Link.
  virtual std::span<const Role> roles() const = 0;
  virtual std::span<Tag> links() = 0;
  std::span<const Tag> links() const { return const_cast<Record*>(this)->links(); }

  // The wide fields come first and the narrow last, so that a record's links and fields fill what
  // would otherwise be padding.
  Revision revision = 0;  // of the last change
  mutable std::unique_ptr<DerivedData> derived;

  QK_CLASS_t kind;
  QK_PARTITION_t partition = 0;
  int identifier = 0;  // unique in a body and kept by its copies; rises with creation

 protected:
  explicit Record(QK_CLASS_t kind) : kind(kind) {}
  Record(const Record& other)
      : kind(other.kind), partition(other.partition), identifier(other.identifier) {}
};

// The base of the record type `Self`, which has one link for each of `kRoles`.
template <class Self, Role... kRoles>
class RecordWith : public Record {
 public:
  explicit RecordWith(QK_CLASS_t kind) : Record(kind) {}

  template <Role kRole>
  Tag link() const {
    return links_[IndexOf(kRole)];
  }

  std::unique_ptr<Record> Clone() const final {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
  std::span<const Role> roles() const final { return kRoleList; }
  std::span<Tag> links() final { return links_; }

 private:
  static constexpr std::array<Role, sizeof...(kRoles)> kRoleList{kRoles...};

  static consteval std::size_t IndexOf(Role role) {
    std::size_t index = 0;
    while (kRoleList.at(index) != role) ++index;
    return index;
  }

  std::array<Tag, sizeof...(kRoles)> links_{};
};

}  // namespace qk
