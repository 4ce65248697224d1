/*
 * Gathers the faults that cleaning could not remove and turns them into one report record at the
 * end. Faults enter a list through a single filter that drops equal entries, while entities to be
 * checked later wait in a set. Marking an entity also notes its relatives in a third collection,
 * which the purge then uses to clear them from both the list and the set. At the end the list is
 * refreshed first and the set checked second, since both steps can add faults, and only then is
 * the result written.
 */
#include "core/clean/cleaner/clean_report.h"

#include <algorithm>

#include "core/clean/cleaner/recheck.h"
#include "core/clean/inspect/inspect_fault.h"
#include "core/frame/library_report.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "qmr/report.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Holds the relatives of the last marked entity only. A tag may occur twice, such as a vertex
// shared by two edges of a face, which does no harm because removing it again changes nothing.
std::vector<Tag>& CleanReportRelatives() {
  static std::vector<Tag> relatives;
  return relatives;
}

void AddRelative(int (*ask)(Tag, Tag&), Tag entity) {
  // A nonzero return means the query failed. That, or a null answer such as an edge without a
  // curve, adds nothing.
  if (Tag relative; !ask(entity, relative) && relative != kNullTag)
    CleanReportRelatives().push_back(relative);
}

// Returns those that it added.
std::vector<Tag> AddRelatives(int (*ask)(Tag, std::vector<Tag>&), Tag entity) {
  std::vector<Tag> relatives;
  ask(entity, relatives);
  std::ranges::copy(relatives, std::back_inserter(CleanReportRelatives()));
  // Callers loop over this copy, because adding more relatives meanwhile can move the storage of
  // the shared vector.
  return relatives;
}

void AddRelativesOfEdge(Tag edge) {
  AddRelative(Edge::AskGeometryCurve, edge);
  AddRelatives(Edge::AskVertexList, edge);
  for (const Tag fin : AddRelatives(Edge::AskFins, edge)) AddRelative(Fin::AskCurve, fin);
}

// The walk reaches the entries that it appends.
void RefreshList() {
  std::list<CleanReportRecord>& list = CleanReportList();
  for (auto entry = list.begin(); entry != list.end();) {
    std::vector<CheckRecord> faults;
    // False means that the entry stays as it is, and true that the faults found now replace it,
    // possibly none.
    if (!RefreshCleanReportRecord(*entry, faults)) {
      ++entry;
      continue;
    }
    // Out of the list first, so that it does not hide a fresh fault that equals it.
    const auto previous = entry == list.begin() ? list.end() : std::prev(entry);
    list.erase(entry);
    AddCleanReportFaults(faults, false, kNullTag);
    // Going on from the entry before reaches what was just appended. With A, B in the list and B
    // replaced by C, a successor saved before the erase would be end() and C would be missed,
    // whereas the one after A is C. An end() in previous means that the first entry was erased.
    entry = previous == list.end() ? list.begin() : std::next(previous);
  }
}

void RecheckEntities() {
  // The set is emptied before the walk, so it ends up empty even where entities are skipped.
  for (const Tag entity : std::exchange(CleanReportEntitySet(), {})) {
    bool alive;
    QK_CLASS_t kind;
    // An entity may have been deleted since it was put in the set, so its class is asked only once
    // it is known to be alive.
    if (IsEntityBool(entity, alive) || !alive || AskClass(entity, kind)) continue;
    std::vector<CheckRecord> faults;
    if (kind == QK_CLASS_edge) RecheckEdge(entity, faults);
    if (kind == QK_CLASS_face) RecheckFace(entity, faults);
    AddCleanReportFaults(faults, false, kNullTag);
  }
}

// The entities of one fault, with seven numbers for each.
struct FaultLists {
  // Null entities are left out of both lists, so tag i owns the numbers 7i to 7i+6. With only
  // entity1 and entity3 set there are 2 tags and 14 numbers, those of entity3 being 7 to 13.
  explicit FaultLists(const QMR_inspect_fault_t& fault) {
    for (const auto& [entity, at, box, scale] : {fault.entity1, fault.entity2, fault.entity3}) {
      if (entity == kNullTag) continue;
      tags.push_back(entity);
      places.insert(places.end(), {at.x, at.y, at.z, box.u_low, box.v_low, box.u_high, box.v_high});
    }
  }

