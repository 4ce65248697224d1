/*
 * Provokes failures inside library calls and checks that each one ends as an error code, with the
 * model and the session as they were. A table of disasters drives the first suite, which runs
 * every entry in a plain operation and again in a nested one. The second suite covers protected
 * calls, exceptions, threads and the limit on nesting. The pattern throughout is to record the
 * block's text and the session state, dent the block so that a missing rollback would show,
 * strike, and compare.
 */
#include <unistd.h>

#include <thread>

#include "core/kernel/conventions.h"
#include "core/kernel/protected_call.h"
#include "tests/core/frame/session_fixture.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The fault strikes in a kernel call that is made at once.
void Strike(QK_DEBUG_fault_t fault) {
  // One strike is enough, and it leaves the kernel calls that follow, such as those of the
  // rollback, unharmed.
  fault.n_times = 1;
  QK_DEBUG_inject_fault(&fault);
  QK_LOGICAL_t is_entity;
  // This is the function that the expected messages name when a signal arrives inside the kernel.
  QK_ENTITY_is(1, &is_entity);
}

void Fail(int code, int severity) { Strike({.code = code, .severity = severity}); }
void InKernel(void (*callback)(void*)) { Strike({.callback = callback}); }

// The attribute stops the sanitizer from reporting the write before the signal can occur. Both
// volatiles matter: one hides from the compiler that the pointer is null, the other keeps the
// store from being dropped.
__attribute__((no_sanitize("undefined"))) void WriteToNull() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// The depth counts up from 0, so the exit is far out of reach: 2^31 frames of at least 1 KiB would
// take 2 TiB of stack. Reading the volatile page after the inner call keeps the recursion from
// being turned into a loop.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char page[1024] = {};
  return depth < 0 ? 0 : Recurse(depth + 1) + page[0];
}

// The code is what the caller gets back, the severity goes with the raised error, and the printed
// text need only occur somewhere in the output.
struct Disaster {
  const char* name;
  void (*happen)();
  int code;
  int severity;
  const char* printed = "";
};

// The place of a fault decides its outcome. A bad access in library code is a fatal run-time
// error, but the same access inside a kernel call comes back as a serious kernel abort. The
// severity may change on the way: lack of memory is injected as fatal and raised as serious.
const Disaster kDisasters[] = {
    {"FatalError", [] { Fail(QK_ERROR_failed, QK_ERROR_fatal); }, QK_ERROR_failed, QMR_ERROR_fatal},
    {"RunTimeError", [] { Fail(QK_ERROR_run_time, QK_ERROR_mild); }, QK_ERROR_run_time,
     QMR_ERROR_mild},
    {"Unrecoverable", [] { Fail(QK_ERROR_unrecoverable, QK_ERROR_mild); }, QK_ERROR_unrecoverable,
     QMR_ERROR_mild},
    {"OutOfMemory", [] { Fail(QK_ERROR_out_of_memory, QK_ERROR_fatal); }, QK_ERROR_out_of_memory,
     QMR_ERROR_serious},
    {"LibraryError", [] { throw CQDSeriousErrorException(QMR_ERROR_internal_error); },
     QMR_ERROR_internal_error, QMR_ERROR_serious},
    {"StandardException", [] { throw std::bad_alloc(); }, QMR_ERROR_fatal_error, QMR_ERROR_fatal},
    {"WrapperException", [] { throw qmr_unexpected{}; }, QMR_ERROR_fatal_error, QMR_ERROR_fatal},
    {"Abort", [] { std::abort(); }, QK_ERROR_aborted, QMR_ERROR_mild,
     "\nSignal caught 6 : SIGABRT received in QMR Function \n"},
    {"AbortInKernel", [] { InKernel([](void*) { std::abort(); }); }, QK_ERROR_aborted,
     QMR_ERROR_serious, "SIGABRT received in QK_ENTITY_is"},
    {"InterruptOfKernel", [] { InKernel([](void*) { kill(getpid(), SIGABRT); }); },
     QK_ERROR_aborted, QMR_ERROR_serious, "SIGABRT received in QK_ENTITY_is"},
    {"BadAccess", WriteToNull, QMR_ERROR_run_time_error, QMR_ERROR_fatal,
     "11 : sigsegv:memory access violation in QMR Function"},
    {"BadAccessInKernel", [] { InKernel([](void*) { WriteToNull(); }); }, QK_ERROR_aborted,
     QMR_ERROR_serious, "violation in QK_ENTITY_is"},
    {"ArithmeticFault", [] { Strike({.signal = SIGFPE}); }, QK_ERROR_aborted, QMR_ERROR_serious,
     "Signal caught 8"},
    {"StackOverflow", [] { Recurse(0); }, QMR_ERROR_run_time_error, QMR_ERROR_fatal,
     "stack overflow"},
};

