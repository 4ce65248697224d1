// Data derived from the model, such as a face's box or outline, kept until its sources change.
#pragma once

#include <memory>

#include "qdkernel/store/handle.h"

namespace qk {

// The T of `entity`: what `compute()` gave last time if nothing it rests on has changed since, else
// a fresh one. `LastChange(entity)` says what it may rest on; topol/topology.h defines that for
// edges and faces. An entity holds one value of each type T.
template <class T, class Handle, class Compute>
std::shared_ptr<const T> Derived(Handle entity, Compute compute) {
  static char key;
  const auto find = [&]() -> std::unique_ptr<DerivedData>& {
    std::unique_ptr<DerivedData>* data = &store.Get(entity.tag()).derived;
    while (*data && (*data)->key != &key) data = &(*data)->next;
    return *data;
  };

  DerivedData* known = find().get();
  if (known && (known->valid_at == store.revision() || known->valid_at >= LastChange(entity))) {
    known->valid_at = store.revision();
    return std::static_pointer_cast<const T>(known->value);
  }

  // Computing may add other data to the entity, so the place is looked up again afterwards.
  auto value = std::make_shared<const T>(compute());
  std::unique_ptr<DerivedData>& place = find();
  if (!place) place = std::make_unique<DerivedData>(DerivedData{.key = &key});
  place->valid_at = store.revision();
  place->value = value;
  return value;
}

}  // namespace qk
