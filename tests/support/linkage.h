#pragma once

#include <gmock/gmock.h>

#include "qk/types.h"

namespace support {

// Whether all the body's links agree with each other: what must hold of any body, however invalid.
testing::AssertionResult IsLinked(QK_BODY_t body);

}  // namespace support
