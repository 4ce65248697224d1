/*
 * Keeps the error and call state that callers can query: the last error, the error handler, the
 * running function and the open chains. All of it sits in the shared calls record, which these
 * functions read or change inside an entry wrapper. Chains must be started before they are
 * stopped, and exclusions are answered with constants, as none is ever set here.
 */
#include "qk/thread.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/call.h"

using namespace qk;

static_assert(sizeof(QK_ERROR_sf_t) == 116, "callers rely on the layout of the error record");

QK_ERROR_code_t QK_THREAD_register_error_cbs(QK_ERROR_handler_t handler) {
  return SessionlessEntry(__func__, [&] { calls.error_handler = handler; });
}

QK_ERROR_code_t QK_THREAD_ask_error_cbs(QK_ERROR_handler_t* handler) {
  return SessionlessEntry(__func__, [&] { Pointee(handler) = calls.error_handler; });
}

// Stores the error first and then tells the handler, so a handler that asks for the last error
// finds this one.
QK_ERROR_code_t QK_ERROR_raise(const QK_ERROR_sf_t* error) {
  const QK_ERROR_code_t code =
      UnrecordedEntry(__func__, [&] { calls.last_error = Pointee(error); });
  // The handler runs after the entry has ended, not nested in it. A code of QK_ERROR_none also
  // means that Pointee accepted the pointer, which the dereference below relies on.
  if (code == QK_ERROR_none && calls.error_handler) {
    // The handler gets a copy that it may change without touching the caller's const record or the
    // stored last error.
    QK_ERROR_sf_t copy = *error;
    calls.error_handler(&copy);
  }
  return code;
}

QK_ERROR_code_t QK_THREAD_ask_last_error(QK_LOGICAL_t* was_error, QK_ERROR_sf_t* error) {
  return UnrecordedEntry(__func__, [&] {
    HandBack(calls.last_error.code != QK_ERROR_none, was_error);
    HandBackIfWanted(calls.last_error, error);
  });
}

QK_ERROR_code_t QK_THREAD_clear_last_error(QK_LOGICAL_t* was_error) {
  return SessionlessEntry(__func__, [&] {
    // Must be read before the reset below, or the answer would always be false.
    HandBackIfWanted(calls.last_error.code != QK_ERROR_none, was_error);
    calls.last_error = {};
  });
}

QK_ERROR_code_t QK_THREAD_tidy() {
  return UnrecordedEntry(__func__, [] { AbandonCalls(); });
}

QK_ERROR_code_t QK_THREAD_is_in_kernel(QK_LOGICAL_t* in_kernel) {
  return UnrecordedEntry(__func__, [&] { HandBack(calls.running != nullptr, in_kernel); });
}

QK_ERROR_code_t QK_THREAD_ask_function(int thread, const char** name) {
  return UnrecordedEntry(__func__, [&] {
    Require(thread == QK_THREAD_current, QK_ERROR_bad_value);
    // Null while no function is running, so it is replaced before it reaches the caller.
    const char* const running = calls.running;
    Pointee(name) = running ? running : "";
  });
}

QK_ERROR_code_t QK_THREAD_chain_start(int type, const QK_THREAD_chain_start_o_t*) {
  return SessionlessEntry(__func__, [&] {
    Require(type == QK_THREAD_chain_exclusive, QK_ERROR_bad_option);
    // Chains are counted, not flagged: two starts and one stop leave one open.
    ++calls.open_chains;
  });
}

QK_ERROR_code_t QK_THREAD_chain_stop(const QK_THREAD_chain_stop_o_t*) {
  return SessionlessEntry(__func__, [] {
    Require(calls.open_chains > 0, QK_ERROR_bad_value);
    --calls.open_chains;
  });
}

QK_ERROR_code_t QK_THREAD_ask_exclusion(int* exclusion, QK_LOGICAL_t* by_this_thread) {
  return SessionlessEntry(__func__, [&] {
    HandBack(QK_THREAD_exclusion_none, exclusion);
    HandBackIfWanted(false, by_this_thread);
  });
}

QK_ERROR_code_t QK_THREAD_clear_exclusion(int exclusion, QK_LOGICAL_t) {
  // Only checks the token; there is no exclusion to clear, so nothing changes.
  return SessionlessEntry(
      __func__, [&] { Require(exclusion == QK_THREAD_exclusion_clearable, QK_ERROR_bad_option); });
}
