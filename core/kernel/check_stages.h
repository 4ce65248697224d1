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

// The detailed states of a body's structure fall in three sets: those that the kernel's shell
// repair cures, those that no repair mends, and the rest, which make the body non-manifold.
inline constexpr int kShellRepairStates[] = {
    QK_check_bad_shell_links, 24629, 24635, 24642, 24652, 24676, 24679, 24685, 24686, 24688};
inline constexpr int kUnmendableStructureStates[] = {24638, 24644, 24645, 24666, 24667, 24668};

constexpr bool IsDetailedStructureState(int state) {
  return QK_check_bad_structure <= state && state <= QK_check_bad_structure_last;
}
constexpr bool IsShellRepairState(int state) {
  for (const int shell_state : kShellRepairStates)
    if (state == shell_state) return true;
  return false;
}
constexpr bool IsUnmendableStructureState(int state) {
  for (const int unmendable : kUnmendableStructureStates)
    if (state == unmendable) return true;
  return false;
}
constexpr bool IsNonManifoldStructureState(int state) {
  return IsDetailedStructureState(state) && !IsShellRepairState(state) &&
         !IsUnmendableStructureState(state);
}

}  // namespace qmr
