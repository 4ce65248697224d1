// Tests entities against the fidelity information that they carry, and keeps the infidelities.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "core/fidelity/fidelity_record.h"
#include "qmr/fidelity.h"

namespace qmr {

// Each entity of the application is tested once, against all that stands for it in the model. The
// checks return 0, or QMR_ERROR_kernel_mild where the model cannot be measured.
class FidelityCheck {
 public:
  explicit FidelityCheck(const QMR_BODY_check_fidelity_o_t& options) : options_(options) {}

  // Its faces, edges and vertices, as far as the options ask for them.
  int CheckBodyFidelity(Tag body);
  int CheckEntityFidelity(Tag entity);

  const std::vector<QMR_BODY_check_fidelity_r_t>& infidelities() const { return infidelities_; }

 private:
  bool WantsFirstOnly() const { return options_.find_infidelity == QMR_BODY_find_infidelity_first; }
  bool Measure(FidelityRecord& record) const;
  void KeepFailures(const FidelityRecord& record);

  struct Worst {
    size_t place;  // Among the infidelities.
    double distance;
  };

  const QMR_BODY_check_fidelity_o_t options_;
  std::set<int> checked_ids_;
  std::vector<QMR_BODY_check_fidelity_r_t> infidelities_;
  std::optional<Worst> worst_;
};

}  // namespace qmr
