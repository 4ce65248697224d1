/*
 * Starts both tags equal, and traces a null one without refusing it.
 */
#include "core/qd/qd_entity.h"

#include "core/frame/errors.h"

namespace qmr {

QD_Entity::QD_Entity(Tag tag) : original_tag_(tag), working_tag_(tag) {
  if (tag == kNullTag) DebugTrace(0, "Missing Entity.........\n");
}

}  // namespace qmr
