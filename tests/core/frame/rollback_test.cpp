/*
 * Checks where a call does its work, what it undoes, and that partitions, marks and settings are
 * afterwards as the caller left them. Most tests give the partition a history with MakeMark, run a
 * lambda through CallExported, and compare TextOf or SessionState from before and after. Faults
 * injected into the kernel play bodies that refuse to move and marks that are refused. Tests that
 * use ScopedMark or the handler outside a call open a ScopedOperation first. SessionState counts
 * marks and partitions, so it has to be taken once the setup is finished.
 */
#include "core/frame/rollback.h"

#include <array>
#include <random>

#include "tests/core/frame/session_fixture.h"

namespace qmr {
namespace {

using support::Ask;
using testing::ElementsAre;
using Rollback = Application;

TEST_F(Rollback, ABodyWithAHistoryVisitsAWorkPartitionAndComesBack) {
  const std::string before = TextOf(block);
  const QK_PMARK_t older = MakeMark();
  const QK_PARTITION_t home = CurrentPartition();
  // Set before SessionState is read, so that the comparison covers choices of the caller's own.
  QK_BB_set_status(QK_BB_session, QK_BB_status_on);
  QK_SESSION_set_check_arguments(QK_LOGICAL_false);
  const auto session = SessionState();

  Tag made = kNullTag;
  const auto run = [&] {
    EXPECT_NE(CurrentPartition(), home);
    EXPECT_EQ(Ask(QK_ENTITY_ask_partition, block), CurrentPartition());
    EXPECT_TRUE(CurrentRollbackHandler().InWorkPartition());
    // Made while the work partition is current, this body still has to end up in the home
    // partition next to the block.
    made = support::MakeBlock(1);
    // The nested call asks for a work partition too, but has to share the one that is open: home
    // and that one make 2. A third would turn into kFailed and fail the outer call.
    const auto nested = [&] { return Counts().n_partitions == 2 ? 0 : kFailed; };
    return Dent(), CallNested({.run = nested, .target = block, .in_work_partition = true});
  };
  EXPECT_OK(CallExported({.run = run, .target = block, .in_work_partition = true}));
  EXPECT_EQ(SessionState(), session);
  EXPECT_THAT(Ask(QK_PARTITION_ask_bodies, home), ElementsAre(block, made));
  EXPECT_NE(TextOf(block), before);

  // The mark was made at home, yet going back to it has to undo a change that was made in another
  // partition.
  ASSERT_OK(QK_PMARK_goto(older));
  EXPECT_EQ(TextOf(block), before);
}

TEST_F(Rollback, APartitionWithoutHistoryIsWorkedInAsItIs) {
  const QK_PARTITION_t home = CurrentPartition();
  QK_PARTITION_t elsewhere = 0;
  QK_PARTITION_create_empty(&elsewhere);
  // The block stays in home while another partition is current, so the call has to switch to the
  // block's partition and back again.
  QK_PARTITION_set_current(elsewhere);
  const auto run = [&] {
    EXPECT_EQ(CurrentPartition(), home);
    // With no marks to protect, home itself becomes scratch for the length of the call, and is
    // standard again afterwards.
    EXPECT_EQ(Ask(QK_PARTITION_ask_type, home), QK_PARTITION_type_scratch);
    return QMR_ERROR_no_errors;
  };
  EXPECT_OK(CallExported({.run = run, .target = block, .in_work_partition = true}));
  EXPECT_EQ(CurrentPartition(), elsewhere);
  EXPECT_EQ(Ask(QK_PARTITION_ask_type, home), QK_PARTITION_type_standard);
}

// Only a type the call gave is put back: a partition with a history was never made a work one.
TEST_F(Rollback, APartitionWithHistoryKeepsItsTypeUntouched) {
  MakeMark();
  int n_settings = 0;
  QK_DEBUG_fault_t counter = QK_DEBUG_fault_default();
  counter.function = "QK_PARTITION_set_type";
  counter.n_times = -1;
  // The lambda captures nothing, so it reaches the counter through context. The counter is a
  // local, which is why the fault is taken off before the test ends.
  counter.callback = [](void* n) { ++*static_cast<int*>(n); };
  counter.context = &n_settings;
  QK_DEBUG_inject_fault(&counter);
  EXPECT_OK(CallExported({.run = [] { return QMR_ERROR_no_errors; }, .target = block}));
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(n_settings, 0);
  EXPECT_EQ(Ask(QK_PARTITION_ask_type, CurrentPartition()), QK_PARTITION_type_standard);
}

// Lets the given number of moves between partitions through and refuses those that follow, without
// limit. With 0 the body cannot leave home; with 1 it gets into the work partition but not back.
void RefuseMoves(int n_calls_before) {
  const QK_DEBUG_fault_t fault{"QK_BODY_change_partition",
                               n_calls_before,
                               -1,
                               nullptr,
                               nullptr,
                               0,
                               QK_ERROR_failed,
                               QK_ERROR_mild};
  QK_DEBUG_inject_fault(&fault);
}

TEST_F(Rollback, ABodyThatCannotLeaveIsWorkedOnAtHome) {
  MakeMark();
  const QK_PARTITION_t home = CurrentPartition();
  const auto session = SessionState();
  RefuseMoves(0);
  // The refused move must not fail the call: run returns 0 if it finds itself at home, and kFailed
  // otherwise.
  EXPECT_OK(CallExported({.run = [&] { return CurrentPartition() == home ? 0 : kFailed; },
                          .target = block,
                          .in_work_partition = true}));
  EXPECT_EQ(SessionState(), session);
}

TEST_F(Rollback, ABodyThatCannotComeBackKeepsItsPartition) {
  MakeMark();
  const QK_PARTITION_t home = CurrentPartition();
  RefuseMoves(1);
  // The way in uses up the one move let through, so the return is refused. The body has to survive
  // that, and the failure is raised as a serious kernel error.
  CallExported({.target = block, .in_work_partition = true});
  EXPECT_TRUE(support::IsAlive(block));
  EXPECT_EQ(CurrentPartition(), home);
  EXPECT_THAT(raised,
              ElementsAre(IsError("QMR_TEST_call", QMR_ERROR_kernel_serious, QMR_ERROR_serious)));
}

// An operation on two bodies, such as sewing.
class OnTwoBodies : public QIM_API {
 public:
  explicit OnTwoBodies(std::array<Tag, 2> bodies) : QIM_API(false, true), bodies_(bodies) {}

