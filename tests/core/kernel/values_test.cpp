#include "core/kernel/values.h"

#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using testing::Field;
using testing::Throws;

constexpr Tag kDeadTag = 987654;

auto ThrowsCode(int code) { return Throws<qmr_unexpected>(Field(&qmr_unexpected::code, code)); }

TEST(ValueWrappers, ThrowTheKernelsCodeOrGiveADefault) {
  EXPECT_THAT([] { QKOrThrow::Face::AskEdges(kDeadTag); }, ThrowsCode(QK_ERROR_not_an_entity));
  EXPECT_EQ(QKOrThrow::AskClass(kNullTag), 0);
  EXPECT_FALSE(QKOrDefault::IsFace(kDeadTag));
  EXPECT_EQ(QKOrDefault::Edge::FindDeviation(kDeadTag, kDeadTag),
            QKOrDefault::Edge::kUnknownDeviation);
  {
    const ScopedOperation older(Release(31, 0));
    EXPECT_THAT([] { QKOrThrow::Edge::AskCurveSense(kDeadTag); },
                ThrowsCode(QK_ERROR_not_an_entity));
  }
  const ScopedOperation operation;
  EXPECT_TRUE(QKOrThrow::Edge::AskCurveSense(kDeadTag));
  EXPECT_EQ(QKOrThrow::Edge::ImprintPoint(kDeadTag, kDeadTag), std::pair(kNullTag, kNullTag));
}

TEST(GeomTagGuard, DeletesOnlyWhatNothingUses) {
  Tag free, used, wire;
  {
    const GeomTagGuard a = QKOrThrow::CreateLine({2, 0, 0}, {}),
                       b = QKOrThrow::CreateLine({0, 2, 0}, {});
    free = a.tag();
    used = b.tag();
    ASSERT_OK(QK_CURVE_make_wire_body(used, {0, 1}, &wire));
  }
  EXPECT_FALSE(IsAlive(free));
  EXPECT_TRUE(IsAlive(used));
}

TEST(ValueWrappers, FindTheRangeOfTwoStretchesAndLeaveNothingBehind) {
  const Tag line = MakeLine({}, {1, 0, 0}), circle = MakeCircle(FrameAt({0, 3, 0}), 1);
  QKRangeResult range;
  QKOrThrow::Curve::FindRange(line, {-1, 1}, circle, {kHalfPi, kPi}, range);
  EXPECT_NEAR(range.distance, 3, 1e-9);
  EXPECT_NEAR(range.parameters.u, -1, 1e-9);
  EXPECT_NEAR(range.second.parameters.u, kPi, 1e-9);
  for (Tag later = circle + 1; later < circle + 10; ++later) EXPECT_FALSE(IsAlive(later));
}

TEST(ValueWrappers, FindTheLeastRadiusWithinAnInterval) {
  const Tag parabola = MakeBezierCurve(3, {-1, 1, 0, 0, -1, 0, 1, 1, 0});  // y = x * x
  double t;
  EXPECT_NEAR(QKOrThrow::Curve::FindMinRadiusOverKnotSpans(parabola, {0.25, 2}, &t), 0.5, 1e-9);
  EXPECT_NEAR(t, 0.5, 1e-6);
  EXPECT_EQ(QKOrThrow::Curve::FindMinRadiusOverKnotSpans(parabola, {1, 2}, &t), kHugeValue);
  EXPECT_EQ(t, kHugeValue);
}

TEST(CombinedWrappers, AgreeOnWhichFinsEndAtAVertex) {
  const Tag corner = VerticesOf(MakeBlock(1))[0];
  Tags fins;
  ASSERT_OK(ToQKApi::Vertex::AskFinsWithEdgeSense(corner, fins));
  EXPECT_EQ(fins.size(), 3u);
  for (Tag fin : fins) {
    EXPECT_EQ(QKOrThrow::Fin::AskEndVertex(fin), corner);
    EXPECT_EQ(QKOrThrow::Fin::AskStartVertex(QKOrThrow::Fin::AskNextInLoop(fin)), corner);
  }
}

TEST(CombinedWrappers, NameTheNewFinOnEitherSideOfASplitEdge) {
  const ScopedOperation operation;
  for (int side : {0, 1}) {
    const Tag edge = EdgesOf(MakeBlock(2))[0], fin = FinsOf(edge)[side];
    Tag vertex, new_fin;
    ASSERT_OK(ToQKApi::Fin::ImprintPosition(fin, MiddleOf(edge), vertex, new_fin));
    EXPECT_THAT(VerticesOf(new_fin), testing::Contains(vertex));
    EXPECT_NE(new_fin, fin);
    double length;
    ASSERT_OK(ToQKApi::Edge::FindLength(edge, length));
    EXPECT_NEAR(length, 1, 1e-12);
    EXPECT_NEAR(QKOrThrow::Edge::FindLength(QKOrDefault::Fin::AskEdge(new_fin)), 1, 1e-12);
  }
}

TEST(CombinedWrappers, StripAFaceOfItsSurfaceAndFinCurves) {
  const ScopedOperation operation;
  const Tag face = FacesOf(MakeRectangle(1, 1))[0];
  ASSERT_OK(ToQKApi::Edge::SetPrecision(EdgesOf(face)[0], 1e-5, false));
  EXPECT_OK(ToQKApi::Face::DetachAllGeom(face, /*delete_geometry=*/true));
  EXPECT_EQ(QKOrThrow::Face::AskSurf(face), kNullTag);
}

}  // namespace
}  // namespace qmr
