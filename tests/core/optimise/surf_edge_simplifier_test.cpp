// Lines and circles for the edges of analytic faces, kept only where the face stays sound.
#include <gmock/gmock.h>

#include "core/frame/version.h"
#include "core/optimise/surf_edge_simplifier.h"
#include "qk/classes.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;
using testing::Each;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

QK_CLASS_t CurveClassOf(Tag edge) {
  Tag curve = kNullTag;
  EXPECT_OK(QK_EDGE_ask_curve(edge, &curve));
  return ClassOf(curve);
}

// A square sheet on a plane whose edges lie on straight B-curves.
Tag SquareOnBCurves() {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  for (Tag edge : EdgesOf(sheet)) {
    const Tags ends = VerticesOf(edge);
    const QK_VECTOR_t from = PositionOf(ends[0]), to = PositionOf(ends[1]);
    SwapCurve(edge, MakeBezierCurve(3, {from.x, from.y, from.z, to.x, to.y, to.z}));
  }
  return sheet;
}

std::vector<QK_CLASS_t> CurveClassesOf(Tag sheet) {
  std::vector<QK_CLASS_t> classes;
  for (Tag edge : EdgesOf(sheet)) classes.push_back(CurveClassOf(edge));
  return classes;
}

TEST(SurfEdgeSimplifier, PutsTheBoundaryOfAPlanarFaceOnLines) {
  ScopedOperation operation;
  const Tag sheet = SquareOnBCurves();
  ASSERT_THAT(CurveClassesOf(sheet), Each(QK_CLASS_bcurve));
  QIM_LaminarLoopSimplifier simplifier(FacesOf(sheet), 1e-5, 1e-5, kLatestVersion);
  std::set<Tag> changed;
  EXPECT_TRUE(simplifier.Simplify(changed));
  EXPECT_THAT(changed, UnorderedElementsAreArray(EdgesOf(sheet)));
  EXPECT_THAT(CurveClassesOf(sheet), Each(QK_CLASS_line));
}

// Edges whose new curves are taken back are not reported as changed.
TEST(SurfEdgeSimplifier, ReportsNoChangeThatTheFaceCheckUndid) {
  for (int version : {kLatestVersion, Release(27, 0)}) {
    SCOPED_TRACE(version);
    ScopedOperation operation(version);
    const Tag sheet = SquareOnBCurves();
    FailCalls("QK_FACE_check");
    QIM_LaminarLoopSimplifier simplifier(FacesOf(sheet), 1e-5, 1e-5, version);
    std::set<Tag> changed;
    EXPECT_FALSE(simplifier.Simplify(changed));
    EXPECT_THAT(changed, IsEmpty());
    EXPECT_THAT(CurveClassesOf(sheet), Each(QK_CLASS_bcurve));
  }
}

// An edge whose precision cannot be asked may be tolerant, and is given no new curve.
TEST(SurfEdgeSimplifier, LeavesAnEdgeWhosePrecisionCannotBeAsked) {
  ScopedOperation operation;
  const Tag sheet = SquareOnBCurves();
  FailCalls("QK_EDGE_ask_precision");
  QIM_LaminarLoopSimplifier simplifier(FacesOf(sheet), 1e-5, 1e-5, kLatestVersion);
  std::set<Tag> changed;
  simplifier.Simplify(changed);
  EXPECT_THAT(changed, IsEmpty());
  EXPECT_THAT(CurveClassesOf(sheet), Each(QK_CLASS_bcurve));
}

TEST(SurfEdgeSimplifier, ChainsTheEdgesOfALoopThroughVerticesThatPassTheTest) {
  ScopedOperation operation;
  const Tag sheet = SquareOnBCurves();
  std::vector<EdgeChain> chains;
  FaceChains face_chains;
  QIM_LaminarLoopSimplifier simplifier(FacesOf(sheet), 1e-5, 1e-5, kLatestVersion);
  ASSERT_TRUE(simplifier.CollectEdgeChains(chains, face_chains));
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_THAT(chains[0], UnorderedElementsAreArray(EdgesOf(sheet)));
}

// Every vertex of a square's loop lets a chain pass, so the chain goes all round, from the fin it
// was started at and in loop order.
TEST(MergeableChain, GoesRoundALoopFromTheFinItStartsAt) {
  ScopedOperation operation;
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tags fins = FinsOf(LoopsOf(FacesOf(sheet)[0])[0]);
  ASSERT_EQ(fins.size(), 4u);
  for (Tag fin : fins) {
    std::vector<Tag> in_loop_order;
    for (Tag at = fin; in_loop_order.size() < fins.size();) {
      Tag edge = kNullTag;
      ASSERT_OK(QK_FIN_ask_edge(at, &edge));
      in_loop_order.push_back(edge);
      ASSERT_OK(QK_FIN_ask_next_in_loop(at, &at));
    }
    EdgeChain chain;
    ASSERT_TRUE(WalkMergeableChain(fin, chain));
    EXPECT_EQ(chain, in_loop_order);
  }
}

}  // namespace
}  // namespace qmr
