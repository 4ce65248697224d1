#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool SheetFaceCleaner::SplitTouchingLoopByCopy(Tag, Tag, const Vector3&, bool) {
  NotBuiltYet("SheetFaceCleaner::SplitTouchingLoopByCopy");
}

}  // namespace qmr
