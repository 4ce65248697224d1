// The operation behind QMR_TOPOL_ask_fidelity_info. Other operations run it nested.
#pragma once

#include <vector>

#include "core/fidelity/fidelity_operation.h"
#include "core/fidelity/fidelity_record.h"
#include "qmr/fidelity.h"

namespace qmr {

class QIM_TopolAskFidelity : public FidelityOperation {
 public:
  using FidelityOperation::FidelityOperation;

  int SetArguments(Tag topol);
  int Run() override { return AskTopolFidelity(TargetEntity(), records_); }

  // A record for each attribute, in kernel memory; null for none. Parameters are null unless every
  // point has them.
  void ReturnResults(QMR_TOPOL_fidelity_info_t** fidelity_info);

  // The same, for a user that would rather have nothing to free.
  const std::vector<FidelityRecord>& records() const { return records_; }

 private:
  std::vector<FidelityRecord> records_;
};

// Frees a result with the arrays of its first record, up to the first failure. Null is no error.
int FreeFidelityInfo(QMR_TOPOL_fidelity_info_t* fidelity_info);

}  // namespace qmr
