// Faulty geometry is found, sound geometry is passed, and small flaws are mended.
#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/topol/geometry_entity.h"
#include "qk/entity.h"
#include "qk/errors.h"
#include "qk/geom_faults.h"
#include "qk/memory.h"
#include "tests/qdkernel/geom/specimens.h"

namespace qk::specimens {
namespace {

using std::make_shared;
using testing::ElementsAre;
using testing::IsEmpty;

// How far a mended curve or surface may stray from its original. The fix tests lean on its size: a
// loop of 2e-6 is smaller than this and can be smoothed away within it, while a loop of 5e-3 is
// 500 times larger and cannot.
constexpr double kTolerance = 1e-5;
constexpr Vec3 kUp{0, 0, 1};

// Creation runs inside Entry, whose return code must be 0. A failure is recorded without stopping
// the test, which then goes on with whatever tag holds, at first kNullTag.
Tag Adopt(const GeometryPtr& value) {
  Tag tag = kNullTag;
  EXPECT_EQ(Entry(__func__, [&] { tag = ShapeEntity::Create(value).tag(); }), 0);
  return tag;
}

std::vector<QK_check_fault_t> Check(Tag geom) {
  QK_GEOM_check_o_t options = QK_GEOM_check_o_default();
  options.states = QK_check_states_detailed;
  int count = 0;
  QK_check_fault_t* array = nullptr;
  EXPECT_EQ(QK_GEOM_check(geom, &options, &count, &array), 0);
  // The faults are copied out before the array is freed. The parentheses matter: braces around the
  // two pointers would deduce a vector of two pointers instead of a vector of faults.
  const std::vector faults(array, array + count);
  QK_MEMORY_free(array);
  return faults;
}

// Each state once, in order.
std::vector<int> StatesOf(Tag geom) {
  // Only neighbours are compared, so two crossings followed by a degeneracy give two entries. The
  // order of first appearance is kept, and the tests below compare it exactly.
  std::vector<int> states;
  for (const QK_check_fault_t& fault : Check(geom)) {
    if (states.empty() || states.back() != fault.state) states.push_back(fault.state);
  }
  return states;
}

// The edit is made after interpolation and before the curve is built, so a test can plant one flaw
// in the data of an otherwise sound cubic.
template <class Edit>
GeometryPtr EditedCurve(const Edit& edit) {
  BCurveData data = SplineThrough(3, {{0, 0, 0},
                                      {0.02, 0.01, 0},
                                      {0.04, 0.03, 0},
                                      {0.06, 0.02, 0.01},
                                      {0.08, 0, 0},
                                      {0.1, 0.01, 0},
                                      {0.12, 0.03, 0}});
  edit(data);
  return make_shared<BCurve>(data);
}

template <class Edit>
SurfacePtr EditedSheet(const Edit& edit) {
  BSurfaceData data = WavySheet(8);
  edit(data);
  return make_shared<BSurface>(data);
}

// A curve a decimetre long with one loop of about `size` in the middle, lifted off itself by
// `lift`.
BCurvePtr Looped(double size, double lift = 0, int dimension = 3) {
  // The net runs along x, round a square, over the same stretch again and on to the far end.
  // Without lift it is its own mirror image about x = 0.05, which puts the crossing at that x;
  // PointsAtTheFault relies on this. The outer vertices do not scale with size, so the ends stay a
  // decimetre apart.
  const Vec3 c{0.05, 0.05, 0};
  const auto at = [&](double x, double y, double z) { return c + Vec3{x * size, y * size, z}; };
  return MakeSpline(3,
                    {c - Vec3{0.05, 0, 0}, c - Vec3{0.02, 0, 0}, at(-3, 0, 0), at(-1, 0, 0),
                     at(1, 0, 0), at(1, 1, 0), at(-1, 1, lift), at(-1, 0, lift), at(1, 0, lift),
                     at(3, 0, lift), c + Vec3{0.02, 0, lift}, c + Vec3{0.05, 0, lift}},
                    dimension);
}

SurfacePtr Extruded(const BCurve& profile) {
  BSurfaceData data{{profile.knots(), KnotVector::Bezier(1)}};
  for (const Vec4& vertex : profile.data().vertices) {
    // Both ends of a ruling go in together, so the index along the sweep runs fastest, matching
    // the knot vectors above. The added Vec4 has a zero last component, which leaves the weight of
    // the vertex as it was.
    data.vertices.insert(data.vertices.end(), {vertex, vertex + Vec4{kUp * 0.02, 0}});
  }
  return make_shared<BSurface>(data);
}

// The vertices are points in the parameters of the sheet, not in space. The spline is built with
// dimension 2, so their z plays no part.
GeometryPtr OnSheet(int degree, const std::vector<Vec3>& vertices) {
  return make_shared<SpCurve>(make_shared<BSurface>(WavySheet(8)), MakeSpline(degree, vertices, 2));
}

// The first leg of the net along v gets zero length, so the v derivative vanishes at this corner
// while the rest of the side keeps its shape.
void BunchCorner(BSurfaceData& data) { data.at(0, 1) = data.at(0, 0); }

// Neighbouring vertices of the side end up 1e-7 apart: too close to make a proper edge, yet not
// equal as they would be at a true pole.
void PinchSide(BSurfaceData& data) {
  for (int j = 0; j < data.count(kV); ++j) data.at(0, j) = Vec4::Weighted({0, 0.05 + j * 1e-7, 0});
}

// A flat sheet whose net doubles back in the middle.
void FoldFlat(BSurfaceData& data) {
  // Flattening comes first so that the fold lies in one plane: its layers then overlap over an
  // area instead of crossing along a line. Columns 0 and 1 are not moved, so the fold does not
  // reach that border.
  for (Vec4& vertex : data.vertices) vertex.xyz.z = 0;
  for (int j = 2; j < 6; ++j) data.at(3, j).xyz.x += 0.06;
}

// A quarter-round fillet a centimetre long whose length doubles back by `fold`, as where a fitted
// net wanders; `lift` keeps the sheets that much apart along the length.
SurfacePtr FoldedFillet(double fold, double lift) {
  constexpr double kLength = 0.01, kRadius = 3e-4;
  // The cubic along x overshoots by this at either inner vertex, and doubles back by `fold`.
  const double overshoot = std::pow(fold / 2 * std::sqrt(8 * kLength), 2.0 / 3);
  // With overshoot o and length L, the speed along x near the middle is about -1.5 o + 12 L s^2,
  // where s is the parameter measured from 0.5. It is negative for s^2 below o / (8 L), and over
  // that stretch x runs back by 2 o sqrt(o / (8 L)). Solving for o gives the formula above. A fold
  // of 1e-5 needs an overshoot of about 1.26e-4, and x then runs back between parameters 0.46 and
  // 0.54.
  const double along[] = {0, kLength + overshoot, -overshoot, kLength};
  const Vec3 arc[] = {{0, kRadius, 0}, {0, kRadius, kRadius}, {0, 0, kRadius}};
  // With the middle weight at the cosine of 45 degrees, the three points of arc give an exact
  // quarter circle rather than a parabola.
  const double weights[] = {1, std::sqrt(0.5), 1};
  BSurfaceData data{{KnotVector::Bezier(2), KnotVector::Bezier(3)}, {}, true};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The lift grows evenly with j, so it is linear along the length. Passes that share the same
      // x therefore lie at slightly different heights instead of coinciding.
      const Vec3 point = arc[i] + Vec3{along[j], lift * j, lift * j};
      data.vertices.push_back(Vec4::Weighted(point, weights[i]));
    }
  }
  return make_shared<BSurface>(data);
}

