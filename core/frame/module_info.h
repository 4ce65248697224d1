#pragma once

#include "qmr/session.h"

namespace qmr {

// The library's version and build date.
inline constexpr QMR_SESSION_version_t QIM_ModuleInfo = {.major_revision = 34,
                                                         .minor_revision = 0,
                                                         .build_number = 132,
                                                         .year = 2021,
                                                         .month = 12,
                                                         .day = 6};

}  // namespace qmr
