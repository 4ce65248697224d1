// The settings of the session. None of them is rolled back.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "qk/session.h"

namespace qk {

struct Session {
  bool started = false;
  bool rollback = true;

  // What qk/session.h says of each switch is up to the calls that it governs.
  bool check_arguments = true;
  bool check_continuity = false;
  bool check_self_int = false;
  bool close_knots = false;
  bool general_topology = false;

  // Only kept for the caller to read back.
  QK_SESSION_behaviour_t behaviour{QK_SESSION_behaviour_latest, 0};
  std::vector<int> rebuild_history;
  std::map<QK_SESSION_software_option_t, int> software_options;
  QK_SESSION_smp_t smp{QK_SESSION_threads_disabled, 0, QK_LOGICAL_false};
  int bulletin_board_status = QK_BB_status_off;
  std::deque<std::string> comments;
};

extern Session session;

void StartSession(bool rollback);

// Drops every entity, partition and report.
void StopSession();

}  // namespace qk
