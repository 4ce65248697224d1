/*
 * Stores attribute definitions and attribute values as fields of a part file, and reads them back.
 * Overloads of WriteValue and ReadValue handle one value, WriteList and ReadList put a count
 * before a run of them, and text kept as characters goes as one string instead. No value carries
 * its type in the file, so each reader must ask for the same types in the same order as its
 * writer.
 */
#include "qdkernel/io/attribute_records.h"

#include <limits>

namespace qk {
namespace {

void WriteValue(int value, FieldWriter& out) { out << value; }
void WriteValue(double value, FieldWriter& out) { out.AnyReal(value); }
void WriteValue(void*, FieldWriter& out) { out << 0; }
void WriteValue(const QK_VECTOR_t& v, FieldWriter& out) {
  out.AnyReal(v.x).AnyReal(v.y).AnyReal(v.z);
}
void WriteValue(const std::string& text, FieldWriter& out) { out.String(text); }
void WriteValue(const QK_AXIS_t& axis, FieldWriter& out) {
  WriteValue(axis.location, out);
  WriteValue(axis.axis, out);
}

template <class T>
void WriteList(const std::vector<T>& values, FieldWriter& out) {
  out.Count(values.size());
  for (const T& value : values) WriteValue(value, out);
}

void WriteList(const std::vector<char>& text, FieldWriter& out) {
  out.String({text.begin(), text.end()});
}

void ReadValue(FieldReader& in, int& value) { value = in.Int(); }
void ReadValue(FieldReader& in, double& value) { value = in.AnyReal(); }
// Only the placeholder 0 is accepted, and the pointer keeps the null that ReadList's emplace_back
// gave it.
void ReadValue(FieldReader& in, void*&) { in.Int(0, 0); }
void ReadValue(FieldReader& in, QK_VECTOR_t& v) { v = {in.AnyReal(), in.AnyReal(), in.AnyReal()}; }
void ReadValue(FieldReader& in, std::string& text) { text = in.String(); }
void ReadValue(FieldReader& in, QK_UCHAR_t& character) {
  character = static_cast<QK_UCHAR_t>(in.Int(1, std::numeric_limits<QK_UCHAR_t>::max()));
}
void ReadValue(FieldReader& in, QK_AXIS_t& axis) {
  ReadValue(in, axis.location);
  ReadValue(in, axis.axis);
}

template <class T>
void ReadList(FieldReader& in, std::vector<T>& values) {
  // Values are appended, so the list must come in empty.
  for (int left = in.Count(); left > 0; --left) ReadValue(in, values.emplace_back());
}

void ReadList(FieldReader& in, std::vector<char>& text) {
  const std::string read = in.String();
  text.assign(read.begin(), read.end());
}

}  // namespace

void WriteAttdef(const AttdefForm& form, FieldWriter& out) {
  out.String(form.name) << form.attdef_class;
  WriteList(form.owner_classes, out);
  WriteList(form.field_types, out);
  WriteList(form.field_names, out);
}

Attdef ReadAttdef(FieldReader& in) {
  // Braces read the name before the class, the order in which WriteAttdef puts them.
  AttdefForm form{in.String(), in.Int()};
  ReadList(in, form.owner_classes);
  ReadList(in, form.field_types);
  ReadList(in, form.field_names);
  const Attdef known = Attdef::Find(form.name);
  if (!known) return Attdef::Create(std::move(form));
  in.Check(known.form() == form, "the session's attdef differs");
  return known;
}

void WriteAttribFields(Attrib attrib, FieldWriter& out) {
  for (const Field& field : attrib.fields()) {
    std::visit([&](const auto& values) { WriteList(values, out); }, field);
  }
}

void ReadAttribFields(FieldReader& in, Attrib attrib) {
  // The attribute must already hold a list of the right type for each field, since the variant's
  // current alternative decides how the file is read.
  for (Field& field : attrib.EditFields()) {
    std::visit([&](auto& values) { ReadList(in, values); }, field);
  }
}

}  // namespace qk
