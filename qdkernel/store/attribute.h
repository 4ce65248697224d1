// Attributes and their definitions. An attribute dies with its owner by itself (Store::Destroy);
// edits only have to say what was split, merged or copied.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qdkernel/store/classes.h"
#include "qdkernel/store/handle.h"
#include "qk/attrib.h"

namespace qk {

// `piece` was cut from `original`, or takes its place: it gets a copy of each inherited attribute.
void InheritOnSplit(Entity original, Entity piece);

// `doomed` is about to die into `survivor`, which takes over its inherited attributes.
void InheritOnMerge(Entity survivor, Entity doomed);

// Gives `copy` every attribute of `original` that it can take.
void CopyAttributes(Entity original, Entity copy);

struct AttdefForm {
  std::string name;
  int attdef_class = QK_ATTRIB_class_working;
  std::vector<QK_CLASS_t> owner_classes;
  std::vector<int> field_types;
  std::vector<std::string> field_names;  // one for each field, or none

  bool inherited() const { return attdef_class != QK_ATTRIB_class_working; }
  bool Admits(QK_CLASS_t owner_class) const;
  bool operator==(const AttdefForm&) const = default;
};

// Strings are stored without their terminator.
using Field =
    std::variant<std::vector<int>, std::vector<double>, std::vector<char>, std::vector<QK_VECTOR_t>,
                 std::vector<QK_AXIS_t>, std::vector<void*>, std::vector<QK_UCHAR_t>>;

struct AttdefRecord : RecordWith<AttdefRecord> {
  using RecordWith::RecordWith;
  std::shared_ptr<const AttdefForm> form;
};

struct AttribRecord : RecordWith<AttribRecord, Role::kAttribOwner, Role::kAttribDefinition> {
  using RecordWith::RecordWith;
  std::vector<Field> fields;
};

class Attrib;

// A definition is in no partition, so no mark knows of it.
class Attdef : public HandleOf<AttdefRecord> {
 public:
  using HandleOf::HandleOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return kind == QK_CLASS_attdef; }

  // Refuses a name in use and unknown tokens.
  static Attdef Create(AttdefForm form);
  // Null for an unknown name.
  static Attdef Find(std::string_view name);
  static void ForgetNames();

  // Good for the rest of the session.
  const AttdefForm& form() const { return *record().form; }
  // In the whole session.
  std::vector<Attrib> attribs() const;
};

class Attrib : public HandleOf<AttribRecord> {
 public:
  using HandleOf::HandleOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return kind == QK_CLASS_attrib; }

  // An attribute with empty fields. Refuses an owner that cannot take it.
  static Attrib Create(Entity owner, Attdef definition);

  Entity owner() const { return Follow<Entity, Role::kAttribOwner>(); }
  Attdef definition() const { return Follow<Attdef, Role::kAttribDefinition>(); }

  // Each field keeps the alternative that its type gave it.
  const std::vector<Field>& fields() const { return record().fields; }
  std::vector<Field>& EditFields() const { return edit().fields; }
};

// The owner's attributes of a definition (null: of any), oldest first.
std::vector<Attrib> AttribsOf(Entity owner, Attdef definition = {});

}  // namespace qk
