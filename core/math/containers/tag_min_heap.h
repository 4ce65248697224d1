#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

// A priority queue of tags. Equal keys come out in an order that is the same with every standard
// library, though not the order they went in.
class TagMinHeap {
 public:
  // Returns true.
  bool Push(Tag tag, double key);

  // Takes out the tag with the least key; false when there is none.
  bool Pop(Tag& tag);

  // The tags still in, in the order in which the heap stores them.
  std::vector<Tag> StoredTags() const;

 private:
  struct Entry {
    double key;
    Tag tag;
  };

  std::vector<Entry> entries_;
};

}  // namespace qmr
