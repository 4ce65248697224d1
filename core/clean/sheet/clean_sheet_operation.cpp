#include "core/clean/sheet/clean_sheet_operation.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

QIM_BodyCleanSheet::QIM_BodyCleanSheet(bool nested) : QIM_API(nested, true) {
  NotBuiltYet("QIM_BodyCleanSheet");
}

QIM_BodyCleanSheet::~QIM_BodyCleanSheet() = default;

int QIM_BodyCleanSheet::SetArguments(Tag, const QMR_BODY_clean_sheet_o_t*) {
  NotBuiltYet("QIM_BodyCleanSheet::SetArguments");
}

int QIM_BodyCleanSheet::Run() { NotBuiltYet("QIM_BodyCleanSheet::Run"); }

Tag QIM_BodyCleanSheet::TargetEntity() const { NotBuiltYet("QIM_BodyCleanSheet::TargetEntity"); }

Tag QIM_BodyCleanSheet::WorkBody() const { NotBuiltYet("QIM_BodyCleanSheet::WorkBody"); }

}  // namespace qmr
