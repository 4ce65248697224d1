// The stages of preprocessing that work on the whole body, on real bodies.
#include <gmock/gmock.h>

#include <set>
#include <vector>

#include "core/algo/convert/spline_conversion.h"
#include "core/algo/replace/edge_curve.h"
#include "core/frame/report_writers.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/preprocess/failure_registry.h"
#include "core/preprocess/preprocess_operations.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using support::Counts;
using support::CountsOf;
using support::EdgesOf;

// A drilled block whose exact edges all lie on B-curves: lines of degree 1 and rational circles.
Tag DrilledBlockOnBCurves() {
  const Tag block = support::MakeDrilledBlock(1, 0.2);
  for (Tag edge : EdgesOf(block)) {
    Tag curve = kNullTag, bcurve = kNullTag;
    Interval interval;
    bool sense = true, exact = false;
    // The interval limits the conversion to the part of the curve that the edge uses, which
    // matters for a line, as its curve has no ends of its own.
    EXPECT_OK(ToQKApi::Edge::AskCurveIntervalAndSense(edge, curve, interval, sense));
    EXPECT_TRUE(SplineConvertCurveGeometry(curve, interval, false, false, 1e-8, bcurve, exact));
    // An edge may run against its curve. Its B-curve is then replaced by a reversed one, so that
    // the curve attached below runs the way the edge does, and the forward one, which nothing
    // uses, is deleted.
    if (!sense) {
      Tag reversed = kNullTag;
      EXPECT_OK(ToQKApi::Curve::MakeReversed(bcurve, reversed));
      ToQKApi::DeleteEntity(bcurve);
      bcurve = reversed;
    }
    EXPECT_OK(AttachEdgeCurveUnchecked(edge, bcurve, 1e-6, true));
  }
  // Checked here, so that a block spoiled by the exchange of curves shows up in the setup and not
  // as a failure of the stage under test.
  EXPECT_THAT(support::FaultsOf(block), testing::IsEmpty());
  return block;
}

// Gives one entry for each edge. The class is checked on the way, so the tests that read degrees
// and weights from the result also find out when a stage has put some other kind of curve on an
// edge.
std::vector<Tag> EdgeBCurves(Tag body) {
  std::vector<Tag> curves;
  for (Tag edge : EdgesOf(body)) {
    Tag curve = kNullTag;
    EXPECT_OK(ToQKApi::Edge::AskCurve(edge, curve));
    EXPECT_EQ(support::ClassOf(curve), QK_CLASS_bcurve);
    curves.push_back(curve);
  }
  return curves;
}

class PreprocessOperations : public testing::Test {
 protected:
  // The operations get the address of the fixture's options, so a test fills in the options first
  // and then calls this. The constraints count only once the options point to them.
  QIM_PreProcessOperations OperationsOn(Tag body) { return {body, &options_, 0}; }

  QMR_BODY_output_preprocess_o_t options_ = QMR_BODY_output_preprocess_o_default();
  QMR_GEOM_rep_constraints_o_t constraints_ = QMR_GEOM_rep_constraints_o_default();
};

TEST_F(PreprocessOperations, BoundTheDegreesOfTheCurvesOfExactEdges) {
  const Tag block = DrilledBlockOnBCurves();
  support::ScopedOperation operation;
  // The lines of degree 1 lie below the lower bound of 3, so a stage that did nothing would fail
  // the checks on the curves.
  constraints_.degree_bounded = QK_LOGICAL_true;
  constraints_.degree_bounds[0] = 3;
  constraints_.degree_bounds[1] = 5;
  options_.representation_constraints = &constraints_;
  ASSERT_TRUE(OperationsOn(block).ApplyDegreeBounds());
  for (Tag curve : EdgeBCurves(block)) {
    int degree = 0;
    ASSERT_OK(ToQKApi::AskBCurveDegree(curve, degree));
    EXPECT_GE(degree, 3);
    EXPECT_LE(degree, 5);
  }
  EXPECT_THAT(support::FaultsOf(block), testing::IsEmpty());
}

