#include "core/algo/convert/rep_constraints.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

Tag ApplyRepConstraints(const RepConstraints&, Tag) { NotBuiltYet("ApplyRepConstraints"); }

}  // namespace qmr
