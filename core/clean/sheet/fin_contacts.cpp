#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

int SheetFaceCleaner::RepairFinContact(Tag) { NotBuiltYet("SheetFaceCleaner::RepairFinContact"); }

}  // namespace qmr
