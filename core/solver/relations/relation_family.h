// What the three families of relations have in common.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "core/solver/relations/relation.h"

namespace qmr {

// As a class to look for: a cylinder or a cone.
inline constexpr QK_CLASS_t kRuledClass = -1;

// The one to three surfaces that a working surface is related to. They are called a, b and c.
class Neighbours {
 public:
  // Some of them, in a certain order; false when there are none such.
  class Pick {
   public:
    explicit operator bool() const { return picked_[0] != nullptr; }
    const AnalyticSurface& operator[](int index) const { return *picked_[index]; }

   private:
    friend Neighbours;
    std::array<const AnalyticSurface*, 3> picked_{};
  };

  explicit Neighbours(std::span<const AnalyticSurface> surfaces) : surfaces_(surfaces) {}

  std::size_t size() const { return surfaces_.size(); }
  const AnalyticSurface& operator[](int index) const { return surfaces_[index]; }

  // The first of `orders`, such as "ab ac bc", in which they have these classes. An order that
  // names a surface that is not there is passed over.
  Pick Find(std::initializer_list<QK_CLASS_t> classes, std::string_view orders) const;

  Pick First(QK_CLASS_t kind) const { return Find({kind}, "a b c"); }
  Pick Last(QK_CLASS_t kind) const { return Find({kind}, "c b a"); }
  Pick Two(QK_CLASS_t kind) const { return Find({kind, kind}, "ab ac bc"); }
  Pick OneOfEach(QK_CLASS_t first, QK_CLASS_t second) const {
    return Find({first, second}, "ab ac bc ba ca cb");
  }

 private:
  std::span<const AnalyticSurface> surfaces_;
};

class RelationFamily {
 public:
  explicit RelationFamily(int version) : version_(version) {}

 protected:
  using Surface = AnalyticSurface;

  // Whether the behaviour version is that release or a later one.
  bool From(int major, int minor, int build = 0) const;

 private:
  int version_;
};

// The entry of a table of pairs for a relation of `first` to `second`, by their classes.
template <class Family>
struct PairRule {
  QK_CLASS_t first, second;
  Relation (Family::*relate)(const AnalyticSurface&, const AnalyticSurface&) const;
};

// Relates `working` to `other` by the rule for their classes, whichever way round it has them.
template <class Family, std::size_t kCount>
Relation RelateByTable(const Family& family, const PairRule<Family> (&rules)[kCount],
                       const AnalyticSurface& working, const AnalyticSurface& other) {
  for (const auto& [first, second, relate] : rules) {
    if (working.kind == first && other.kind == second) return (family.*relate)(working, other);
    if (other.kind == first && working.kind == second) {
      return (family.*relate)(other, working).Reversed();
    }
  }
  return kNoRelation;
}

}  // namespace qmr