TEST_F(PreprocessOperations, BoundTheWeightsOfTheCurvesOfExactEdges) {
  const Tag block = DrilledBlockOnBCurves();
  support::ScopedOperation operation;
  constraints_.weights_bounded = QK_LOGICAL_true;
  constraints_.weights_bounds[0] = 1;
  constraints_.weights_bounds[1] = 10;
  options_.representation_constraints = &constraints_;
  // Counts the rational curves, each true adding 1. Without at least one the block would have no
  // weights to bound, and the loop after the stage would prove nothing.
  int rational = 0;
  for (Tag curve : EdgeBCurves(block)) {
    bool is_rational = false;
    ASSERT_OK(ToQKApi::IsBCurveRational(curve, is_rational));
    rational += is_rational;
  }
  ASSERT_GT(rational, 0);

  ASSERT_TRUE(OperationsOn(block).ApplyWeightBounds());
  for (Tag curve : EdgeBCurves(block)) {
    QKBCurveFormHolder form;
    ASSERT_OK(ToQKApi::AskBCurveForm(curve, form));
    // A curve that is not rational carries no weights, so there is nothing to hold to the bounds.
    if (!form.is_rational) continue;
    for (int i = 0; i < form.n_vertices; ++i) {
      // The weight is the last of the vertex_dim numbers of each vertex. With four numbers to a
      // vertex, vertex 0 has its weight at index 3 and vertex 1 at index 7.
      const double weight = form.vertices[(i + 1) * form.vertex_dim - 1];
      // The margin of 1e-9 lets a weight that was scaled to a bound miss it by rounding.
      EXPECT_GE(weight, 1 - 1e-9);
      EXPECT_LE(weight, 10 + 1e-9);
    }
  }
  EXPECT_THAT(support::FaultsOf(block), testing::IsEmpty());
}

// A block of which one edge has a piece 5e-7 long at its start.
Tag BlockWithShortEdge() {
  const Tag block = support::MakeBlock(1);
  const Tag edge = support::EdgeNear(block, {0.5, 0, 0});
  QK_VERTEX_t vertex = QK_ENTITY_null;
  QK_EDGE_t piece = QK_ENTITY_null;
  // The new vertex cuts the edge in two, so the block has 13 edges and 9 vertices instead of 12
  // and 8.
  EXPECT_OK(QK_EDGE_imprint_point(edge, support::MakePoint({5e-7, 0, 0}), &vertex, &piece));
  return block;
}

TEST_F(PreprocessOperations, RemoveOnlyEdgesThatAreShort) {
  const Tag block = BlockWithShortEdge();
  support::ScopedOperation operation;
  options_.remove_small_edges = QK_LOGICAL_true;
  ASSERT_TRUE(OperationsOn(block).RemoveSmallEdges());
  // Faces, edges and vertices are back to those of a plain block: the short piece and one of its
  // vertices are gone, and the other twelve edges are kept.
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_THAT(support::FaultsOf(block), testing::IsEmpty());
}

TEST_F(PreprocessOperations, JudgeAnEdgeWhoseCurveCannotBeAskedByItsEnds) {
  const Tag block = BlockWithShortEdge();
  support::ScopedOperation operation;
  options_.remove_small_edges = QK_LOGICAL_true;
  // The fault stays in force until it is cleared below, which happens before the checks so that
  // they ask the kernel undisturbed.
  support::FailCalls("QK_EDGE_ask_geometry");
  ASSERT_TRUE(OperationsOn(block).RemoveSmallEdges());
  QK_DEBUG_inject_fault(nullptr);
  // Only the short one goes; the long ones, whose length was not known either, stay.
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_THAT(support::FaultsOf(block), testing::IsEmpty());
}

TEST_F(PreprocessOperations, LeaveTolerantEdgesAsTheyAreAndListThem) {
  const Tag block = support::MakeBlock(1);
  support::ScopedOperation operation;
  const std::vector<Tag> edges = EdgesOf(block);
  // One edge is tolerant before the stage starts, with a precision ten times the 1e-6 that the
  // stage is given.
  ASSERT_OK(ToQKApi::Edge::SetPrecision(edges[0], 1e-5, false));
  std::set<Tag> failed;
  ASSERT_TRUE(OperationsOn(block).EnsurePspaceCurves(failed, nullptr, 1e-6));
  EXPECT_THAT(failed, testing::ElementsAre(edges[0]));
  // The comparison is exact because the stage must not touch this precision, neither tightening it
  // to 1e-6 nor widening it.
  EXPECT_EQ(support::PrecisionOf(edges[0]), 1e-5);
  // The other edges were exact and have now been given a precision of at least the tolerance asked
  // for.
  for (Tag edge : edges) EXPECT_GE(support::PrecisionOf(edge), 1e-6);
  EXPECT_THAT(support::FaultsOf(block), testing::IsEmpty());
}

TEST(PreprocessFailures, AreThoseOfTheLatestCallOnly) {
  // The tag belongs to no entity of this test. It stands for an entry left by an earlier call,
  // which the call below has to clear even though it records no failure itself.
  RecordPreprocessFailure(12345, PreprocessFailure::kNominalCurve);
  const QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  ASSERT_EQ(QMR_BODY_output_preprocess(support::MakeBlock(1), &options), QMR_ERROR_no_errors);
  EXPECT_THAT(PreprocessEntityCategories(), testing::IsEmpty());
}

}  // namespace
}  // namespace qmr
