/*
 * Keeps the session's settings and answers questions about them through C calls that return an
 * error code. Each call hands its work, as a lambda and under its own name, to one of the entry
 * wrappers, and the checks in that lambda come before a setting changes. Logical settings are
 * written by Switch and read by Answer, both working on one field of the shared session record.
 * Starting and stopping also touch calls, which holds the open chains and the last error. Some
 * questions have constant answers, with no setting behind them.
 */
#include "qk/session.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/injection.h"
#include "qdkernel/store/call.h"
#include "qdkernel/store/session.h"

using namespace qk;

namespace {

constexpr QK_SESSION_kernel_version_t kKernelVersion{1, 0, 0};
// The most comments that are kept; QK_SESSION_comment drops the oldest beyond this.
constexpr std::size_t kJournalLength = 256;

// The name must come from the caller, as __func__ in here would read "Switch". Any value but
// QK_LOGICAL_false turns the setting on, so 2 is stored as true.
QK_ERROR_code_t Switch(const char* name, bool& setting, QK_LOGICAL_t on) {
  return Entry(name, [&] { setting = on != QK_LOGICAL_false; });
}

// The value comes by reference, so a session field is read when the lambda runs inside Entry, not
// when the argument is formed. Constants passed as temporaries live until the call returns.
template <class Value, class T>
QK_ERROR_code_t Answer(const char* name, const Value& value, T* out) {
  return Entry(name, [&] { HandBack(value, out); });
}

}  // namespace

QK_ERROR_code_t QK_SESSION_start(const QK_SESSION_start_o_t* options) {
  return SessionlessEntry(__func__, [&] {
    StartSession(OptionsOr(options, QK_SESSION_start_o_default()).rollback);
    // Cleared once the session has started, so that it does not begin with an error left over from
    // before.
    calls.last_error = {};
  });
}

QK_ERROR_code_t QK_SESSION_stop() {
  return UnrecordedEntry(__func__, [] {
    // Comes first, so that a stop without a started session is refused before anything is
    // disarmed, abandoned or reset.
    Require(session.started, QK_ERROR_not_started);
    injection.Disarm();
    AbandonCalls();
    // The count lives in calls and not in session, so it is reset here by hand; chains left open
    // do not outlive the session.
    calls.open_chains = 0;
    StopSession();
  });
}

QK_ERROR_code_t QK_SESSION_ask_kernel_version(QK_SESSION_kernel_version_t* version) {
  return SessionlessEntry(__func__, [&] { HandBack(kKernelVersion, version); });
}

QK_ERROR_code_t QK_SESSION_comment(const char* comment) {
  return Entry(__func__, [&] {
    RequirePointers(comment);
    session.comments.emplace_back(comment);
    // Trimmed after the push, so the journal never stays above its limit: the 257th comment pushes
    // out the first and 256 remain.
    if (session.comments.size() > kJournalLength) session.comments.pop_front();
  });
}

QK_ERROR_code_t QK_SESSION_ask_precision(double* precision) {
  return Answer(__func__, kLinearResolution, precision);
}

QK_ERROR_code_t QK_SESSION_ask_angle_precision(double* precision) {
  return Answer(__func__, kAngularResolution, precision);
}

QK_ERROR_code_t QK_SESSION_is_rollback_on(QK_LOGICAL_t* on) {
  return Answer(__func__, session.rollback, on);
}

// Reads the same flag as QK_SESSION_is_rollback_on, so the two answers always agree.
QK_ERROR_code_t QK_SESSION_is_roll_forward_on(QK_LOGICAL_t* on) {
  return Answer(__func__, session.rollback, on);
}

QK_ERROR_code_t QK_SESSION_set_check_arguments(QK_LOGICAL_t on) {
  return Switch(__func__, session.check_arguments, on);
}

QK_ERROR_code_t QK_SESSION_ask_check_arguments(QK_LOGICAL_t* on) {
  return Answer(__func__, session.check_arguments, on);
}

QK_ERROR_code_t QK_SESSION_set_check_continuity(QK_LOGICAL_t on) {
  return Switch(__func__, session.check_continuity, on);
}

QK_ERROR_code_t QK_SESSION_ask_check_continuity(QK_LOGICAL_t* on) {
  return Answer(__func__, session.check_continuity, on);
}

QK_ERROR_code_t QK_SESSION_set_check_self_int(QK_LOGICAL_t on) {
  return Switch(__func__, session.check_self_int, on);
}

QK_ERROR_code_t QK_SESSION_ask_check_self_int(QK_LOGICAL_t* on) {
  return Answer(__func__, session.check_self_int, on);
}

QK_ERROR_code_t QK_SESSION_set_close_knots(QK_LOGICAL_t on) {
  return Switch(__func__, session.close_knots, on);
}

QK_ERROR_code_t QK_SESSION_ask_close_knots(QK_LOGICAL_t* on) {
  return Answer(__func__, session.close_knots, on);
}

