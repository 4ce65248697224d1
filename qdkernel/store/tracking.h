// What an edit tells its caller about the entities that it touched. entry/results.h hands it back.
#pragma once

#include <initializer_list>
#include <ranges>
#include <vector>

#include "qdkernel/store/handle.h"
#include "qk/tokens.h"

namespace qk {

// One entity or any list of them, as an argument.
struct Entities : std::vector<Entity> {
  Entities() = default;
  Entities(Entity entity) : vector{entity} {}
  Entities(std::initializer_list<Entity> entities) : vector(entities) {}
  template <std::ranges::common_range Range>
  Entities(const Range& entities) : vector(entities.begin(), entities.end()) {}
};

struct TrackRecord {
  int type;  // a QK_track_ token
  Entities originals, products;
};

// Originals may be noted before or after they die: the store remembers their classes. A record
// that would list nothing is left out.
class Tracking {
 public:
  void Deleted(const Entities& originals);
  void Created(const Entities& products);
  // `absorbed` and `pieces` need not name the entity that keeps its tag.
  void Merged(Entity survivor, const Entities& absorbed);
  void Split(Entity original, const Entities& pieces);
  void Derived(const Entities& originals, const Entities& products);

  void Append(const Tracking& later);

  // In the order noted, without products that have died since. A record that loses them all is one
  // of deletion, if it has dead originals.
  std::vector<TrackRecord> records() const;

 private:
  std::vector<TrackRecord> records_;
};

struct LocalResult {
  int status = QK_local_ok;
  Entities entities;  // those that the status speaks of
};

}  // namespace qk
