// The checker. qk/check.h describes its stages and their order.
#pragma once

#include <limits>
#include <optional>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

enum class GeometryStage { kOff, kData, kFull };

// Which stages run. By default, all.
struct CheckOptions {
  int max_faults = std::numeric_limits<int>::max();
  GeometryStage geometry = GeometryStage::kFull;
  bool continuity = true;
  bool meshes = true;
  bool edge_fit = true;
  bool face_fit = true;
  bool size_box = true;
  bool self_contact = true;
  bool loops = true;
  bool face_pairs = true;
  bool shells = true;
  bool structure = true;

  bool oldest_generation = false;  // every tangent break is QK_check_not_smooth
  bool detailed_states = false;
};

Faults Check(Edge edge, const CheckOptions& options = {});
Faults Check(Face face, const CheckOptions& options = {});
Faults Check(Body body, const CheckOptions& options = {});

}  // namespace qk
