// Data derived from the model, such as a face's box or outline, kept until its sources change.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qdkernel/store/handle.h"

namespace qk {

// Whether what was derived rests on nothing that has changed since. `last_change()` gives the
// revision of the latest change to what it rests on, and is asked only when the store has moved on.
template <class LastChangeOf>
bool HoldsSince(const DerivedData& known, LastChangeOf last_change) {
  return known.valid_at == store.revision() || known.valid_at >= last_change();
}

// Whether what was derived for `entity` rests on nothing that has changed since.
template <class Handle>
bool StillHolds(const DerivedData& known, Handle entity) {
  return HoldsSince(known, [&] { return LastChange(entity); });
}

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
  if (known && StillHolds(*known, entity)) {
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

// Puts the derived data of some entities away while it lives, and back as current when it ends: for
// a change to the model that is undone before then, which would otherwise drop data that is still
// true. Only what holds when it is put away is kept; what is derived in between is dropped.
class DerivedPutAway {
 public:
  DerivedPutAway() = default;
  ~DerivedPutAway() {
    for (auto& [tag, data] : kept_) {
      for (DerivedData* known = data.get(); known; known = known->next.get()) {
        known->valid_at = store.revision();
      }
      store.Get(tag).derived = std::move(data);
    }
  }
  DerivedPutAway(const DerivedPutAway&) = delete;
  DerivedPutAway& operator=(const DerivedPutAway&) = delete;

  template <class Handle>
  void Add(Handle entity) {
    std::unique_ptr<DerivedData> data = std::move(store.Get(entity.tag()).derived), holding;
    // Every item rests on the same entity, whose last change is worked out once, if at all.
    std::optional<Revision> changed;
    const auto last_change = [&] {
      if (!changed) changed = LastChange(entity);
      return *changed;
    };
    while (data) {
      std::unique_ptr<DerivedData> next = std::move(data->next);
      if (HoldsSince(*data, last_change)) {
        data->next = std::move(holding);
        holding = std::move(data);
      }
      data = std::move(next);
    }
    kept_.emplace_back(entity.tag(), std::move(holding));
  }

 private:
  std::vector<std::pair<Tag, std::unique_ptr<DerivedData>>> kept_;
};

}  // namespace qk
