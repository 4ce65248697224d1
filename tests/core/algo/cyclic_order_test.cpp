// The order in which curves leave a point of a surface, counter-clockwise about its normal.
#include <set>

#include "core/algo/order/curve_records.h"
#include "core/algo/order/cyclic_order.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/geom.h"
#include "core/math/model/entities.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Curves that start at the origin of the plane z = 0.
struct Spokes {
  std::vector<Tag> curves;
  std::vector<Interval> intervals;
  std::vector<double> precisions;
  std::vector<bool> starts;

  void Add(Tag curve, const Interval& interval, bool starts_here = true, double precision = 1e-8) {
    curves.push_back(curve);
    intervals.push_back(interval);
    precisions.push_back(precision);
    starts.push_back(starts_here);
  }
  // A line from the origin at the angle, or towards it.
  void AddLine(double degrees, bool starts_here = true) {
    const double a = degrees * kPi / 180;
    const Vector3 away(std::cos(a), std::sin(a), 0);
    if (starts_here) {
      Add(MakeLine({0, 0, 0}, away), {0, 1});
    } else {
      Add(MakeLine(away, {0, 0, 0}), {0, 1}, false);
    }
  }
  // A circle of radius 1 through the origin, tangent to x there, on the side of `side`.
  void AddTangentCircle(double side) {
    const QK_FRAME_t frame{{0, side, 0}, {0, 0, side}, {0, -side, 0}};
    Add(MakeCircle(frame, 1), {0, kPi});
  }

  CyclicOrderResult Order(std::vector<int>& order, std::vector<int>* merged = nullptr,
                          int version = kLatestVersion) const {
    return OrderCurvesAtSurfacePoint(version, curves, intervals, precisions, starts, {0, 0, 0},
                                     1e-6, MakePlane(FrameAt({0, 0, 0})), order, merged);
  }
};

TEST(CyclicOrder, SortsSpokesCounterClockwiseFromTheFirst) {
  ScopedOperation operation;
  Spokes spokes;
  for (double degrees : {120.0, 0.0, 300.0, 240.0}) spokes.AddLine(degrees, degrees != 300);
  std::vector<int> order;
  ASSERT_EQ(spokes.Order(order), kCurvesOrdered);
  EXPECT_THAT(order, ElementsAre(0, 3, 2, 1));
}

TEST(CyclicOrder, TellsApartCurvesThatLeaveTogether) {
  ScopedOperation operation;
  Spokes spokes;
  spokes.AddTangentCircle(-1);
  spokes.AddLine(0);
  spokes.AddTangentCircle(1);
  spokes.AddLine(90);
  std::vector<int> order;
  ASSERT_EQ(spokes.Order(order), kCurvesOrdered);
  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3));
}

TEST(CyclicOrder, MergesCurvesThatCoincide) {
  ScopedOperation operation;
  Spokes spokes;
  spokes.AddLine(0);
  spokes.AddLine(90);
  spokes.Add(MakeLine({0, 0, 0}, {0.5, 0, 0}), {0, 0.5});
  std::vector<int> order, merged;
  ASSERT_EQ(spokes.Order(order, &merged), kCurvesOrderedWithMerges);
  EXPECT_THAT(merged, ElementsAre(0, 1, 0));
  EXPECT_EQ(order.front(), 0);
  EXPECT_EQ(spokes.Order(order), kCurvesNotOrdered);
}

TEST(CyclicOrder, RefusesDegenerateAndLonelyCurves) {
  ScopedOperation operation;
  std::vector<int> order;
  Spokes lonely;
  lonely.AddLine(45);
  EXPECT_EQ(lonely.Order(order), kCurvesNotOrdered);

  Spokes short_spoke;
  short_spoke.AddLine(0);
  short_spoke.Add(MakeLine({0, 0, 0}, {0, 1, 0}), {0, 5e-7});
  EXPECT_EQ(short_spoke.Order(order), kCurvesNotOrdered);

  // A whole circle through the point: from 26.1.0 it leaves the point both ways.
  Spokes loop;
  loop.AddLine(270);
  loop.Add(MakeCircle({{0, 1, 0}, {0, 0, 1}, {0, -1, 0}}, 1), {0, kTwoPi});
  loop.AddLine(90);
  EXPECT_EQ(loop.Order(order, nullptr, Release(26, 0)), kCurvesNotOrdered);
  EXPECT_EQ(loop.Order(order), kCurvesOrdered);
  EXPECT_EQ(order.size(), 3u);

  // A triangle that closes at the point with no period: the same. It is followed back from its
  // end, where the point lies at the top of its interval.
  Spokes triangle;
  triangle.AddLine(270);
  triangle.Add(MakeSpline(1, {0, 1, 2, 3}, {{0, 0, 0}, {1, -0.5, 0}, {1, 0.5, 0}, {0, 0, 0}}),
               {0, 3}, /*starts_here=*/false);
  triangle.AddLine(90);
  EXPECT_EQ(triangle.Order(order, nullptr, Release(26, 0)), kCurvesNotOrdered);
  ASSERT_EQ(triangle.Order(order), kCurvesOrdered);
  EXPECT_THAT(order, ElementsAre(0, 1, 2));
}

