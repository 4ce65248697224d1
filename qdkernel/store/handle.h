#pragma once

#include <compare>
#include <concepts>
#include <functional>
#include <span>
#include <vector>

#include "qdkernel/store/store.h"

namespace qk {

// A typed tag: cheap to copy, ordered by age, null by default. It does not keep its entity alive,
// and asking a null or dead handle for anything but its tag refuses the running call.
class Entity {
 public:
  static constexpr bool Accepts(QK_CLASS_t) { return true; }

  Entity() = default;
  explicit Entity(Tag tag) : tag_(tag) {}

  Tag tag() const { return tag_; }
  explicit operator bool() const { return tag_ != kNullTag; }
  bool alive() const { return store.Find(tag_) != nullptr; }

  QK_CLASS_t kind() const { return store.Get(tag_).kind; }
  QK_PARTITION_t partition() const { return store.Get(tag_).partition; }
  int identifier() const { return store.Get(tag_).identifier; }
  Revision revision() const { return store.Get(tag_).revision; }

  // The same entity as a T; null when it is dead or of another class.
  template <class T>
  T As() const {
    return alive() && T::Accepts(kind()) ? T(tag_) : T();
  }

  // Those that link to this entity in `role`: a snapshot, safe to walk while editing.
  template <class T>
  std::vector<T> Referrers(Role role) const {
    const std::span<const Tag> tags = store.Referrers(tag_, role);
    return std::vector<T>(tags.begin(), tags.end());
  }

  template <class T>
  T FirstReferrer(Role role) const {
    const std::span<const Tag> tags = store.Referrers(tag_, role);
    return tags.empty() ? T() : T(tags.front());
  }

  int CountReferrers(Role role) const {
    return static_cast<int>(store.Referrers(tag_, role).size());
  }

  // NOLINTNEXTLINE(modernize-use-nullptr): a false alarm on the 0 that the default compares with.
  auto operator<=>(const Entity&) const = default;

 private:
  Tag tag_ = kNullTag;
};

// The base of a handle whose entity is stored as an R.
template <class R, class Base = Entity>
class HandleOf : public Base {
 public:
  HandleOf() = default;
  explicit HandleOf(Tag tag) : Base(tag) {}

 protected:
  const R& record() const { return store.Get<R>(this->tag()); }
  R& edit() const { return store.Edit<R>(this->tag()); }
  template <auto kField>
  void SetField(const typename MemberOf<decltype(kField)>::Field& value) const {
    store.Set<kField>(this->tag(), value);
  }

  template <class T, Role kRole>
  T Follow() const {
    return T(record().template link<kRole>());
  }
  void Link(Role role, Entity target) const { store.Link(this->tag(), role, target.tag()); }
};

}  // namespace qk

template <std::derived_from<qk::Entity> T>
struct std::hash<T> {
  std::size_t operator()(const T& entity) const { return entity.tag(); }
};
