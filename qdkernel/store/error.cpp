/*
 * Throws to end the running call; the abort flag stays set when PollAbort throws.
 */
#include "qdkernel/store/error.h"

#include "qdkernel/store/call.h"

namespace qk {

void Refuse(QK_ERROR_code_t code, QK_ENTITY_t entity) {
  throw Failure{.code = code, .entity = entity};
}

void PollAbort() {
  if (calls.abort_requested) throw Aborted{};
}

}  // namespace qk
