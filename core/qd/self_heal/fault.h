// One fault of a geometry, and its repair.
#pragma once

#include <optional>
#include <vector>

#include "core/math/check_record.h"
#include "core/math/tag.h"

namespace qmr {

struct HealedGeomRecord {
  Tag geom = kNullTag;
  // Whether the face is to run with this surface, where the repair knows.
  std::optional<bool> face_sense = {};
  bool no_recheck = false;  // It has passed the kernel's check already.
};

struct SelfHealFaultSpec {
  CheckRecord record;
  double tolerance = 0;
  double angular_tolerance = 0;
  Tag healer_geometry = kNullTag;  // The faulty geometry may be an earlier repair of this.
  bool extended_self_int_repair = false;
  int version = 0;
  bool final_pass = false;
};

// The check by which healers judge geometry. Returns a kernel code.
int CheckForHealing(Tag geom, std::vector<CheckRecord>& faults);

// A repair that shatters the geometry into more pieces than this is no repair.
inline constexpr int kMaxHealedPieces = 5;

class Self_Heal_Fault {
 public:
  explicit Self_Heal_Fault(const SelfHealFaultSpec& spec) : spec_(spec) {}
  Self_Heal_Fault(const Self_Heal_Fault&) = delete;
  Self_Heal_Fault& operator=(const Self_Heal_Fault&) = delete;
  virtual ~Self_Heal_Fault() = default;

  // Gathers what Fix needs; false when there is no point in calling that.
  virtual bool Detect() = 0;
  // Makes new geometry, which is the caller's, and leaves the faulty one as it is.
  virtual bool Fix() = 0;

  Tag geom() const { return spec_.record.entity_1; }
  int state() const { return spec_.record.state; }
  const std::vector<HealedGeomRecord>& outputs() const { return outputs_; }

 protected:
  // Returns true, for Fix to pass on.
  bool Output(const HealedGeomRecord& record) { return outputs_.push_back(record), true; }

  const SelfHealFaultSpec spec_;

 private:
  std::vector<HealedGeomRecord> outputs_;
};

}  // namespace qmr
