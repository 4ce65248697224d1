// The operation that cleans one sheet body. Sewing runs it nested, on each sheet in place.
#pragma once

#include "core/frame/operation.h"
#include "qmr/clean.h"

namespace qmr {

class QIM_BodyCleanSheet : public QIM_API {
 public:
  explicit QIM_BodyCleanSheet(bool nested = false);
  ~QIM_BodyCleanSheet() override;

  int SetArguments(Tag sheet, const QMR_BODY_clean_sheet_o_t* options);
  int Run() override;
  Tag TargetEntity() const override;

  // The body that was cleaned: the sheet itself with `clean_copy` QMR_ENTITY_copy_input_no, else
  // its copy.
  Tag WorkBody() const;
};

}  // namespace qmr
