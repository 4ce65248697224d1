// The faults that cleaning leaves, gathered while it works and told to the application at its end.
// The collections are process-wide; each writer tests the option `clean_report` itself.
#pragma once

#include <list>
#include <set>
#include <span>
#include <vector>

#include "core/math/check_record.h"

namespace qmr {

struct CleanReportRecord {
  bool flag = false;  // The fault may have been cured since, so its entities are checked afresh.
  CheckRecord fault;
  Tag code = kNullTag;  // The face or edge that was being fixed, which is checked with them.
};

// The same state, entities and position, exactly. The flag and the code do not count.
bool CleanReportRecordsEqual(const CleanReportRecord& a, const CleanReportRecord& b);

// The faults given up, in order.
std::list<CleanReportRecord>& CleanReportList();
// The edges and faces that are checked when the report is written.
std::set<Tag>& CleanReportEntitySet();

// Where an equal entry is in the list already, that one stays as it is.
void AddCleanReportRecord(const CleanReportRecord& record);
void AddCleanReportFaults(std::span<const CheckRecord> faults, bool flag, Tag code);

void AddCleanReportEntities(const auto& tags) {
  CleanReportEntitySet().insert(std::begin(tags), std::end(tags));
}

// Removes the entries whose fault names the entity.
void RemoveCleanReportRecords(Tag entity);

// Puts the entity in the set, and remembers its relatives: all the geometry and topology in it.
void MarkEntityForRecheck(Tag entity);
// Takes the relatives of the entity last marked out of the list and the set, dead or alive.
void PurgeRelativesFromCleanReport();

// Brings the list up to date, adds the faults of the set, and writes them as one record of the
// running operation's library report. Leaves both empty.
void AddBodyFaultRecords();

}  // namespace qmr
