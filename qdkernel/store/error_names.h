#pragma once

#include <string_view>

#include "qk/types.h"

namespace qk {

// The name of a code in qk/errors.h; empty for any other.
std::string_view ErrorName(QK_ERROR_code_t code);

}  // namespace qk
