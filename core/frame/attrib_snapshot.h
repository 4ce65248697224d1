// Copies of attributes, so that the application's data outlives a repair that replaces its owner.
#pragma once

#include <compare>
#include <span>
#include <variant>
#include <vector>

#include "core/math/tag.h"
#include "qk/attrib.h"

namespace qmr {

// The values of one field of an attribute.
class QIM_AttribField {
 public:
  QIM_AttribField(Tag attrib, int index, int type);

  // False only for a field of unknown type. The kernel's code is not looked at.
  bool WriteTo(Tag attrib) const;

  // Reals that differ by less than 1e-8 are equal. A field of unknown type equals none.
  bool Equals(const QIM_AttribField& other) const;
  bool Greater(const QIM_AttribField& other) const { return std::is_gt(Compare(other)); }

 private:
  // A string is held with its terminator, so that an unset one differs from an empty one.
  using Values = std::variant<std::monostate, std::vector<int>, std::vector<double>,
                              std::vector<QK_VECTOR_t>, std::vector<QK_AXIS_t>, std::vector<void*>,
                              std::vector<char>, std::vector<QK_UCHAR_t>>;

  static Values Read(Tag attrib, int index, int type);
  std::weak_ordering Compare(const QIM_AttribField& other) const;

  int type_;
  int index_;
  Values values_;
};

// A copy of one attribute.
class AttribFieldList {
 public:
  explicit AttribFieldList(Tag attrib);

  Tag attdef() const { return attdef_; }

  // Makes a new attribute on the entity. False when it, or one of its fields, cannot be made.
  bool RestoreOnto(Tag entity) const;

  bool Greater(const AttribFieldList& other) const;

 private:
  Tag attdef_ = kNullTag;
  std::vector<QIM_AttribField> fields_;
};

using SavedAttribs = std::vector<AttribFieldList>;

inline void ClearAttribRecordList(SavedAttribs& saved) { saved.clear(); }

// The save functions append to `saved`.
void SaveEntityAttribs(Tag entity, SavedAttribs& saved);
inline void SaveEntityAttribsToVector(Tag entity, SavedAttribs& saved) {
  SaveEntityAttribs(entity, saved);
}

// Saves those of the geometry of a vertex, edge, fin or face, then detaches it without deleting it.
void SaveGeometryAttribsAndDetach(Tag topol, SavedAttribs& saved);

// Saves those of the attributes that can be deleted, and deletes them. One that the kernel keeps is
// not saved, so that restoring never puts a second copy beside it.
void SaveAndDeleteAttribs(std::span<const Tag> attribs, SavedAttribs& saved);

// The same for the attributes that bar changes to a group. False when they cannot be asked.
bool SaveAndDeleteGroupClosureAttribs(Tag group, SavedAttribs& saved);

// Re-creates the attributes in order, up to the first that fails. Returns whether none did.
bool RestoreAttribsFromList(Tag entity, const SavedAttribs& saved);
inline bool RestoreAttribsFromVector(Tag entity, const SavedAttribs& saved) {
  return RestoreAttribsFromList(entity, saved);
}

// The attributes that an entity has before a repair.
class AttribSnapshot {
 public:
  explicit AttribSnapshot(Tag entity) : entity_(entity) { SaveEntityAttribs(entity, saved_); }

  // Re-creates those that the entity, if it lives, has lost or had changed, unless the application
  // follows their owners by callbacks of its own. Empties the snapshot, and reports no failure.
  void RestoreMissing() noexcept;

 private:
  Tag entity_;
  SavedAttribs saved_;
};

}  // namespace qmr
