/*
 * Makes kernel calls fail in many ways, by bad input, exceptions, long jumps, interrupts and
 * injected faults, and checks that the model comes through unchanged. The Failures fixture records
 * the block's text and the entity count before each test and compares them afterwards, so a test
 * body need not check the rollback itself. HalfDone supplies a call that has already done damage
 * when it fails. Errors reported by the kernel gather in the global `errors` through a callback,
 * and `landing` is where jumps out of a call arrive.
 */
#include <csetjmp>
#include <csignal>
#include <stdexcept>

#include "qdkernel/entry/entry.h"
#include "qdkernel/topol/ownership.h"
#include "tests/qdkernel/store/fixtures.h"

namespace support {
namespace {

// Global because the callback is a plain function pointer and cannot carry state; SetUp empties it
// for each test.
std::vector<QK_ERROR_sf_t> errors;
sigjmp_buf landing;

QK_ERROR_code_t NoteError(QK_ERROR_sf_t* error) {
  errors.push_back(*error);
  return QK_ERROR_none;
}

bool InKernel() {
  QK_LOGICAL_t in_kernel = QK_LOGICAL_false;
  EXPECT_OK(QK_THREAD_is_in_kernel(&in_kernel));
  return in_kernel;
}

// With null, as in TearDown, the kernel receives a pointer to a null function and not a null
// pointer.
void SetAbortEntry(QK_SESSION_abort_f_t entry) {
  QK_SESSION_fru_2_o_t callbacks = QK_SESSION_fru_2_o_default();
  callbacks.abort_entry = &entry;
  EXPECT_OK(QK_SESSION_register_fru_2(&callbacks));
}

// However a test's calls fail, the model must end as it began.
class Failures : public testing::Test {
 protected:
  // The block is already there, since members are initialised before SetUp runs, so both records
  // include it.
  void SetUp() override {
    errors.clear();
    QK_THREAD_register_error_cbs(NoteError);
    text_ = TextOf(block_);
    n_entities_ = SessionCounts().n_entities;
  }

  void TearDown() override {
    // Comes first, so that an entry point set by one test does not reach the next.
    SetAbortEntry(nullptr);
    EXPECT_FALSE(InKernel());
    EXPECT_EQ(TextOf(block_), text_);
    EXPECT_EQ(SessionCounts().n_entities, n_entities_);
  }

  // A call that deletes the block and allocates, and then does `rest`.
  QK_ERROR_code_t HalfDone(qk::FunctionRef<void()> rest) const {
    return qk::Entry("QK_half_done", [&] {
      // Real damage before the failure: if the call were not undone, the block would be missing
      // when TearDown asks for its text.
      qk::DeleteBody(qk::Body(block_));
      qk::AllocateForCaller(1);
      rest();
    });
  }