// A strip a centimetre long whose net is flat across it, nearly a line, but whose far row is
// `heavier` in its middle column: each line across then leads out along the strip and back again,
// folding the strip over itself by the weights alone.
SurfacePtr WeightFoldedStrip(double heavier) {
  // Halfway along, a far middle weight of 1 + 2e-4 raises the middle of the line across from x =
  // 0.005 by about 0.01 * 0.25 * 1e-4 = 2.5e-7. The strip is less than 1e-9 wide there, so the
  // line is mostly a trip out along the strip and back. At either end of the strip the weights
  // cancel and nothing bulges.
  constexpr double kLength = 0.01, kWidth = 1e-9;
  BSurfaceData data{{KnotVector::Bezier(1), KnotVector::Bezier(2)}, {}, true};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      const Vec3 point{kLength * i, j == 1 ? kWidth : 0, 0};
      data.vertices.push_back(Vec4::Weighted(point, i == 1 && j == 1 ? heavier : 1));
    }
  }
  return make_shared<BSurface>(data);
}

TEST(GeometryCheck, PassesSeamsPolesAndSharpButSoundShapes) {
  for (const CurveSpecimen& specimen : Curves())
    EXPECT_THAT(StatesOf(Adopt(specimen.curve)), IsEmpty()) << specimen.name;
  for (const SurfaceSpecimen& specimen : Surfaces())
    EXPECT_THAT(StatesOf(Adopt(specimen.surface)), IsEmpty()) << specimen.name;

  // These come close to a fault without having one: a loop that passes itself at a small height,
  // profiles that touch the axis at an end, a closed curve that meets itself just at its ends, and
  // hairpins with narrow gaps. A doubled inner vertex does not stop a cubic; it takes three in a
  // row, as in AStandstillGoes. The last fillet folds back by merely 3e-9.
  const GeometryPtr awkward[] = {
      Looped(1e-3, 1e-6),
      make_shared<Spun>(make_shared<Line>(Vec3{0.01, 0, 0}, kUp), Vec3{}, kUp),
      make_shared<Spun>(make_shared<Circle>(Frame{{0.03, 0, 0}, {0, 1, 0}}, 0.01), Vec3{}, kUp),
      make_shared<Spun>(MakeSpline(2, {{0.02, 0, 0}, {0.03, 0, 0}, {0.03, 0, 0.01}}), Vec3{}, kUp),
      make_shared<Spun>(MakeSpline(2, {{0, 0, 0.01}, {0.01, 0, 0.01}, {0.01, 0, 0}}), Vec3{}, kUp),
      MakeSpline(1, {{0, 0, 0}, {0.1, 0, 0}, {0, 1e-4, 0}}),
      MakeSpline(3, {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0}}),
      EditedCurve([](BCurveData& d) { d.vertices[3] = d.vertices[2]; }),
      OnSheet(2, {{0.2, 0.2, 0}, {0.2 + 1e-8, 0.2, 0}, {0.8, 0.3, 0}}),
      Extruded(*MakeSpline(3, {{0, 0, 0}, {0.1, 0, 0}, {0.1, 1e-5, 0}, {0, 1e-5, 0}})),
      FoldedFillet(3e-9, 1e-9),
  };
  // The loop variable must stay a reference: the index printed on failure is its address less the
  // start of the array.
  for (const GeometryPtr& value : awkward)
    EXPECT_THAT(StatesOf(Adopt(value)), IsEmpty()) << &value - awkward;
}

