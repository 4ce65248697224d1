/*
 * Starts and stops the one session, setting up or clearing the settings, the first partition, the
 * store and the reports.
 */
#include "qdkernel/store/session.h"

#include "qdkernel/store/attribute.h"
#include "qdkernel/store/partition.h"
#include "qdkernel/store/report.h"
#include "qdkernel/store/store.h"
#include "qk/errors.h"

namespace qk {

Session session;

void StartSession(bool rollback) {
  Require(!session.started, QK_ERROR_already_started);
  session = {.started = true, .rollback = rollback};
  store.current_partition = Partition::Create().tag();
  // Without rollback the store hands on no changes, so partitions gather no history.
  store.on_commit = rollback ? &Partition::NoteChange : nullptr;
}

void StopSession() {
  store.on_commit = nullptr;
  store.current_partition = kNullTag;
  store.Clear();
  Partition::DropAll();
  Attdef::ForgetNames();
  Report::DropAll();
  session = {};
}

}  // namespace qk
