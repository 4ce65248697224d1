#pragma once

#include <vector>

#include "core/frame/library_report.h"
#include "core/math/check_record.h"
#include "qmr/clean.h"

namespace qmr {

// Repairs the faults that the kernel's edge check finds in one edge.
class RemoveEdgeErrors {
 public:
  // The track results of its repairs are appended to `tracks`, and are the caller's to release.
  RemoveEdgeErrors(Tag edge, const QMR_BODY_clean_o_t* options, int version,
                   std::vector<QKTrackResult>* tracks);

  // Checks the edge and fixes what it finds, for three rounds at most.
  void Run();
  // One repair by the kernel, with a fallback. Returns whether the edge counts as clean.
  bool RunForReport();

  // Those that Run could not fix.
  const std::vector<CheckRecord>& remaining_faults() const { return remaining_faults_; }

 private:
  std::vector<CheckRecord> remaining_faults_;
};

}  // namespace qmr