class Containment : public Application, public testing::WithParamInterface<Disaster> {
 protected:
  // Makes the call, and expects it to end with the disaster and to leave no trace.
  void ExpectContained(const support::Script& script) {
    const std::string model = TextOf(block);
    const auto session = SessionState();
    // Only errors of this call may be counted, since exactly one is expected.
    raised.clear();
    testing::internal::CaptureStdout();
    const int code = CallExported(script);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(GetParam().printed));
    EXPECT_EQ(code, GetParam().code);
    EXPECT_THAT(raised,
                ElementsAre(IsError("QMR_TEST_call", GetParam().code, GetParam().severity)));
    EXPECT_EQ(TextOf(block), model);
    EXPECT_EQ(SessionState(), session);

    // An ordinary call must work again afterwards and really change the block, which shows that
    // the disaster did not leave the session unusable.
    EXPECT_OK(CallExported({.run = [&] { return Dent(), 0; }, .target = block}));
    EXPECT_NE(TextOf(block), model);
  }

  // Leaves plenty to clean up: a switch, a kernel setting, one dent before the mark and another
  // inside it. A rollback that stopped at the inner mark would leave the first dent in the model.
  int DentAndFail() const {
    const ScopedSwitch close_knots(kCloseKnots, true);
    QK_SESSION_set_check_continuity(QK_LOGICAL_true);
    Dent();
    ScopedMark mark;
    Dent();
    GetParam().happen();
    return QMR_ERROR_no_errors;
  }
};

TEST_P(Containment, EndsTheOperationAndUndoesIt) {
  ExpectContained({.run = [&] { return DentAndFail(); }, .target = block});
}

TEST_P(Containment, EndsTheOperationFromANestedOneInAWorkPartition) {
  MakeMark();
  const auto run = [&] {
    Dent();
    // Only a library error comes back from a nested operation.
    const int code = CallNested({.run = [&] { return DentAndFail(); }, .target = block});
    EXPECT_EQ(code, QMR_ERROR_internal_error);
    // The nested call has turned the exception into a code, so it is thrown again to end the outer
    // operation as well. The other disasters do not get this far.
    return code ? throw CQDSeriousErrorException(code) : code;
  };
  ExpectContained(
      {.run = run, .target = block, .in_work_partition = true, .version = Release(16, 1)});
}

// The names become parts of test names, so each must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(, Containment, testing::ValuesIn(kDisasters),
                         [](const auto& info) { return info.param.name; });

using Protection = Application;

TEST_F(Protection, ErrorsThatTheKernelSurvivesAreTheCallsCode) {
  for (int severity : {QK_ERROR_mild, QK_ERROR_serious}) {
    // The failed kernel call simply returns here and the step goes on to yield 0. Contrast the
    // run-time and unrecoverable codes in the table, which end the operation even when mild.
    EXPECT_OK(CallExported({.run = [&] { return Fail(QK_ERROR_failed, severity), 0; }}));
  }
  EXPECT_THAT(raised, IsEmpty());
}

TEST_F(Protection, TheApplicationsExceptionPassesThroughWithTheWorkUndone) {
  struct Cancelled : CClientEndogenousException {};
  const std::string model = TextOf(block);
  const auto session = SessionState();
  // One dent is made outside the protected call and one inside it, so the exception has to undo
  // both on its way to the caller.
  const auto step = [&] { return Dent(), InKernel([](void*) { throw Cancelled(); }), 0; };
  EXPECT_THROW(CallExported({.run = [&] { return Dent(), ProtectedCall(step); }}), Cancelled);
  EXPECT_EQ(TextOf(block), model);
  EXPECT_EQ(SessionState(), session);
  // The next call raises only what is its own, even when it records nothing.
  EXPECT_EQ(CallExported({.version = 170000}), QMR_ERROR_unsupported_version);
  EXPECT_OK(CallExported({}));
  EXPECT_THAT(raised, IsEmpty());
}

