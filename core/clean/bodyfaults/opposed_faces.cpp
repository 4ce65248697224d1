#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool BodyCleaner::SeparateOpposedFaces() { NotBuiltYet("BodyCleaner::SeparateOpposedFaces"); }
bool BodyCleaner::RemoveGashAtClash() { NotBuiltYet("BodyCleaner::RemoveGashAtClash"); }

}  // namespace qmr
