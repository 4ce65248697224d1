// The curve stage on bodies built for the purpose: which curves it takes up, what the edges and
// fins carry afterwards, and which fin curve a tolerant edge's nominal curve is built from.
#include <gmock/gmock.h>

#include <optional>

#include "core/preprocess/curve/curve_stage.h"
#include "core/preprocess/failure_registry.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace support {
namespace {

using qmr::QIM_PreProcessCurves;
using testing::Each;
using testing::IsEmpty;
using testing::SizeIs;

Tag CurveOf(Tag edge) { return Ask(QK_EDGE_ask_curve, edge); }

std::vector<QK_CLASS_t> EdgeCurveClassesOf(Tag body) {
  std::vector<QK_CLASS_t> classes;
  for (Tag edge : EdgesOf(body)) classes.push_back(ClassOf(CurveOf(edge)));
  return classes;
}

// A wire along a polyline that turns at (1, 0, 0), its parameter 1, over the interval.
Tag MakeKinkedWire(const QK_INTERVAL_t& interval) {
  double vertices[] = {0, 0, 0, 1, 0, 0, 2, 1, 0};
  double knots[] = {0, 1, 2};
  int multiplicities[] = {2, 1, 2};
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.degree = 1;
  form.n_vertices = 3;
  form.vertex_dim = 3;
  form.vertices = vertices;
  form.n_knots = 3;
  form.knots = knots;
  form.multiplicities = multiplicities;
  Tag curve = QK_ENTITY_null;
  EXPECT_OK(QK_BCURVE_create(&form, &curve));
  Tag wire = QK_ENTITY_null;
  EXPECT_OK(QK_CURVE_make_wire_body(curve, interval, &wire));
  return wire;
}

struct StageOptions {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  QMR_GEOM_convert_to_bspline_o_t conversion = QMR_GEOM_convert_to_bspline_o_default();
  QMR_GEOM_ensure_continuity_o_t continuity = QMR_GEOM_ensure_continuity_o_default();

  StageOptions& ConvertCurves() {
    conversion.curves_to_bcurves = QK_LOGICAL_true;
    options.spline_conversion = &conversion;
    return *this;
  }
  StageOptions& Continuity(bool trim, bool split_last) {
    continuity.level = QMR_GEOM_continuity_c2;
    continuity.trim = trim ? QK_LOGICAL_true : QK_LOGICAL_false;
    continuity.split_last = split_last ? QK_LOGICAL_true : QK_LOGICAL_false;
    options.ensure_continuity = &continuity;
    return *this;
  }
};

// A block whose curves the stage is asked to convert to B-curves.
struct ConvertingBlock {
  ConvertingBlock() {
    asked.ConvertCurves();
    stage.emplace(block, asked.options);
  }
  StageOptions asked;
  Tag block = MakeBlock(0.01);
  std::optional<QIM_PreProcessCurves> stage;
};

TEST(CurveStage, DoesNothingWithoutConversionContinuityOrNominalCurves) {
  ScopedOperation operation;
  const Tag block = MakeDrilledBlock(0.02, 0.004);
  const std::string before = TextOf(block);
  StageOptions asked;
  QIM_PreProcessCurves stage(block, asked.options);
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  EXPECT_EQ(TextOf(block), before);
}

// Before 31.1.0 curves are converted one at a time, since then together.
class CurvePasses : public testing::TestWithParam<int> {};

TEST_P(CurvePasses, TreatACurveSharedByTwoEdgesOnceAndGiveBothTheBCurve) {
  ScopedOperation operation(GetParam());
  const Tag block = MakeBlock(0.01);
  const double volume = VolumeOf(block);
  const Tag edge = EdgesOf(block).front();
  const Tag line = CurveOf(edge);
  QK_VERTEX_t vertex = QK_ENTITY_null;
  QK_EDGE_t half = QK_ENTITY_null;
  ASSERT_OK(QK_EDGE_split_at_param(edge, 0.005, &vertex, &half));
  ASSERT_EQ(CurveOf(half), line);
  StageOptions asked;
  asked.ConvertCurves();
  QIM_PreProcessCurves stage(block, asked.options);
  ASSERT_EQ(stage.Analyse(), 0);
  EXPECT_THAT(stage.items(), SizeIs(EdgesOf(block).size() - 1));
  for (const auto& item : stage.items()) {
    if (item->curve() == line) {
      EXPECT_THAT(item->edges(), SizeIs(2));
    }
  }
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  EXPECT_THAT(EdgeCurveClassesOf(block), Each(QK_CLASS_bcurve));
  EXPECT_EQ(CurveOf(edge), CurveOf(half));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-9 * volume);
}

