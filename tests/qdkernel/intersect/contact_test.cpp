/*
 * Checks the search for contacts between two curves, and between a curve and a surface, against
 * tables of small named cases. Each case gives stretches of geometry and a string with one letter
 * for each contact expected, so a missed, doubled or misjudged contact shows up as a different
 * string. The positions reported are then put back into the geometry to see that both sides really
 * meet there. Further tests hold the rules that tell an overlap from a crossing, and compare the
 * quick test that rules overlaps out with the full search.
 */
#include "qdkernel/geom/intersect/contact.h"

#include <cmath>
#include <gtest/gtest.h>

#include "qdkernel/geom/cell.h"
#include "tests/qdkernel/intersect/shapes.h"

namespace qk {
namespace {

using namespace shapes;

// A letter for each contact: crossing, tangent or overlap.
template <class Other>
std::string Kinds(const std::vector<Contact<Other>>& contacts) {
  std::string kinds;
  // The number of the kind picks the letter, so the string must keep the order of the enumerators:
  // 0 gives x, 1 gives t and 2 gives o.
  for (const Contact<Other>& contact : contacts) kinds += "xto"[static_cast<int>(contact.kind)];
  return kinds;
}

// Both constructors are implicit, so a table row can give a bare curve, meaning its whole
// interval, or a curve and an interval in braces. The shared pointer keeps the curve alive while
// the table is in use.
struct Stretch {
  Stretch(const CurvePtr& whole) : curve(whole), part(whole->interval()) {}
  Stretch(const CurvePtr& of, Interval over) : curve(of), part(over) {}

