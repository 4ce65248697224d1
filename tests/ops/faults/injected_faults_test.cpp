// Every operation that changes a model, with a fatal error or a lack of memory in one kernel call
// after another. Each run either fails and leaves the caller's model exactly as it was, or succeeds
// with bodies or geometry no worse than before; either way it leaves no mark, partition, working
// attribute or kernel array behind, and the next call works.
#include <gmock/gmock.h>

#include <functional>
#include <set>
#include <sstream>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/ops/faults/model_changes.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

// Each operation and kind of fault is tried on the first calls one by one, and then on this many
// more, spread evenly over the rest.
constexpr long kFirstCalls = 3;
constexpr long kSpreadRuns = 1000;

struct Operation {
  const char* name;
  // The caller's damaged model: bodies, with the topology that the call works on, or free geometry.
  std::function<Tags()> make;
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

// Right, up, back left and down across its own path, then on to the right.
Tags MakeLoopedCurve() {
  return {MakeSpline(3, {0, 1, 2, 3, 4, 5},
                     {{0, 0, 0},
                      {0.02, 0, 0},
                      {0.035, 0, 0},
                      {0.035, 0.01, 0},
                      {0.02, 0.01, 0},
                      {0.02, -0.005, 0},
                      {0.035, -0.005, 0},
                      {0.055, -0.005, 0}})};
}

// Bilinear strips that fold at two rows and one column of vertices.
Tags MakeCreasedSurface() {
  const double x[] = {0, 0.01, 0.01, 0.02}, z[] = {0, 0, 0.01, 0.01};
  const double y[] = {0, 0.01, 0.02}, lift[] = {0, 0, 0.01};
  std::vector<std::vector<QK_VECTOR_t>> rows(4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) rows[i].push_back({x[i], y[j], z[i] + lift[j]});
  }
  return {MakeSplineSurface(rows)};
}

// A plane and a square loop of straight SP-curves on it, whose bottom runs on past its corner and
// whose right side starts as far below it.
Tags MakeOverrunTrimLoop() {
  constexpr double kSide = 0.01, kOverrun = 1e-3;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const QK_UV_t ends[][2] = {{{0, 0}, {kSide + kOverrun, 0}},
                             {{kSide, -kOverrun}, {kSide, kSide}},
                             {{kSide, kSide}, {0, kSide}},
                             {{0, kSide}, {0, 0}}};
  Tags model{plane};
  for (const auto& [from, to] : ends) {
    const QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, {from.u, from.v, to.u, to.v})};
    EXPECT_OK(QK_SPCURVE_create(&form, &model.emplace_back()));
  }
  return model;
}

Tags MakeDentedBlockFace() {
  const Tag block = MakeDentedBlock()[0];
  return {block, FacesOf(block)[0]};
}

Tags MakeDentedBlockEdge() {
  const Tag block = MakeDentedBlock()[0];
  return {block, EdgesOf(block)[0]};
}