 private:
  int Run() override { return QMR_ERROR_no_errors; }
  // Both bodies go in one request, so when the second is refused the handler has the first to
  // bring back.
  bool MoveBodiesToWorkPartition() override {
    return GetRollbackHandler().MoveBodiesToWorkPartition(bodies_);
  }
  Tag TargetEntity() const override { return bodies_[0]; }

  std::array<Tag, 2> bodies_;
};

TEST_F(Rollback, ABodyThatCannotGoBackAtOnceIsBroughtHomeAtTheEnd) {
  const Tag other = support::MakeBlock(0.02);
  MakeMark();
  const QK_PARTITION_t home = CurrentPartition();
  const auto session = SessionState();
  // The first body goes in; the second does not, and the first cannot come back at once.
  const QK_DEBUG_fault_t fault{
      "QK_BODY_change_partition", 1, 2, nullptr, nullptr, 0, QK_ERROR_failed, QK_ERROR_mild};
  // Counted out: move 1 takes block in, move 2 refuses other, move 3 refuses to bring block back,
  // and move 4, at the end of the call, goes through.
  QK_DEBUG_inject_fault(&fault);
  EXPECT_OK(ExportedCall("QMR_TEST_call", [&] {
    OnTwoBodies operation({block, other});
    return operation.Conclude([&] { return operation.Execute(); });
  }));
  EXPECT_THAT(Ask(QK_PARTITION_ask_bodies, home), testing::UnorderedElementsAre(block, other));
  EXPECT_EQ(SessionState(), session);
}

TEST_F(Rollback, ASharedMarkMustBeTheLastAndIsAdvanced) {
  // Making the second mark is what turns this one stale: it is still a mark of the partition, but
  // no longer the last.
  const QK_PMARK_t stale = MakeMark();
  const QK_PMARK_t shared = MakeMark();
  const auto call_with = [&](QK_PMARK_t mark, Tag target) {
    const auto run = [&] {
      // Thirty rounds of two marks make 60 in one call, and the count taken afterwards must show
      // none of them left.
      for (int i = 0; i < 30; ++i) {
        ScopedMark outer, inner;
        Dent();
        outer.Keep(), inner.Keep();
      }
      return QMR_ERROR_no_errors;
    };
    return CallExported({.run = run, .target = target, .shared_pmark = mark});
  };
  EXPECT_EQ(call_with(stale, block), QMR_ERROR_unsuitable_pmark);
  EXPECT_EQ(call_with(Ask(QK_PARTITION_ask_initial_pmark, CurrentPartition()), block),
            QMR_ERROR_unsuitable_pmark);
  EXPECT_EQ(call_with(block, block), QMR_ERROR_wrong_entity);
  EXPECT_EQ(call_with(shared, kNullTag), QMR_ERROR_unsuitable_entity);

  const int n_marks = Counts().n_pmarks;
  EXPECT_OK(call_with(shared, block));
  EXPECT_EQ(Counts().n_pmarks, n_marks);
  const std::string finished = TextOf(block);
  // This change comes after the call, so going to the shared mark must drop it and still keep what
  // the call did. That shows the mark now stands at the end of the call.
  Dent();
  ASSERT_OK(QK_PMARK_goto(shared));
  EXPECT_EQ(TextOf(block), finished);
}

// Worked on in a work partition, the body leaves the shared mark behind: it still marks the state
// before the call.
TEST_F(Rollback, ASharedMarkOfAPartitionWithHistoryIsNotAdvanced) {
  MakeMark();
  const QK_PMARK_t shared = MakeMark();
  const std::string before = TextOf(block);
  const auto run = [&] { return Dent(), QMR_ERROR_no_errors; };
  EXPECT_OK(CallExported(
      {.run = run, .target = block, .in_work_partition = true, .shared_pmark = shared}));
  EXPECT_NE(TextOf(block), before);
  ASSERT_OK(QK_PMARK_goto(shared));
  EXPECT_EQ(TextOf(block), before);
}

TEST_F(Rollback, AReleasedMarkDoesNotMoveTheOneBeforeIt) {
  const support::ScopedOperation operation;
  const std::string before = TextOf(block);
  {
    ScopedMark outer;
    {
      ScopedMark inner;
      // The outer mark is rolled back while inner, made after it, is still open, so inner ends
      // when its own state has already been undone.
      outer.RollBack();
    }
    // Must be undone when outer ends without being kept. Had the end of inner, or of next, moved
    // the outer mark past this point, the change would stay.
    Dent();
    ScopedMark next;
    next.Keep();
  }
  EXPECT_EQ(TextOf(block), before);
}

TEST_F(Rollback, RefusedMarksCountTowardsCompaction) {
  MakeMark();
  const support::ScopedOperation operation;
  QIM_RollbackHandler& handler = CurrentRollbackHandler();
  const int before = Counts().n_pmarks;
  QK_PMARK_t first = kNoMark;
  ASSERT_TRUE(handler.MakeRollbackMark(first, true));
  // MakeMark gave the partition a history, so the first request makes two marks and not one.
  ASSERT_EQ(Counts().n_pmarks, before + 2);  // With the mark that parts off the history.

  QK_DEBUG_fault_t refusal = QK_DEBUG_fault_default();
  refusal.function = "QK_PARTITION_make_pmark";
  refusal.n_times = 100;
  refusal.code = QK_ERROR_failed;
  QK_DEBUG_inject_fault(&refusal);
  // Refused requests leave no mark behind but still have to be counted. The loop asks exactly as
  // often as the fault refuses.
  for (int i = 0; i < refusal.n_times; ++i) {
    QK_PMARK_t refused = kNoMark;
    EXPECT_FALSE(handler.MakeRollbackMark(refused, true));
  }
  QK_DEBUG_inject_fault(nullptr);

  // Back at the oldest after as many asked for as a compaction waits for: the mark becomes the one
  // that parts off the history, and the one before it goes.
  EXPECT_TRUE(handler.ReleaseRollbackMarks(first, false));
  EXPECT_EQ(Counts().n_pmarks, before + 1);
}

// Steps nest at random, and each is kept or undone.
TEST_F(Rollback, NestedStepsUndoExactlyTheirOwnWorkWithFewMarks) {
  MakeMark();
  const support::ScopedOperation operation;
  // A fixed seed, so that a failure comes back with the same steps.
  std::mt19937 random(1);
  int most_marks = 0;
  const std::function<void(int)> step = [&](int depth) {
    const double before = support::PositionOf(corner).x;
    const bool keep = random() % 2;
    {
      ScopedMark mark;
      Dent();
      // Up to three steps inside each one down to depth 4, so at most five of these marks are open
      // at a time.
      for (int n = depth < 4 ? random() % 4 : 0; n > 0; --n) step(depth + 1);
      most_marks = std::max(most_marks, Counts().n_pmarks);
      mark.KeepIf(keep);
    }
    // Steps move the block in one direction, so a kept one cannot land on the old position by
    // chance. An undone step takes the kept steps inside it along, hence the exact comparison.
    ASSERT_EQ(support::PositionOf(corner).x == before, !keep);
  };
  for (int i = 0; i < 500; ++i) step(0);
  // Far more than 60 marks are asked for over the 500 rounds, so the bound fails if finished steps
  // leave theirs behind.
  EXPECT_LT(most_marks, 60);
}

}  // namespace
}  // namespace qmr
