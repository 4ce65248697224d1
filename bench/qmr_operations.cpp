// Each operation that inspects or changes a body, on copies of a real part side by side in one
// body: some 600, 2,500 and 10,000 faces. A step up should cost at most five times the step below.
//
// Besides the time, each run gives the faces it was given, the code that came back and the peak
// memory of the process so far: run one size to a process for the peak of that size. Under
// callgrind with --instr-atstart=no, only the operation itself is counted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "bench/instrumentation.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/copies.h"
#include "tests/support/damage.h"
#include "tests/support/descriptions.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"

namespace support {
namespace {

constexpr const char* kAnalytic = "solids/chip.qx";
constexpr const char* kSplines = "splines/chip.qx";  // the same part in B-geometry
constexpr double kCopySpacing = 5;                   // well clear of the part
constexpr double kTolerance = 1e-5;
constexpr double kBytesPerMegabyte = 1 << 20;
constexpr double kBytesPerMaxrssUnit = 1024;  // Linux counts the peak in kilobytes
constexpr auto kUnit = benchmark::kMillisecond;

// What an operation works on, made from the part before the clock runs.
struct Subject {
  Tag body = QK_ENTITY_null;
  // Stays empty unless the prepare step fills it, so an operation that loops over it must be
  // paired with TakenApart or BSurfaces.
  Tags parts;  // sheets or geometry, for the operations that take those
  Description description;
};

using Prepare = void (*)(Subject&);
using Operate = int (*)(Subject&);

void AsItIs(Subject&) {}

void TakenApart(Subject& subject) { subject.parts = TakeApart(subject.body); }

// Loosens by the same tolerance that HealEdges later passes as its option; change the two
// together.
void Loosened(Subject& subject) { Loosen(subject.body, kTolerance); }

void BSurfaces(Subject& subject) {
  for (const Tag face : FacesOf(subject.body)) {
    const Tag surface = Ask(QK_FACE_ask_surf, face);
    // Surfaces of other classes are skipped, so this needs the spline model to have work to give.
    // One entry is added per face, with no check for repeats.
    if (ClassOf(surface) == QK_CLASS_bsurf) subject.parts.push_back(surface);
  }
}

void Described(Subject& subject) { subject.description = Scrambled(subject.body, 1); }

int Inspect(Subject& subject) {
  const QMR_BODY_inspect_o_t options = QMR_BODY_inspect_o_default();
  int count = 0;
  QMR_inspect_fault_t* faults = nullptr;
  const int code = QMR_BODY_inspect(subject.body, &options, &count, &faults);
  // The array belongs to the caller once the operation returns, so it is handed to Take with its
  // count even though the faults themselves are not looked at.
  Take(count, faults);
  return code;
}

int Clean(Subject& subject) {
  const QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  Tag cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  const int code = QMR_BODY_clean(subject.body, &options, &cleaned, &tracking);
  QK_TOPOL_track_r_f(&tracking);
  return code;
}

int CleanSheets(Subject& subject) {
  const QMR_BODY_clean_sheet_o_t options = QMR_BODY_clean_sheet_o_default();
  int first_error = QMR_ERROR_no_errors;
  for (const Tag sheet : subject.parts) {
    Tag cleaned = QK_ENTITY_null;
    const int code = QMR_BODY_clean_sheet(sheet, &options, &cleaned);
    // A failure does not end the loop, so the time covers all the sheets. The first non-zero code
    // is kept: codes 0, 7 and 3 give 7.
    if (!first_error) first_error = code;
  }
  return first_error;
}

int HealAndSew(Subject& subject) {
  const QMR_BODY_heal_and_sew_o_t options = QMR_BODY_heal_and_sew_o_default();
  int count = 0;
  Tag* bodies = nullptr;
  QMR_BODY_fault_list_r_t* lists = nullptr;
  // All the sheets go into a single call, unlike CleanSheets, which makes one call for each.
  const int code = QMR_BODY_heal_and_sew(subject.parts.size(), subject.parts.data(), kTolerance,
                                         &options, &count, &bodies, &lists);
  // After a failure the outputs are not touched; the code goes straight to the counter.
  if (code) return code;
  Take(count, bodies);
  for (const QMR_BODY_fault_list_r_t& list : Take(count, lists)) {
    // The results are nested: each list holds an array of faults, and each fault an array of
    // entities that has to be freed separately.
    for (const QMR_BODY_fault_r_t& fault : Take(list.n_faults, list.faults))
      QK_MEMORY_free(fault.entities);
  }
  return code;
}

int RemoveSmallEntities(Subject& subject) {
  const QMR_BODY_remove_small_entity_o_t options = QMR_BODY_remove_small_entity_o_default();
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t results{};
  const int code = QMR_BODY_remove_small_entity(subject.body, &options, &tracking, &results);
  QMR_BODY_remove_small_entity_r_f(&results);
  QK_TOPOL_track_r_f(&tracking);
  return code;
}

int Simplify(Subject& subject) {
  const QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  int count = 0;
  QK_GEOM_t* geoms = nullptr;
  const int code = QMR_BODY_simplify_geom(subject.body, &options, &count, &geoms);
  Take(count, geoms);
  return code;
}

int HealEdges(Subject& subject) {
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  options.tolerance = kTolerance;
  QMR_BODY_heal_edges_r_t results{};
  QK_TOPOL_track_r_t tracking{};
  const int code = QMR_BODY_heal_edges(subject.body, &options, &results, &tracking);
  QMR_BODY_heal_edges_r_f(&results);
  QK_TOPOL_track_r_f(&tracking);
  return code;
}

int HealGeometry(Subject& subject) {
  const QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  int first_error = QMR_ERROR_no_errors;
  for (const Tag geom : subject.parts) {
    // The count and the array are declared afresh for each geometry, so a call that fails cannot
    // leave Take with the array of the call before.
    int count = 0;
    QK_GEOM_t* geoms = nullptr;
    const int code = QMR_GEOM_heal(geom, &options, &count, &geoms);
    Take(count, geoms);
    // As in CleanSheets, the rest are still healed after a failure and the first non-zero code is
    // the one returned.
    if (!first_error) first_error = code;
  }
  return first_error;
}

int CleanTopology(Subject& subject) {
  const Description& given = subject.description;
  const int n_topols = given.classes.size(), n_relations = given.relations.size();
  // The operation takes relations as three parallel arrays, so field f of relation k goes to
  // in[f][k]. This copying is part of the operate step and is timed with the call.
  std::vector<int> in[3], out[3];
  for (int field = 0; field < 3; ++field) {
    for (const Relation& relation : given.relations) in[field].push_back(relation[field]);
    // The output arrays are sized by the input counts, here for the relations and below for the
    // classes; the two n_clean counts receive how much of them is filled.
    out[field].resize(n_relations);
  }
  std::vector<QK_CLASS_t> classes(n_topols);
  int n_clean_topols = 0, n_clean_relations = 0;
  return QMR_TOPOL_clean(n_topols, given.classes.data(), n_relations, in[0].data(), in[1].data(),
                         in[2].data(), &n_clean_topols, classes.data(), &n_clean_relations,
                         out[0].data(), out[1].data(), out[2].data());
}

int Optimise(Subject& subject) {
  QMR_TOPOL_optimise_r_t result{};
  // The operation takes an array of bodies, so the address of the one tag serves as an array of
  // length 1.
  const int code = QMR_TOPOL_optimise(1, &subject.body, nullptr, &result);
  QMR_TOPOL_optimise_r_f(&result);
  return code;
}

int Preprocess(Subject& subject) {
  const QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  return QMR_BODY_output_preprocess(subject.body, &options);
}

int PreprocessToSplines(Subject& subject) {
  QMR_GEOM_convert_to_bspline_o_t splines = QMR_GEOM_convert_to_bspline_o_default();
  splines.surfs_to_bsurfs = splines.curves_to_bcurves = QK_LOGICAL_true;
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  // The options hold just a pointer to `splines`, which therefore has to live until the call
  // returns.
  options.spline_conversion = &splines;
  return QMR_BODY_output_preprocess(subject.body, &options);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // For example, a ru_maxrss of 512,000 is 512,000 * 1024 / 1,048,576 = 500 megabytes. The figure
  // is a high-water mark, so it does not fall when memory is given back.
  return usage.ru_maxrss * kBytesPerMaxrssUnit / kBytesPerMegabyte;
}

void Measure(benchmark::State& state, const char* model, Prepare prepare, Operate operate) {
  if (ModelsIn("solids").empty())
    return state.SkipWithError("the collection of real parts is absent");
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    // The subject is built anew inside each session, because its tags belong to the session that
    // made them.
    Subject subject{.body = ReceiveCopies(model, copies, kCopySpacing)};
    // The faces are counted before `prepare` runs, since that step may take the body apart or
    // alter it.
    state.counters["faces"] = static_cast<double>(FacesOf(subject.body).size());
    prepare(subject);
    state.ResumeTiming();
    CALLGRIND_START_INSTRUMENTATION;
    // A non-zero code is recorded as a counter and does not stop the run, so read it before
    // trusting the time beside it.
    state.counters["code"] = operate(subject);
    CALLGRIND_STOP_INSTRUMENTATION;
    state.PauseTiming();
    QK_SESSION_stop();
    // Reading the peak after the session has stopped loses nothing, as the peak cannot drop; it
    // also keeps the query out of the timed stretch.
    state.counters["peak_MB"] = PeakMegabytes();
    state.ResumeTiming();
  }
}

// Copies of the part: 564, 2,538 and 10,011 faces.
void Sizes(benchmark::internal::Benchmark* benchmark) {
  // One copy has 141 faces, so 4, 18 and 71 copies give 564, 2,538 and 10,011. The steps are about
  // 4.5 and 3.9 times, so a cost in proportion to the faces stays under the limit of five. With a
  // single iteration the counters describe that one pass.
  benchmark->Arg(4)->Arg(18)->Arg(71)->Unit(kUnit)->Iterations(1);
}

BENCHMARK_CAPTURE(Measure, inspect, kAnalytic, AsItIs, Inspect)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, clean, kAnalytic, AsItIs, Clean)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, clean_sheet, kAnalytic, TakenApart, CleanSheets)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, heal_and_sew, kAnalytic, TakenApart, HealAndSew)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, remove_small_entity, kAnalytic, AsItIs, RemoveSmallEntities)
    ->Apply(Sizes);
// The spline model is used here because its B-geometry gives the operation something to simplify.
BENCHMARK_CAPTURE(Measure, simplify_geom, kSplines, AsItIs, Simplify)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, heal_edges, kAnalytic, Loosened, HealEdges)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, geom_heal, kSplines, BSurfaces, HealGeometry)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, topol_clean, kAnalytic, Described, CleanTopology)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, topol_optimise, kSplines, AsItIs, Optimise)->Apply(Sizes);
BENCHMARK_CAPTURE(Measure, output_preprocess, kAnalytic, AsItIs, Preprocess)->Apply(Sizes);
// This has the same model and preparation as the entry above and differs in the conversion
// options, so the gap between the two is what converting to splines costs.
BENCHMARK_CAPTURE(Measure, preprocess_splines, kAnalytic, AsItIs, PreprocessToSplines)
    ->Apply(Sizes);

}  // namespace
}  // namespace support
