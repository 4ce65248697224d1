#include "qdkernel/entry/entry.h"
#include "qdkernel/store/call.h"
#include "qk/session.h"

using namespace qk;

namespace {

// Calls `visit(cell, callback)` for each cell that the caller has given.
template <class Visit>
void ForEachCell(const QK_SESSION_fru_2_o_t& cells, Visit visit) {
  const auto pair = [&](auto* cell, auto& callback) {
    if (cell) visit(*cell, callback);
  };
  pair(cells.open_read, calls.frustrum.open_read);
  pair(cells.open_write, calls.frustrum.open_write);
  pair(cells.close, calls.frustrum.close);
  pair(cells.write, calls.frustrum.write);
  pair(cells.abort_entry, calls.abort_entry);
}

}  // namespace

QK_ERROR_code_t QK_SESSION_register_frustrum(const QK_SESSION_frustrum_t* frustrum) {
  return SessionlessEntry(__func__, [&] { calls.frustrum = Pointee(frustrum); });
}

QK_ERROR_code_t QK_SESSION_ask_frustrum(QK_SESSION_frustrum_t* frustrum) {
  return SessionlessEntry(__func__, [&] { HandBack(calls.frustrum, frustrum); });
}

QK_ERROR_code_t QK_SESSION_register_fru_2(const QK_SESSION_fru_2_o_t* callbacks) {
  return SessionlessEntry(__func__, [&] {
    ForEachCell(Pointee(callbacks), [](auto cell, auto& callback) { callback = cell; });
  });
}

QK_ERROR_code_t QK_SESSION_ask_fru_2(const QK_SESSION_fru_2_o_t* callbacks) {
  return SessionlessEntry(__func__, [&] {
    ForEachCell(Pointee(callbacks), [](auto& cell, auto callback) { cell = callback; });
  });
}

// Runs in a signal handler, in the midst of another call, and so does without the wrapper.
QK_ERROR_code_t QK_SESSION_abort(int reason) {
  if (!calls.running) return QK_ERROR_cannot_abort;
  if (reason == QK_abort_interrupt) {
    calls.abort_requested = 1;
    return QK_ERROR_abort_accepted;
  }
  if (reason != QK_abort_fault) return QK_ERROR_bad_value;
  if (calls.abort_entry) calls.abort_entry();
  return QK_ERROR_cannot_abort;
}
