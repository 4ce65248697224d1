/*
 * Gives a test one small block, a list of the errors raised, and readings of the kernel's state to
 * compare from before and after a call. The block and its corner are made before the constructor's
 * body runs, and the body then empties the list and registers the handler, so the list starts with
 * the test's own errors.
 */
#pragma once

#include <signal.h>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/copies.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {

using support::CallExported;
using support::CallNested;
using support::TextOf;

// An application with a block in its session, and a handler that notes the errors raised to it.
class Application : public testing::Test {
 protected:
  Application() {
    raised.clear();
    // The lambda has to convert to a plain function pointer, so it captures nothing and writes to
    // a static list.
    QK_THREAD_register_error_cbs([](QK_ERROR_sf_t* error) {
      raised.push_back(*error);
      return 0;
    });
  }

  // Moves the block a little further each time. The block stays sound, so that a call that does
  // this and succeeds keeps it.
  void Dent() const { support::Translate(block, 1e-4); }

  static QK_PARTITION_t CurrentPartition() {
    QK_PARTITION_t partition = 0;
    QK_SESSION_ask_curr_partition(&partition);
    return partition;
  }

  static QK_PMARK_t MakeMark() { return support::Ask(QK_PARTITION_make_pmark, CurrentPartition()); }

  static QK_DEBUG_counts_t Counts() {
    QK_DEBUG_counts_t counts{};
    QK_DEBUG_ask_counts(&counts);
    return counts;
  }

  // All that a call must leave as it found it.
  static std::vector<long> SessionState() {
    const QK_DEBUG_counts_t counts = Counts();
    std::vector<long> state = {counts.n_blocks,
                               counts.n_chains,
                               counts.n_partitions,
                               counts.n_pmarks,
                               CurrentPartition(),
                               support::Ask(QK_PARTITION_ask_type, CurrentPartition()),
                               support::Ask(QK_BB_ask_status, QK_BB_session)};
    for (auto ask : {QK_SESSION_ask_check_arguments, QK_SESSION_ask_check_continuity,
                     QK_SESSION_ask_check_self_int, QK_SESSION_ask_close_knots}) {
      QK_LOGICAL_t on = 0;
      ask(&on);
      state.push_back(on);
    }
    QK_SESSION_behaviour_t behaviour{};
    QK_SESSION_ask_behaviour(nullptr, &behaviour);
    QK_ERROR_handler_t handler = nullptr;
    QK_THREAD_ask_error_cbs(&handler);
    // The handler is compared by its address, so a call that installs one of its own has to put
    // this one back.
    state.insert(state.end(), {behaviour.type, behaviour.version, reinterpret_cast<long>(handler)});
    for (int option : {4750, 4850, 5200})
      state.push_back(support::Ask(QK_SESSION_ask_software_option, option));
    for (int number : {SIGABRT, SIGSEGV}) {
      struct sigaction action {};
      // With no new action given, sigaction just reads the current one.
      sigaction(number, nullptr, &action);
      state.push_back(reinterpret_cast<long>(action.sa_handler));
    }
    return state;
  }

  // Shared by the tests of a program because it is static, which is why the constructor clears it.
  static inline std::vector<QK_ERROR_sf_t> raised;
  const Tag block = support::MakeBlock(0.01);
  // Has to stay declared after block, from which it is initialised.
  const Tag corner = support::VerticesOf(block)[0];
};

MATCHER_P3(IsError, function, code, severity, "") {
  *result_listener << arg.function << " " << arg.code << " " << arg.severity;
  // The names are compared as text, not as pointers.
  return std::string_view(arg.function) == function && arg.code == code && arg.severity == severity;
}

}  // namespace qmr
