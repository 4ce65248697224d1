// Fresh checks for the clean report. A check that fails leaves what was found before it.
#pragma once

#include <vector>

#include "core/clean/cleaner/clean_report.h"

namespace qmr {

// True when `faults`, which may be none, are to take the place of the entry. An entry that names a
// dead entity is flagged, and so refreshed too.
bool RefreshCleanReportRecord(CleanReportRecord& record, std::vector<CheckRecord>& faults);

// A crossing of a trimmed curve is put down to its basis curve.
void RecheckEdge(Tag edge, std::vector<CheckRecord>& faults);

// Faults that the kernel reports of the face as a whole are traced to its edges and their curves.
void RecheckFace(Tag face, std::vector<CheckRecord>& faults);

// Appends them, up to the first failure.
int AskFinsWithoutCurve(Tag edge, std::vector<Tag>& fins);

}  // namespace qmr
