#pragma once

#include <map>
#include <string_view>

#include "qk/types.h"

namespace qmr {

// The names by which the debug report knows the kernel's classes.
const std::map<QK_CLASS_t, std::string_view>& EntityClassNames();

// Such as "QK_CLASS_face"; empty for a class that is not listed.
std::string_view EntityClassName(QK_CLASS_t entity_class);

}  // namespace qmr
