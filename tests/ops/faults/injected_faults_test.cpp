// Every operation that changes a model, with a fatal error or a lack of memory in one kernel call
// after another. Each run either fails and leaves the caller's model exactly as it was, or succeeds
// with bodies no worse than before; either way it leaves no mark, partition or kernel array behind,
// and the next call works.
#include <gmock/gmock.h>

#include <functional>
#include <numeric>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/ops/faults/model_changes.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

// Each operation and kind of fault is tried on the first calls one by one, and then on this many
// more, spread evenly over the rest.
constexpr long kFirstCalls = 3;
constexpr long kSpreadRuns = 1000;

struct Operation {
  const char* name;
  std::function<Tags()> make;  // the caller's damaged model
  // Runs on the model; fills the bodies that it leaves for the caller to judge.
  std::function<int(const Tags& model, Tags& results)> run;
};

Tags MakeDentedBlock() {
  const Tag block = MakeBlock(0.01);
  ShiftVertex(VerticesOf(block)[0], {2e-6, 0, 0});
  return {block};
}

Tags MakeDentedRectangle() {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  ShiftVertex(VerticesOf(sheet)[0], {2e-6, 0, 0});
  return {sheet};
}

Tags MakeLooseFaces() {
  const Tags sheets = TakeApart(MakeBlock(0.01));
  Scatter(sheets, 2e-6);
  return sheets;
}

Tags MakeBlockWithShortEdge() {
  const Tag block = MakeBlock(0.01);
  CutShortEdge(EdgesOf(block)[0], 2e-6);
  return {block};
}

Tags MakeTolerantCylinder() {
  const Tag cylinder = MakeCylinder(0.005, 0.01);
  for (const Tag edge : EdgesOf(cylinder)) ForcePrecision(edge, 1e-5);
  return {cylinder};
}

Tags MakeFlatSpline() {
  return {SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}}, {{0.01, 0, 0}, {0.01, 0.01, 0}}}))};
}

// Each face on a B-surface of its plane, and one corner out of place.
Tags MakeSplineBlock() {
  const Tag block = MakeBlock(0.01);
  for (const Tag face : FacesOf(block)) {
    Tag plane = QK_ENTITY_null, bsurf = QK_ENTITY_null;
    QK_LOGICAL_t sense = QK_LOGICAL_true;
    QK_UVBOX_t box{};
    EXPECT_OK(QK_FACE_ask_oriented_surf(face, &plane, &sense));
    EXPECT_OK(QK_FACE_find_uvbox(face, &box));
    const QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
    int accuracy = 0, level = 0;
    double deviation = 0;
    EXPECT_OK(QK_SURF_make_bsurf_2(plane, box, &options, &accuracy, &bsurf, &deviation, &level));
    SwapSurface(face, bsurf, sense);
  }
  ShiftVertex(VerticesOf(block)[0], {2e-6, 0, 0});
  return {block};
}

// A block with a hole whose side is to be split at its seam, and one corner out of place.
Tags MakeDentedDrilledBlock() {
  const Tag block = MakeDrilledBlock(0.01, 0.002);
  ShiftVertex(VerticesOf(block)[0], {2e-6, 0, 0});
  return {block};
}

const Operation kOperations[] = {
    {"Clean", MakeDentedBlock, Clean},
    {"CleanSheet", MakeDentedRectangle, CleanSheet},
    {"HealAndSew", MakeLooseFaces, HealAndSew},
    {"RemoveSmallEntity", MakeBlockWithShortEdge, RemoveSmallEntity},
    {"SimplifyGeom", MakeFlatSpline, SimplifyGeom},
    {"HealEdges", MakeTolerantCylinder, HealEdges},
    {"Optimise", MakeSplineBlock, Optimise},
    {"OutputPreprocess", MakeDentedDrilledBlock, OutputPreprocess},
};

struct Fault {
  const char* name;
  QK_ERROR_code_t code;
  int severity;
};

const Fault kFaults[] = {{"Fatal", QK_ERROR_internal, QK_ERROR_fatal},
                         {"OutOfMemory", QK_ERROR_out_of_memory, QK_ERROR_serious}};