QK_ERROR_code_t QK_SESSION_set_general_topology(QK_LOGICAL_t on) {
  return Switch(__func__, session.general_topology, on);
}

QK_ERROR_code_t QK_SESSION_ask_general_topology(QK_LOGICAL_t* on) {
  return Answer(__func__, session.general_topology, on);
}

QK_ERROR_code_t QK_SESSION_ask_smp(QK_SESSION_smp_t* smp) {
  return Answer(__func__, session.smp, smp);
}

// A constant 0, whatever QK_SESSION_set_smp was given.
QK_ERROR_code_t QK_SESSION_ask_smp_stacksize(size_t* size) {
  return Answer(__func__, size_t{0}, size);
}

QK_ERROR_code_t QK_SESSION_ask_tag_limit(int* limit) { return Answer(__func__, 0, limit); }

QK_ERROR_code_t QK_SESSION_ask_user_field_len(int* length) { return Answer(__func__, 0, length); }

QK_ERROR_code_t QK_SESSION_ask_unicode(QK_LOGICAL_t* on) { return Answer(__func__, false, on); }

QK_ERROR_code_t QK_SESSION_ask_facet_geometry(int* facet_geometry) {
  return Answer(__func__, QK_SESSION_facet_geometry_no, facet_geometry);
}

QK_ERROR_code_t QK_SESSION_set_smp(const QK_SESSION_smp_o_t* options) {
  return Entry(__func__, [&] {
    const QK_SESSION_smp_o_t smp = OptionsOr(options, QK_SESSION_smp_o_default());
    // Zero threads are accepted and -1 is refused, before the stored settings change.
    Require(smp.n_threads >= 0, QK_ERROR_bad_value);
    session.smp = {smp.thread_format, smp.n_threads, smp.on_single_processor};
  });
}

QK_ERROR_code_t QK_SESSION_set_behaviour(QK_SESSION_behaviour_t behaviour,
                                         const QK_SESSION_behaviour_o_t*,
                                         QK_SESSION_behaviour_t* now,
                                         QK_SESSION_behaviour_t* before, int* status) {
  return Entry(__func__, [&] {
    Require(behaviour.type == QK_SESSION_behaviour_latest ||
                behaviour.type == QK_SESSION_behaviour_as_of,
            QK_ERROR_bad_option);
    // All results are handed back before the session changes, so a refusal on the way leaves the
    // old behaviour in force.
    HandBack(QK_SESSION_behaviour_accepted, status);
    // Has to come before the assignment below, which overwrites the old value. Going from latest
    // to as_of, before receives latest and now receives as_of.
    HandBackIfWanted(session.behaviour, before);
    HandBackIfWanted(behaviour, now);
    session.behaviour = behaviour;
  });
}

QK_ERROR_code_t QK_SESSION_ask_behaviour(const QK_SESSION_behaviour_o_t*,
                                         QK_SESSION_behaviour_t* behaviour) {
  return Answer(__func__, session.behaviour, behaviour);
}

QK_ERROR_code_t QK_SESSION_set_rebuild_history(int n_releases, const int* releases, int* n_refused,
                                               int** refused) {
  return Entry(__func__, [&] {
    const std::span<const int> history = ArrayArg(n_releases, releases);
    // Replaces the whole history and does not add to it: after {1, 2} and then {3}, only 3 is
    // left.
    session.rebuild_history.assign(history.begin(), history.end());
    // No release is ever refused here, so the count is 0 and there is no array to release.
    HandBackIfWanted(0, n_refused);
    HandBackIfWanted(nullptr, refused);
  });
}

QK_ERROR_code_t QK_SESSION_ask_rebuild_history(int* n_releases, int** releases) {
  return Entry(__func__, [&] { HandBack(session.rebuild_history, n_releases, releases); });
}

// One value is kept for an option, so a later call replaces the earlier value.
QK_ERROR_code_t QK_SESSION_set_software_option(QK_SESSION_software_option_t option, int value) {
  return Entry(__func__, [&] { session.software_options[option] = value; });
}

QK_ERROR_code_t QK_SESSION_ask_software_option(QK_SESSION_software_option_t option, int* value) {
  return Entry(__func__, [&] { HandBack(session.software_options[option], value); });
}

QK_ERROR_code_t QK_BB_set_status(int board, int status) {
  return Entry(__func__, [&] {
    // The session's own board is the only one accepted; any other number is refused as not an
    // entity, here and in QK_BB_ask_status.
    Require(board == QK_BB_session, QK_ERROR_not_an_entity);
    Require(status == QK_BB_status_off || status == QK_BB_status_on, QK_ERROR_bad_option);
    session.bulletin_board_status = status;
  });
}

QK_ERROR_code_t QK_BB_ask_status(int board, int* status) {
  return Entry(__func__, [&] {
    Require(board == QK_BB_session, QK_ERROR_not_an_entity);
    HandBack(session.bulletin_board_status, status);
  });
}
