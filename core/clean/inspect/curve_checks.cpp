/*
 * Finds the trimmed curve through which a given edge or fin uses a curve, and checks a fin's curve
 * together with that owner. One search goes through the owners of the curve, and the edge and fin
 * versions differ only in how they test who uses a candidate.
 */
#include "core/clean/inspect/curve_checks.h"

#include <algorithm>

#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"

namespace qmr {
namespace {

using namespace ToQKApi;

int FindTrimmedOwner(Tag curve, Tag& owner, const auto& is_wanted) {
  std::vector<Tag> owners;
  const int code = Geom::AskOwners(curve, owners);
  // The first match is taken. A candidate whose class or users cannot be asked is passed over, so
  // only a failure to list the owners is returned.
  const auto found = std::ranges::find_if(owners, [&](Tag candidate) {
    QK_CLASS_t kind;
    return !AskClass(candidate, kind) && kind == QK_CLASS_trcurve && is_wanted(candidate);
  });
  owner = found == owners.end() ? kNullTag : *found;
  return code;
}

int FindTrimmedOwnerOfFin(Tag fin, Tag curve, Tag& owner) {
  return FindTrimmedOwner(curve, owner, [&](Tag trimmed) {
    Tag user;
    return !Curve::AskFin(trimmed, user) && user == fin;
  });
}

}  // namespace

int FindTrimmedOwnerOfEdge(Tag edge, Tag curve, Tag& owner) {
  return FindTrimmedOwner(curve, owner, [&](Tag trimmed) {
    std::vector<Tag> users;
    return !Curve::AskEdges(trimmed, users) && std::ranges::count(users, edge) > 0;
  });
}

int CheckFinCurveOrTrimmedOwner(Tag fin, Tag curve, int remaining, int min_cap,
                                std::vector<CheckRecord>& faults, Tag* faulty_geom, bool full) {
  const auto check = [&](Tag geom) {
    return Geom::Check(geom, faults, std::max(min_cap, remaining), full, /*data_only=*/false);
  };
  Tag owner = kNullTag;
  int code = check(curve);
  if (!code && faults.empty()) code = FindTrimmedOwnerOfFin(fin, curve, owner);
  // The owner is null unless the curve was checked and found sound, so its bounds are not examined
  // on top of a faulty curve.
  if (owner != kNullTag) code = check(owner);
  if (faulty_geom) *faulty_geom = faults.empty() ? kNullTag : curve;
  return code;
}

}  // namespace qmr