TEST(CurveStage, GivesEdgesThatRunAgainstTheCurveOneReversedCopyAndLeavesNothingBehind) {
  ScopedOperation operation;
  const Tag block = MakeBlock(0.01);
  const Tag edge = EdgesOf(block).front();
  QK_VERTEX_t vertex = QK_ENTITY_null;
  QK_EDGE_t half = QK_ENTITY_null;
  ASSERT_OK(QK_EDGE_split_at_param(edge, 0.005, &vertex, &half));
  ASSERT_OK(QK_EDGE_reverse(half));
  QK_DEBUG_counts_t before;
  ASSERT_OK(QK_DEBUG_ask_counts(&before));
  StageOptions asked;
  asked.ConvertCurves();
  QIM_PreProcessCurves stage(block, asked.options);
  EXPECT_EQ(stage.Run(), 0);
  // Each line has given way to a B-curve; the reversed copy is the one curve more.
  QK_DEBUG_counts_t after;
  ASSERT_OK(QK_DEBUG_ask_counts(&after));
  EXPECT_EQ(after.n_entities, before.n_entities + 1);
  EXPECT_THAT(EdgeCurveClassesOf(block), Each(QK_CLASS_bcurve));
  EXPECT_NE(CurveOf(edge), CurveOf(half));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(CurveStage, CurvePasses,
                         testing::Values(qmr::kLatestVersion, qmr::Release(31, 0)));

// An edge of a block with nominal curves, its line's item asking for a B-curve, and a B-curve of the
// line that is given to the item as one that only comes within the tolerance.
struct ApproximateReplacement {
  ScopedOperation operation;
  Tag block = MakeBlock(0.01);
  Tag edge = QK_ENTITY_null;
  StageOptions asked;
  std::optional<qmr::QIM_CurveConversion> item;
  QK_BCURVE_t bcurve = QK_ENTITY_null;

  ApproximateReplacement() {
    EXPECT_OK(QK_BODY_set_curve_nmnl_state(block, QK_nominal_curves_on));
    edge = EdgesOf(block).front();
    const Tag line = CurveOf(edge);
    asked.ConvertCurves();
    item.emplace(line, edge, &asked.conversion, nullptr, nullptr);
    EXPECT_EQ(item->Analyse(), 0);
    EXPECT_TRUE(item->convert());
    EXPECT_THAT(item->edges(), testing::ElementsAre(edge));
    QK_LOGICAL_t exact = QK_LOGICAL_false;
    EXPECT_OK(QK_CURVE_make_bcurve(line, {item->interval().low, item->interval().high},
                                   QK_LOGICAL_false, QK_LOGICAL_false, 1e-8, &bcurve, &exact));
    item->SetReplacement(bcurve, /*exact=*/false);
  }
};

// With parameter-space loops wanted, the edge curves are converted only when the options ask for
// nominal geometry and the body keeps nominal curves; a body that cannot say counts as not.
TEST(CurveStage, ConvertsEdgeCurvesWithPspaceLoopsOnlyForABodyWithNominalCurves) {
  struct Row {
    bool pspace_loops, nominal_geom, nominal_curves_on;
    const char* refused;
    bool converts;
  };
  for (const Row& row : {Row{false, false, false, nullptr, true},
                         Row{true, false, true, nullptr, false},
                         Row{true, true, true, nullptr, true},
                         Row{true, true, false, nullptr, false},
                         Row{true, true, true, "QK_BODY_ask_curve_nmnl_state", false}}) {
    SCOPED_TRACE(testing::Message() << row.pspace_loops << row.nominal_geom
                                    << row.nominal_curves_on << (row.refused ? row.refused : ""));
    ScopedOperation operation;
    const Tag block = MakeBlock(0.01);
    ASSERT_OK(QK_BODY_set_curve_nmnl_state(
        block, row.nominal_curves_on ? QK_nominal_curves_on : QK_nominal_curves_off));
    StageOptions asked;
    asked.ConvertCurves();
    asked.options.ensure_pspace_loops = row.pspace_loops ? QK_LOGICAL_true : QK_LOGICAL_false;
    asked.conversion.nominal_geom = row.nominal_geom ? QK_LOGICAL_true : QK_LOGICAL_false;
    QIM_PreProcessCurves stage(block, asked.options);
    if (row.refused) FailCalls(row.refused);
    ASSERT_EQ(stage.Analyse(), 0);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(stage.items().size(), row.converts ? EdgesOf(block).size() : 0u);
  }
}

// After the conversions the changed edges are repaired and then their vertices; the code of a
// refused repair or vertex inquiry is the answer.
TEST(CurveStage, AnswersTheCodeOfARefusedRepairOfTheChangedEdges) {
  for (const char* refused : {"QK_EDGE_repair", "QK_EDGE_ask_vertices"}) {
    SCOPED_TRACE(refused);
    ScopedOperation operation;
    ConvertingBlock converting;
    ASSERT_EQ(converting.stage->Run(), 0);
    EXPECT_EQ(converting.stage->RepairChangedEdges(), 0);
    FailCalls(refused, QK_ERROR_bad_parameter);
    EXPECT_EQ(converting.stage->RepairChangedEdges(), QK_ERROR_bad_parameter);
    QK_DEBUG_inject_fault(nullptr);
  }
}

// A B-curve that only comes within the tolerance is no curve for an edge with fins: the edge is
// made tolerant, no more than the curve's deviation needs, and the curve becomes its nominal curve.
TEST(CurveStage, GivesAnEdgeWithFinsABCurveThatIsNotExactAsItsNominalCurve) {
  ApproximateReplacement given;
  EXPECT_EQ(given.item->ApplyReplacement(), 0);
  EXPECT_FALSE(given.item->HasUsers());
  EXPECT_THAT(given.item->done(), testing::ElementsAre(given.edge));
  EXPECT_EQ(CurveOf(given.edge), QK_ENTITY_null);
  EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, given.edge), given.bcurve);
  EXPECT_GT(PrecisionOf(given.edge), 1e-8);
  EXPECT_LE(PrecisionOf(given.edge), 1e-7);
  EXPECT_THAT(FaultsOf(given.block), IsEmpty());
}

