/*
 * Copies attribute values out of the kernel, so that they can be compared, and written to new
 * attributes, after the originals are gone. A field's type chooses how it is read, and the kind of
 * vector it is then held in chooses the setter and the comparison. RestoreMissing brings this
 * together: it sorts the saved and the present copies by the same order, takes the difference and
 * re-creates that on the entity.
 */
#include "core/frame/attrib_snapshot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/group.h"
#include "core/kernel/topol.h"
#include "core/math/resolution.h"
#include "qk/entity.h"
#include "qk/topology.h"

namespace qmr {
namespace {

template <class T>
std::vector<T> ReadArray(int (*ask)(Tag, int, int*, T**), Tag attrib, int index) {
  std::vector<T> values;
  AskList(values, ask, attrib, index);
  return values;
}

template <class Char>
std::vector<Char> ReadString(int (*ask)(Tag, int, Char**), Tag attrib, int index) {
  KernelArray<Char> text;
  // An unset string comes back as an empty vector. A set one keeps its terminator, so "ab" gives
  // three characters and an empty string gives one.
  if (ask(attrib, index, text.out()) || !text.data()) return {};
  int length = 0;
  while (text[length] != 0) ++length;
  return {text.data(), text.data() + length + 1};
}

template <class T>
constexpr bool kIsCharacter = std::same_as<T, char> || std::same_as<T, QK_UCHAR_t>;

template <class T>
void Write(Tag attrib, int index, const std::vector<T>& values) {
  // The setter is picked by its signature alone, so no two entries may have the same one; std::get
  // would not compile.
  const std::tuple setters{&QK_ATTRIB_set_ints,   &QK_ATTRIB_set_doubles,  &QK_ATTRIB_set_vectors,
                           &QK_ATTRIB_set_axes,   &QK_ATTRIB_set_pointers, &QK_ATTRIB_set_string,
                           &QK_ATTRIB_set_ustring};
  if constexpr (kIsCharacter<T>) {
    // An empty vector stands for a string that was never set, so the new attribute's field is left
    // unset too.
    if (!values.empty())
      std::get<int (*)(Tag, int, const T*)>(setters)(attrib, index, values.data());
  } else {
    std::get<int (*)(Tag, int, int, const T*)>(setters)(attrib, index, Count(values),
                                                        values.data());
  }
}
// Lets the visit in WriteTo cover a field of unknown type, which has nothing to write.
void Write(Tag, int, std::monostate) {}

// Integers, pointers and characters come here. Reals, vectors, axes and lists have overloads of
// their own, which overload resolution prefers to this template.
std::weak_ordering Order(const auto& a, const auto& b) { return std::compare_three_way()(a, b); }

std::weak_ordering Order(double a, double b) {
  // The negated test makes a NaN equivalent to everything, where a plain "less than" would let it
  // fall through to the return below. 1.0 and 1.000000001 are equivalent, being 1e-9 apart.
  if (!(std::abs(a - b) >= kLinearResolution)) return std::weak_ordering::equivalent;
  return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
}

// The first coordinate that differs by the tolerance or more decides, and the later ones are not
// looked at.
std::weak_ordering Order(const QK_VECTOR_t& a, const QK_VECTOR_t& b) {
  if (const auto order = Order(a.x, b.x); std::is_neq(order)) return order;
  if (const auto order = Order(a.y, b.y); std::is_neq(order)) return order;
  return Order(a.z, b.z);
}

std::weak_ordering Order(const QK_AXIS_t& a, const QK_AXIS_t& b) {
  const auto order = Order(a.axis, b.axis);
  return std::is_neq(order) ? order : Order(a.location, b.location);
}

template <class T>
std::weak_ordering Order(const std::vector<T>& a, const std::vector<T>& b) {
  // Lists of numbers go by length first, so a shorter one comes before a longer one whatever its
  // values. Strings go by their characters, so "abc" comes before "b".
  if (!kIsCharacter<T> && a.size() != b.size()) return a.size() <=> b.size();
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                [](const T& x, const T& y) { return Order(x, y); });
}

// A string has no count of its own: it is compared by its characters.
size_t ValueCount(const auto& values) {
  return std::visit(
      []<class Held>(const Held& held) -> size_t {
        if constexpr (std::same_as<Held, std::monostate>) {
          return 0;
        } else if constexpr (kIsCharacter<typename Held::value_type>) {
          return 0;
        } else {
          return held.size();
        }
      },
      values);
}

// A class outside the table, such as a body, gives null.
Tag GeometryOf(Tag topol) {
  constexpr std::pair<QK_CLASS_t, int (*)(Tag, Tag*)> kInquiries[] = {
      {QK_CLASS_vertex, QK_VERTEX_ask_point},
      {QK_CLASS_edge, QK_EDGE_ask_curve},
      {QK_CLASS_face, QK_FACE_ask_surf},
      {QK_CLASS_fin, QK_FIN_ask_curve}};
  QK_CLASS_t topol_class;
  ToQKApi::AskClass(topol, topol_class);
  Tag geom = kNullTag;
  for (const auto& [inquiry_class, ask] : kInquiries) {
    if (inquiry_class == topol_class) ask(topol, &geom);
  }
  return geom;
}

bool IsFollowedByApplication(const AttribFieldList& attrib) {
  QK_ATTDEF_callbacks_t callbacks;
  QK_ATTDEF_callback_flags_t on;
  AskValue(callbacks, QK_ATTDEF_ask_callbacks, attrib.attdef());
  AskValue(on, QK_ATTDEF_ask_callback_flags, attrib.attdef());
  // A callback counts only when it is both registered and switched on. One for split, merge or
  // copy is enough.
  return (callbacks.on_split && on.on_split) || (callbacks.on_merge && on.on_merge) ||
         (callbacks.on_copy && on.on_copy);
}

}  // namespace

