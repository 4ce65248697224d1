#include "qk/partition.h"

#include <algorithm>
#include <functional>

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/partition.h"
#include "qdkernel/topol/ownership.h"

using namespace qk;

namespace {

// Those of the entities, dead or alive, that a list of QK_PMARK_ask_entities admits.
std::vector<Tag> Admitted(std::vector<Tag> tags, bool wanted, int n_classes,
                          const QK_CLASS_t* classes) {
  if (!wanted) return {};
  const std::span<const QK_CLASS_t> filter = ArrayArg(n_classes, classes);
  std::erase_if(tags, [&](Tag tag) {
    const QK_CLASS_t kind = store.LastKind(tag);
    return kind == kMembershipClass ||
           (!filter.empty() && std::ranges::none_of(filter, std::bind_front(IsOfClass, kind)));
  });
  return tags;
}

void HandBackListIfWanted(const std::vector<Tag>& tags, int* count, Tag** array) {
  if (count) HandBack(tags, count, array);
}

}  // namespace

QK_ERROR_code_t QK_PARTITION_create_empty(QK_PARTITION_t* partition) {
  return Entry(__func__, [&] {
    RequirePointers(partition);
    *partition = Partition::Create().tag();
  });
}

QK_ERROR_code_t QK_PARTITION_set_current(QK_PARTITION_t partition) {
  return Entry(__func__, [&] { store.current_partition = Partition::Get(partition).tag(); });
}

QK_ERROR_code_t QK_SESSION_ask_curr_partition(QK_PARTITION_t* partition) {
  return Entry(__func__, [&] { HandBack(store.current_partition, partition); });
}

QK_ERROR_code_t QK_PARTITION_set_type(QK_PARTITION_t partition, int type) {
  return Entry(__func__, [&] {
    Require(type == QK_PARTITION_type_standard || type == QK_PARTITION_type_scratch,
            QK_ERROR_bad_option);
    Partition::Get(partition).type = type;
  });
}

QK_ERROR_code_t QK_PARTITION_ask_type(QK_PARTITION_t partition, int* type) {
  return Entry(__func__, [&] { HandBack(Partition::Get(partition).type, type); });
}

QK_ERROR_code_t QK_PARTITION_ask_bodies(QK_PARTITION_t partition, int* n_bodies,
                                        QK_BODY_t** bodies) {
  return Entry(__func__,
               [&] { HandBack(BodiesIn(Partition::Get(partition).tag()), n_bodies, bodies); });
}

QK_ERROR_code_t QK_PARTITION_delete(QK_PARTITION_t partition,
                                    const QK_PARTITION_delete_o_t* options) {
  return Entry(__func__, [&] {
    Require(Partition::Get(partition).tag() != store.current_partition, QK_ERROR_still_in_use);
    Require(OptionsOr(options, QK_PARTITION_delete_o_default()).delete_non_empty ||
                EntitiesIn(partition).empty(),
            QK_ERROR_still_in_use);
    EmptyPartition(partition);
    Partition::Drop(partition);
  });
}

QK_ERROR_code_t QK_BODY_change_partition(QK_BODY_t body, QK_PARTITION_t partition) {
  return Entry(__func__,
               [&] { MoveToPartition(Arg<Body>(body), Partition::Get(partition).tag()); });
}

QK_ERROR_code_t QK_PARTITION_make_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark) {
  return Entry(__func__, [&] {
    RequirePointers(pmark);
    *pmark = Partition::Get(partition).MakeMark();
  });
}

QK_ERROR_code_t QK_PARTITION_advance_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark) {
  return Entry(__func__, [&] {
    RequirePointers(pmark);
    Partition& history = Partition::Get(partition);
    history.AdvanceMark();
    *pmark = history.current_mark();
  });
}

QK_ERROR_code_t QK_PARTITION_ask_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark,
                                       QK_LOGICAL_t* at_pmark) {
  return Entry(__func__, [&] {
    const Partition& history = Partition::Get(partition);
    HandBack(history.current_mark(), pmark);
    HandBackIfWanted(history.at_current_mark(), at_pmark);
  });
}

QK_ERROR_code_t QK_PARTITION_ask_initial_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark) {
  return Entry(__func__, [&] { HandBack(Partition::Get(partition).initial_mark(), pmark); });
}

QK_ERROR_code_t QK_PARTITION_ask_pmarks(QK_PARTITION_t partition, int* n_pmarks,
                                        QK_PMARK_t** pmarks) {
  return Entry(__func__, [&] { HandBack(Partition::Get(partition).marks(), n_pmarks, pmarks); });
}

QK_ERROR_code_t QK_PMARK_is(QK_PMARK_t pmark, QK_LOGICAL_t* is_pmark) {
  return Entry(__func__, [&] { HandBack(Partition::FindByMark(pmark) != nullptr, is_pmark); });
}

QK_ERROR_code_t QK_PMARK_ask_partition(QK_PMARK_t pmark, QK_PARTITION_t* partition) {
  return Entry(__func__, [&] { HandBack(Partition::OfMark(pmark).tag(), partition); });
}

QK_ERROR_code_t QK_PMARK_ask_following(QK_PMARK_t pmark, int* n_following, QK_PMARK_t** following) {
  return Entry(__func__, [&] {
    HandBack(Partition::OfMark(pmark).Following(pmark), n_following, following);
  });
}

QK_ERROR_code_t QK_PMARK_goto(QK_PMARK_t pmark) {
  return Entry(__func__, [&] { Partition::OfMark(pmark).GoTo(pmark); });
}

QK_ERROR_code_t QK_PMARK_delete(int n_pmarks, const QK_PMARK_t* pmarks, int* n_kept,
                                QK_PMARK_t** kept) {
  return Entry(__func__, [&] {
    const std::span<const QK_PMARK_t> given = ArrayArg(n_pmarks, pmarks);
    // Youngest first, so that marks left ahead are dropped without being folded into each other.
    const std::set<QK_PMARK_t, std::greater<>> doomed(given.begin(), given.end());
    std::vector<QK_PMARK_t> refused;
    for (const QK_PMARK_t mark : doomed) {
      Partition* const partition = Partition::FindByMark(mark);
      if (partition && mark != partition->initial_mark()) {
        partition->DeleteMark(mark);
      } else {
        refused.insert(refused.begin(), mark);
      }
    }
    HandBackListIfWanted(refused, n_kept, kept);
  });
}

QK_ERROR_code_t QK_PMARK_ask_entities(QK_PMARK_t pmark, const QK_PMARK_ask_entities_o_t* options,
                                      int* n_gone, QK_ENTITY_t** gone, int* n_changed,
                                      QK_ENTITY_t** changed, int* n_made, QK_ENTITY_t** made) {
  return Entry(__func__, [&] {
    const auto o = OptionsOr(options, QK_PMARK_ask_entities_o_default());
    Require((n_gone || !o.want_gone) && (n_changed || !o.want_changed) && (n_made || !o.want_made),
            QK_ERROR_null_argument);
    const Partition::Changes all = Partition::OfMark(pmark).ChangesSince(pmark);
    const Partition::Changes listed{
        Admitted(all.gone, o.want_gone, o.n_gone_classes, o.gone_classes),
        Admitted(all.changed, o.want_changed, o.n_changed_classes, o.changed_classes),
        Admitted(all.made, o.want_made, o.n_made_classes, o.made_classes)};
    HandBackListIfWanted(listed.gone, n_gone, gone);
    HandBackListIfWanted(listed.changed, n_changed, changed);
    HandBackListIfWanted(listed.made, n_made, made);
  });
}
