/*
 * Removes small entities from a solid or sheet body and reports what became of each one. Run lets
 * a single remover do the work and gathers the answers of its five passes into entries_, which
 * ReturnResults sorts by kind and turns into parallel arrays for the caller. The status that is
 * returned is not simply the one a pass gave: it is checked against which entities are still alive
 * after the run, by rules that depend on the version. The release function at the end frees the
 * arrays and the entity list inside each entry.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/features/body_operation.h"
#include "core/features/entities/driver.h"
#include "core/features/narrow/narrow_feature.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/math/model/entities.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

// One entry of the result, as Run keeps it.
struct Entry {
  QMR_small_entity_type_t type;
  std::vector<Tag> topols;
  double size;
  QMR_small_entity_status_t status;
};

// Any status other than the two named ones comes out as not small, so a new enumerator would be
// reported that way until it gets a case of its own.
QMR_small_entity_status_t TokenOf(SmallEntityResult::Status status) {
  switch (status) {
    case SmallEntityResult::kRemoved:
      return QMR_small_entity_removed;
    case SmallEntityResult::kNotRemoved:
      return QMR_small_entity_not_removed;
    default:
      return QMR_small_entity_not_small;
  }
}

// False for an empty list, which the status rules below therefore treat like a list whose entities
// are all gone, unless they test for it.
bool AnyAlive(const std::vector<Tag>& topols) { return std::ranges::any_of(topols, IsEntityAlive); }

class QIM_BodyRemoveSmallEntity
    : public QIM_BodyFeatureOperation<QMR_BODY_remove_small_entity_o_t> {
 public:
  int SetArguments(Tag body, const QMR_BODY_remove_small_entity_o_t* given) {
    return TakeArguments(body, given, ToQKApi::Body::IsSolidOrSheet, WidenGashBound);
  }

  int Run() override {
    SmallEntityRemover run(body_, &*options_, version_);
    // The call as a whole must leave no new fault, so no removal may either.
    run.guard_removals = true;
    // On failure nothing is kept, so entries_ never holds the results of a run that broke off.
    if (int code = RemoveSmallEntities(run)) return code;
    Keep(QMR_small_entity_sliver_face, run.AskSliverFaceResults());
    Keep(QMR_small_entity_small_face, run.AskSmallFaceResults());
    Keep(QMR_small_entity_spike, run.AskSpikeResults());
    Keep(QMR_small_entity_gash, run.AskGashResults());
    Keep(QMR_small_entity_edge_chain, run.AskEdgeChainResults());
    return QMR_ERROR_no_errors;
  }

  void ReturnResults(QK_TOPOL_track_r_t* tracking, QMR_BODY_remove_small_entity_r_t* results) {
    *tracking = {};
    *results = {};
    const bool current = VersionAtLeast(version_, Release(16, 1));
    // Run keeps spikes before gashes, but the caller gets gashes first: spike A, spike B, gash C
    // become gash C, spike A, spike B. The sort has to be stable so that entries of one kind stay
    // in the order in which their pass gave them.
    std::ranges::stable_sort(entries_, {}, [](const Entry& entry) { return Rank(entry.type); });
    std::vector<QMR_small_entity_type_t> types;
    std::vector<QMR_small_entity_topols_r_t> topols;
    std::vector<double> sizes;
    std::vector<QMR_small_entity_status_t> statuses;
    // A copy that finds no memory fails the call; what was copied before it goes again, and the
    // caller's record stays empty.
    QMR_BODY_remove_small_entity_r_t built{};
    const auto release = [&] {
      for (QMR_small_entity_topols_r_t& entry : topols) ToQKApi::FreeMemory(entry.topols);
      for (const void* block :
           {static_cast<const void*>(built.entity_type),
            static_cast<const void*>(built.small_entity_topols),
            static_cast<const void*>(built.size), static_cast<const void*>(built.status)})
        ToQKApi::FreeMemory(block);
    };
    try {
      for (const Entry& entry : entries_) {
        types.push_back(entry.type);
        sizes.push_back(entry.size);
        statuses.push_back(current ? CurrentStatus(entry) : LegacyStatus(entry));
        // The entry goes in with a null pointer before its list is copied, so release can reach
        // every list copied so far if a later copy throws.
        topols.push_back({Count(entry.topols), nullptr});
        // A gash without entities keeps the null pointer; an empty list of any other kind still
        // goes through the copy.
        if (!entry.topols.empty() || entry.type != QMR_small_entity_gash)
          topols.back().topols = CopyEvenIfEmpty(entry.topols);
      }
      const auto copy = [&](const auto& items) {
        return current ? CopyForCaller<typename std::decay_t<decltype(items)>::value_type>(items)
                       : CopyEvenIfEmpty(items);
      };
      built.entity_type = copy(types);
      built.small_entity_topols = copy(topols);
      built.size = copy(sizes);
      built.status = copy(statuses);
    } catch (...) {
      release();
      throw;
    }
    built.n_small_entities = Count(entries_);
    *results = built;
    JournalResults([&](ArgumentList& out) { out.Record(*results).Record(*tracking); });
  }

 private:
  // The kinds come in this order.
  static int Rank(QMR_small_entity_type_t type) {
    constexpr QMR_small_entity_type_t kOrder[] = {
        QMR_small_entity_sliver_face, QMR_small_entity_small_face, QMR_small_entity_gash,
        QMR_small_entity_spike, QMR_small_entity_edge_chain};
    // The rank is the position in kOrder, from 0 for a sliver face to 4 for an edge chain. A type
    // missing from the list would get 5 and sort last.
    return static_cast<int>(std::ranges::find(kOrder, type) - std::begin(kOrder));
  }

  void Keep(QMR_small_entity_type_t type, const std::vector<SmallEntityResult>& results) {
    for (const SmallEntityResult& result : results)
      entries_.push_back({type, result.topols, result.size, TokenOf(result.status)});
  }

  // A feature whose entities are gone was removed, whatever its pass said.
  QMR_small_entity_status_t CurrentStatus(const Entry& entry) const {
    switch (entry.type) {
      case QMR_small_entity_gash:
        // A gash without entities has nothing left to be alive, so from 27.1 on its own status
        // stands. At 27.0 the same gash with status not removed is reported as removed.
        return AnyAlive(entry.topols) ||
                       (entry.topols.empty() && VersionAtLeast(version_, Release(27, 1)))
                   ? entry.status
                   : QMR_small_entity_removed;
      case QMR_small_entity_edge_chain:
        // Only the status not removed is overruled here, and only when no edge is left. A chain
        // found not small stays so even if its edges are gone.
        return entry.status != QMR_small_entity_not_removed || AnyAlive(entry.topols)
                   ? entry.status
                   : QMR_small_entity_removed;
      default:
        return AnyAlive(entry.topols) ? entry.status : QMR_small_entity_removed;
    }
  }

  QMR_small_entity_status_t LegacyStatus(const Entry& entry) const {
    // Under the legacy rules each gash counts as removed and not small is never reported: a face
    // that its pass found not small comes out as not removed while it is alive.
    if (entry.type == QMR_small_entity_gash || entry.status == QMR_small_entity_removed)
      return QMR_small_entity_removed;
    return AnyAlive(entry.topols) ? QMR_small_entity_not_removed : QMR_small_entity_removed;
  }

  std::vector<Entry> entries_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_remove_small_entity(QK_BODY_t body,
                                              const QMR_BODY_remove_small_entity_o_t* options,
                                              QK_TOPOL_track_r_t* tracking,
                                              QMR_BODY_remove_small_entity_r_t* results) {
  return qmr::ExportedOperation<qmr::QIM_BodyRemoveSmallEntity>(__func__, std::tuple(body, options),
                                                                std::tuple(tracking, results));
}

QMR_ERROR_code_t QMR_BODY_remove_small_entity_r_f(QMR_BODY_remove_small_entity_r_t* results) {
  return qmr::ExportedRelease(__func__, results, [](QMR_BODY_remove_small_entity_r_t& record) {
    if (record.n_small_entities < 1) return QMR_ERROR_no_errors;
    bool failed = qmr::FreeAndClear(record.entity_type) != 0;
    // The inner lists go first, since the pointers to them live in the array that is freed next. A
    // failure is remembered in the flag and does not stop the remaining blocks from being freed.
    for (auto& entry : qmr::ArrayOf(record.n_small_entities, record.small_entity_topols))
      failed |= qmr::FreeAndClear(entry.topols) != 0;
    failed |= qmr::FreeAndClear(record.small_entity_topols) != 0;
    failed |= qmr::FreeAndClear(record.size) != 0;
    failed |= qmr::FreeAndClear(record.status) != 0;
    // Cleared only now, because the loop above needs the count to walk the entries. A second
    // release then returns at the first test.
    record.n_small_entities = 0;
    return failed ? 1 : QMR_ERROR_no_errors;
  });
}