// An edge whose precision cannot be set, or whose nominal geometry cannot be asked, is not served:
// it stays with the item for a later pass and is not counted as changed.
TEST(CurveStage, KeepsAnEdgeWhosePrecisionOrNominalCurveCannotBeHad) {
  for (const char* refused : {"QK_EDGE_set_precision_2", "QK_EDGE_ask_geometry_nmnl"}) {
    SCOPED_TRACE(refused);
    ApproximateReplacement given;
    const Tag nominal = Ask(QK_EDGE_ask_curve_nmnl, given.edge);
    FailCalls(refused);
    EXPECT_EQ(given.item->ApplyReplacement(), 0);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_THAT(given.item->edges(), testing::ElementsAre(given.edge));
    EXPECT_THAT(given.item->done(), IsEmpty());
    EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, given.edge), nominal);
    EXPECT_THAT(FaultsOf(given.block), IsEmpty());
  }
}

// When the array call refuses the whole batch, every curve is converted by itself.
TEST(CurveStage, ConvertsEachCurveByItselfWhenTheBatchCallFails) {
  ScopedOperation operation;
  const Tag block = MakeBlock(0.01);
  StageOptions asked;
  asked.ConvertCurves();
  QIM_PreProcessCurves stage(block, asked.options);
  ASSERT_EQ(stage.Analyse(), 0);
  FailCalls("QK_CURVE_make_bcurve_array");
  EXPECT_EQ(stage.ConvertAll(), 0);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_THAT(stage.items(), IsEmpty());
  EXPECT_THAT(stage.changed_edges(), SizeIs(EdgesOf(block).size()));
  EXPECT_THAT(EdgeCurveClassesOf(block), Each(QK_CLASS_bcurve));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

// A fit that fails leaves the item with its users and answers that no replacement could be made;
// the edge is reported as one whose curve could not be fitted, unless the fit found the curve
// unsuitable.
TEST(CurveStage, ReportsAnEdgeWhoseCurveCouldNotBeFittedUnlessUnsuitable) {
  for (const QK_ERROR_code_t refusal : {QK_ERROR_failed, QK_ERROR_unsuitable_entity}) {
    SCOPED_TRACE(refusal);
    ScopedOperation operation;
    qmr::PreprocessEntityCategories().clear();
    const Tag wire = MakeKinkedWire({0.0, 2.0});
    const Tag edge = EdgesOf(wire).front();
    const Tag curve = CurveOf(edge);
    StageOptions asked;
    asked.Continuity(/*trim=*/false, /*split_last=*/false);
    qmr::QIM_CurveConversion item(curve, edge, nullptr, &asked.continuity, nullptr);
    ASSERT_EQ(item.Analyse(), 0);
    ASSERT_TRUE(item.discontinuous());
    FailCalls("QK_BCURVE_create_fitted", refusal);
    EXPECT_EQ(item.ApplyReplacement(), QK_ERROR_unsuitable_entity);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_THAT(item.edges(), testing::ElementsAre(edge));
    EXPECT_EQ(item.replacement(), QK_ENTITY_null);
    EXPECT_EQ(CurveOf(edge), curve);
    const auto& fitted = qmr::PreprocessEntityCategories()[qmr::PreprocessFailure::kFittedCurve];
    if (refusal == QK_ERROR_unsuitable_entity)
      EXPECT_THAT(fitted, IsEmpty());
    else
      EXPECT_THAT(fitted, testing::ElementsAre(edge));
  }
}

// The items are tried again at the fallback tolerance, and those that are served go.
TEST(CurveStage, RetriesTheItemsLeftAtTheFallbackTolerance) {
  ScopedOperation operation;
  ConvertingBlock converting;
  QIM_PreProcessCurves& stage = *converting.stage;
  const Tag block = converting.block;
  ASSERT_EQ(stage.Analyse(), 0);
  ASSERT_THAT(stage.items(), SizeIs(EdgesOf(block).size()));
  EXPECT_EQ(stage.RetryWithTolerance(1e-4, /*averaged=*/true), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  EXPECT_THAT(stage.changed_edges(), SizeIs(EdgesOf(block).size()));
  EXPECT_THAT(EdgeCurveClassesOf(block), Each(QK_CLASS_bcurve));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST(CurveStage, TrimsACurveToTheEdgeWhenThatLeavesItsKinkOut) {
  ScopedOperation operation;
  const Tag wire = MakeKinkedWire({0.0, 0.8});
  const Tag edge = EdgesOf(wire).front();
  ASSERT_EQ(CountC2Discontinuities(CurveOf(edge)), 1);
  StageOptions asked;
  asked.Continuity(/*trim=*/true, /*split_last=*/false);
  QIM_PreProcessCurves stage(wire, asked.options);
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  EXPECT_THAT(stage.changed_edges(), testing::ElementsAre(edge));
  EXPECT_EQ(CountC2Discontinuities(CurveOf(edge)), 0);
  EXPECT_NEAR(LengthOf(wire), 0.8, 1e-9);
}

// The fit rounds the kink within the tolerance. A wire edge, which has no fins to carry
// parameter-space curves, keeps a curve of its own.
TEST(CurveStage, RefitsAKinkedWireSmoothWithinTheTolerance) {
  ScopedOperation operation;
  const Tag wire = MakeKinkedWire({0.0, 2.0});
  const double length = LengthOf(wire);
  StageOptions asked;
  asked.Continuity(/*trim=*/true, /*split_last=*/true);
  QIM_PreProcessCurves stage(wire, asked.options);
  EXPECT_EQ(stage.Run(), 0);
  const Tags edges = EdgesOf(wire);
  ASSERT_THAT(edges, SizeIs(1));
  ASSERT_EQ(ClassOf(CurveOf(edges.front())), QK_CLASS_bcurve);
  EXPECT_EQ(CountC2Discontinuities(CurveOf(edges.front())), 0);
  EXPECT_NEAR(LengthOf(wire), length, 1e-5 * length);
}

// What is left for the last resort: the edge is split at the kink and each piece follows a side.
TEST(CurveStage, SplitsAnEdgeAtTheKinkOfItsCurve) {
  ScopedOperation operation;
  const Tag wire = MakeKinkedWire({0.0, 2.0});
  const double length = LengthOf(wire);
  StageOptions asked;
  asked.Continuity(/*trim=*/false, /*split_last=*/true);
  qmr::QIM_CurveConversion item(CurveOf(EdgesOf(wire).front()), EdgesOf(wire).front(), nullptr,
                                &asked.continuity, nullptr);
  ASSERT_EQ(item.Analyse(), 0);
  ASSERT_TRUE(item.discontinuous());
  EXPECT_EQ(item.SplitAtDiscontinuities(), 0);
  EXPECT_FALSE(item.HasUsers());
  const Tags edges = EdgesOf(wire);
  ASSERT_THAT(edges, SizeIs(2));
  for (Tag edge : edges) EXPECT_EQ(CountC2Discontinuities(CurveOf(edge)), 0);
  EXPECT_NEAR(LengthOf(wire), length, 1e-6 * length);
}

// A side whose piece cannot be made leaves a gap in the chain: the edge is not given the other
// side's piece for the whole of its length, and stays for the retries.
TEST(CurveStage, KeepsAnEdgeWholeWhenThePieceOfItsFirstSideCannotBeMade) {
  ScopedOperation operation;
  const Tag wire = MakeKinkedWire({0.0, 2.0});
  const Tag edge = EdgesOf(wire).front();
  const Tag curve = CurveOf(edge);
  const double length = LengthOf(wire);
  StageOptions asked;
  asked.Continuity(/*trim=*/false, /*split_last=*/true);
  qmr::QIM_CurveConversion item(curve, edge, nullptr, &asked.continuity, nullptr);
  ASSERT_EQ(item.Analyse(), 0);
  ASSERT_TRUE(item.discontinuous());
  FailNextCall("QK_BCURVE_create_fitted");
  item.SplitAtDiscontinuities();
  EXPECT_TRUE(item.HasUsers());
  ASSERT_THAT(EdgesOf(wire), SizeIs(1));
  EXPECT_EQ(CurveOf(edge), curve);
  EXPECT_NEAR(LengthOf(wire), length, 1e-9);
}

// The top edge of a cylinder made tolerant: its fins carry SP-curves on the top plane and on the
// cylinder.
struct TolerantRim {
  Tag cylinder = MakeCylinder(0.01, 0.02);
  Tag edge = EdgeNear(cylinder, {0.01, 0, 0.02});

  TolerantRim() {
    int n_new = 0;
    QK_EDGE_t* new_edges = nullptr;
    EXPECT_OK(QK_EDGE_set_precision(edge, 1e-5, &n_new, &new_edges));
    QK_MEMORY_free(new_edges);
  }

  Tag FinOn(QK_CLASS_t surf_class) const {
    for (Tag fin : FinsOf(edge)) {
      const Tag face = Ask(QK_FIN_ask_face, fin);
      if (ClassOf(Ask(QK_FACE_ask_surf, face)) == surf_class) return fin;
    }
    return QK_ENTITY_null;
  }
};

TEST(CurveStage, BuildsFromTheFinCurveThatIsAnIsoparameterBeforeTheSimplerSurface) {
  ScopedOperation operation;
  const TolerantRim rim;
  ASSERT_EQ(CurveOf(rim.edge), QK_ENTITY_null);
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  QIM_PreProcessCurves stage(rim.cylinder, options);
  Tag chosen = QK_ENTITY_null;
  // In either order the iso-parameter curve on the cylinder wins over the one on the plane.
  for (bool plane_first : {true, false}) {
    Tags fins{rim.FinOn(QK_CLASS_plane), rim.FinOn(QK_CLASS_cyl)};
    if (!plane_first) std::swap(fins[0], fins[1]);
    EXPECT_EQ(stage.ChooseFinCurve(fins, chosen), 0);
    EXPECT_EQ(chosen, Ask(QK_FIN_ask_curve, rim.FinOn(QK_CLASS_cyl)));
  }
}

// A tolerant edge gets a B-curve built from a fin curve as its nominal curve. Without fins to build
// from, without a B-curve made from the chosen one, or when the edge refuses it, the edge keeps
// having no nominal curve and is listed as a failure; the stage still succeeds.
TEST(CurveStage, GivesATolerantEdgeABNominalCurveBuiltFromAFinCurveOrListsTheEdge) {
  for (const char* refused :
       {static_cast<const char*>(nullptr), "QK_EDGE_ask_fins", "QK_CURVE_make_bcurve",
        "QK_EDGE_attach_curve_nmnl"}) {
    SCOPED_TRACE(refused ? refused : "none refused");
    ScopedOperation operation;
    qmr::ClearPreprocessFailures();
    QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
    options.ensure_3d_curve = QMR_EDGE_ensure_3d_curve_yes;
    const TolerantRim rim;
    ASSERT_OK(QK_BODY_set_curve_nmnl_state(rim.cylinder, QK_nominal_curves_on));
    QIM_PreProcessCurves stage(rim.cylinder, options);
    if (refused) FailCalls(refused);
    EXPECT_EQ(stage.Run(), 0);
    QK_DEBUG_inject_fault(nullptr);
    if (!refused) {
      EXPECT_EQ(ClassOf(Ask(QK_EDGE_ask_curve_nmnl, rim.edge)), QK_CLASS_bcurve);
      EXPECT_THAT(qmr::PreprocessEntityCategories(), IsEmpty());
      EXPECT_THAT(FaultsOf(rim.cylinder), IsEmpty());
      continue;
    }
    EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, rim.edge), QK_ENTITY_null);
    EXPECT_THAT(qmr::PreprocessEntityCategories()[qmr::PreprocessFailure::kNominalCurve],
                testing::ElementsAre(rim.edge));
  }
}

// The SP-curve of the rim's fin on the top plane is not C2 where its pieces meet. At the strict
// level its fin gets an SP-curve on the same plane fitted smooth through its parameter-space curve;
// the fin on the cylinder, smooth already, keeps its own.
TEST(CurveStage, RefitsTheKinkedSpcurveOfAFinSmoothOnItsOwnSurface) {
  ScopedOperation operation;
  const TolerantRim rim;
  const Tag on_plane = rim.FinOn(QK_CLASS_plane), on_cylinder = rim.FinOn(QK_CLASS_cyl);
  const Tag kinked = Ask(QK_FIN_ask_curve, on_plane), smooth = Ask(QK_FIN_ask_curve, on_cylinder);
  ASSERT_GT(CountC2Discontinuities(kinked), 0);
  ASSERT_EQ(CountC2Discontinuities(smooth), 0);
  QK_SPCURVE_sf_t before;
  ASSERT_OK(QK_SPCURVE_ask(kinked, &before));
  StageOptions asked;
  asked.Continuity(/*trim=*/false, /*split_last=*/false);
  QIM_PreProcessCurves stage(rim.cylinder, asked.options);
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  const Tag refitted = Ask(QK_FIN_ask_curve, on_plane);
  ASSERT_EQ(ClassOf(refitted), QK_CLASS_spcurve);
  EXPECT_EQ(CountC2Discontinuities(refitted), 0);
  QK_SPCURVE_sf_t after;
  ASSERT_OK(QK_SPCURVE_ask(refitted, &after));
  EXPECT_EQ(after.surf, before.surf);
  EXPECT_EQ(Ask(QK_FIN_ask_curve, on_cylinder), smooth);
  EXPECT_THAT(FaultsOf(rim.cylinder), IsEmpty());
}

}  // namespace
}  // namespace support
