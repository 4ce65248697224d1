// Behaviour versions. The library keeps the behaviour of its older releases selectable, so code
// that changed between releases tests the version in force:
//
//   if (BehaviourFrom(31, 0, 4)) ...
//   if (VersionAtLeast(version_, Release(28, 0))) ...
#pragma once

#include <algorithm>
#include <climits>
#include <vector>

namespace qmr {

constexpr int Release(int major, int minor, int build = 0) {
  return major * 10000 + minor * 100 + build;
}

// Asks for the newest behaviour, and counts as newer than every release.
inline constexpr int kLatestVersion = 0;
inline constexpr int kNewestRelease = Release(34, 0, 5);

constexpr bool VersionAtLeast(int version, int threshold) {
  return version == kLatestVersion || version >= threshold;
}
constexpr bool VersionAtLeast330000(int version) { return VersionAtLeast(version, Release(33, 0)); }
constexpr bool VersionAtLeast330101(int version) {
  return VersionAtLeast(version, Release(33, 1, 1));
}
constexpr bool VersionAtLeast340001(int version) {
  return VersionAtLeast(version, Release(34, 0, 1));
}

// The version in force: the release that the outermost running operation was matched to. It is
// kLatestVersion until that operation has applied one, and when none is running.
int BehaviourVersion();

// The version that the outermost running operation was asked for, as it was asked: kLatestVersion
// stays kLatestVersion rather than becoming the newest release. For the few gates that compare the
// raw request, so that a request for the latest falls below them.
int RequestedBehaviourVersion();

inline bool BehaviourFrom(int major, int minor, int build = 0) {
  return VersionAtLeast(BehaviourVersion(), Release(major, minor, build));
}

// A version that is known to be well formed: kLatestVersion, or 1.0.0 to 99.99.99.
class VersionNumber {
 public:
  constexpr operator int() const { return value_; }

  friend constexpr bool SetVersionChecked(VersionNumber& version, int value);

 private:
  int value_ = kLatestVersion;
};

// Both leave `version` alone and return false for what is no version.
constexpr bool SetVersionChecked(VersionNumber& version, int value) {
  if (value != kLatestVersion && (value < Release(1, 0) || value > Release(99, 99, 99)))
    return false;
  version.value_ = value;
  return true;
}

constexpr bool MakeVersion(VersionNumber& version, int major, int minor, int build) {
  const auto is_field = [](int field) { return 0 <= field && field <= 99; };
  return major >= 1 && is_field(major) && is_field(minor) && is_field(build) &&
         SetVersionChecked(version, Release(major, minor, build));
}

template <class T>
struct VersionedValueEntry {
  T value;
  VersionNumber version;
};

// Picks a value by version. An entry holds either from its version on (SelectAtOrBefore) or up to
// and including it (SelectAtOrAfter); where none does, the default holds, with version 0.
template <class T>
class VersionedValueTable {
 public:
  using Entry = VersionedValueEntry<T>;

  VersionedValueTable(int requested, T default_value)
      : requested_(requested), default_{default_value, {}} {}

  // These add nothing, and return false, for an ill-formed version or one that has an entry.
  bool Add(T value, int major, int minor, int build) {
    VersionNumber version;
    return MakeVersion(version, major, minor, build) && AddVersion(value, version);
  }
  bool AddVersionChecked(T value, int number) {
    VersionNumber version;
    return SetVersionChecked(version, number) && AddVersion(value, version);
  }
  bool AddVersion(T value, VersionNumber version) {
    const auto place = FirstNotOlderThan(version);
    if (place != entries_.end() && place->version == version) return false;
    entries_.insert(place, {value, version});
    return true;
  }

  Entry SelectAtOrBefore() const {
    const auto next = FirstNotOlderThan(requested_);
    if (next != entries_.end() && next->version == requested_) return *next;
    return next == entries_.begin() ? default_ : next[-1];
  }
  Entry SelectAtOrAfter() const {
    const auto next = FirstNotOlderThan(requested_);
    return next == entries_.end() ? default_ : *next;
  }

  static VersionNumber EntryVersion(const Entry& entry) { return entry.version; }

 private:
  static int Age(int version) { return version == kLatestVersion ? INT_MAX : version; }

  auto FirstNotOlderThan(int version) const {
    return std::ranges::lower_bound(entries_, Age(version), {},
                                    [](const Entry& entry) { return Age(entry.version); });
  }

  int requested_;
  Entry default_;
  std::vector<Entry> entries_;  // Oldest first.
};

}  // namespace qmr