  CurvePtr curve;
  Interval part;
};

TEST(IntersectCurves, FindsEachContactOnceWithItsKind) {
  const CurvePtr x_axis = LineAlong({}, kX), circle = FlatCircle({}, 1);
  // The loop is symmetric about x = 0 and crosses itself at (0, 6/7), where t is about 0.173 and
  // 0.827. Its top is at t = 0.5. The two halves therefore cross once and also touch end to end at
  // the top, which gives "xt".
  const CurvePtr loop = Bezier({{-1, 0, 0}, {2, 2, 0}, {-2, 2, 0}, {1, 0, 0}});
  // Several rows sit close to a limit. The line at 1 - 1e-7 from the centre cuts the circle at two
  // points about 9e-4 apart, which must not merge into one tangency. The arcs 0 to 4 and 3 to 7
  // share 3 to 4 and also 2 pi to 7, which is 0 to about 0.717 on the first arc, hence two
  // overlaps. On the reversed line, -3 to -1 covers x from 1 to 3, so the overlap with 0 to 2 is
  // found although the directions are opposed.
  const std::vector<std::tuple<const char*, Stretch, Stretch, std::string>> cases{
      {"lines cross", x_axis, LineAlong({3, 1, 0}, {1, 2, 0}), "x"},
      {"skew lines", x_axis, LineAlong({0, 0, 2e-8}, kY), ""},
      {"shallow crossing", x_axis, LineAlong({0.1, 0, 0}, {1, 1e-3, 0}), "x"},
      {"through the seam", circle, x_axis, "xx"},
      {"tangent", circle, LineAlong({0.6, 0.8, 0}, {-0.8, 0.6, 0}), "t"},
      {"tangent at the seam", circle, FlatCircle({0.5, 0, 0}, 0.5), "t"},
      {"barely cutting", circle, LineAlong(Vec3{0.6, 0.8, 0} * (1 - 1e-7), {-0.8, 0.6, 0}), "xx"},
      {"barely missing", circle, LineAlong(Vec3{0.6, 0.8, 0} * (1 + 1e-7), {-0.8, 0.6, 0}), ""},
      {"end to end", {x_axis, {0, 1}}, {x_axis, {1, 2}}, "t"},
      {"end on middle", {LineAlong({}, kY), {0, 1}}, {x_axis, {-1, 2}}, "x"},
      {"overlapping lines", {x_axis, {0, 2}}, {LineAlong({}, -kX), {-3, -1}}, "o"},
      {"arcs overlap twice", {circle, {0, 4}}, {circle, {3, 7}}, "oo"},
      {"one circle twice", circle, CurvePtr(Make<Circle>({}, -kZ, 1.0)), "o"},
      {"halves of a loop", {loop, {0, 0.5}}, {loop, {0.5, 1}}, "xt"},
      {"weaving", x_axis, Bezier({{0, -1e-3, 0}, {1, 4e-3, 0}, {2, -4e-3, 0}, {3, 1e-3, 0}}),
       "xxx"},
  };
  for (const auto& [name, a, b, kinds] : cases) {
    SCOPED_TRACE(name);
    const std::vector<CurveContact> contacts = IntersectCurves(*a.curve, a.part, *b.curve, b.part);
    EXPECT_EQ(Kinds(contacts), kinds);
    // The letters follow the order of the list, which may differ once the curves are swapped, so
    // only the number of contacts is compared.
    EXPECT_EQ(IntersectCurves(*b.curve, b.part, *a.curve, a.part).size(), kinds.size());
    for (const CurveContact& contact : contacts) {
      // Both ends of a contact are tested, so an overlap that is reported too long fails here.
      for (const Touch<double>& touch : {contact.first, contact.last}) {
        EXPECT_LE(Distance(a.curve->Position(touch.t), b.curve->Position(touch.other)), 1e-8);
      }
    }
  }
}

TEST(IntersectCurves, LocatesTangenciesAndTheEndsOfOverlaps) {
  // The line starts at (0.6, 0.8, 0) and runs square to the radius there, so it touches the circle
  // at its own parameter 0.
  const CurvePtr circle = FlatCircle({}, 1), line = LineAlong({0.6, 0.8, 0}, {-0.8, 0.6, 0});
  EXPECT_NEAR(IntersectCurves(*line, {-1, 2}, *circle, kFullTurn).at(0).closest.t, 0, 1e-10);

  // The circles lie 1e-6 apart. With the default tolerance they do not meet at all, but within
  // 2e-6 they overlap where the arcs 0 to 2 and 1 to 3 share parameters, from 1 to 2.
  const CurvePtr near_circle = FlatCircle({0, 0, 1e-6}, 1);
  EXPECT_EQ(Kinds(IntersectCurves(*circle, {0, 2}, *near_circle, {1, 3})), "");
  const CurveContact overlap = IntersectCurves(*circle, {0, 2}, *near_circle, {1, 3}, 2e-6).at(0);
  EXPECT_NEAR(overlap.first.t, 1, 1e-9);
  EXPECT_NEAR(overlap.last.other, 2, 1e-9);
}

// Sewing relies on this: the points of either curve within the tolerance of the other lie within
// 2 tolerances / sine of where a line crosses the other line or the conic's plane, nearer each
// other than an overlap must span, however large the tolerance. The lines are cut to the stretch
// that stays within the tolerance, where every probe is near.
TEST(IntersectCurves, CallsNoMeetingAtASteepAngleAnOverlap) {
  const CurvePtr x_axis = LineAlong({}, kX), circle = FlatCircle({}, 1);
  const std::vector<std::tuple<const char*, CurvePtr, CurvePtr, double>> cases{
      {"lines at a sine of 0.6", x_axis, LineAlong({}, {0.8, 0.6, 0}), 0.6},
      {"lines just steep enough", x_axis, LineAlong({}, {std::sqrt(1 - 0.51 * 0.51), 0.51, 0}),
       0.51},
      {"square lines", x_axis, LineAlong({}, kY), 1},
      {"line leaving the plane at a sine of 0.6", circle, LineAlong({1, 0, 0}, {0, 0.8, 0.6}), 0.6},
      {"line square to the plane", circle, LineAlong({1, 0, 0}, kZ), 1},
      {"line just steep enough to the plane", circle,
       LineAlong({1, 0, 0}, {0, std::sqrt(1 - 0.51 * 0.51), 0.51}), 0.51},
  };
  for (const auto& [name, a, b, sine] : cases) {
    for (const double tolerance : {1e-8, 1e-4, 1e-2}) {
      SCOPED_TRACE(testing::Message() << name << " within " << tolerance);
      // A point at distance s along the line is s times the sine away from the other line or from
      // the plane, so the ends of the stretch lie 0.99 tolerances away. With a tolerance of 0.01
      // and a sine of 0.6, the reach is 0.0165 and the ends are 0.0099 away.
      const double reach = 0.99 * tolerance / sine;
      const Interval near{-reach, reach};
      EXPECT_EQ(Kinds(IntersectCurves(*a, near, *b, near, tolerance)), "x");
      EXPECT_EQ(Kinds(IntersectCurves(*b, near, *a, near, tolerance)), "x");
    }
  }
}

// Sewing skips the search where this says so, so it must never rule out what the search finds.
TEST(IntersectCurves, RulesOutOverlapsOnlyWhereNoneIsFound) {
  const CurvePtr circle = FlatCircle({}, 1);
  const Vec3 top{0, 1, 0};
  const Stretch arc{circle, {kPi / 2, kPi / 2 + 0.2}};  // from the top towards -x
  const Stretch back{LineAlong(top, kX), {0, 1}}, along{LineAlong(top, -kX), {0, 0.2}};
  const Stretch quarter{circle, {0, kPi / 2}};
  // At an angle s past the top the arc has dropped 1 - cos s below the tangent line. Over the
  // whole 0.2 that is about 0.02, which is within 0.05, so the arc clings all the way and an
  // overlap must stay possible. Within 1e-4 the two part after about 0.014. The chord joins both
  // ends of the quarter circle, and for it the quick test is expected to leave the question open.
  const std::vector<std::tuple<const char*, Stretch, Stretch, double, bool>> cases{
      {"tangent, the other way", arc, back, 1e-8, true},
      {"tangent, the same way", arc, along, 1e-8, true},
      {"tangent, the same way, wide", arc, along, 1e-4, true},
      {"clinging all the way", arc, along, 0.05, false},
      {"crossing in the plane", quarter, {LineAlong(kX, {1, 1, 0}), {0, 1}}, 1e-8, true},
      {"a chord", quarter, {LineAlong(kX, {-1, 1, 0}), {0, std::sqrt(2.0)}}, 1e-8, false},
  };
  for (const auto& [name, arc, line, tolerance, ruled_out] : cases) {
    SCOPED_TRACE(name);
    const CurveCell arc_cell(*arc.curve, arc.part), line_cell(*line.curve, line.part);
    // The answer must not depend on which cell comes first.
    EXPECT_EQ(OverlapRuledOut(arc_cell, line_cell, tolerance), ruled_out);
    EXPECT_EQ(OverlapRuledOut(line_cell, arc_cell, tolerance), ruled_out);
    const std::string kinds =
        Kinds(IntersectCurves(*arc.curve, arc.part, *line.curve, line.part, tolerance)) +
        Kinds(IntersectCurves(*line.curve, line.part, *arc.curve, arc.part, tolerance));
    // Only a true answer is a promise. A false one just means that the search has to be made, so
    // nothing is asked of its result.
    if (ruled_out) {
      EXPECT_EQ(kinds.find('o'), std::string::npos) << kinds;
    }
  }
}

TEST(IntersectCurveSurface, FindsEachContactOnceWithItsKind) {
  const SurfacePtr torus = Make<Torus>({}, kZ, 0.02, 0.005), plane = Make<Plane>({}, kZ);
  const SurfacePtr flat = Landscape(3, [](double, double) { return 0.0; });
  // The counts follow from the sizes. The torus spans radii 0.015 to 0.025, so a line through its
  // middle crosses it four times, while one that starts at x = -0.014 is already in the hole and
  // crosses only at 0.015 and 0.025. At z = 0.005 the line grazes the top at x = -0.02 and x =
  // 0.02. The line through the hills enters and leaves three of them, which makes six crossings.
  const std::vector<std::tuple<const char*, Stretch, SurfacePtr, std::string>> cases{
      {"through a torus", LineAlong({0, 0.001, 0}, kX), torus, "xxxx"},
      {"out of its hole", {LineAlong({-0.014, 0, 0}, kX), {0, 1000}}, torus, "xx"},
      {"over its top", LineAlong({0, 0, 0.005}, kX), torus, "tt"},
      {"along an axis", LineAlong({}, kZ), Make<Cylinder>({}, kZ, 1e-4), ""},
      {"through an apex", LineAlong({}, kZ), Make<Cone>({}, kZ, 1.0, 0.3), "x"},
      {"out of a tiny ball", {LineAlong({}, kX), {0, 1}}, Make<Sphere>({}, kZ, 1e-6), "x"},
      {"in a plane", FlatCircle({}, 1), plane, "o"},
      {"standing on it", CurvePtr(Make<Circle>({0, 0, 1}, kX, 1.0)), plane, "t"},
      {"through hills", LineAlong({0, 0, 0.05}, kX), Hills(), "xxxxxx"},
      {"across a sheet", LineAlong({0, 0.3, 0}, kX), flat, "o"},
  };
  for (const auto& [name, stretch, surface, kinds] : cases) {
    SCOPED_TRACE(name);
    const auto contacts = IntersectCurveSurface(*stretch.curve, stretch.part, *surface);
    EXPECT_EQ(Kinds(contacts), kinds);
    for (const SurfaceContact& contact : contacts) {
      EXPECT_LE(Distance(stretch.curve->Position(contact.closest.t),
                         surface->Position(contact.closest.other)),
                1e-8);
    }
  }
  // The sheet ends at x = -1 and x = 1, so the overlap must be cut there although the line is
  // given from -5 to 7.
  const auto across = IntersectCurveSurface(*LineAlong({0, 0.3, 0}, kX), {-5, 7}, *flat).at(0);
  EXPECT_NEAR(across.first.t, -1, 1e-8);
  EXPECT_NEAR(across.last.t, 1, 1e-8);
}

}  // namespace
}  // namespace qk
