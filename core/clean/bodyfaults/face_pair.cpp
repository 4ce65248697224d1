#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool BodyCleaner::FixFacePair() { NotBuiltYet("BodyCleaner::FixFacePair"); }

}  // namespace qmr
