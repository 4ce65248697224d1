/*
 * Picks neighbouring surfaces by class for the relation families, with IsOfClass as the test, and
 * answers which release's behaviour applies.
 */
#include "core/solver/relations/relation_family.h"

#include "core/frame/version.h"

namespace qmr {
namespace {

bool IsOfClass(const AnalyticSurface& surface, QK_CLASS_t kind) {
  if (kind != kRuledClass) return surface.kind == kind;
  return surface.kind == QK_CLASS_cyl || surface.kind == QK_CLASS_cone;
}

}  // namespace

Neighbours::Pick Neighbours::Find(std::initializer_list<QK_CLASS_t> classes,
                                  std::string_view orders) const {
  // An order takes one letter per class and a separator, so two classes step by 3: "ab ac bc" is
  // read at 0, 3 and 6.
  for (std::size_t start = 0; start < orders.size(); start += classes.size() + 1) {
    Pick pick;
    std::size_t found = 0;
    for (const QK_CLASS_t kind : classes) {
      const std::size_t index = orders[start + found] - 'a';
      if (index >= surfaces_.size() || !IsOfClass(surfaces_[index], kind)) break;
      pick.picked_[found++] = &surfaces_[index];
    }
    if (found == classes.size()) return pick;
  }
  return {};
}

bool RelationFamily::From(int major, int minor, int build) const {
  return VersionAtLeast(version_, Release(major, minor, build));
}

}  // namespace qmr
