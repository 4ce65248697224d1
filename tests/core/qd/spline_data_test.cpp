// The B-curve records that the heal passes edit: read from the kernel, edited, and made again.
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/qd/spline/bcurve_data.h"
#include "core/qd/spline/spcurve_data.h"
#include "qdkernel.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using support::MakeBezierCurve;

// Each x, y (and weight): the read must not run on into the next vertex.
struct PlaneCurve {
  const char* name;
  std::vector<double> vertices;
  bool rational;
};

void PrintTo(const PlaneCurve& curve, std::ostream* out) { *out << curve.name; }

class PlaneCurveData : public testing::TestWithParam<PlaneCurve> {};

TEST_P(PlaneCurveData, StaysInItsPlaneWhenMadeAgain) {
  const PlaneCurve& given = GetParam();
  const int dimension = given.rational ? 3 : 2;
  const Tag curve = MakeBezierCurve(dimension, given.vertices, given.rational);
  const BCurveData data(curve);
  ASSERT_TRUE(data.two_dimensional);
  ASSERT_EQ(data.points.size(), given.vertices.size() / dimension);
  for (size_t i = 0; i < data.points.size(); ++i) {
    const double* vertex = &given.vertices[i * dimension];
    const double weight = given.rational ? vertex[2] : 1;
    EXPECT_EQ(data.points[i].weight, weight);
    EXPECT_THAT(data.points[i].Cartesian(), IsAt({vertex[0] / weight, vertex[1] / weight, 0}, 0));
  }

  const Tag remade = data.CreateKernelBCurve();
  ASSERT_NE(remade, kNullTag);
  QKBCurveFormHolder form;
  ASSERT_OK(ToQKApi::AskBCurveForm(remade, form));
  EXPECT_EQ(form.vertex_dim, dimension);
  EXPECT_EQ(std::vector(form.vertices, form.vertices + form.n_vertices * form.vertex_dim),
            given.vertices);
}

