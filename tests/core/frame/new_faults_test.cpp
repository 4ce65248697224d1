// A top-level call that succeeds leaves no body with a kernel-check fault that it did not have:
// work that would is undone, and the call refused.
#include "core/frame/operation.h"

#include "tests/core/frame/session_fixture.h"

namespace qmr {
namespace {

using support::ShiftVertex;
using support::VerticesOf;
using testing::ElementsAre;
using testing::IsEmpty;

using NewFaults = Application;

// Counts the kernel's checks of bodies from now on; the calls themselves go through.
void CountChecks() {
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_BODY_check";
  fault.n_times = -1;
  QK_DEBUG_inject_fault(&fault);
}

int ChecksCounted() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  QK_DEBUG_inject_fault(nullptr);
  return counts.n_hits;
}

TEST_F(NewFaults, WorkThatLeavesANewFaultIsUndoneAndTheCallRefused) {
  const Tag other_corner = VerticesOf(block)[7];
  struct Case {
    const char* name;
    bool faulty_before, in_work_partition;
  };
  for (const Case& c : {Case{"sound, here", false, false}, Case{"sound, elsewhere", false, true},
                        Case{"faulty, here", true, false}, Case{"faulty, elsewhere", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.faulty_before) ShiftVertex(corner, {1e-4, 0, 0});
    MakeMark();  // A history, so that a work partition is opened when one is asked for.
    const std::string model = TextOf(block);
    const auto session = SessionState();
    const int n_entities = Counts().n_entities;
    raised.clear();
    const auto run = [&] { return ShiftVertex(other_corner, {0, 1e-4, 0}), QMR_ERROR_no_errors; };
    EXPECT_EQ(CallExported({.run = run, .target = block, .in_work_partition = c.in_work_partition}),
              kWorkLeftNewFaults);
    EXPECT_THAT(raised, ElementsAre(IsError("QMR_TEST_call", kWorkLeftNewFaults, QMR_ERROR_mild)));
    EXPECT_EQ(TextOf(block), model);
    EXPECT_EQ(SessionState(), session);
    EXPECT_EQ(Counts().n_entities, n_entities);
  }
}

// The body as it was is looked at only when the body as it is has faults.
TEST_F(NewFaults, WorkThatLeavesNoNewFaultStandsAndCostsOneCheckIfAny) {
  struct Case {
    const char* name;
    bool faulty_before;
    std::function<void(Tag block)> work;
    int n_checks;
  };
  const Case cases[] = {
      {"no change", false, [](Tag) {}, 0},
      {"a sound change", false, [](Tag body) { support::Translate(body, 1e-4); }, 1},
      {"the old faults moved along", true, [](Tag body) { support::Translate(body, 1e-4); }, 2},
      {"an old fault made no worse", true,
       [](Tag body) {
         ShiftVertex(VerticesOf(body)[0], {-1e-4, 0, 0});
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tag body = support::MakeBlock(0.01);
    if (c.faulty_before) ShiftVertex(VerticesOf(body)[0], {2e-4, 0, 0});
    const std::vector<int> faults = support::FaultsOf(body);
    CountChecks();
    const auto run = [&] { return c.work(body), QMR_ERROR_no_errors; };
    EXPECT_OK(CallExported({.run = run, .target = body}));
    EXPECT_EQ(ChecksCounted(), c.n_checks);
    EXPECT_EQ(support::FaultsOf(body).size(), faults.size());
  }
  EXPECT_THAT(raised, IsEmpty());
}

TEST_F(NewFaults, BodiesMadeOrDeletedAreWeighedTogether) {
  const auto replace_block = [&](bool dent_the_copy) {
    return [&, dent_the_copy] {
      const Tag copy = support::Ask(QK_ENTITY_copy, block);
      if (dent_the_copy) ShiftVertex(VerticesOf(copy)[0], {1e-4, 0, 0});
      EXPECT_OK(QK_ENTITY_delete(1, &block));
      return QMR_ERROR_no_errors;
    };
  };
  const std::string model = TextOf(block);
  const int n_entities = Counts().n_entities;
  EXPECT_EQ(CallExported({.run = replace_block(true), .target = block}), kWorkLeftNewFaults);
  EXPECT_EQ(TextOf(block), model);
  EXPECT_EQ(Counts().n_entities, n_entities);

  EXPECT_OK(CallExported({.run = replace_block(false), .target = block}));
  EXPECT_FALSE(support::IsAlive(block));
}

// A nested operation is part of its caller's work, which is judged as a whole when it returns.
TEST_F(NewFaults, OnlyTheOutermostOperationIsJudged) {
  const auto dent = [&] { return ShiftVertex(corner, {1e-4, 0, 0}), QMR_ERROR_no_errors; };
  const auto mend = [&] {
    EXPECT_OK(CallNested({.run = dent, .target = block}));
    EXPECT_THAT(support::FaultsOf(block), testing::Not(IsEmpty()));
    return ShiftVertex(corner, {-1e-4, 0, 0}), QMR_ERROR_no_errors;
  };
  EXPECT_OK(CallExported({.run = mend, .target = block}));
  EXPECT_THAT(support::FaultsOf(block), IsEmpty());

  const std::string model = TextOf(block);
  const auto leave = [&] { return CallNested({.run = dent, .target = block}); };
  EXPECT_EQ(CallExported({.run = leave, .target = block}), kWorkLeftNewFaults);
  EXPECT_EQ(TextOf(block), model);
}

}  // namespace
}  // namespace qmr
