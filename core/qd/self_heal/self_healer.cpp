#include "core/qd/self_heal/self_healer.h"

#include <algorithm>

#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/qd/qd_geom.h"
#include "core/qd/self_heal/curve_healers.h"
#include "core/qd/self_heal/spcurve_healer.h"
#include "core/qd/self_heal/surface_healers.h"

namespace qmr {

using namespace ToQKApi;

int CheckForHealing(Tag geom, std::vector<CheckRecord>& faults) {
  constexpr int kMaxFaults = 20;
  return Geom::Check(geom, faults, kMaxFaults, /*full=*/false, /*data_only=*/false);
}

std::unique_ptr<Self_Heal_Geom> CreateSelfHealer(const SelfHealOptions& options) {
  QK_CLASS_t geom_class;
  AskClass(options.geometry, geom_class);
  switch (geom_class) {
    case QK_CLASS_bcurve:
      return std::make_unique<Self_Heal_BCurve>(options);
    case QK_CLASS_spcurve:
      return std::make_unique<Self_Heal_SPCurve>(options);
    case QK_CLASS_trcurve:
      return std::make_unique<Self_Heal_Trim_Curve>(options);
    case QK_CLASS_bsurf:
      return std::make_unique<Self_Heal_BSurf>(options);
    case QK_CLASS_offset:
      return std::make_unique<Self_Heal_Offset>(options);
    case QK_CLASS_spun:
      return std::make_unique<Self_Heal_Spun>(options);
    default:
      return nullptr;
  }
}

Self_Heal_Geom::Self_Heal_Geom(const SelfHealOptions& options, FaultMaker self_int,
                               FaultMaker degenerate, FaultMaker corrupt)
    : options_(options), given_(options.geometry) {
  if (options.heal_self_int) makers_[QK_check_self_intersecting] = self_int;
  if (options.heal_degenerate) makers_[QK_check_degenerate] = degenerate;
  if (options.heal_corrupt && corrupt)
    makers_[QK_check_bad_geometry] = makers_[QK_check_contradictory_geometry] = corrupt;
}

Self_Heal_Geom::~Self_Heal_Geom() {
  // What a later repair superseded is this healer's scratch as much as what is left over. Later
  // geometry may be made from earlier, so it goes first.
  for (const auto* records : {&healed_, &superseded_}) {
    for (const HealedGeomRecord& record : *records) DropExceptions([&] { Discard(record.geom); });
  }
}

// The given geometry is the caller's, free or not: a sound one comes back as the healed list, and
// deleting it with the healer would take from the caller what it handed in to be looked at.
void Self_Heal_Geom::Discard(Tag geom) const {
  if (geom != given_) Geom::DeleteIfOrphan(geom);
}

void Self_Heal_Geom::SetHealed(std::vector<HealedGeomRecord> records) {
  superseded_.insert(superseded_.begin(), healed_.begin(), healed_.end());
  healed_ = std::move(records);
}

bool Self_Heal_Geom::FindAndHealFaults(bool final_pass) {
  FindFaults(final_pass);
  return HealFaults(final_pass);
}

void Self_Heal_Geom::AddFaults(std::span<const CheckRecord> records, bool final_pass) {
  for (const CheckRecord& record : records) {
    const auto maker = makers_.find(record.state);
    if (maker == makers_.end()) continue;
    faults_.push_back(maker->second({.record = record,
                                     .tolerance = options_.tolerance,
                                     .angular_tolerance = options_.angular_tolerance,
                                     .healer_geometry = options_.geometry,
                                     .extended_self_int_repair = options_.extended_self_int_repair,
                                     .version = options_.version,
                                     .final_pass = final_pass}));
  }
}

void Self_Heal_Geom::FindFaults(bool final_pass) {
  if (!healed_.empty()) return RefreshFaults(final_pass);
  std::vector<CheckRecord> records;
  if (options_.use_given_fault) {
    records = {options_.fault};
  } else {
    CheckForHealing(options_.geometry, records);
  }
  if (records.empty()) return SetHealed(options_.geometry);
  faults_.clear();
  AddFaults(records, final_pass);
}

void Self_Heal_Geom::RefreshFaults(bool final_pass) {
  refreshed_ = true;
  if (healed_.empty()) return;
  faults_.clear();
  for (const HealedGeomRecord& healed : healed_) {
    std::vector<CheckRecord> records;
    if (!healed.no_recheck) CheckForHealing(healed.geom, records);
    AddFaults(records, final_pass);
  }
}

bool Self_Heal_Geom::HealFaults(bool final_pass) {
  const size_t limit = 2 * faults_.size();
  if (limit == 0) return true;
  for (size_t n_fixes = 0; n_fixes < limit && FixOneFault(); ++n_fixes) RefreshFaults(final_pass);
  if (!refreshed_) RefreshFaults(final_pass);
  return !HasFaults();
}

// The repair of one piece takes that piece's place among the others. Once a repair has cut the
// geometry into pieces, the outputs of a fault on one piece stand only for that piece: putting
// them in place of the whole list would drop the other, sound pieces.
bool Self_Heal_Geom::FixOneFault() {
  const auto fixed = std::ranges::find_if(
      faults_, [](const auto& fault) { return fault->Detect() && fault->Fix(); });
  if (fixed == faults_.end()) return false;
  const std::vector<HealedGeomRecord>& outputs = (*fixed)->outputs();
  const auto piece = std::ranges::find(healed_, (*fixed)->geom(), &HealedGeomRecord::geom);
  if (piece == healed_.end()) {
    SetHealed(outputs);
  } else {
    superseded_.insert(superseded_.begin(), *piece);
    healed_.insert(healed_.erase(piece), outputs.begin(), outputs.end());
  }
  return true;
}

bool Self_Heal_Geom::HealThroughWrapper(QD_Geom& wrapper, int state) {
  HealResult result = kNotHealed;
  if (state == QK_check_self_intersecting) {
    wrapper.HealBSurfData(options_.angular_tolerance, options_.tolerance, /*force=*/false);
    result = wrapper.HealSelfIntersection(options_.tolerance);
  } else if (state == QK_check_degenerate) {
    result = wrapper.HealByApproximation(options_.tolerance);
  }
  if (result != kHealChanged || !wrapper.Rebuild()) return false;

  Tag repaired = wrapper.working_tag();
  std::vector<CheckRecord> faults;
  if (CheckForHealing(repaired, faults) != 0 ||
      (!faults.empty() && !PrepareBoxes(faults, repaired)))
    return false;
  // The wrapper keeps its working geometry only when that is handed back as it is: a pass or a
  // rebuild that fails, or a refit that replaces it, leaves it scratch for the wrapper to delete.
  wrapper.KeepWorking(faults.empty());
  SetHealed(repaired);
  return true;
}

}  // namespace qmr