TEST_F(Protection, AProtectedCallRollsBackItsOwnStepAndTheOperationGoesOn) {
  // A fatal kernel error keeps its own code, but a thrown library exception does not: the kFailed
  // it carries comes out as the general kernel run-time error.
  const std::pair<void (*)(), int> cases[] = {
      {[] { Fail(QK_ERROR_failed, QK_ERROR_fatal); }, QK_ERROR_failed},
      {[] { throw CQDSeriousErrorException(kFailed); }, QMR_ERROR_kernel_rte},
      {WriteToNull, QMR_ERROR_run_time_error},
      {[] {
         const QK_DEBUG_fault_t fault{
             .n_times = 1, .code = QK_ERROR_failed, .severity = QK_ERROR_serious};
         QK_DEBUG_inject_fault(&fault);
         QK_EDGE_repair(0, nullptr, nullptr, nullptr);
       },
       QMR_ERROR_kernel_rte}};
  const auto run = [&] {
    for (const auto& [happen, code] : cases) {
      Dent();
      // The text is taken after the first dent, so the rollback must stop there: only the dent
      // made within the protected call may vanish.
      const std::string model = TextOf(block);
      EXPECT_EQ(ProtectedCall([&] { return Dent(), happen(), 0; }), code);
      EXPECT_EQ(TextOf(block), model);
      EXPECT_EQ(LastErrorCode(), 0);
      // Depth 0 is the frame of the operation itself, so the protected call has given up its own.
      EXPECT_EQ(ProtectedDepth(), 0);
    }
    const std::string model = TextOf(block);
    EXPECT_EQ(ProtectedCall([&] { return Dent(), QK_ERROR_failed; }), QK_ERROR_failed);
    EXPECT_NE(TextOf(block), model) << "a plain code is not rolled back";
    return QMR_ERROR_no_errors;
  };
  EXPECT_OK(CallExported({.run = run}));
}

// Outside a protected call, a kernel repair that fails seriously ends the whole operation.
TEST_F(Protection, ASeriousFailureOfAKernelRepairUndoesTheOperation) {
  const std::string model = TextOf(block);
  const auto session = SessionState();
  const auto repair = [&] {
    Dent();
    // Naming the function confines the strike to the repair. The code alone would not tell a plain
    // return from an ended operation; the raised serious error and the undone dent do.
    const QK_DEBUG_fault_t fault{.function = "QK_FACE_repair",
                                 .n_times = 1,
                                 .code = QK_ERROR_failed,
                                 .severity = QK_ERROR_serious};
    QK_DEBUG_inject_fault(&fault);
    const QK_FACE_repair_o_t options = QK_FACE_repair_o_default();
    QK_TOPOL_track_r_t tracking{};
    return QK_FACE_repair(support::FacesOf(block).at(0), &options, &tracking);
  };
  EXPECT_EQ(CallExported({.run = repair, .target = block}), QK_ERROR_failed);
  EXPECT_THAT(raised, ElementsAre(IsError("QMR_TEST_call", QK_ERROR_failed, QMR_ERROR_serious)));
  EXPECT_EQ(TextOf(block), model);
  EXPECT_EQ(SessionState(), session);

  EXPECT_OK(CallExported({.run = [&] { return Dent(), 0; }, .target = block}));
  EXPECT_NE(TextOf(block), model);
}

TEST_F(Protection, LackOfMemoryPassesInnerFramesAndCatchAlls) {
  const auto starve = [] {
    try {
      Fail(QK_ERROR_out_of_memory, QK_ERROR_serious);
    } catch (...) {
      // The jump travels as an exception, so a handler for everything catches it too. Without this
      // line the step would report success and the lack of memory would be lost.
      RethrowIfJump();
    }
    return QMR_ERROR_no_errors;
  };
  // The outermost step discards the result of the protected calls and returns 0, so the code can
  // only arrive by passing both frames. A depth of -1 then shows that no frame is left.
  EXPECT_EQ(CallExported(
                {.run = [&] { return ProtectedCall([&] { return ProtectedCall(starve); }), 0; }}),
            QK_ERROR_out_of_memory);
  EXPECT_EQ(ProtectedDepth(), -1);
}

// The step itself returns 0 after the exception is swallowed, so the failure must have been
// remembered outside the exception for the operation to end with it.
TEST_F(Protection, AJumpDroppedByADestructorStillFailsTheOperation) {
  EXPECT_EQ(
      CallExported(
          {.run = [] { return DropExceptions([] { Fail(QK_ERROR_failed, QK_ERROR_fatal); }), 0; }}),
      QK_ERROR_failed);
}

