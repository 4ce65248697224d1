// The order of entities by their identifiers.
#include "core/kernel/general.h"
#include "core/kernel/topol.h"

namespace qmr::ToQKApi::Topol {

int CachedIdentifier(IdentifierCache& cache, Tag entity) {
  const auto [entry, is_new] = cache.try_emplace(entity);
  // The kernel is asked only the first time an entity is seen.
  if (is_new) entry->second = GetEntityIdentifier(entity);
  return entry->second;
}

void SortByIdentifier(std::vector<Tag>& entities) {
  IdentifierCache cache;
  // The sort reads the key at every comparison, hence the cache. Entities with equal identifiers
  // keep their order.
  std::ranges::stable_sort(entities, {},
                           [&](Tag entity) { return CachedIdentifier(cache, entity); });
}

}  // namespace qmr::ToQKApi::Topol