QIM_AttribField::QIM_AttribField(Tag attrib, int index, int type)
    : type_(type), index_(index), values_(Read(attrib, index, type)) {}

// Types that differ only in meaning, such as vector, coordinate and direction, share a reader. The
// type is kept beside the values, so such fields still compare as different.
QIM_AttribField::Values QIM_AttribField::Read(Tag attrib, int index, int type) {
  switch (type) {
    case QK_ATTRIB_field_integer:
    case QK_ATTRIB_field_integer_2:
      return ReadArray(QK_ATTRIB_ask_ints, attrib, index);
    case QK_ATTRIB_field_real:
      return ReadArray(QK_ATTRIB_ask_doubles, attrib, index);
    case QK_ATTRIB_field_vector:
    case QK_ATTRIB_field_coordinate:
    case QK_ATTRIB_field_direction:
      return ReadArray(QK_ATTRIB_ask_vectors, attrib, index);
    case QK_ATTRIB_field_axis:
      return ReadArray(QK_ATTRIB_ask_axes, attrib, index);
    case QK_ATTRIB_field_pointer:
      return ReadArray(QK_ATTRIB_ask_pointers, attrib, index);
    case QK_ATTRIB_field_string:
      return ReadString(QK_ATTRIB_ask_string, attrib, index);
    case QK_ATTRIB_field_ustring:
      return ReadString(QK_ATTRIB_ask_ustring, attrib, index);
    default:
      return {};
  }
}

bool QIM_AttribField::WriteTo(Tag attrib) const {
  std::visit([&](const auto& values) { Write(attrib, index_, values); }, values_);
  return !std::holds_alternative<std::monostate>(values_);
}

bool QIM_AttribField::Equals(const QIM_AttribField& other) const {
  return !std::holds_alternative<std::monostate>(values_) && std::is_eq(Compare(other));
}

std::weak_ordering QIM_AttribField::Compare(const QIM_AttribField& other) const {
  const size_t count = ValueCount(values_), other_count = ValueCount(other.values_);
  // Once the types are equal both variants hold the same alternative, because Read chooses it by
  // type alone. That is what keeps the std::get below from throwing.
  if (const auto order = std::tie(type_, count, index_) <=>
                         std::tie(other.type_, other_count, other.index_);
      std::is_neq(order))
    return order;
  return std::visit(
      [&]<class Held>(const Held& values) { return Order(values, std::get<Held>(other.values_)); },
      values_);
}