  std::vector<Tag> tags;
  std::vector<double> places;
};

void WriteFaults(const std::list<CleanReportRecord>& records) {
  std::vector<QMR_inspect_state_t> states;
  // The report lists hold raw pointers into these vectors, so the storage must last until the
  // record is added. Elements of a std::list do not move as it grows.
  std::list<FaultLists> storage;
  std::vector<QK_REPORT_reals_t> real_lists;
  std::vector<QK_REPORT_ints_t> tag_lists;
  for (const CleanReportRecord& record : records) {
    QMR_inspect_fault_t fault;
    ConvertCheckFault(fault, record.fault);
    const auto& [tags, places] = storage.emplace_back(fault);
    states.push_back(fault.state);
    real_lists.push_back({places.data(), Count(places)});
    tag_lists.push_back({tags.data(), Count(tags)});
  }
  // Built after the loop, when the vector of states no longer grows and its buffer stays put.
  const QK_REPORT_ints_t state_list{states.data(), Count(states)};

  QK_REPORT_general_t data;
  InitGeneralRecordData(data);
  // An empty list still produces a record, of the kind that says so. Three faults give one integer
  // list of 3 states, with 3 real lists and 3 tag lists in the same order.
  data.kind = records.empty() ? QMR_report_no_faults : QMR_report_faults;
  if (!records.empty()) {
    data.n_int_lists = 1;
    data.int_lists = &state_list;
    data.n_real_lists = data.n_tag_lists = Count(records);
    data.real_lists = real_lists.data();
    data.tag_lists = tag_lists.data();
  }
  const QKReportRecord record = MakeGeneralReportRecord(data);
  QK_REPORT_add_records(CurrentReportHandle(), 1, &record);
}

}  // namespace

bool CleanReportRecordsEqual(const CleanReportRecord& a, const CleanReportRecord& b) {
  return a.fault.state == b.fault.state && a.fault.entity_1 == b.fault.entity_1 &&
         a.fault.entity_2 == b.fault.entity_2 && a.fault.position == b.fault.position;
}

std::list<CleanReportRecord>& CleanReportList() {
  static std::list<CleanReportRecord> list;
  return list;
}

std::set<Tag>& CleanReportEntitySet() {
  static std::set<Tag> entities;
  return entities;
}

void AddCleanReportRecord(const CleanReportRecord& record) {
  const auto is_equal = [&](const CleanReportRecord& other) {
    return CleanReportRecordsEqual(record, other);
  };
  if (std::ranges::none_of(CleanReportList(), is_equal)) CleanReportList().push_back(record);
}

void AddCleanReportFaults(std::span<const CheckRecord> faults, bool flag, Tag code) {
  for (const CheckRecord& fault : faults) AddCleanReportRecord({flag, fault, code});
}

void RemoveCleanReportRecords(Tag entity) {
  CleanReportList().remove_if([&](const CleanReportRecord& record) {
    return record.fault.entity_1 == entity || record.fault.entity_2 == entity;
  });
}

// The entity is not counted among its own relatives, so a later purge keeps it in the set. If its
// class cannot be read, it is still put in the set but has no relatives.
void MarkEntityForRecheck(Tag entity) {
  CleanReportEntitySet().insert(entity);
  CleanReportRelatives().clear();
  QK_CLASS_t kind = QK_CLASS_null;
  AskClass(entity, kind);
  if (kind == QK_CLASS_edge) AddRelativesOfEdge(entity);
  if (kind == QK_CLASS_fin) AddRelative(Fin::AskCurve, entity);
  if (kind == QK_CLASS_face) {
    AddRelative(Face::AskSurf, entity);
    for (const Tag edge : AddRelatives(Face::AskEdges, entity)) AddRelativesOfEdge(edge);
  }
}

void PurgeRelativesFromCleanReport() {
  // Works from the stored tags without asking the kernel, which is why the relatives are gathered
  // at marking, while the entity can still be queried.
  for (const Tag relative : std::exchange(CleanReportRelatives(), {})) {
    CleanReportEntitySet().erase(relative);
    RemoveCleanReportRecords(relative);
  }
}

void AddBodyFaultRecords() {
  RefreshList();
  RecheckEntities();
  WriteFaults(std::exchange(CleanReportList(), {}));
}

}  // namespace qmr