TEST(GeometryCheck, NamesEachFault) {
  constexpr int kBad = QK_check_bad_geometry, kDegenerate = QK_check_degenerate,
                kCrossing = QK_check_self_intersecting;
  const SurfacePtr sheet = make_shared<BSurface>(WavySheet(8));
  const BCurvePtr bent = MakeSpline(1, {{0.01, 0, 0}, {0.05, 0, 0.02}, {0.02, 0, 0.05}});
  // Arch starts at x = -0.02 and ends at x = 0.01, so it crosses the z axis and cannot be spun
  // about it. Its x turns back at parameter 0.07 / 0.11, about 0.64, where its tangent is parallel
  // to z; swept along kUp, it has no normal there.
  const BCurvePtr arch = MakeSpline(2, {{-0.02, 0, 0}, {0.05, 0, 0.02}, {0.01, 0, 0.05}});
  // The states are compared as whole lists, so order counts: the general kBad stands ahead of the
  // code that gives the reason. The circle flattened by its frame lies in the plane x = 0.03,
  // where points at y and -y are equally far from the axis, so spinning it covers the same surface
  // twice.
  const struct {
    const char* name;
    GeometryPtr value;
    std::vector<int> states;
  } cases[] = {
      {"loop", Looped(5e-3), {kCrossing}},
      {"tiny loop", Looped(1e-6), {kCrossing}},
      {"retraced spike",
       MakeSpline(1, {{0, 0, 0}, {0.1, 0, 0}, {0.07, 0, 0}, {0.07, 0.1, 0}}),
       {kCrossing}},
      {"resting end",
       EditedCurve([](BCurveData& d) { d.vertices[1] = d.vertices[0]; }),
       {kDegenerate}},
      {"cusp", MakeSpline(3, {{0, 0, 0}, {0.1, 0.1, 0}, {0, 0.1, 0}, {0.1, 0, 0}}), {kDegenerate}},
      {"false closure", EditedCurve([](BCurveData& d) { d.knots.closed = true; }), {kBad}},
      {"negative weight",
       EditedCurve([](BCurveData& d) { d.rational = true, d.vertices[2] = d.vertices[2] * -1; }),
       {kBad}},
      {"close knots",
       EditedCurve([](BCurveData& d) { d.knots.values[5] = d.knots.values[4] + 1e-12; }),
       {QK_check_close_knots}},
      {"backward trim",
       make_shared<TrimmedCurve>(arch, Interval{0.7, 0.2}),
       {kBad, QK_check_bad_trim}},
      {"resting SP-curve",
       OnSheet(2, {{0.2, 0.2, 0}, {0.2, 0.2, 0}, {0.8, 0.3, 0}}),
       {kDegenerate}},
      {"kinked SP-curve",
       OnSheet(1, {{0.2, 0.2, 0}, {0.5, 0.6, 0}, {0.8, 0.3, 0}}),
       {kBad, QK_check_uv_curve_not_g1}},
      {"stray SP-curve",
       OnSheet(1, {{0.2, 0.2, 0}, {1.01, 0.6, 0}}),
       {kBad, QK_check_spcurve_outside}},
      {"crossing sheet", Extruded(*Looped(5e-3)), {kCrossing}},
      {"spun loop", make_shared<Spun>(Looped(5e-3), Vec3{}, kUp), {kCrossing}},
      {"spun circle that its frame flattens",
       make_shared<Spun>(make_shared<Circle>(Frame{{0.03, 0, 0}, {1, 0, 0}}, 0.01), Vec3{}, kUp),
       {kCrossing}},
      {"sheet with a tiny loop", Extruded(*Looped(1e-6)), {kCrossing}},
      {"bunched corner", EditedSheet(BunchCorner), {kDegenerate}},
      {"nearly a pole", EditedSheet(PinchSide), {kDegenerate}},
      {"open sheet flagged closed",
       EditedSheet([](BSurfaceData& d) { d.knots[kV].closed = true; }),
       {kBad, QK_check_bad_closure_v}},
      {"profile across the axis",
       make_shared<Spun>(arch, Vec3{}, kUp),
       {kBad, QK_check_profile_meets_axis}},
      {"profile along the sweep",
       make_shared<Swept>(arch, kUp),
       {kBad, QK_check_profile_along_sweep}},
      {"no offset", make_shared<Offset>(sheet, 1e-8), {kBad, QK_check_zero_offset}},
      {"offset of a crease",
       make_shared<Offset>(make_shared<BSurface>(Revolved(bent->data())), 1e-3),
       {kBad, QK_check_offset_of_creased}},
      {"offset past the centres", make_shared<Offset>(sheet, 0.04), {kCrossing}},
      {"fillet folded back", FoldedFillet(1e-5, 1e-9), {kCrossing}},
      {"strip folded back by its weights", WeightFoldedStrip(1 + 2e-4), {kDegenerate, kCrossing}},
      {"fillet folded back a tenth of a micron",
       FoldedFillet(1e-7, 1e-10),
       {kDegenerate, kCrossing}},
  };
  for (const auto& [name, value, states] : cases) EXPECT_EQ(StatesOf(Adopt(value)), states) << name;
  // The flat fold may bring other states with it, so it is enough that a crossing is among them.
  EXPECT_THAT(StatesOf(Adopt(EditedSheet(FoldFlat))), testing::Contains(kCrossing));
}

