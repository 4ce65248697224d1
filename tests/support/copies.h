// Bodies made of several copies of a part, for measuring how a cost follows the size of a body.
#pragma once

#include "qk/types.h"

namespace support {

// Moves every geometry of the body in place along x.
void Translate(QK_BODY_t body, double dx);

// The part of the collection `copies` times along x, `spacing` apart, united into one body.
QK_BODY_t ReceiveCopies(const char* model, int copies, double spacing);

}  // namespace support
