#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool SheetFaceCleaner::MoveVertexToTouchPoint(const Tag[2], Tag, const Vector3&) {
  NotBuiltYet("SheetFaceCleaner::MoveVertexToTouchPoint");
}
int SheetFaceCleaner::JoinEdgesAtPoint(Tag, Tag, const Vector3&) {
  NotBuiltYet("SheetFaceCleaner::JoinEdgesAtPoint");
}
bool SheetFaceCleaner::JoinCoincidentLoopVertices() {
  NotBuiltYet("SheetFaceCleaner::JoinCoincidentLoopVertices");
}

}  // namespace qmr
