// What the options for checking a face and a body have in common.
#pragma once

#include "qk/tokens.h"

namespace qmr {

// As a limit on the number of faults.
inline constexpr int kEveryFault = 12345678;

void SwitchOffFaceStages(auto& options) {
  options.geom = QK_check_geom_no;
  options.continuity = QK_check_continuity_no;
  options.mesh = QK_check_mesh_no;
  options.fit = QK_check_fit_no;
  options.size_box = QK_check_size_box_no;
  options.self_contact = QK_check_self_contact_no;
  options.loops = QK_check_loops_no;
}

}  // namespace qmr