// What is found out about a shape once serves values of the same shape: one made again from the
// same data, and a copy. Each names itself.
TEST(GeometryCheck, FindsTheSameFaultsOnAnEqualValueAndOnACopy) {
  const SurfacePtr crossing = Extruded(*Looped(5e-3));
  const SurfacePtr folding = make_shared<Offset>(make_shared<BSurface>(WavySheet(8)), 0.04);
  for (const SurfacePtr& value : {crossing, folding}) {
    const std::vector<QK_check_fault_t> first = Check(Adopt(value));
    // Without this, two empty lists would agree and the comparison below would prove nothing.
    ASSERT_THAT(first, testing::Not(IsEmpty()));
    Tag copy = kNullTag;
    ASSERT_EQ(QK_ENTITY_copy(Adopt(value), &copy), 0);
    std::vector<Tag> others{copy};
    // The offset is no BSurface, so As gives null and its copy alone is compared. The extruded
    // sheet is also rebuilt from its data as a separate value.
    if (const BSurface* spline = value->As<BSurface>())
      others.push_back(Adopt(make_shared<BSurface>(spline->data())));
    for (const Tag other : others) {
      const std::vector<QK_check_fault_t> again = Check(other);
      ASSERT_EQ(again.size(), first.size());
      for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].state, first[i].state);
        // Findings may be shared between equal shapes, but the tag reported must be that of the
        // entity asked about, not of the one checked first.
        EXPECT_EQ(again[i].entity_1, other);
        EXPECT_EQ(again[i].position.x, first[i].position.x);
      }
    }
  }
}

