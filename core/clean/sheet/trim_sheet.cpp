#include "core/clean/sheet/trim_sheet.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

MakeTrimSheet::MakeTrimSheet(Tag face, double tolerance, bool reverse_loops)
    : face_(face), tolerance_(tolerance), reverse_loops_(reverse_loops) {
  NotBuiltYet("MakeTrimSheet::MakeTrimSheet");
}
MakeTrimSheet::~MakeTrimSheet() = default;
int MakeTrimSheet::Make(Tag&, int&, std::vector<FeatureGroupRecord>&) {
  NotBuiltYet("MakeTrimSheet::Make");
}

}  // namespace qmr
