/*
 * Filters the kernel's check of a geometry by fault state, and swaps the working geometry for a
 * rebuilt one. Every Check method runs the kernel check afresh through FaultsOf. Rebuild passes
 * what the subclass's MakeGeom gives to ReplaceWorkingGeom, which moves the working tag and leaves
 * the original.
 */
#include "core/qd/qd_geom.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>

#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

constexpr int kMaxFaults = 20;

std::vector<CheckRecord> FaultsOf(Tag geom) {
  std::vector<CheckRecord> faults;
  ToQKApi::Geom::Check(geom, faults, kMaxFaults, /*full=*/false, /*data_only=*/false);
  return faults;
}

void AppendFaults(Tag geom, std::initializer_list<int> states, std::vector<CheckRecord>& faults) {
  for (const CheckRecord& fault : FaultsOf(geom)) {
    // The cap comes before this filter: of 25 faults, a wanted one in 22nd place is not reported.
    if (std::ranges::count(states, fault.state)) faults.push_back(fault);
  }
}

}  // namespace

void QD_Geom::Check(std::vector<CheckRecord>& faults) const {
  std::ranges::copy(FaultsOf(working_tag_), std::back_inserter(faults));
}

void QD_Geom::CheckSelfInt(std::vector<CheckRecord>& faults) const {
  AppendFaults(working_tag_, {QK_check_self_intersecting}, faults);
}

void QD_Geom::CheckSelfIntOrDegen(std::vector<CheckRecord>& faults) const {
  AppendFaults(working_tag_, {QK_check_self_intersecting, QK_check_degenerate}, faults);
}

void QD_Geom::CheckDegen(std::vector<CheckRecord>& faults) const {
  AppendFaults(working_tag_, {QK_check_degenerate}, faults);
}

void QD_Geom::CheckCorrupt(std::vector<CheckRecord>& faults) const {
  AppendFaults(working_tag_, {QK_check_bad_geometry}, faults);
}

bool QD_Geom::HasFaults() const {
  std::vector<CheckRecord> faults;
  Check(faults);
  return !faults.empty();
}

Tag QD_Geom::MakeGeom() {
  // With asserts compiled out, the null below makes Rebuild return false.
  assert(0);
  return kNullTag;
}

bool QD_Geom::Rebuild() {
  const Tag rebuilt = MakeGeom();
  if (rebuilt <= kNullTag) return false;
  ReplaceWorkingGeom(rebuilt);
  return true;
}

void QD_Geom::ReplaceWorkingGeom(Tag geom) {
  // The first replacement finds both tags equal and deletes nothing; a second deletes the first's
  // geometry. `geom` must therefore not be the current working tag.
  if (working_tag_ != original_tag_) ToQKApi::DeleteEntity(working_tag_);
  working_tag_ = geom;
}

}  // namespace qmr