TEST_F(Protection, ASeventhFrameIsRefused) {
  int deepest = 0;
  std::function<int()> descend = [&] {
    // The depth is noted before each further descent, so the variable ends at the last frame that
    // was granted. Frames count from 0, which makes that one less than the limit.
    return deepest = ProtectedDepth(), CallNested({.run = descend});
  };
  EXPECT_EQ(CallExported({.run = descend}), QMR_ERROR_fatal_error);
  EXPECT_EQ(deepest, kMaxProtectedFrames - 1);
}

TEST_F(Protection, ASignalOutsideTheExecuteStepEndsTheOperationsItJumpsOver) {
  const auto session = SessionState();
  const support::Script script;
  const auto fault_with_operation = [&] {
    // The jump leaves this operation open behind it, so the enclosing call has to end it;
    // otherwise the session state would differ at the end.
    const support::ScriptedOperation abandoned(script, /*nested=*/true);
    return WriteToNull(), 0;
  };
  EXPECT_EQ(ExportedCall("QMR_TEST_call", fault_with_operation), QMR_ERROR_run_time_error);
  EXPECT_EQ(CallExported({.run = fault_with_operation}), QMR_ERROR_run_time_error);
  EXPECT_EQ(SessionState(), session);
}

TEST_F(Protection, AFaultOnAFittingThreadFailsItsTaskAlone) {
  const auto run = [] {
    // Starting from true means that only the contained task can report the failure. The thread is
    // joined before the flag is read, and the calling thread's own last error must still be 0.
    bool finished = true;
    std::thread([&] { finished = RunContainedTask([] { WriteToNull(); }); }).join();
    return finished ? kFailed : LastErrorCode();
  };
  EXPECT_OK(CallExported({.run = run}));
}

// Whichever kernel call fails, the call succeeds or leaves the model as it was, and nothing is
// left.
TEST_F(Protection, SurvivesAFailureOfEachKernelCallInTurn) {
  MakeMark();
  const std::vector<Tag> edges = support::EdgesOf(block);
  Tag attdef = kNullTag;
  const int field = QK_ATTRIB_field_integer, owner = QK_CLASS_edge;
  const QK_ATTDEF_sf_t form{"NOTE", QK_ATTRIB_class_multiple, 1, &owner, 1, &field};
  ASSERT_OK(QK_ATTDEF_create(&form, &attdef));
  const auto annotate = [&] {
    ScopedMark mark;
    // Two edges are annotated, so a failure at the second leaves a half-done change that has to be
    // undone.
    for (Tag attrib; Tag edge : std::span(edges).first(2))
      QK_ATTRIB_create_empty(edge, attdef, &attrib);
    return mark.Keep(), 0;
  };
  ASSERT_OK(CallExported({}));

  for (int code : {QK_ERROR_failed, QK_ERROR_out_of_memory}) {
    // Each round lets n kernel calls pass and strikes the next. If the call makes 10 of them,
    // rounds 0 to 9 score a hit, and round 10 scores none and ends the loop.
    for (int n = 0, hits = 1; hits > 0; ++n) {
      SCOPED_TRACE(testing::Message() << "code " << code << " in call " << n);
      const std::string model = TextOf(block);
      const auto session = SessionState();
      const QK_DEBUG_fault_t fault{
          .n_calls_before = n, .n_times = 1, .code = code, .severity = QK_ERROR_fatal};
      QK_DEBUG_inject_fault(&fault);
      const int result =
          CallExported({.run = annotate, .target = block, .in_work_partition = true});
      hits = Counts().n_hits;
      // The fault is lifted before the checks because they call the kernel too, but only after the
      // hits have been read.
      QK_DEBUG_inject_fault(nullptr);
      // The model must be unchanged exactly when the call failed. Success always shows in the
      // text, because the definition allows several notes on one edge and every round adds more.
      ASSERT_EQ(TextOf(block) == model, result != QMR_ERROR_no_errors) << result;
      ASSERT_EQ(SessionState(), session);
      // The work partition must have handed the block back, whether or not the call succeeded.
      ASSERT_EQ(support::Ask(QK_ENTITY_ask_partition, block), CurrentPartition());
    }
  }
}

}  // namespace
}  // namespace qmr
