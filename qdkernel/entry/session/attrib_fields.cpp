#include <algorithm>

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/attribute.h"
#include "qk/attrib.h"

using namespace qk;

namespace {

// A field is given by its index or by its name.
std::size_t IndexOf(Attrib attrib, int field) {
  Require(static_cast<std::size_t>(field) < attrib.fields().size(), QK_ERROR_bad_value);
  return field;
}

std::size_t IndexOf(Attrib attrib, const char* field) {
  RequirePointers(field);
  const std::vector<std::string>& names = attrib.definition().form().field_names;
  const auto found = std::ranges::find(names, field);
  Require(found != names.end(), QK_ERROR_bad_value);
  return found - names.begin();
}

template <class T, class Key>
const std::vector<T>& Values(Tag tag, Key field) {
  const auto attrib = Arg<Attrib>(tag);
  const auto* values = std::get_if<std::vector<T>>(&attrib.fields()[IndexOf(attrib, field)]);
  Require(values != nullptr, QK_ERROR_wrong_field_type, tag);
  return *values;
}

template <class T, class Key>
void Assign(Tag tag, Key field, std::span<const T> values) {
  Values<T>(tag, field);
  const Attrib attrib(tag);
  attrib.EditFields()[IndexOf(attrib, field)] = std::vector<T>(values.begin(), values.end());
}

template <class T, class Key>
QK_ERROR_code_t Set(const char* name, Tag attrib, Key field, int count, const T* values) {
  return Entry(name, [&] { Assign(attrib, field, ArrayArg(count, values)); });
}

template <class T, class Key>
QK_ERROR_code_t Ask(const char* name, Tag attrib, Key field, int* count, T** values) {
  return Entry(name, [&] { HandBack(Values<T>(attrib, field), count, values); });
}

template <class Char>
QK_ERROR_code_t SetString(const char* name, Tag attrib, int field, const Char* string) {
  std::size_t length = 0;
  while (string && string[length] != 0) ++length;
  return Entry(name, [&] { Assign(attrib, field, std::span(string, length)); });
}

template <class Char>
QK_ERROR_code_t AskString(const char* name, Tag attrib, int field, Char** string) {
  return Entry(name, [&] {
    std::vector<Char> characters = Values<Char>(attrib, field);
    if (!characters.empty()) characters.push_back(0);
    Pointee(string) = ArrayForCaller<Char>(characters);
  });
}

}  // namespace

QK_ERROR_code_t QK_ATTRIB_ask_nth_int(QK_ATTRIB_t attrib, int field, int index, int* value) {
  return Entry(__func__, [&] {
    const std::vector<int>& ints = Values<int>(attrib, field);
    Require(static_cast<std::size_t>(index) < ints.size(), QK_ERROR_bad_value);
    HandBack(ints[index], value);
  });
}

QK_ERROR_code_t QK_ATTRIB_set_ints(QK_ATTRIB_t attrib, int field, int n_ints, const int* ints) {
  return Set(__func__, attrib, field, n_ints, ints);
}

QK_ERROR_code_t QK_ATTRIB_ask_ints(QK_ATTRIB_t attrib, int field, int* n_ints, int** ints) {
  return Ask(__func__, attrib, field, n_ints, ints);
}

QK_ERROR_code_t QK_ATTRIB_set_doubles(QK_ATTRIB_t attrib, int field, int n_doubles,
                                      const double* doubles) {
  return Set(__func__, attrib, field, n_doubles, doubles);
}

QK_ERROR_code_t QK_ATTRIB_ask_doubles(QK_ATTRIB_t attrib, int field, int* n_doubles,
                                      double** doubles) {
  return Ask(__func__, attrib, field, n_doubles, doubles);
}

QK_ERROR_code_t QK_ATTRIB_set_vectors(QK_ATTRIB_t attrib, int field, int n_vectors,
                                      const QK_VECTOR_t* vectors) {
  return Set(__func__, attrib, field, n_vectors, vectors);
}

QK_ERROR_code_t QK_ATTRIB_ask_vectors(QK_ATTRIB_t attrib, int field, int* n_vectors,
                                      QK_VECTOR_t** vectors) {
  return Ask(__func__, attrib, field, n_vectors, vectors);
}

QK_ERROR_code_t QK_ATTRIB_set_axes(QK_ATTRIB_t attrib, int field, int n_axes,
                                   const QK_AXIS_t* axes) {
  return Set(__func__, attrib, field, n_axes, axes);
}

QK_ERROR_code_t QK_ATTRIB_ask_axes(QK_ATTRIB_t attrib, int field, int* n_axes, QK_AXIS_t** axes) {
  return Ask(__func__, attrib, field, n_axes, axes);
}

QK_ERROR_code_t QK_ATTRIB_set_pointers(QK_ATTRIB_t attrib, int field, int n_pointers,
                                       void* const* pointers) {
  return Set(__func__, attrib, field, n_pointers, pointers);
}

QK_ERROR_code_t QK_ATTRIB_ask_pointers(QK_ATTRIB_t attrib, int field, int* n_pointers,
                                       void*** pointers) {
  return Ask(__func__, attrib, field, n_pointers, pointers);
}

QK_ERROR_code_t QK_ATTRIB_set_string(QK_ATTRIB_t attrib, int field, const char* string) {
  return SetString(__func__, attrib, field, string);
}

QK_ERROR_code_t QK_ATTRIB_ask_string(QK_ATTRIB_t attrib, int field, char** string) {
  return AskString(__func__, attrib, field, string);
}

QK_ERROR_code_t QK_ATTRIB_set_ustring(QK_ATTRIB_t attrib, int field, const QK_UCHAR_t* string) {
  return SetString(__func__, attrib, field, string);
}

QK_ERROR_code_t QK_ATTRIB_ask_ustring(QK_ATTRIB_t attrib, int field, QK_UCHAR_t** string) {
  return AskString(__func__, attrib, field, string);
}

QK_ERROR_code_t QK_ATTRIB_set_named_ints(QK_ATTRIB_t attrib, const char* field, int n_ints,
                                         const int* ints) {
  return Set(__func__, attrib, field, n_ints, ints);
}

QK_ERROR_code_t QK_ATTRIB_ask_named_ints(QK_ATTRIB_t attrib, const char* field, int* n_ints,
                                         int** ints) {
  return Ask(__func__, attrib, field, n_ints, ints);
}

QK_ERROR_code_t QK_ATTRIB_set_named_doubles(QK_ATTRIB_t attrib, const char* field, int n_doubles,
                                            const double* doubles) {
  return Set(__func__, attrib, field, n_doubles, doubles);
}

QK_ERROR_code_t QK_ATTRIB_ask_named_doubles(QK_ATTRIB_t attrib, const char* field, int* n_doubles,
                                            double** doubles) {
  return Ask(__func__, attrib, field, n_doubles, doubles);
}

QK_ERROR_code_t QK_ATTRIB_set_named_vectors(QK_ATTRIB_t attrib, const char* field, int n_vectors,
                                            const QK_VECTOR_t* vectors) {
  return Set(__func__, attrib, field, n_vectors, vectors);
}

QK_ERROR_code_t QK_ATTRIB_ask_named_vectors(QK_ATTRIB_t attrib, const char* field, int* n_vectors,
                                            QK_VECTOR_t** vectors) {
  return Ask(__func__, attrib, field, n_vectors, vectors);
}
