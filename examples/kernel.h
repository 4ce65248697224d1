// The little that an application needs round the kernel's C interface.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "qdkernel.h"

namespace repair {

using Tags = std::vector<QK_ENTITY_t>;

// A failed call of the kernel or of the library: the error's name, and what to do about it.
struct Error : std::runtime_error {
  using runtime_error::runtime_error;
};

// Throws Error unless the code is 0.
void Check(QK_ERROR_code_t code);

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

}  // namespace repair