TEST(GeometryCheck, PointsAtTheFault) {
  const BCurvePtr looped = Looped(5e-3);
  const std::vector<QK_check_fault_t> crossing = Check(Adopt(looped));
  ASSERT_EQ(crossing.size(), 1u);
  EXPECT_NEAR(crossing[0].position.x, 0.05, 1e-12);

  const SurfacePtr bunched = EditedSheet(BunchCorner);
  const std::vector<QK_check_fault_t> corner = Check(Adopt(bunched));
  ASSERT_EQ(corner.size(), 1u);
  // The bunched corner lies at the origin in x and y. The height is left out of the comparison.
  EXPECT_NEAR(std::hypot(corner[0].position.x, corner[0].position.y), 0, 1e-8);
}

// Finds the loops, hands the findings to the fix and returns the resulting tags. Both structures
// are released after the tags have been copied out. An empty result means that the method could
// not mend the curve, which is not an error code.
std::vector<Tag> FixLoops(Tag curve, int method) {
  QK_CURVE_self_ints_t found;
  EXPECT_EQ(QK_CURVE_find_self_int(curve, nullptr, &found), 0);
  QK_CURVE_fix_self_int_o_t options = QK_CURVE_fix_self_int_o_default();
  options.method = method;
  QK_CURVE_fix_self_int_r_t result;
  EXPECT_EQ(QK_CURVE_fix_self_int(curve, &found, &options, &result), 0);
  EXPECT_EQ(result.status == QK_fix_succeeded, result.n_curves > 0);
  const std::vector curves(result.curves, result.curves + result.n_curves);
  QK_CURVE_fix_self_int_r_f(&result);
  QK_CURVE_self_ints_f(&found);
  return curves;
}