  const Tag block_ = MakeBlock(0.01);
  std::string text_;
  int n_entities_ = 0;
};

// The macro is needed to get the function's name as text. With QK_ENTITY_copy it passes
// "QK_ENTITY_copy" and the result of the call, which has thus run, and noted its error, before
// ExpectRefused begins.
#define EXPECT_REFUSED(code, function, ...) ExpectRefused(code, #function, function(__VA_ARGS__))

void ExpectRefused(QK_ERROR_code_t expected, const char* function, QK_ERROR_code_t code) {
  SCOPED_TRACE(function);
  EXPECT_EQ(code, expected);
  ASSERT_EQ(errors.size(), 1);
  // Empties the list along with reading it, so the next refusal can again expect exactly one
  // error.
  const QK_ERROR_sf_t error = std::exchange(errors, {}).front();
  EXPECT_STREQ(error.function, function);
  EXPECT_EQ(error.code, expected);
  EXPECT_EQ(error.severity, QK_ERROR_mild);
}

TEST_F(Failures, BadInputIsRefusedMildlyThroughTheCallback) {
  const Tag dead = MakePoint({});
  ASSERT_OK(Delete(dead));
  const Tag face = FacesOf(block_)[0];
  const Tag label = DefineLabel("label", QK_ATTRIB_class_working);
  const Tag block_and_face[] = {block_, face};
  const Tag surface = Ask(QK_FACE_ask_surf, face);
  // An odd starting value that shows whether a refused call has written to its output.
  constexpr int kUntouched = -7;
  int out = kUntouched;
  QK_MEMORY_block_t chain{};

  EXPECT_REFUSED(QK_ERROR_not_an_entity, QK_ENTITY_ask_class, 0, &out);
  EXPECT_REFUSED(QK_ERROR_not_an_entity, QK_ENTITY_ask_class, -1, &out);
  EXPECT_REFUSED(QK_ERROR_not_an_entity, QK_ENTITY_copy, dead, &out);
  EXPECT_REFUSED(QK_ERROR_not_an_entity, QK_PMARK_goto, dead);
  EXPECT_REFUSED(QK_ERROR_not_an_entity, QK_BODY_change_partition, block_, 1 << 30);
  EXPECT_REFUSED(QK_ERROR_wrong_class, QK_PMARK_goto, face);
  // One entity of the list may be deleted and the other may not. Nothing must go, which TearDown
  // confirms for the block.
  EXPECT_REFUSED(QK_ERROR_wrong_class, QK_ENTITY_delete, 2, block_and_face);
  EXPECT_REFUSED(QK_ERROR_wrong_class, QK_ATTRIB_create_empty, label, label, &out);
  EXPECT_REFUSED(QK_ERROR_wrong_class, QK_PART_transmit_b, 1, &face, nullptr, &chain);
  EXPECT_REFUSED(QK_ERROR_wrong_class, QK_GROUP_create_from_entities, block_, QK_CLASS_edge, 1,
                 &face, &out);
  EXPECT_REFUSED(QK_ERROR_null_argument, QK_ENTITY_copy, block_, nullptr);
  EXPECT_REFUSED(QK_ERROR_null_argument, QK_ENTITY_delete, 1, nullptr);
  EXPECT_REFUSED(QK_ERROR_null_argument, QK_ATTRIB_create_empty, face, label, nullptr);
  EXPECT_REFUSED(QK_ERROR_null_argument, QK_PART_transmit_b, 1, &block_, nullptr, nullptr);
  EXPECT_REFUSED(QK_ERROR_bad_value, QK_ENTITY_delete, -1, &block_);
  // The address of a local variable, which the kernel did not allocate.
  EXPECT_REFUSED(QK_ERROR_bad_value, QK_MEMORY_free, &out);
  EXPECT_REFUSED(QK_ERROR_still_in_use, QK_GEOM_delete_single, surface);
  EXPECT_REFUSED(QK_ERROR_has_parent, QK_PART_add_geoms, block_, 1, &surface);
  EXPECT_REFUSED(QK_ERROR_not_a_report, QK_REPORT_clear, QK_REPORT_null);
  EXPECT_REFUSED(QK_ERROR_bad_file, QK_PART_receive, "/no/such/file", &out, nullptr);
  EXPECT_EQ(out, kUntouched);
}

TEST_F(Failures, TheLastErrorOutlastsLaterSuccesses) {
  const Tag face = FacesOf(block_)[0];
  // Fails, since a face cannot be deleted by itself. The successful query that follows must not
  // wipe out the record of it.
  Delete(face);
  FacesOf(block_);
  QK_LOGICAL_t was_error = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  ASSERT_OK(QK_THREAD_ask_last_error(&was_error, &error));
  EXPECT_TRUE(was_error);
  EXPECT_STREQ(error.code_token, "QK_ERROR_wrong_class");
  EXPECT_EQ(error.entity, face);
}

TEST_F(Failures, TheKernelsOwnExceptionsBecomeCodes) {
  // Both exceptions are thrown as if by kernel code, so neither leaves the call; they come out as
  // return codes.
  EXPECT_EQ(HalfDone([] { throw std::out_of_range(""); }), QK_ERROR_internal);
  EXPECT_EQ(HalfDone([] { throw std::bad_alloc(); }), QK_ERROR_out_of_memory);
}

TEST_F(Failures, TheApplicationsExceptionsPassThrough) {
  const auto throwing = [] { throw std::runtime_error(""); };
  // The same kind of throw, but inside CallApplication, which marks it as the application's own.
  // It then leaves the call unchanged, and the half-done work must still be undone.
  EXPECT_THROW(HalfDone([&] { qk::CallApplication(throwing); }), std::runtime_error);

  // The second way for an application's exception to arise: its error callback throws while the
  // kernel is reporting a refusal.
  QK_THREAD_register_error_cbs([](QK_ERROR_sf_t*) -> int { throw std::runtime_error(""); });
  EXPECT_THROW(HalfDone([] { qk::Refuse(QK_ERROR_failed); }), std::runtime_error);
}

TEST_F(Failures, TheCallbackMayJumpOutWithoutTidying) {
  QK_THREAD_register_error_cbs([](QK_ERROR_sf_t*) -> int { siglongjmp(landing, 1); });
  // sigsetjmp gives 0 at first and 1 after the jump, so the branch is skipped the second time. The
  // jump runs no destructors, which means the call's own cleanup never happens and the kernel has
  // to recover afterwards.
  if (sigsetjmp(landing, 1) == 0) {
    HalfDone([] { qk::Refuse(QK_ERROR_failed); });
    ADD_FAILURE() << "the call returned";
  }
}

TEST_F(Failures, AnInterruptUndoesTheCallAndThenCallsTheAbortEntry) {
  // With no call in progress there is nothing to interrupt.
  EXPECT_EQ(QK_SESSION_abort(QK_abort_interrupt), QK_ERROR_cannot_abort);
  static int n_entries;
  // A static keeps its value when the test is repeated in one process, so it is reset here.
  n_entries = 0;
  // Adds 1 only when the kernel has been left, so a final count of 1 proves both that the entry
  // ran once and that it ran late enough.
  SetAbortEntry([] { n_entries += !InKernel(); });
  const auto interrupt = [] {
    const char* running = nullptr;
    QK_THREAD_ask_function(QK_THREAD_current, &running);
    EXPECT_STREQ(running, "QK_half_done");
    // Accepting is not yet aborting: the request returns normally, and the call it interrupts ends
    // with its own code.
    EXPECT_EQ(QK_SESSION_abort(QK_abort_interrupt), QK_ERROR_abort_accepted);
  };
  EXPECT_EQ(HalfDone(interrupt), QK_ERROR_aborted);
  EXPECT_EQ(n_entries, 1);
}

TEST_F(Failures, TidyingUndoesACallAbandonedAfterAFault) {
  const QK_PMARK_t mark = MakeMark();
  // Control does not come back from this entry. It has to tidy first, because the jump abandons
  // the call without unwinding it.
  SetAbortEntry([] {
    QK_THREAD_tidy();
    siglongjmp(landing, 1);
  });
  const auto former = std::signal(SIGUSR1, [](int) { QK_SESSION_abort(QK_abort_fault); });
  // The non-zero second argument also saves the signal mask. SIGUSR1 is blocked while its handler
  // runs, and jumping out of the handler would otherwise leave it blocked.
  if (sigsetjmp(landing, 1) == 0) {
    HalfDone([] { std::raise(SIGUSR1); });
    ADD_FAILURE() << "the call returned";
  }
  std::signal(SIGUSR1, former);
  EXPECT_TRUE(IsAlive(block_));
  // The mark dates from before the fault, so reaching it shows that the partition's history
  // survived too.
  EXPECT_OK(QK_PMARK_goto(mark));
}

TEST_F(Failures, AnInjectedFaultHitsTheChosenCall) {
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_ENTITY_delete";
  // Lets one deletion pass and strikes the next: the first point goes, the block's deletion fails,
  // and the last point goes again.
  fault.n_calls_before = 1;
  fault.code = QK_ERROR_run_time;
  fault.severity = QK_ERROR_fatal;
  ASSERT_OK(QK_DEBUG_inject_fault(&fault));

  EXPECT_OK(Delete(MakePoint({})));
  EXPECT_EQ(Delete(block_), QK_ERROR_run_time);
  EXPECT_OK(Delete(MakePoint({})));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].severity, QK_ERROR_fatal);
}

}  // namespace
}  // namespace support