QK_DEBUG_counts_t Counts() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  return counts;
}

std::size_t FaultCount(const Tags& bodies) {
  return std::accumulate(bodies.begin(), bodies.end(), std::size_t{0},
                         [](std::size_t sum, Tag body) { return sum + FaultsOf(body).size(); });
}

std::vector<int> FaultsOfAll(const Tags& bodies) {
  std::vector<int> faults;
  for (const Tag body : bodies) std::ranges::copy(FaultsOf(body), std::back_inserter(faults));
  return faults;
}

// What a failed call must leave exactly as it was, and a successful one too but for the model.
struct Leftovers {
  int n_blocks, n_chains, n_partitions, n_pmarks;
  bool operator==(const Leftovers&) const = default;
};

Leftovers LeftoversNow() {
  const QK_DEBUG_counts_t counts = Counts();
  return {counts.n_blocks, counts.n_chains, counts.n_partitions, counts.n_pmarks};
}

void PrintTo(const Leftovers& left, std::ostream* os) {
  *os << left.n_blocks << " blocks, " << left.n_chains << " chains, " << left.n_partitions
      << " partitions, " << left.n_pmarks << " marks";
}

class InjectedFaults : public testing::TestWithParam<std::tuple<Operation, Fault>> {
 protected:
  const Operation& operation() const { return std::get<0>(GetParam()); }
  const Fault& fault() const { return std::get<1>(GetParam()); }

  // A session of its own for each run, so that a run that succeeds leaves nothing to the next.
  static void Restart() {
    QK_SESSION_stop();
    ASSERT_EQ(QK_SESSION_start(nullptr), QK_ERROR_none);
  }

  // The number of kernel calls that the operation makes when nothing goes wrong, and its code.
  std::pair<long, int> Baseline() {
    Restart();
    const Tags model = operation().make();
    Tags results;
    const long before = Counts().n_calls;
    const int code = operation().run(model, results);
    return {Counts().n_calls - before, code};
  }

  void RunHitAt(long n_calls_before, int baseline_code) {
    SCOPED_TRACE(testing::Message() << "the fault hits kernel call " << n_calls_before + 1);
    Restart();
    const Tags model = operation().make();
    const std::string text = TextOf(model);
    const std::size_t faults = FaultCount(model);
    const int n_entities = Counts().n_entities;
    const Leftovers left = LeftoversNow();

    QK_DEBUG_fault_t injected = QK_DEBUG_fault_default();
    injected.n_calls_before = static_cast<int>(n_calls_before);
    injected.code = fault().code;
    injected.severity = fault().severity;
    QK_DEBUG_inject_fault(&injected);
    Tags results;
    const int code = operation().run(model, results);
    const bool hit = Counts().n_hits > 0;
    QK_DEBUG_inject_fault(nullptr);

    EXPECT_EQ(LeftoversNow(), left);
    if (code != QMR_ERROR_no_errors) {
      EXPECT_TRUE(hit) << "failed with " << code << " though no fault struck";
      EXPECT_EQ(TextOf(model), text) << "failed with " << code << " and changed the model";
      EXPECT_EQ(Counts().n_entities, n_entities);
    } else {
      EXPECT_LE(FaultCount(results), faults) << testing::PrintToString(FaultsOfAll(results));
    }

    Tags again;
    EXPECT_EQ(operation().run(operation().make(), again), baseline_code)
        << "the next call, after " << code;
  }
};

TEST_P(InjectedFaults, FailCleanlyOrSucceedNoWorse) {
  const auto [n_calls, baseline_code] = Baseline();
  ASSERT_GT(n_calls, 0);
  const long stride = std::max(1L, (n_calls - kFirstCalls) / kSpreadRuns);
  for (long n = 0; n < n_calls && !HasFatalFailure(); n += n < kFirstCalls ? 1 : stride)
    RunHitAt(n, baseline_code);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, InjectedFaults,
                         testing::Combine(testing::ValuesIn(kOperations),
                                          testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace support