INSTANTIATE_TEST_SUITE_P(
    BCurveData, PlaneCurveData,
    testing::Values(PlaneCurve{"cubic", {0, 0, 1, 2, 2, -1, 3, 0}, false},
                    PlaneCurve{"rational_quadratic", {0, 0, 1, 0.5, 0.5, 0.5, 1, 1, 1}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Knot insertion blends the homogeneous points, so a rational curve keeps its shape exactly.
TEST(BCurveData, InsertsKnotsInsideTheRangeWithoutChangingTheShape) {
  const Tag curve =
      MakeBezierCurve(4, {0, 0, 0, 1, 0.02, 0.02, 0, 2, 0.06, 0, 0.01, 0.5, 0.03, 0.03, 0.03, 1},
                      /*rational=*/true);
  BCurveData data(curve);
  const BCurveData given = data;
  const auto samples = [](const BCurveData& of) {
    std::vector<Vector3> points;
    for (int i = 0; i <= 8; ++i) points.push_back(of.PointAt(i / 8.0));
    return points;
  };

  EXPECT_TRUE(data.InsertKnot(-0.5, 1));  // before the first knot: nothing to do
  EXPECT_FALSE(data.InsertKnot(1.5, 1));  // beyond the last: refused
  EXPECT_EQ(data.points, given.points);

  ASSERT_TRUE(data.InsertKnot(0.3, 1));
  ASSERT_TRUE(data.InsertKnot(0.6, 2));
  EXPECT_TRUE(data.InsertKnot(0.3, 1));  // already there
  EXPECT_EQ(data.points.size(), given.points.size() + 3);
  EXPECT_EQ(data.knots.Multiplicities(), (std::vector<int>{4, 1, 2, 4}));
  const std::vector<Vector3> before = samples(given), after = samples(data);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_THAT(after[i], IsAt(before[i], 1e-15));

  const Tag remade = data.CreateKernelBCurve();
  ASSERT_NE(remade, kNullTag);
  for (int i = 0; i <= 8; ++i) {
    Vector3 point;
    ASSERT_OK(ToQKApi::Curve::Eval(remade, i / 8.0, point));
    EXPECT_THAT(point, IsAt(before[i], 1e-15));
  }
}

// A clamped cubic with one inner knot: the lookups that every edit of the knots rests on.
// The weights are added to the distance of the positions, which is not the sum of the squares
// here: the distance of these is one and a half and a little.
TEST(WeightedPoint, AddsTheWeightsToTheDistanceOfThePositions) {
  const WeightedPoint a{{1, 1, 0}, 1.5}, b{{0, 0, 0}, 1};
  const double apart = std::sqrt(2.0);
  ASSERT_NE(std::sqrt(apart * apart + 0.25), 1.5);
  EXPECT_EQ(WeightedPoint::Distance(a, b), std::sqrt(apart * apart + 0.25));
  EXPECT_FALSE(a.IsWithin(1.5 - kLinearResolution, b));
}

TEST(KnotVector, FindsKnotsAndTheEndsOfTheDomain) {
  KnotVector knots(3);
  knots.entries = {{0, 4}, {0.5, 1}, {1, 4}};
  EXPECT_EQ(knots.KnotCount(), 9);
  EXPECT_EQ(knots.KnotAt(-1), 0);
  EXPECT_EQ(knots.KnotAt(3), 0);
  EXPECT_EQ(knots.KnotAt(4), 0.5);
  EXPECT_EQ(knots.KnotAt(20), 1);
  EXPECT_EQ(knots.DomainStartIndex(), 0);
  EXPECT_EQ(knots.DomainEndIndex(), 2);
  EXPECT_TRUE(knots.IsClamped());

  // Only the first knot that is not below the parameter can be found.
  int entry = -1;
  EXPECT_FALSE(knots.FindKnot(0.5 + 5e-9, entry));
  EXPECT_EQ(entry, 2);
  EXPECT_TRUE(knots.FindKnot(0.5 - 5e-9, entry));
  EXPECT_EQ(entry, 1);
  EXPECT_FALSE(knots.FindKnot(2, entry));
  EXPECT_EQ(entry, 3);

  EXPECT_EQ(knots.ReduceMultiplicity(0, 2), 2);
  EXPECT_EQ(knots.ReduceMultiplicity(1, 1), 0);
  ASSERT_EQ(knots.entries.size(), 2u);
  EXPECT_EQ(knots.entries[1].value, 1);
  EXPECT_FALSE(knots.IsClamped());
}

// A quadratic with a corner at 0.6 between knots at 0.2 and 1. The plain cut begins at nine tenths
// of the span before the corner, a cut by level a share of that span back from the corner; the two
// differ in the last digit here, as they do for many spans.
TEST(BCurveData, CutsACornerFromWhereItsRuleSays) {
  BCurveData corner;
  corner.knots = KnotVector(2);
  corner.knots.entries = {{0, 3}, {0.2, 1}, {0.6, 2}, {1, 3}};
  corner.points = {{{0, 0, 0}}, {{1, 1, 0}}, {{2, 1, 0}}, {{3, 0, 0}}, {{4, 1, 0}}, {{5, 1, 0}}};
  const double share = 1 - 0.9;
  const struct {
    int level;  // 0 for the plain cut
    double first_knot;
  } cuts[] = {{0, 0.2 + 0.9 * (0.6 - 0.2)}, {1, 0.6 - share * (0.6 - 0.2)}};
  ASSERT_NE(cuts[0].first_knot, cuts[1].first_knot);
  for (const auto& cut : cuts) {
    BCurveData data = corner;
    ASSERT_TRUE(cut.level == 0 ? data.CutCorner(0.6) : data.CutCorner(0.6, cut.level));
    EXPECT_EQ(data.knots.Values(),
              (std::vector<double>{0, 0.2, cut.first_knot, 0.6, 0.6 + share * (1 - 0.6), 1}));
    EXPECT_EQ(data.knots.Multiplicities(), (std::vector<int>{3, 1, 1, 1, 1, 3}));
    EXPECT_EQ(data.points.size(), corner.points.size() + 1);
  }
}

// A clamped quadratic of six points: its start is unclamped by dividing out the share of the
// point's neighbour, and the ends are then averaged with their twins one period on.
TEST(BCurveData, UnclampsTheStartByItsOwnShare) {
  BCurveData data;
  data.knots = KnotVector(2);
  data.knots.entries = {{0, 3}, {0.07, 1}, {0.72, 1}, {0.81, 1}, {1, 3}};
  data.points = {{{-1.9, 0, 0}}, {{1.2, 0, 0}}, {{0.5, 0, 0}},
                 {{-0.7, 0, 0}}, {{-0.5, 0, 0}}, {{0.3, 0, 0}}};
  data.closed = true;
  ASSERT_TRUE(data.Unclamp());

  const double before_start = 0 - (1 - 0.81);
  const double a = (0 - before_start) / (0.07 - before_start);
  const double start = (-1.9 - a * 1.2) / (1 - a);
  EXPECT_TRUE(data.periodic);
  EXPECT_EQ(data.points[0].position.x, 0.5 * (start + -0.5));
  EXPECT_EQ(data.points[4].position.x, data.points[0].position.x);
  EXPECT_EQ(data.points[5].position.x, data.points[1].position.x);
  const std::vector<double> knots = data.knots.Expanded();
  ASSERT_EQ(knots.size(), 9u);
  EXPECT_EQ(knots[0], before_start - (0.81 - 0.72));
  EXPECT_EQ(knots[1], before_start);
  EXPECT_EQ(knots[7], 1 + (0.07 - 0));
  EXPECT_EQ(knots[8], knots[7] + (0.72 - 0.07));
}

// A closed curve of degree ten whose end spans are short beside its middle ones, as fitted to real
// seams. Unclamping divides by shares far below one, span after span: a share and its complement
// rounded apart let the weights drift some hundred times further than here.
TEST(BCurveData, UnclampsTheEndWithoutChangingUniformWeights) {
  BCurveData data;
  data.knots = KnotVector(10);
  data.knots.entries = {{0.07, 11}, {0.1, 8}, {3.42, 9}, {6.77, 9}, {6.84, 8}, {6.8434, 11}};
  for (int i = 0; i < 45; ++i) {
    const double angle = 2 * M_PI * i / 44;
    data.points.push_back({{std::cos(angle), std::sin(angle), 0}});
  }
  data.closed = true;
  ASSERT_TRUE(data.MakePeriodic(11));
  for (const WeightedPoint& point : data.points) EXPECT_NEAR(point.weight, 1, 1e-7);
}

// At a later level the new knots lie at the level's share of the end spans, that share being
// taken first.
TEST(BCurveData, MakesPeriodicWithKnotsAtTheLevelsShareOfTheEndSpans) {
  BCurveData data;
  data.knots = KnotVector(2);
  data.knots.entries = {{0, 3}, {0.7, 1}, {1, 3}};
  data.points = {{{0, 0, 0}}, {{1, 1, 0}}, {{2, 1, 0}}, {{0, 0, 0}}};
  data.closed = true;
  const int level = 11;
  ASSERT_NE((0.05 / level) * 0.7, 0.05 * (0.7 / level));
  ASSERT_TRUE(data.MakePeriodic(level));
  const std::vector<double> knots = data.knots.Expanded();
  ASSERT_EQ(knots.size(), 11u);
  EXPECT_EQ(knots[3], (0.05 / level) * 0.7);
  EXPECT_EQ(knots[4], (0.1 / level) * 0.7);
  EXPECT_EQ(knots[6], 1 - (0.1 / level) * (1 - 0.7));
  EXPECT_EQ(knots[7], 1 - (0.05 / level) * (1 - 0.7));
}

TEST(SPCurveData, RemovesAControlPointOnlyWhereThereIsOne) {
  const Tag curve = MakeBezierCurve(2, {0, 0, 0.4, 0.1, 0.4, 0.1, 1, 0});
  SPCurveData data(curve);
  const SPCurveData given = data;

  data.RemoveControlPointAt({0.5, 0.5});
  EXPECT_EQ(data.points, given.points);
  EXPECT_EQ(data.knots.Expanded(), given.knots.Expanded());

  data.RemoveControlPointAt({0.4, 0.1});
  ASSERT_EQ(data.points.size(), given.points.size() - 1);
  EXPECT_EQ(data.knots.Expanded().size(), given.knots.Expanded().size() - 1);
}

}  // namespace
}  // namespace qmr
