// What the operations on the small features of one body share.
#pragma once

#include <vector>

#include "core/frame/errors.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"

namespace qmr {

// Refuses, as a mild error, what is not a body of its own that passes `type_check`.
inline void AcceptBody(Tag body, int (*type_check)(Tag, bool&) = nullptr) {
  bool is_body = false, in_compound = false, suits = true;
  if (ToQKApi::IsBody(body, is_body) != 0 || !is_body ||
      ToQKApi::Topol::IsInCompoundBody(body, in_compound) != 0)
    RefuseIfError(QMR_ERROR_wrong_entity);
  if (in_compound) RefuseIfError(QMR_ERROR_compound_body);
  if (type_check && (type_check(body, suits) != 0 || !suits)) RefuseIfError(QMR_ERROR_wrong_entity);
}

// A copy for the application that is made even of no items, as some callers count on a block.
template <class T>
T* CopyEvenIfEmpty(const std::vector<T>& items) {
  void* block = nullptr;
  if (int code = ToQKApi::AllocMemory(items.size() * sizeof(T), block))
    throw CQDSeriousErrorException(code);
  std::copy(items.begin(), items.end(), static_cast<T*>(block));
  return static_cast<T*>(block);
}

}  // namespace qmr
