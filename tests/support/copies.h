// Bodies made of several copies of a part, for measuring how a cost grows with the model.
#pragma once

#include "qk/types.h"

namespace support {

// Moves every geometry of the body in place, along x or by the vector.
void Translate(QK_BODY_t body, double dx);
void Translate(QK_BODY_t body, const QK_VECTOR_t& by);

// The part `copies` times along x, `spacing` apart, in one body.
QK_BODY_t ReceiveCopies(const char* model, int copies, double spacing);
// The part `copies` times in one body, each `step` on from the one before.
QK_BODY_t ReceiveCopies(const char* model, int copies, const QK_VECTOR_t& step);

}  // namespace support
