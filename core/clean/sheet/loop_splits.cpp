#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool SheetFaceCleaner::SplitLoopAtTouchPoint(const CheckRecord&, double) {
  NotBuiltYet("SheetFaceCleaner::SplitLoopAtTouchPoint");
}
bool SheetFaceCleaner::SplitLoopAtVertexOnEdge(const CheckRecord&, Tag, std::vector<Tag>, double) {
  NotBuiltYet("SheetFaceCleaner::SplitLoopAtVertexOnEdge");
}

}  // namespace qmr