void ExpectStandsIn(Tag fixed, const Curve& original) {
  const Curve& value = CurveEntity(fixed).value();
  EXPECT_THAT(StatesOf(fixed), IsEmpty());
  EXPECT_EQ(value.kind(), original.kind());
  EXPECT_TRUE(LiesOn(original, original.interval(), value, kTolerance));
  // Lying on the original does not settle direction: a reversed curve would pass that test but
  // begin at the wrong end.
  EXPECT_LE(
      Distance(value.Position(value.interval().low), original.Position(original.interval().low)),
      kTolerance);
}

TEST(CurveFixes, ASmallLoopGoesAndALargeOneIsOnlyEverCut) {
  const CurvePtr in_plane =
      make_shared<SpCurve>(make_shared<Cylinder>(Frame{}, 0.5), Looped(1e-6, 0, 2));
  // The explicit CurvePtr conversions give the braced list a single element type, which the loop
  // needs. The cases are a loop in space, one in the plane and one in the parameters of a
  // cylinder.
  for (const CurvePtr& curve : {CurvePtr(Looped(2e-6)), CurvePtr(Looped(2e-6, 0, 2)), in_plane}) {
    const std::vector<Tag> fixed = FixLoops(Adopt(curve), QK_fix_reshape);
    ASSERT_EQ(fixed.size(), 1u);
    ExpectStandsIn(fixed[0], *curve);
  }
  const Tag large = Adopt(Looped(5e-3));
  EXPECT_THAT(FixLoops(large, QK_fix_reshape), IsEmpty());
  const auto sound = testing::ResultOf(StatesOf, IsEmpty());
  // A cut within the loop leaves two pieces, neither of which meets itself. StatesOf runs on each
  // returned tag, so both must pass the full check.
  EXPECT_THAT(FixLoops(large, QK_fix_may_split), ElementsAre(sound, sound));
}

TEST(CurveFixes, AStandstillGoes) {
  // The curve stops at its start where two end vertices coincide, and inside where three in a row
  // do. The SP-curve stops in its parameters, which stops it in space too.
  for (const GeometryPtr& value :
       {EditedCurve([](BCurveData& d) { d.vertices[1] = d.vertices[0]; }),
        EditedCurve([](BCurveData& d) { d.vertices[2] = d.vertices[4] = d.vertices[3]; }),
        OnSheet(2, {{0.2, 0.2, 0}, {0.2, 0.2, 0}, {0.5, 0.6, 0}, {0.8, 0.3, 0}})}) {
    const Tag curve = Adopt(value);
    QK_CURVE_degens_t found;
    ASSERT_EQ(QK_CURVE_find_degens(curve, nullptr, &found), 0);
    EXPECT_EQ(found.n_degens, 1);
    QK_CURVE_fix_degens_r_t result;
    ASSERT_EQ(QK_CURVE_fix_degens(curve, &found, nullptr, &result), 0);
    ASSERT_EQ(result.n_curves, 1);
    ExpectStandsIn(result.curves[0], *AsCurve(value));
    QK_CURVE_fix_degens_r_f(&result);
    QK_CURVE_degens_f(&found);
  }
}

TEST(CurveFixes, ACollapsedCurveIsOneDegeneracyOverItsWholeRange) {
  const Tag curve = Adopt(MakeSpline(2, std::vector(5, Vec3{0.1, 0.2, 0.3})));
  QK_CURVE_degens_t found;
  ASSERT_EQ(QK_CURVE_find_degens(curve, nullptr, &found), 0);
  ASSERT_EQ(found.n_degens, 1);
  EXPECT_THAT(found.degens[0].interval, testing::FieldsAre(0, 1));
  QK_CURVE_fix_degens_r_t result;
  // No curve with length could stand in for a single point, so the fix must report an error
  // instead of returning a result.
  EXPECT_EQ(QK_CURVE_fix_degens(curve, &found, nullptr, &result), QK_ERROR_tolerance_not_met);
  QK_CURVE_degens_f(&found);
}

