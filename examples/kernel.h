// The little that an application needs round the kernel's C interface.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "qdkernel.h"

namespace repair {

using Tags = std::vector<QK_ENTITY_t>;

// What went wrong, in one line. For a failed call of the kernel or of the library it begins with
// the error's name: "QK_ERROR_bad_file in QK_PART_receive: cannot read a.qx: Is a directory".
struct Error : std::runtime_error {
  using runtime_error::runtime_error;
};

// Throws Error unless the code is 0. `doing` says what the call was for ("cannot read a.qx"), and
// the message adds the kernel's reason, or what to do about the error.
void Check(QK_ERROR_code_t code, const std::string& doing = "");

// The kernel's session, with rollback on, as the library needs it.
class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
};

// Frees an array that the kernel or the library returned, and gives what it held.
template <class T>
std::vector<T> Take(int count, T* array) {
  std::vector<T> items(array, array + count);
  if (array) QK_MEMORY_free(array);
  return items;
}

template <class T>
T Ask(QK_ERROR_code_t (*inquiry)(QK_ENTITY_t, T*), QK_ENTITY_t entity) {
  T value{};
  Check(inquiry(entity, &value));
  return value;
}

inline Tags Ask(QK_ERROR_code_t (*inquiry)(QK_ENTITY_t, int*, QK_ENTITY_t**), QK_ENTITY_t entity) {
  int count = 0;
  QK_ENTITY_t* array = nullptr;
  Check(inquiry(entity, &count, &array));
  return Take(count, array);
}

Tags Receive(const std::string& path);
void Transmit(const Tags& bodies, const std::string& path);

// Throws Error unless a file can be made at `path`, as Transmit will, so that a run whose result
// could not be kept stops before the work. It leaves no file behind.
void CheckCanWrite(const std::string& path);

}  // namespace repair
