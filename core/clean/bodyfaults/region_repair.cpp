#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool BodyCleaner::FixRegionFault13828() { NotBuiltYet("BodyCleaner::FixRegionFault13828"); }
bool BodyCleaner::FixRegionFault13835() { NotBuiltYet("BodyCleaner::FixRegionFault13835"); }

}  // namespace qmr
