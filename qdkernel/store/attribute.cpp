/*
 * Keeps attribute definitions by name, and attributes that link an owner to a definition and hold
 * one list of values per field. An attribute's fields are laid out empty from the definition's
 * form when it is created and filled afterwards. The functions for splitting, merging and copying
 * carry attributes between entities, and pass over quietly what the new owner cannot take, where
 * Attrib::Create would refuse.
 */
#include "qdkernel/store/attribute.h"

#include <algorithm>
#include <functional>
#include <map>

#include "qk/errors.h"

namespace qk {
namespace {

// A name stays here when the call that defined it is undone; its definition is then dead.
std::map<std::string, Attdef, std::less<>> definitions_by_name;

// The field's type settles which kind of vector the variant holds, even while it is empty. An
// unknown type is refused, and Attdef::Create relies on that.
Field EmptyField(int type) {
  switch (type) {
    case QK_ATTRIB_field_integer:
    case QK_ATTRIB_field_integer_2:
      return std::vector<int>();
    case QK_ATTRIB_field_real:
      return std::vector<double>();
    case QK_ATTRIB_field_string:
      return std::vector<char>();
    case QK_ATTRIB_field_vector:
    case QK_ATTRIB_field_coordinate:
    case QK_ATTRIB_field_direction:
      return std::vector<QK_VECTOR_t>();
    case QK_ATTRIB_field_axis:
      return std::vector<QK_AXIS_t>();
    case QK_ATTRIB_field_pointer:
      return std::vector<void*>();
    case QK_ATTRIB_field_ustring:
      return std::vector<QK_UCHAR_t>();
    default:
      Refuse(QK_ERROR_bad_value);
  }
}

std::vector<Field> EmptyFields(const AttdefForm& form) {
  std::vector<Field> fields;
  for (const int type : form.field_types) fields.push_back(EmptyField(type));
  return fields;
}

// An inherited definition may occur many times on one owner, which is what lets merging pile them
// up. Any other is limited to one.
bool HasRoomFor(Entity owner, Attdef definition) {
  return definition.form().inherited() || AttribsOf(owner, definition).empty();
}

// Both conditions are those that Attrib::Create insists on, so testing them first turns a refusal
// into no copy.
void CopyTo(Attrib attrib, Entity owner) {
  const Attdef definition = attrib.definition();
  if (!definition.form().Admits(owner.kind()) || !HasRoomFor(owner, definition)) return;
  Attrib::Create(owner, definition).EditFields() = attrib.fields();
}

}  // namespace

void InheritOnSplit(Entity original, Entity piece) {
  for (const Attrib attrib : AttribsOf(original)) {
    if (attrib.definition().form().inherited()) CopyTo(attrib, piece);
  }
}

// The attributes are moved by linking them to the survivor, not copied, so they keep their tags.
// Those that are not inherited, or that the survivor's class does not admit, stay with the doomed
// entity.
void InheritOnMerge(Entity survivor, Entity doomed) {
  for (const Attrib attrib : AttribsOf(doomed)) {
    const AttdefForm& form = attrib.definition().form();
    if (!form.inherited() || !form.Admits(survivor.kind())) continue;
    store.Link(attrib.tag(), Role::kAttribOwner, survivor.tag());
    // An attribute lies in the partition of its owner, so it has to follow the new one.
    store.Set<&Record::partition>(attrib.tag(), survivor.partition());
  }
}

void CopyAttributes(Entity original, Entity copy) {
  for (const Attrib attrib : AttribsOf(original)) CopyTo(attrib, copy);
}

// Listing a class is not enough: the owner must also be topology, geometry or a group.
bool AttdefForm::Admits(QK_CLASS_t owner_class) const {
  const bool can_own =
      IsTopolClass(owner_class) || IsGeomClass(owner_class) || owner_class == QK_CLASS_group;
  return can_own && std::ranges::any_of(owner_classes, std::bind_front(IsOfClass, owner_class));
}

Attdef Attdef::Create(AttdefForm form) {
  const bool known_class = form.attdef_class == QK_ATTRIB_class_working ||
                           form.attdef_class == QK_ATTRIB_class_inherited ||
                           form.attdef_class == QK_ATTRIB_class_multiple;
  // Counts the fields and, in doing so, refuses an unknown field type before anything is stored.
  const std::size_t n_fields = EmptyFields(form).size();
  Require(known_class && !form.name.empty(), QK_ERROR_bad_value);
  Require(form.field_names.empty() || form.field_names.size() == n_fields, QK_ERROR_bad_value);
  // Tested before the record is created, so that a refusal leaves no definition behind.
  Require(!Find(form.name), QK_ERROR_name_in_use);

  const Attdef definition(store.Create(std::make_unique<AttdefRecord>(QK_CLASS_attdef)));
  // Replaces the entry of a dead definition of the same name, if there is one. The name has to be
  // read here, before the form is moved away below.
  definitions_by_name[form.name] = definition;
  definition.edit().partition = kNullTag;
  definition.edit().form = std::make_shared<const AttdefForm>(std::move(form));
  return definition;
}

// An entry whose definition is no longer alive counts as not found, so its name is free again.
Attdef Attdef::Find(std::string_view name) {
  const auto found = definitions_by_name.find(name);
  return found != definitions_by_name.end() && found->second.alive() ? found->second : Attdef();
}

void Attdef::ForgetNames() { definitions_by_name.clear(); }

std::vector<Attrib> Attdef::attribs() const { return Referrers<Attrib>(Role::kAttribDefinition); }

// Owner and definition are checked before the record is made. The two links are what AttribsOf and
// Attdef::attribs later search by.
Attrib Attrib::Create(Entity owner, Attdef definition) {
  Require(definition.form().Admits(owner.kind()), QK_ERROR_wrong_class, owner.tag());
  Require(HasRoomFor(owner, definition), QK_ERROR_existing_attrib, owner.tag());
  auto record = std::make_unique<AttribRecord>(QK_CLASS_attrib);
  record->partition = owner.partition();
  record->fields = EmptyFields(definition.form());
  const Attrib attrib(store.Create(std::move(record)));
  attrib.Link(Role::kAttribOwner, owner);
  attrib.Link(Role::kAttribDefinition, definition);
  return attrib;
}

// A null definition leaves the list whole, so the owner's attributes of every definition are
// returned.
std::vector<Attrib> AttribsOf(Entity owner, Attdef definition) {
  std::vector<Attrib> attribs = owner.Referrers<Attrib>(Role::kAttribOwner);
  if (definition) {
    std::erase_if(attribs, [&](Attrib attrib) { return attrib.definition() != definition; });
  }
  return attribs;
}

}  // namespace qk
