// Bodies made of several copies of a part, for measuring how a cost grows with the model.
#pragma once

#include "qk/types.h"

namespace support {

// Moves every geometry of the body in place along x.
void Translate(QK_BODY_t body, double dx);

// The part `copies` times along x, `spacing` apart, in one body.
QK_BODY_t ReceiveCopies(const char* model, int copies, double spacing);

}  // namespace support
