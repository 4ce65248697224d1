// For the files that define serial_structure::AddFields: a field's name and its value.
#pragma once

#include "core/report/argument_list.h"

#define FIELD(name) #name, record.name
#define PARALLEL(count, name) #name, ArrayOf(record.count, record.name)
#define ARRAY(name) PARALLEL(n_##name, name)