TEST(CyclicOrder, ParametersWrapIntoThePeriodWhereOneIsGiven) {
  EXPECT_TRUE(ParamInIntervalPeriodic(7, {0, 1}, Interval(0, kTwoPi)));
  EXPECT_FALSE(ParamInIntervalPeriodic(7, {0, 0.5}, Interval(0, kTwoPi)));
  EXPECT_FALSE(ParamInIntervalPeriodic(7, {0, 1}, std::nullopt));
  EXPECT_TRUE(ParamInIntervalPeriodic(1 + 1e-12, {0, 1}, std::nullopt));
}

TEST(CyclicOrder, IsEntityAliveOnlyForLiveTags) {
  ScopedOperation operation;
  const Tag line = MakeLine({0, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(IsEntityAlive(line));
  ASSERT_OK(ToQKApi::Geom::DeleteSingle(line));
  EXPECT_FALSE(IsEntityAlive(line));
  EXPECT_FALSE(IsEntityAlive(kNullTag));
}

// At each corner of real parts where three or more edges meet, looked at from outside: each edge
// follows the one that shares a face with it.
TEST(CyclicOrder, FollowsTheFacesRoundVerticesOfRealParts) {
  ScopedOperation operation;
  SKIP_UNLESS_MODELS_IN("solids");
  int corners = 0, merges = 0;
  for (const std::string& model : ModelsIn("solids")) {
    const Tag body = ReceiveModel(model);
    for (Tag vertex : VerticesOf(body)) {
      const Tags edges = EdgesOf(vertex);
      if (edges.size() < 3 || std::set<Tag>(edges.begin(), edges.end()).size() != edges.size())
        continue;
      const Vector3 centre = PositionOf(vertex);
      Spokes spokes;
      std::vector<Vector3> away;
      Vector3 outward;
      for (Tag edge : edges) {
        Tag curve;
        Interval interval;
        bool same_sense = true;
        ASSERT_OK(ToQKApi::Edge::AskCurveIntervalAndSense(edge, curve, interval, same_sense));
        if (curve == kNullTag) break;
        const bool starts = (VerticesOf(edge)[0] == vertex) == same_sense;
        spokes.Add(curve, interval, starts, std::max(PrecisionOf(edge), 1e-8));
        Vector3 position, tangent;
        ASSERT_OK(ToQKApi::Curve::EvalWithTangent(curve, starts ? interval.low : interval.high,
                                                  position, tangent));
        away.push_back((starts ? 1.0 : -1.0) * tangent);
        outward = outward - away.back();
      }
      // Seen from a side that every edge leaves, the edges keep the order of their faces, unless
      // two of them are seen along one line.
      if (spokes.curves.size() < edges.size() || VectorLength(outward) < kLinearResolution)
        continue;
      const Vector3 normal = VectorUnit(outward);
      std::vector<Vector3> seen;
      for (const Vector3& a : away) seen.push_back(VectorUnit(a - VectorDot(a, normal) * normal));
      const bool clear =
          std::ranges::all_of(away, [&](const Vector3& a) { return VectorDot(a, normal) < -0.1; });
      bool apart = true;
      for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t j = i + 1; j < seen.size(); ++j)
          apart = apart && VectorAngle(seen[i], seen[j]) > 0.1;
      }
      if (!clear || !apart) continue;
      const Tag plane = MakePlane({centre, VectorUnit(outward), VectorPerpendicular(outward)});
      // Edges that run together as far as their precisions tell are one: those of a sliver.
      std::vector<int> order, merged;
      const CyclicOrderResult result = OrderCurvesAtSurfacePoint(
          kLatestVersion, spokes.curves, spokes.intervals, spokes.precisions, spokes.starts, centre,
          1e-7, plane, order, &merged);
      ASSERT_TRUE(result == kCurvesOrdered || result == kCurvesOrderedWithMerges)
          << model << " vertex " << vertex;
      merges += result == kCurvesOrderedWithMerges;
      for (size_t k = 0; k < order.size(); ++k) {
        const Tags a = FacesOf(edges[order[k]]), b = FacesOf(edges[order[(k + 1) % order.size()]]);
        const bool share = std::ranges::any_of(a, [&](Tag f) { return std::ranges::count(b, f); });
        EXPECT_TRUE(share) << model << " vertex " << vertex;
      }
      ++corners;
    }
  }
  EXPECT_GT(corners, 500);
  EXPECT_LT(merges, corners / 10);
}

}  // namespace
}  // namespace qmr
