#pragma once

#include "tests/support/inquiries.h"

namespace support {

// One new sheet for each face of the body, as an exchange file would bring them: shuffled by the
// seed, and with every third turned over.
Tags TakeApart(Tag body, unsigned seed = 1);

// Moves each body by that distance, in a direction that the seed chooses.
void Scatter(const Tags& bodies, double distance, unsigned seed = 1);

// The edges of the bodies that have one fin.
int FreeEdgesOf(const Tags& bodies);

}  // namespace support
