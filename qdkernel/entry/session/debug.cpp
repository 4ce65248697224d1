#include "qk/debug.h"

#include <string>

#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/injection.h"
#include "qdkernel/store/call.h"
#include "qdkernel/store/classes.h"
#include "qdkernel/store/partition.h"
#include "qdkernel/store/session.h"

using namespace qk;

QK_ERROR_code_t QK_DEBUG_inject_fault(const QK_DEBUG_fault_t* fault) {
  return UnrecordedEntry(__func__, [&] { fault ? injection.Arm(*fault) : injection.Disarm(); });
}

QK_ERROR_code_t QK_DEBUG_ask_counts(QK_DEBUG_counts_t* counts) {
  return UnrecordedEntry(__func__, [&] {
    Pointee(counts) = {.n_calls = injection.n_calls(),
                       .n_hits = injection.n_hits(),
                       .n_blocks = CountLiveBlocks(),
                       .n_chains = calls.open_chains};
    store.ForEach([&](Tag, const Record& record) {
      counts->n_entities += record.kind != QK_CLASS_attdef && record.kind != kMembershipClass;
    });
    for (const auto& [tag, partition] : Partition::All()) {
      ++counts->n_partitions;
      counts->n_pmarks += static_cast<int>(partition.marks().size());
    }
  });
}

QK_ERROR_code_t QK_DEBUG_ask_comments(const char** comments) {
  return UnrecordedEntry(__func__, [&] {
    static std::string text;
    RequirePointers(comments);
    text.clear();
    for (const std::string& comment : session.comments) text += comment + '\n';
    *comments = text.c_str();
  });
}
