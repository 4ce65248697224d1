// The report in which the kernel says what its own repair calls did. Read it after such a call,
// then clear it.
#pragma once

#include <set>
#include <vector>

#include "core/frame/feature_groups.h"

namespace qmr {

struct RepairFaultRecord {
  int kind = 0;
  std::vector<std::vector<int>> int_lists;
  std::vector<std::vector<double>> real_lists;
  std::vector<std::vector<int>> pair_firsts;
  std::vector<std::vector<int>> pair_seconds;
  std::vector<std::vector<Tag>> tag_lists;
};

// Null when the kernel has had nothing to say yet.
void FindKernelRepairReport(QK_REPORT_t& handle);

bool ClearReport(QK_REPORT_t handle);

// Each replaces `records` by those of the wanted track types or kind, in order, and returns false
// when the report cannot be read. A record's kind is the kernel's token.
bool ReadRepairReportRecords(QK_REPORT_t handle, const std::set<int>& track_types,
                             FeatureGroupRecords& records);
bool ReadRepairReportRecordsOfType(QK_REPORT_t handle, int track_type,
                                   FeatureGroupRecords& records);
bool ReadRepairReportFaultRecords(QK_REPORT_t handle, int kind,
                                  std::vector<RepairFaultRecord>& records);

}  // namespace qmr