AttribFieldList::AttribFieldList(Tag attrib) {
  QK_ATTDEF_sf_t form;
  AskValue(attdef_, QK_ATTRIB_ask_attdef, attrib);
  AskValue(form, QK_ATTDEF_ask, attdef_);
  // The position in the definition is kept as the field's index, and WriteTo uses it to reach the
  // same field of a new attribute.
  for (int index = 0; index < form.n_fields; ++index)
    fields_.emplace_back(attrib, index, form.field_types[index]);
}

bool AttribFieldList::RestoreOnto(Tag entity) const {
  Tag attrib;
  if (AskValue(attrib, QK_ATTRIB_create_empty, entity, attdef_)) return false;
  return std::ranges::all_of(fields_,
                             [&](const QIM_AttribField& field) { return field.WriteTo(attrib); });
}

// Orders by definition, then by number of fields, then by the first field that is not equal. Two
// lists with all fields equal are greater in neither direction, which the sort and the set
// difference take as the same attribute.
bool AttribFieldList::Greater(const AttribFieldList& other) const {
  if (attdef_ != other.attdef_) return attdef_ > other.attdef_;
  if (fields_.size() != other.fields_.size()) return fields_.size() > other.fields_.size();
  const auto [mine, theirs] =
      std::ranges::mismatch(fields_, other.fields_, &QIM_AttribField::Equals);
  return mine != fields_.end() && mine->Greater(*theirs);
}

void SaveEntityAttribs(Tag entity, SavedAttribs& saved) {
  std::vector<Tag> attribs;
  // The null definition asks for attributes of every kind.
  ToQKApi::AskAttribs(entity, kNullTag, attribs);
  for (Tag attrib : attribs) saved.emplace_back(attrib);
}

void SaveGeometryAttribsAndDetach(Tag topol, SavedAttribs& saved) {
  // Must come before the detaching, because the geometry is found through the topology.
  SaveEntityAttribs(GeometryOf(topol), saved);
  ToQKApi::Topol::DetachGeom(topol, /*delete_geometry=*/false);
}

void SaveAndDeleteAttribs(std::span<const Tag> attribs, SavedAttribs& saved) {
  for (Tag attrib : attribs) {
    // Copied before the deletion, since the values cannot be read afterwards, and kept only if the
    // deletion succeeds.
    AttribFieldList copy(attrib);
    if (ToQKApi::DeleteEntity(attrib) == QK_ERROR_none) saved.push_back(std::move(copy));
  }
}

bool SaveAndDeleteGroupClosureAttribs(Tag group, SavedAttribs& saved) {
  bool is_group, is_closed;
  std::vector<Tag> attribs;
  ToQKApi::Group::IsGroup(group, is_group);
  // The closure is asked only of a group. Success means that the question was answered, even if no
  // attribute was found or none could be deleted.
  if (!is_group || ToQKApi::Group::AskClosureEntities(group, is_closed, attribs)) return false;
  SaveAndDeleteAttribs(attribs, saved);
  return true;
}

bool RestoreAttribsFromList(Tag entity, const SavedAttribs& saved) {
  return std::ranges::all_of(
      saved, [&](const AttribFieldList& attrib) { return attrib.RestoreOnto(entity); });
}

void AttribSnapshot::RestoreMissing() noexcept {
  DropExceptions([&] {
    // The repair may have deleted the entity, and then there is nothing to restore onto.
    if (saved_.empty() || !Holds(QK_ENTITY_is, entity_)) return;
    SavedAttribs present, missing;
    SaveEntityAttribs(entity_, present);
    // Equality within a tolerance is not transitive; a merge sort stays in bounds all the same.
    std::ranges::stable_sort(saved_, &AttribFieldList::Greater);
    std::ranges::stable_sort(present, &AttribFieldList::Greater);
    // Needs both lists sorted by the same comparison, and counts duplicates: with two equal copies
    // saved and one still present, one is re-created. An attribute whose value went from 5 to 6
    // matches nothing present, so the copy with 5 is re-created.
    std::ranges::set_difference(saved_, present, std::back_inserter(missing),
                                &AttribFieldList::Greater);
    // Done after the difference, so that the kernel is asked about callbacks only for attributes
    // that would be restored.
    std::erase_if(missing, IsFollowedByApplication);
    RestoreAttribsFromList(entity_, missing);
  });
  // Stands outside the guarded work, so the snapshot is emptied after an early return or an
  // exception too, and a second call does nothing.
  saved_.clear();
}

}  // namespace qmr
