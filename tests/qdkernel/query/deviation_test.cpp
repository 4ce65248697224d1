/*
 * Checks where two edges run side by side and how far apart they are there, and which edges of a
 * rounded face are smooth. Measure boils one kernel call down to a count of portions, the widest
 * sampled distance and a length, then frees the kernel's result. ExpectFigures calls it with the
 * edges in both orders, and the table of cases goes through that. The tests on edges joined at
 * vertices call Measure directly.
 */
#include "qdkernel/query/deviation.h"

#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qk/edge_measures.h"
#include "qk/entity.h"
#include "tests/qdkernel/query/sheets.h"
#include "tests/support/builders.h"

namespace qk {
namespace {

// What the portions of two edges come to.
struct Figures {
  int portions;
  double widest = 0, length = 0;  // the length is along the first edge
};

// The length is a sum of chords between neighbouring samples, so it falls slightly short on an
// arc. The first sample of a portion has no predecessor there, so gaps between portions add
// nothing.
Figures Measure(Edge first, Edge second) {
  QK_EDGE_find_deviation_r_t result{};
  EXPECT_OK(QK_EDGE_find_deviation_2(first.tag(), second.tag(), nullptr, &result));
  Figures figures{result.n_overlaps};
  for (const QK_EDGE_overlap_t& overlap : std::span(result.overlaps, result.n_overlaps)) {
    for (int i = 0; i < overlap.n_samples; ++i) {
      figures.widest = std::max(figures.widest, overlap.distances[i]);
      if (i == 0) continue;
      figures.length +=
          Distance(FromApi(overlap.positions_1[i - 1]), FromApi(overlap.positions_1[i]));
    }
  }
  QK_EDGE_find_deviation_r_f(&result);
  return figures;
}

// Count and width must not depend on the order of the edges. The swapped length goes unchecked
// because it is taken along the other edge: for arcs of radius 1 and 1.001 it differs. The fixed
// 2e-9 keeps a margin when the expected width is zero.
void ExpectFigures(Edge first, Edge second, const Figures& expected) {
  const Figures found = Measure(first, second), swapped = Measure(second, first);
  EXPECT_EQ(found.portions, expected.portions);
  EXPECT_EQ(swapped.portions, expected.portions);
  EXPECT_NEAR(found.widest, expected.widest, 1e-4 * expected.widest + 2e-9);
  EXPECT_NEAR(swapped.widest, expected.widest, 1e-4 * expected.widest + 2e-9);
  EXPECT_NEAR(found.length, expected.length, 2e-3 * expected.length);
}

const Frame kFlat;

TEST(Deviation, MeasuresOnlyWhereEdgesRunSideBySide) {
  const Leg unit = Segment({0, 0, 0}, {1, 0, 0});
  const Frame turned{{0, 0, 1e-6}, {0, 0, -1}, {0, 1, 0}};
  // The expected lengths follow from the parameters. Arcs over 0 to 4 and 3 to 7 share 3 to 4, and
  // again 0 to 7 - 2 pi, which makes 8 - 2 pi in all. Full circles that start a quarter turn apart
  // are cut at both starts, hence two portions.
  const struct {
    const char* name;
    Leg first, second;
    Figures figures;
  } cases[] = {
      {"short along long", Segment({0.4, 1e-7, 0}, {0.4001, 1e-7, 0}), unit, {1, 1e-7, 1e-4}},
      {"staggered and opposed", unit, Segment({1.5, 0.2, 0}, {0.7, 0.2, 0}), {1, 0.2, 0.3}},
      {"sharp tip", unit, Segment({0, 0, 0}, {0.5, 1e-5, 0}), {1, 1e-5, 0.5}},
      {"end to end", unit, Segment({1, 0, 0}, {2, 0, 0}), {0}},
      {"right angle", unit, Segment({1, 0, 0}, {1, 0.5, 0}), {0}},
      {"obtuse angle", unit, Segment({1, 0, 0}, {1.2, 0.5, 0}), {0}},
      {"square crossing", unit, Segment({0.5, -0.2, 0}, {0.5, 0.2, 0}), {0}},
      {"arcs that follow on", Arc(kFlat, 1, {0, 1}), Arc(kFlat, 1, {1, 3}), {0}},
      {"arcs that overlap twice",
       Arc(kFlat, 1, {0, 4}),
       Arc(kFlat, 1.001, {3, 7}),
       {2, 1e-3, 8 - kTwoPi}},
      {"circles out of step", Arc(kFlat, 1), Arc(turned, 1), {2, 1e-6, kTwoPi}},
  };
  for (const auto& [name, first, second, figures] : cases) {
    SCOPED_TRACE(name);
    ExpectFigures(MakeWire(first), MakeWire(second), figures);
  }
  // Against itself a circle has one start, not two, so it stays in one portion.
  const Edge circle = MakeWire(Arc(kFlat, 1));
  ExpectFigures(circle, circle, {1, 0, kTwoPi});
}

TEST(Deviation, GivesTheWholeWidthOfATwoEdgeFaceOrNothing) {
  const auto edges_of = [](const Leg& arc, const Leg& back) {
    return MakeFace(std::make_shared<Plane>(kFlat), {{arc, back}}).edges();
  };
  // The arc stands 1 - cos(half_angle) above its chord, about 5e-5 for 0.01. The two meet at
  // half_angle, so at 2.5 the angle is obtuse and finding nothing is accepted, but a partial width
  // is not.
  for (const double half_angle : {0.01, 1.0, 2.5}) {
    const Leg arc = Arc(kFlat, 1, {-half_angle, half_angle});
    const auto edges = edges_of(arc, Segment(kFlat.Radial(half_angle), kFlat.Radial(-half_angle)));
    const Figures found = Measure(edges[0], edges[1]);
    if (half_angle < kHalfPi) {
      EXPECT_EQ(found.portions, 1);
    }
    if (found.portions == 0) continue;
    EXPECT_NEAR(found.widest / (1 - std::cos(half_angle)), 1, 1e-2);
  }
  // Two halves of a circle run on into each other at both ends and are nowhere side by side.
  const auto halves = edges_of(Arc(kFlat, 1, {0, kPi}), Arc(kFlat, 1, {kPi, kTwoPi}));
  EXPECT_EQ(Measure(halves[0], halves[1]).portions, 0);
}

TEST(Deviation, IgnoresEndsThatPassEachOtherInsideTheirVertex) {
  const std::vector<Edge> edges =
      MakeFace(std::make_shared<Plane>(kFlat),
               {{Segment({0, 0, 0}, {1.00001, 0, 0}), Segment({1, 0, 0}, {2, 0, 0}),
                 Segment({2, 0, 0}, {1, 1, 0}), Segment({1, 1, 0}, {0, 0, 0})}})
          .edges();
  // The first edge overshoots the start of the second by 1e-5. A vertex precision of 2e-5 takes
  // that in, so it must be set before measuring.
  Built([&] { return edges[0].end().set_precision(2e-5), true; });
  EXPECT_EQ(Measure(edges[0], edges[1]).portions, 0);
}

TEST(Deviation, OlderCallGivesTheWidestSampleAndRefusesDeadEdges) {
  const Edge first = MakeWire(Segment({0, 0, 0}, {1, 0, 0}));
  // The distance grows from 0 at the shared start to 0.01 at the far end.
  const Edge second = MakeWire(Segment({0, 0, 0}, {0.5, 0.01, 0}));
  int count = 0;
  double* distances = nullptr;
  ASSERT_OK(
      QK_EDGE_find_deviation(first.tag(), second.tag(), 1, &count, &distances, nullptr, nullptr));
  EXPECT_THAT(support::Take(count, distances),
              testing::ElementsAre(testing::DoubleNear(0.01, 1e-12)));

  const Tag body = second.body().tag();
  ASSERT_OK(QK_ENTITY_delete(1, &body));
  QK_EDGE_find_deviation_r_t result{};
  EXPECT_EQ(QK_EDGE_find_deviation_2(first.tag(), second.tag(), nullptr, &result),
            QK_ERROR_not_an_entity);
}

TEST(Smoothness, TellsTheSidesOfARoundFromItsEnds) {
  const Tag round = support::FacesOf(support::MakeFilletedBlock(0.01, 0.002))[2];
  for (const Tag edge : support::EdgesOf(round)) {
    QK_LOGICAL_t smooth = 2;
    ASSERT_OK(QK_EDGE_is_smooth(edge, 1e-11, &smooth));
    // The equality checks both ways: straight edges must be smooth, and edges of another kind must
    // not be.
    EXPECT_EQ(smooth == QK_LOGICAL_true, RequireCourse(Edge(edge)).curve->kind() == QK_CLASS_line);
  }
}

}  // namespace
}  // namespace qk
