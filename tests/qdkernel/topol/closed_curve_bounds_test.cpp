/*
 * The test looks in a received model for an edge that covers part of a closed B-curve and has a
 * vertex where the curve's ends meet. It moves that vertex slightly off the curve and checks that
 * the edge's bounds stay on the same part. The model is optional, and the test is skipped if it or
 * such an edge is not there.
 */
#include <gmock/gmock.h>

#include "qk/attachment.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/topology.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"

namespace support {
namespace {

// An edge on half of a B-curve whose ends meet, with an end vertex at the meeting point.
struct HalfOfClosedCurve {
  Tag edge = 0, vertex = 0;
  QK_INTERVAL_t interval{};
};

QK_INTERVAL_t IntervalOf(Tag edge) {
  Tag curve = 0;
  QK_CLASS_t kind = 0;
  QK_VECTOR_t ends[2];
  QK_INTERVAL_t interval{};
  QK_LOGICAL_t sense = 0;
  EXPECT_OK(QK_EDGE_ask_geometry(edge, true, &curve, &kind, ends, &interval, &sense));
  return interval;
}

std::optional<HalfOfClosedCurve> FindHalfOfClosedCurve(Tag body) {
  for (const Tag edge : EdgesOf(body)) {
    const Tag curve = Ask(QK_EDGE_ask_curve, edge);
    // An edge without a curve of its own answers 0, which must not reach the class inquiry.
    if (!curve || ClassOf(curve) != QK_CLASS_bcurve) continue;
    const QK_INTERVAL_t whole = Ask(QK_CURVE_ask_interval, curve);
    QK_VECTOR_t start{}, end{};
    EXPECT_OK(QK_CURVE_eval(curve, whole.low, 0, &start));
    EXPECT_OK(QK_CURVE_eval(curve, whole.high, 0, &end));
    if (std::hypot(start.x - end.x, start.y - end.y, start.z - end.z) > 1e-8) continue;
    const QK_INTERVAL_t interval = IntervalOf(edge);
    const Tags vertices = VerticesOf(edge);
    for (int i = 0; i < 2; ++i) {
      const QK_VECTOR_t at = PositionOf(vertices[i]);
      // Two distinct vertices are required, since an edge that goes all the way round has no half
      // to lose.
      if (vertices[0] != vertices[1] &&
          std::hypot(at.x - start.x, at.y - start.y, at.z - start.z) < 1e-9)
        return HalfOfClosedCurve{edge, vertices[i], interval};
    }
  }
  return std::nullopt;
}

TEST(ClosedCurveBounds, KeepTheirHalfWhenAVertexMovesOffTheMeetingPoint) {
  SKIP_UNLESS_MODELS("solids/pump-cover.qx");
  const Tag body = ReceiveModel("solids/pump-cover.qx");
  const std::optional<HalfOfClosedCurve> half = FindHalfOfClosedCurve(body);
  if (!half) GTEST_SKIP() << "no such edge";

  // The shift is about 4.7e-6 long, well beyond the 1e-9 within which the vertex was found.
  ShiftVertex(half->vertex, {3e-6, -3e-6, 2e-6});
  const QK_INTERVAL_t moved = IntervalOf(half->edge);
  // Near the meeting point both ends of the parameter range are about equally close. Choosing the
  // wrong one would move a bound by the curve's whole range, far more than the thousandth of the
  // edge's interval allowed here.
  EXPECT_NEAR(moved.low, half->interval.low, 1e-3 * (half->interval.high - half->interval.low));
  EXPECT_NEAR(moved.high, half->interval.high, 1e-3 * (half->interval.high - half->interval.low));
}

}  // namespace
}  // namespace support