// Test points on every face, edge and vertex.
Tags MakeDentedBlockWithFidelity() {
  const Tag block = MakeDentedBlock()[0];
  const QMR_TOPOL_generate_fidelity_info_o_t options = QMR_TOPOL_generate_fidelity_info_o_default();
  for (const Tags& topols : {FacesOf(block), EdgesOf(block), VerticesOf(block)}) {
    for (const Tag topol : topols)
      EXPECT_EQ(QMR_TOPOL_generate_fidelity_info(topol, topol, &options), QMR_ERROR_no_errors);
  }
  return {block, FacesOf(block)[0]};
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
    {"GeomHealCurve", MakeLoopedCurve, GeomHeal},
    {"GeomHealSurface", MakeCreasedSurface, GeomHeal},
    {"HealTrimData", MakeOverrunTrimLoop, HealTrimData},
    {"AttachFidelity", MakeDentedBlockFace, AttachFidelity},
    {"AttachFidelityWithParameters", MakeDentedBlockEdge, AttachFidelityWithParameters},
    {"GenerateFidelity", MakeDentedBlockFace, GenerateFidelity},
    {"DeleteTopolFidelity", MakeDentedBlockWithFidelity, DeleteTopolFidelity},
    {"DeleteBodyFidelity", MakeDentedBlockWithFidelity, DeleteBodyFidelity},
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

bool IsBody(Tag entity) { return ClassOf(entity) == QK_CLASS_body; }
bool IsGeometry(Tag entity) { return Ask(QK_ENTITY_is_geom, entity); }

// The bodies and the free geometry of a model; the topology in it is judged with its body.
Tags Judged(const Tags& model) {
  Tags judged;
  for (const Tag entity : model)
    if (IsAlive(entity) && (IsBody(entity) || IsGeometry(entity))) judged.push_back(entity);
  return judged;
}

std::vector<int> FaultsOfAll(const Tags& model) {
  std::vector<int> faults;
  for (const Tag entity : Judged(model))
    std::ranges::copy(FaultsOf(entity), std::back_inserter(faults));
  return faults;
}

std::size_t FaultCount(const Tags& model) { return FaultsOfAll(model).size(); }

// A free curve or surface as a text: its class and, bit for bit, its points and derivatives over
// its range, and what an SP-curve is made of.
std::string GeometryText(Tag geom) {
  std::ostringstream text;
  text << std::hexfloat << ClassOf(geom);
  const auto put = [&](const QK_VECTOR_t& v) { text << ' ' << v.x << ' ' << v.y << ' ' << v.z; };
  constexpr int kSamples = 5;
  if (Ask(QK_ENTITY_is_surf, geom)) {
    const QK_UVBOX_t box = Ask(QK_SURF_ask_uvbox, geom);
    for (int i = 0; i < kSamples; ++i) {
      for (int j = 0; j < kSamples; ++j) {
        const QK_UV_t uv{box.u_low + (box.u_high - box.u_low) * i / (kSamples - 1),
                         box.v_low + (box.v_high - box.v_low) * j / (kSamples - 1)};
        QK_VECTOR_t values[4];
        EXPECT_OK(QK_SURF_eval(geom, uv, 1, 1, QK_LOGICAL_false, values));
        for (const QK_VECTOR_t& value : values) put(value);
      }
    }
    return text.str();
  }
  if (ClassOf(geom) == QK_CLASS_spcurve) {
    const QK_SPCURVE_sf_t form = Ask(QK_SPCURVE_ask, geom);
    text << ' ' << form.surf << ' ' << form.curve;
  }
  const QK_INTERVAL_t range = Ask(QK_CURVE_ask_interval, geom);
  text << ' ' << range.low << ' ' << range.high;
  for (int i = 0; i < kSamples; ++i) {
    QK_VECTOR_t values[3];
    EXPECT_OK(
        QK_CURVE_eval(geom, range.low + (range.high - range.low) * i / (kSamples - 1), 2, values));
    for (const QK_VECTOR_t& value : values) put(value);
  }
  return text.str();
}

// Equal texts are equal models.
std::string ModelText(const Tags& model) {
  Tags bodies;
  std::string text;
  for (const Tag entity : Judged(model)) {
    if (IsBody(entity)) {
      bodies.push_back(entity);
    } else {
      text += GeometryText(entity) + '\n';
    }
  }
  return bodies.empty() ? text : TextOf(bodies) + text;
}

// The attributes by which the library's operations keep track of their work, which must be gone by
// the time the operation returns.
constexpr const char* kWorkingAttdefNames[] = {
    "QMR__INTERNAL_TRACKING_ATTRIB", "TINY_FEATURE_EDGE_ATTRIB_DEF",
    "TINY_FEATURE_FACE_ATTRIB_DEF",  "TINY_FEATURE_VERTEX_ATTRIB_DEF",
    "QIM_ASOLVER_EDGE_ATTRIB",       "QIM_ASOLVER_FACE_SIMP_SURF_ATTRIB",
    "QIM_ASOLVER_SURF_OWNERS_ATTRIB"};

int CountWorkingAttribs(const Tags& model) {
  int count = 0;
  for (const char* name : kWorkingAttdefNames) {
    QK_ATTDEF_t attdef = QK_ENTITY_null;
    EXPECT_OK(QK_ATTDEF_find(name, &attdef));
    if (attdef == QK_ENTITY_null) continue;
    for (const Tag entity : Judged(model)) {
      int n_attribs = 0;
      QK_ATTRIB_t* attribs = nullptr;
      EXPECT_OK(IsBody(entity) ? QK_PART_ask_all_attribs(entity, attdef, &n_attribs, &attribs)
                               : QK_ENTITY_ask_attribs(entity, attdef, &n_attribs, &attribs));
      count += static_cast<int>(Take(n_attribs, attribs).size());
    }
  }
  return count;
}

// What a failed call must leave exactly as it was, and a successful one too but for the model.
struct Leftovers {
  int n_blocks, n_chains, n_partitions, n_pmarks, n_working_attribs;
  bool operator==(const Leftovers&) const = default;
};

// Of the session, and of the working attributes on the entities.
Leftovers LeftoversNow(const Tags& entities) {
  const QK_DEBUG_counts_t counts = Counts();
  const int n_working_attribs = CountWorkingAttribs(entities);
  return {counts.n_blocks, counts.n_chains, counts.n_partitions, counts.n_pmarks,
          n_working_attribs};
}

void PrintTo(const Leftovers& left, std::ostream* os) {
  *os << left.n_blocks << " blocks, " << left.n_chains << " chains, " << left.n_partitions
      << " partitions, " << left.n_pmarks << " marks, " << left.n_working_attribs
      << " working attributes";
}

// Deletes what is left of a model of free geometry and of what a call made of it, that which is
// made from others first.
void DeleteGeometry(const Tags& model, const Tags& results) {
  Tags doomed(results.rbegin(), results.rend());
  doomed.insert(doomed.end(), model.rbegin(), model.rend());
  std::set<Tag> deleted;
  for (const Tag geom : doomed) {
    if (deleted.insert(geom).second && IsAlive(geom)) {
      EXPECT_OK(QK_ENTITY_delete(1, &geom));
    }
  }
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
    const int n_session_entities = Counts().n_entities;
    const Tags model = operation().make();
    const bool is_geometry = std::ranges::none_of(model, IsBody);
    const std::string text = ModelText(model);
    const std::size_t faults = FaultCount(model);
    const int n_entities = Counts().n_entities;
    const Leftovers left = LeftoversNow(model);

    QK_DEBUG_fault_t injected = QK_DEBUG_fault_default();
    injected.n_calls_before = static_cast<int>(n_calls_before);
    injected.code = fault().code;
    injected.severity = fault().severity;
    QK_DEBUG_inject_fault(&injected);
    Tags results;
    const int code = operation().run(model, results);
    const bool hit = Counts().n_hits > 0;
    QK_DEBUG_inject_fault(nullptr);

    Tags left_behind = model;
    left_behind.insert(left_behind.end(), results.begin(), results.end());
    EXPECT_EQ(LeftoversNow(left_behind), left);
    if (code != QMR_ERROR_no_errors) {
      EXPECT_TRUE(hit) << "failed with " << code << " though no fault struck";
      EXPECT_EQ(ModelText(model), text) << "failed with " << code << " and changed the model";
      EXPECT_EQ(Counts().n_entities, n_entities);
    } else {
      EXPECT_LE(FaultCount(results), faults) << testing::PrintToString(FaultsOfAll(results));
      if (is_geometry) {
        DeleteGeometry(model, results);
        EXPECT_EQ(Counts().n_entities, n_session_entities) << "entities left over";
      }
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
