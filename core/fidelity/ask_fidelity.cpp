/*
 * Journals and accepts the topology to ask about, then turns the records that Run has collected
 * into arrays for the caller. SetArguments must come first, since Run and ReturnResults both work
 * from the target entity. The arrays of a result belong to the caller, who gives them back through
 * FreeFidelityInfo.
 */
#include "core/fidelity/ask_fidelity.h"

#include "core/report/argument_list.h"

namespace qmr {

int QIM_TopolAskFidelity::SetArguments(Tag topol) {
  JournalArguments([&](ArgumentList& in) { JournalTopol(in, topol); });
  AcceptVertexEdgeOrFace(topol);
  return QMR_ERROR_no_errors;
}

void QIM_TopolAskFidelity::ReturnResults(QMR_TOPOL_fidelity_info_t** fidelity_info) {
  // With 2 parameters per point, 3 points need 6 values; a list of 5 is withheld whole.
  const size_t per_point = ParametersPerTestPoint(TargetEntity());
  std::vector<QMR_TOPOL_fidelity_info_t> infos;
  for (const FidelityRecord& record : records_) {
    // The caller gets no count of the parameters, and would read beyond too short a list.
    const bool has_parameters =
        per_point > 0 && record.test_parameters.size() >= per_point * record.test_points.size();
    infos.push_back({record.application_entity_id, Count(record.test_points),
                     CopyForCaller<QK_VECTOR_t>(record.test_points),
                     has_parameters ? CopyForCaller<double>(record.test_parameters) : nullptr});
  }
  *fidelity_info = CopyForCaller<QMR_TOPOL_fidelity_info_t>(infos);
  JournalResults([&](ArgumentList& out) { out.Records("fidelity_info", std::span(infos)); });
}

int FreeFidelityInfo(QMR_TOPOL_fidelity_info_t* fidelity_info) {
  if (!fidelity_info) return QK_ERROR_none;
  // The arrays go before the record, which holds the only pointers to them.
  if (int code = FreeAndClear(fidelity_info->test_points)) return code;
  if (int code = FreeAndClear(fidelity_info->test_parameters)) return code;
  return ToQKApi::FreeMemory(fidelity_info);
}

}  // namespace qmr
