// Self-healers: each repairs one faulty curve or surface, and puts the result on the edges, fins or
// faces that use it.
//
//   const auto healer = CreateSelfHealer(options);
//   const bool repaired = healer && healer->HealAndApply();
#pragma once

#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/qd/self_heal/fault.h"

namespace qmr {

class QD_Geom;

struct SelfHealOptions {
  Tag geometry = kNullTag;

  bool heal_discontinuity = false;  // Of a B-surface.
  bool heal_self_int = false;
  bool heal_degenerate = false;
  bool heal_corrupt = false;

  // A surface that its face refuses is attached all the same, with the session's checks off.
  bool force_replace = false;
  bool extended_self_int_repair = false;

  double angular_tolerance = 0;
  double tolerance = 0;
  int version = 0;

  // The first search takes `fault` for the only one, and runs no check.
  bool use_given_fault = false;
  CheckRecord fault = {};
};

// What every healer does. `final_pass` says that the result is for the topology that uses the
// geometry, so that only the part of it which that covers matters.
class Self_Heal_Geom {
 public:
  Self_Heal_Geom(const Self_Heal_Geom&) = delete;
  Self_Heal_Geom& operator=(const Self_Heal_Geom&) = delete;
  // Deletes the healed geometry that nothing has come to use, but never what it was given.
  virtual ~Self_Heal_Geom();

  // True when no fault that the options name is left. The model is not changed.
  virtual bool FindAndHealFaults(bool final_pass);
  virtual bool ApplyToModel() { return false; }
  virtual bool HealAndApply() { return FindAndHealFaults(true) && ApplyToModel(); }

  // Heals by the passes of the geometry's wrapper, instead of by the fault's own repair.
  virtual bool HandleFaultRecord(const Self_Heal_Fault& /*fault*/) { return false; }

  // In order along a curve. It is the geometry itself when that has no fault, and empty when
  // nothing was repaired.
  const std::vector<HealedGeomRecord>& healed() const { return healed_; }
  // The same, for a caller that takes the geometry over.
  std::vector<HealedGeomRecord> ReleaseHealed() { return std::exchange(healed_, {}); }

 protected:
  using FaultMaker = std::unique_ptr<Self_Heal_Fault> (*)(const SelfHealFaultSpec&);

  template <class Fault>
  static std::unique_ptr<Self_Heal_Fault> Make(const SelfHealFaultSpec& spec) {
    return std::make_unique<Fault>(spec);
  }

  // Each kind of fault is repaired if the options ask for it, and its maker is not null.
  Self_Heal_Geom(const SelfHealOptions& options, FaultMaker self_int, FaultMaker degenerate,
                 FaultMaker corrupt);

  // Those of the healed geometry, or of the given one while there is none.
  void FindFaults(bool final_pass);
  void RefreshFaults(bool final_pass);
  bool HasFaults() const { return !faults_.empty(); }

  // Fixes one fault after another, and at most twice as many as it starts with.
  virtual bool HealFaults(bool final_pass);

  // Gives another geometry in place of a repaired one that still has these faults.
  virtual bool PrepareBoxes(std::span<const CheckRecord> /*faults*/, Tag& /*geom*/) {
    return false;
  }
  bool HealThroughWrapper(QD_Geom& wrapper, int state);

  // What the new list supersedes is deleted with the healer.
  void SetHealed(std::vector<HealedGeomRecord> records);
  void SetHealed(Tag geom) { SetHealed({HealedGeomRecord{geom}}); }

  // Deletes geometry that nothing uses, unless it is the given one.
  void Discard(Tag geom) const;

  SelfHealOptions options_;
  std::vector<HealedGeomRecord> healed_;

 private:
  void AddFaults(std::span<const CheckRecord> records, bool final_pass);
  bool FixOneFault();

  const Tag given_;
  std::map<int, FaultMaker> makers_;  // By check state.
  std::vector<std::unique_ptr<Self_Heal_Fault>> faults_;
  std::vector<HealedGeomRecord> superseded_;
  bool refreshed_ = false;
};

// For a B-curve, an SP-curve, a trimmed curve, a B-surface or an offset or spun surface; null for
// anything else. An operation must be running.
std::unique_ptr<Self_Heal_Geom> CreateSelfHealer(const SelfHealOptions& options);

}  // namespace qmr
