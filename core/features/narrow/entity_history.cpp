/*
 * Records splits and replacements of tags under one rising sequence number, and walks those
 * records to find what an old tag has become. The shared numbering tells whether a piece left an
 * entity before or after that entity took another's place. Events must therefore be noted in the
 * order in which they happen.
 */
#include "core/features/narrow/entity_history.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "core/algo/query/entity_lists.h"

namespace qmr {

void EntityHistory::NoteSplit(Tag entity, Tag piece) {
  if (entity == piece) return;
  std::map<Tag, int>& pieces = split_history_[entity];
  // The entity's own entry moves up to its latest split: 5 split into 8 and then 9, at sequences 0
  // and 1, holds 8 at 0, and both 9 and 5 at 1.
  pieces[entity] = pieces[piece] = sequence_++;
}

void EntityHistory::NoteReplacement(Tag entity, Tag replacement) {
  if (entity != replacement) replacement_history_[entity] = {replacement, sequence_++};
}

void EntityHistory::NoteVertexPair(Tag edge, Tag first, Tag second) {
  vertex_pairs_.try_emplace(edge, first, second);
}

bool EntityHistory::FindVertexPair(Tag edge, Tag& first, Tag& second) const {
  const auto found = vertex_pairs_.find(edge);
  const bool known = found != vertex_pairs_.end();
  std::tie(first, second) = known ? found->second : std::pair(kNullTag, kNullTag);
  return known;
}

std::vector<Tag> EntityHistory::CurrentDescendants(Tag entity) const {
  constexpr int kNoEventYet = -1;
  std::map<Tag, int> last_seen;  // Pieces that left an entity before this are not descendants.
  std::set<Tag> next{entity}, replaced, final_entities;

  const auto follow_splits = [&](Tag ancestor) {
    const auto splits = split_history_.find(ancestor);
    if (splits == split_history_.end()) return false;
    // The first sequence is 0, so a mark of -1 lets all pieces through, while a mark set by a
    // replacement is kept.
    int& seen = last_seen.try_emplace(ancestor, kNoEventYet).first->second;
    bool followed = false;
    for (const auto& [piece, sequence] : splits->second) {
      if (sequence <= seen) continue;
      next.insert(piece);
      followed = true;
    }
    // The ancestor is among its own pieces and comes round again; with the mark raised it then
    // yields none, and its replacement is tried.
    seen = std::max(seen, splits->second.at(ancestor));
    return followed;
  };
  // Two edges that both survive their join replace each other, so an entry is followed only once.
  const auto follow_replacement = [&](Tag ancestor) {
    const auto entry = replacement_history_.find(ancestor);
    if (entry == replacement_history_.end() || !replaced.insert(ancestor).second) return false;
    next.insert(entry->second.entity);
    last_seen[entry->second.entity] = entry->second.sequence;
    return true;
  };

  while (!next.empty()) {
    // The round is moved out first, because the lambdas insert into `next` during the loop.
    for (Tag ancestor : std::exchange(next, {})) {
      if (!follow_splits(ancestor) && !follow_replacement(ancestor))
        final_entities.insert(ancestor);
    }
  }
  std::vector<Tag> descendants(final_entities.begin(), final_entities.end());
  // Dead tags go only now, since a dead entity may still lead to live ones.
  RemoveDeadTags(descendants);
  return descendants;
}

}  // namespace qmr
