#include "core/clean/sheet/sheet_face_cleaner.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

SheetFaceCleaner::SheetFaceCleaner(Tag& face, double tolerance, int version)
    : QD_Face(face), tolerance_(tolerance), version_(version) {
  NotBuiltYet("SheetFaceCleaner::SheetFaceCleaner");
}
SheetFaceCleaner::~SheetFaceCleaner() = default;
bool SheetFaceCleaner::Clean(double) { NotBuiltYet("SheetFaceCleaner::Clean"); }
std::vector<FeatureGroupRecord> SheetFaceCleaner::GetFeatureGroups() const {
  NotBuiltYet("SheetFaceCleaner::GetFeatureGroups");
}

}  // namespace qmr