void ExpectStandsIn(const QK_SURF_fixed_t& fixed, const Surface& original) {
  ASSERT_EQ(fixed.status, QK_fix_surf_usable);
  EXPECT_THAT(StatesOf(fixed.surf), IsEmpty());
  const Surface& value = SurfaceEntity(fixed.surf).value();
  // The strip keeps clear of the start of u, where the bunched corner and the pinched side lie,
  // and of the middle with its small loop. Mending may change the surface there.
  const UvBox clear{{0.1, 0.2}, {0.1, 0.9}};
  EXPECT_TRUE(LiesOn(original, clear, value, kTolerance));
  // Mending may change the parameters, so the matching place is looked up by position, not by
  // reusing the same uv. The dot product also catches a flipped normal, which would give about -1.
  const Vec2 same_place = Nearest(value, original.Position(clear.mid())).uv;
  EXPECT_GT(Dot(value.Normal(same_place), original.Normal(clear.mid())), 0.99);
}

TEST(SurfaceFixes, DegeneraciesGo) {
  // Row 6 moves onto row 7, so the surface stands still along a whole line and not just at a
  // corner.
  const auto repeat_row = [](BSurfaceData& data) {
    for (int j = 0; j < data.count(kV); ++j) data.at(6, j) = data.at(7, j);
  };
  for (const SurfacePtr& surface :
       {EditedSheet(BunchCorner), EditedSheet(PinchSide), EditedSheet(repeat_row)}) {
    const Tag surf = Adopt(surface);
    QK_SURF_degens_t found;
    ASSERT_EQ(QK_SURF_find_degens(surf, nullptr, &found), 0);
    EXPECT_EQ(found.n_degens, 1);
    QK_SURF_fixed_t fixed;
    ASSERT_EQ(QK_SURF_fix_degens(surf, &found, nullptr, &fixed), 0);
    ExpectStandsIn(fixed, *surface);
    QK_SURF_degens_f(&found);
  }
}

std::vector<QK_SURF_fixed_t> FixCrossings(const SurfacePtr& surface, int method) {
  // A clone is adopted, so every call gets a value of its own and the caller can try two methods
  // on one surface.
  const Tag surf = Adopt(surface->Clone());
  QK_SURF_self_ints_t found;
  EXPECT_EQ(QK_SURF_find_self_int(surf, nullptr, &found), 0);
  QK_SURF_fix_self_int_o_t options = QK_SURF_fix_self_int_o_default();
  options.method = method;
  QK_SURF_fix_self_int_r_t result;
  EXPECT_EQ(QK_SURF_fix_self_int(surf, &found, &options, &result), 0);
  EXPECT_EQ(result.status == QK_fix_succeeded, result.n_surfs > 0);
  const std::vector surfs(result.surfs, result.surfs + result.n_surfs);
  QK_SURF_fix_self_int_r_f(&result);
  QK_SURF_self_ints_f(&found);
  return surfs;
}

TEST(SurfaceFixes, FoldsAndSmallLoopsGoAndALargeCrossingIsOnlyEverCut) {
  for (const SurfacePtr& surface : {EditedSheet(FoldFlat), Extruded(*Looped(1e-6))}) {
    const std::vector<QK_SURF_fixed_t> fixed = FixCrossings(surface, QK_fix_reshape);
    ASSERT_EQ(fixed.size(), 1u);
    ExpectStandsIn(fixed[0], *surface);
  }
  // The loop is far larger than the tolerance, so reshaping yields nothing and cutting yields two
  // sheets, as with the curve it is extruded from.
  const SurfacePtr crossing = Extruded(*Looped(5e-3));
  EXPECT_THAT(FixCrossings(crossing, QK_fix_reshape), IsEmpty());
  EXPECT_EQ(FixCrossings(crossing, QK_fix_may_split).size(), 2u);
}

}  // namespace
}  // namespace qk::specimens
