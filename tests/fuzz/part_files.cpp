// Hands whatever a part file yields to inspection, cleaning and sewing. A file may be garbled in
// any way: the kernel must refuse it or read it, and the library must then end each operation, with
// any code, without a fault, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"

namespace {

using Tags = std::vector<QK_ENTITY_t>;

Tags Receive(const uint8_t* data, size_t size) {
  const QK_MEMORY_block_t block{nullptr, size, reinterpret_cast<const char*>(data)};
  int n_parts = 0;
  QK_PART_t* parts = nullptr;
  if (QK_PART_receive_b(&block, &n_parts, &parts) != QK_ERROR_none) return {};
  Tags bodies(parts, parts + n_parts);
  QK_MEMORY_free(parts);
  return bodies;
}

void Inspect(QK_BODY_t body) {
  const QMR_BODY_inspect_o_t options = QMR_BODY_inspect_o_default();
  int n_faults = 0;
  QMR_inspect_fault_t* faults = nullptr;
  QMR_BODY_inspect(body, &options, &n_faults, &faults);
  QK_MEMORY_free(faults);
}

void Clean(QK_BODY_t body) {
  const QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  QK_BODY_t cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  if (QMR_BODY_clean(body, &options, &cleaned, &tracking) != QMR_ERROR_no_errors) return;
  QK_TOPOL_track_r_f(&tracking);
  if (cleaned != QK_ENTITY_null && cleaned != body) QK_ENTITY_delete(1, &cleaned);
}

void Sew(const Tags& sheets) {
  if (sheets.empty()) return;
  const QMR_BODY_heal_and_sew_o_t options = QMR_BODY_heal_and_sew_o_default();
  int n_sewn = 0;
  QK_BODY_t* sewn = nullptr;
  QMR_BODY_fault_list_r_t* faults = nullptr;
  if (QMR_BODY_heal_and_sew(static_cast<int>(sheets.size()), sheets.data(), 1e-5, &options, &n_sewn,
                            &sewn, &faults) != QMR_ERROR_no_errors)
    return;
  for (QMR_BODY_fault_list_r_t& list : std::span(faults, n_sewn)) {
    for (const QMR_BODY_fault_r_t& fault : std::span(list.faults, list.n_faults))
      QK_MEMORY_free(fault.entities);
    QMR_BODY_fault_list_r_f(&list);
  }
  QK_MEMORY_free(faults);
  QK_MEMORY_free(sewn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QK_SESSION_start(nullptr);
  const Tags bodies = Receive(data, size);
  Tags sheets;
  for (const QK_BODY_t body : bodies) {
    int type = 0;
    if (QK_BODY_ask_type(body, &type) == QK_ERROR_none && type == QK_BODY_type_sheet)
      sheets.push_back(body);
    Inspect(body);
    Clean(body);
  }
  Sew(sheets);
  QK_SESSION_stop();
  return 0;
}
