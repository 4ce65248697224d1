/*
 * Undoes open scopes before it frees their fresh blocks, then resets the shared call state.
 */
#include "qdkernel/store/call.h"

#include "qdkernel/store/memory.h"
#include "qdkernel/store/store.h"

namespace qk {

Calls calls;

void AbandonCalls() {
  while (store.open_scopes() > 0) store.UndoScope();
  FreeFreshBlocksFrom(0);
  calls.running = nullptr;
  calls.abort_requested = 0;
  ++calls.tidyings;
}

void CopyName(std::string_view name, char (&field)[QK_NAME_SIZE]) {
  // One place is held back for the terminator.
  field[name.copy(field, QK_NAME_SIZE - 1)] = '\0';
}

}  // namespace qk
