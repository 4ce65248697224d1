// An operation that succeeds leaves each body with no kernel-check fault that it did not have;
// otherwise it fails and leaves the model as it was. Here a step of each operation is made to
// leave a fault: the first kernel call of its work moves a vertex out of place.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "tests/ops/faults/model_changes.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using Call = int (*)(const Tags& model, Tags& results);

QK_DEBUG_counts_t Counts() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  return counts;
}

std::map<int, int> StatesOf(const Tags& bodies) {
  std::map<int, int> states;
  for (const Tag body : bodies) {
    if (!IsAlive(body)) continue;
    for (const int state : FaultsOf(body)) ++states[state];
  }
  return states;
}

// Whether some state has more faults in `after` than in `before`.
bool MoreOfSomeState(const std::map<int, int>& after, const std::map<int, int>& before) {
  return std::ranges::any_of(after, [&](const auto& entry) {
    const auto was = before.find(entry.first);
    return entry.second > (was == before.end() ? 0 : was->second);
  });
}

// The work of a top-level call begins once its opening mark is made; the first kernel call after
// that moves the vertex.
void DamageWhenWorkBegins(Tag vertex) {
  static Tag doomed;
  doomed = vertex;
  QK_DEBUG_fault_t begins = QK_DEBUG_fault_default();
  begins.function = "QK_PARTITION_make_pmark";
  begins.callback = [](void*) {
    QK_DEBUG_fault_t damage = QK_DEBUG_fault_default();
    damage.callback = [](void*) { ShiftVertex(doomed, {1e-4, 0, 0}); };
    QK_DEBUG_inject_fault(&damage);
  };
  QK_DEBUG_inject_fault(&begins);
}

// The kinds of the general records in the library's report, and the int lists of each; -1 stands
// for a record of another type.
std::vector<std::pair<int, std::vector<int>>> LibraryReport() {
  int handle = QK_REPORT_null;
  EXPECT_OK(QMR_REPORT_identify(&handle));
  QK_REPORT_r_t report{};
  EXPECT_OK(QK_REPORT_ask(handle, &report));
  std::vector<std::pair<int, std::vector<int>>> records;
  for (int i = 0; i < report.n_records; ++i) {
    const QK_REPORT_record_t& record = report.records[i];
    if (record.type != QK_REPORT_record_general) {
      records.emplace_back(-1, std::vector<int>{});
      continue;
    }
    const auto& data = *static_cast<const QK_REPORT_general_t*>(record.data);
    std::vector<int> ints;
    for (int j = 0; j < data.n_int_lists; ++j)
      ints.insert(ints.end(), data.int_lists[j].values,
                  data.int_lists[j].values + data.int_lists[j].count);
    records.emplace_back(data.kind, ints);
  }
  EXPECT_OK(QK_REPORT_r_f(&report));
  return records;
}

struct Operation {
  const char* name;
  std::function<Tags()> make;  // Sound bodies.
  Call call;
  bool puts_the_vertex_back;  // Its later steps mend what the first one did.
};

const Operation kOperations[] = {
    {"Clean", [] { return Tags{MakeBlock(0.01)}; }, Clean, true},
    {"CleanSheet", [] { return Tags{MakeRectangle(0.01, 0.01)}; }, CleanSheet, false},
    {"HealAndSew", [] { return TakeApart(MakeBlock(0.01)); }, HealAndSew, false},
    {"RemoveSmallEntity", [] { return Tags{MakeBlock(0.01)}; }, RemoveSmallEntity, false},
    {"SimplifyGeom",
     [] {
       return Tags{SheetOn(
           MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}}, {{0.01, 0, 0}, {0.01, 0.01, 0}}}))};
     },
     SimplifyGeom, false},
    {"HealEdges", [] { return Tags{MakeBlock(0.01)}; }, HealEdges, true},
    {"Optimise", [] { return Tags{MakeBlock(0.01)}; }, Optimise, true},
    {"OutputPreprocess", [] { return Tags{MakeDrilledBlock(0.01, 0.002)}; }, OutputPreprocess,
     false},
};

class NewFaults : public testing::TestWithParam<Operation> {};

TEST_P(NewFaults, AStepThatLeavesOneUndoesTheCallUnlessALaterStepMendsIt) {
  const Tags model = GetParam().make();
  ASSERT_THAT(StatesOf(model), testing::IsEmpty());
  const std::string text = TextOf(model);
  const QK_DEBUG_counts_t counts = Counts();

  DamageWhenWorkBegins(VerticesOf(model[0])[0]);
  Tags results;
  const int code = GetParam().call(model, results);
  QK_DEBUG_inject_fault(nullptr);

  if (GetParam().puts_the_vertex_back) {
    EXPECT_OK(code);
    EXPECT_THAT(StatesOf(results), testing::IsEmpty());
    return;
  }
  EXPECT_EQ(code, QMR_ERROR_internal_error)
      << "the faults left: " << testing::PrintToString(StatesOf(results));
  EXPECT_EQ(TextOf(model), text);
  // The report tells of the refusal, and of nothing that the undone work did.
  EXPECT_THAT(LibraryReport(),
              testing::ElementsAre(testing::Pair(
                  QMR_report_work_undone, testing::ElementsAre(QMR_ERROR_internal_error))));
  const QK_DEBUG_counts_t now = Counts();
  EXPECT_EQ(now.n_entities, counts.n_entities);
  EXPECT_EQ(now.n_blocks, counts.n_blocks);
  EXPECT_EQ(now.n_pmarks, counts.n_pmarks);
  EXPECT_EQ(now.n_partitions, counts.n_partitions);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, NewFaults, testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// Parts on which an operation's own steps once left faults that the parts did not have.
int PreprocessAtAMicron(const Tags& model, Tags& results) {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  options.pspace_curve_tolerance = 1e-6;
  results = model;
  return QMR_BODY_output_preprocess(model[0], &options);
}

struct Harmed {
  const char* model;
  Call call;
};

TEST(NewFaultsOnRealParts, AreNeverLeftBehindBySuccess) {
  const Harmed harmed[] = {{"kicad/solids/CP_EIA-7360-38_Kemet-E.qx", PreprocessAtAMicron},
                           {"kicad/solids/Oscillator_SMD_Abracon_ASV-4Pin_7.0x5.1mm.qx", Optimise}};
  SKIP_UNLESS_MODELS_IN("kicad/solids");
  for (const auto& [model, call] : harmed) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::string text = TextOf(body);
    const std::map<int, int> before = StatesOf({body});
    Tags results;
    const int code = call({body}, results);
    if (code == QMR_ERROR_no_errors) {
      EXPECT_FALSE(MoreOfSomeState(StatesOf(results), before))
          << testing::PrintToString(StatesOf(results));
    } else {
      EXPECT_EQ(code, QMR_ERROR_internal_error);
      EXPECT_EQ(TextOf(body), text);
    }
    EXPECT_OK(QK_ENTITY_delete(1, &body));
  }
}

}  // namespace
}  // namespace support
