// The geometry heal and the trim-data heal as a caller sees them: what they refuse, that they leave
// the given geometry alone, and that on real parts sound geometry comes back in its own shape with
// nothing left over in the session.
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "core/algo/surface/surface_queries.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "qdkernel.h"
#include "qk/debug.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using support::Take;

constexpr double kTolerance = 1e-5;
constexpr int kSamples = 9;

int CountEntities() {
  QK_DEBUG_counts_t counts;
  EXPECT_OK(QK_DEBUG_ask_counts(&counts));
  return counts.n_entities;
}

QMR_GEOM_heal_o_t HealOptions() {
  QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  options.tolerance = kTolerance;
  return options;
}

// Points spread over the geometry: along a curve, or over a surface's box.
std::vector<Vector3> SamplesOf(Tag geom) {
  std::vector<Vector3> points;
  if (IsOfClass(geom, QK_CLASS_bsurf)) {
    UVBox box;
    EXPECT_OK(ToQKApi::Surf::AskUVBox(geom, box));
    EXPECT_OK(ToQKApi::Surf::EvalGrid(geom, kSamples, kSamples, box, points));
    return points;
  }
  Interval range;
  EXPECT_OK(ToQKApi::Curve::AskInterval(geom, range));
  for (int i = 0; i < kSamples; ++i) {
    Vector3 point;
    EXPECT_OK(ToQKApi::Curve::Eval(geom, range.low + (range.high - range.low) * i / (kSamples - 1),
                                   point));
    points.push_back(point);
  }
  return points;
}

double DistanceTo(Tag geom, const Vector3& point) {
  double distance;
  return ToQKApi::Geom::RangeVectorDistance(geom, point, distance) == QK_ERROR_none
             ? distance
             : std::numeric_limits<double>::infinity();
}

// How far the farthest sample of `geom` lies from the nearest of the pieces.
double Deviation(Tag geom, const std::vector<Tag>& pieces) {
  double farthest = 0;
  for (const Vector3& point : SamplesOf(geom)) {
    double nearest = std::numeric_limits<double>::infinity();
    for (Tag piece : pieces) nearest = std::min(nearest, DistanceTo(piece, point));
    farthest = std::max(farthest, nearest);
  }
  return farthest;
}

struct Healed {
  int code;
  std::vector<Tag> geoms;
};

Healed Heal(Tag geom, const QMR_GEOM_heal_o_t* options) {
  int count = -1;
  Tag* geoms = nullptr;
  const int code = QMR_GEOM_heal(geom, options, &count, &geoms);
  return {code, code == QMR_ERROR_no_errors ? Take(count, geoms) : std::vector<Tag>{}};
}

// A non-rational B-curve in space.
Tag MakeBCurve(int degree, std::vector<double> vertices, std::vector<double> knots,
               std::vector<int> multiplicities, bool periodic = false) {
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.degree = degree;
  form.n_vertices = static_cast<int>(vertices.size()) / 3;
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  form.n_knots = static_cast<int>(knots.size());
  form.knots = knots.data();
  form.multiplicities = multiplicities.data();
  form.is_closed = form.is_periodic = periodic ? QK_LOGICAL_true : QK_LOGICAL_false;
  Tag curve = kNullTag;
  EXPECT_OK(QK_BCURVE_create(&form, &curve));
  return curve;
}

Tag MakeCubic() {
  return support::MakeBezierCurve(3, {0, 0, 0, 0.01, 0.01, 0, 0.02, -0.01, 0.002, 0.03, 0, 0});
}

TEST(GeomHeal, RefusesWhatItCannotHeal) {
  const Tag cubic = MakeCubic();
  QMR_GEOM_heal_o_t unknown_layout = HealOptions();
  unknown_layout.o_t_version = 99;
  const QMR_GEOM_heal_o_t options = HealOptions();
  const int entities = CountEntities();

  EXPECT_EQ(Heal(cubic, nullptr).code, QMR_ERROR_bad_value);
  EXPECT_EQ(Heal(cubic, &unknown_layout).code, QMR_ERROR_bad_value);
  EXPECT_EQ(Heal(support::MakePlane(support::FrameAt({0, 0, 0})), &options).code,
            QMR_ERROR_wrong_entity);
  EXPECT_NE(Heal(kNullTag, &options).code, QMR_ERROR_no_errors);
  EXPECT_EQ(CountEntities(), entities + 1);  // the plane
}

// The one fault-free geometry that the heal makes of a faulty one; null, with a failure, otherwise.
Tag HealFaultyToOne(Tag faulty) {
  EXPECT_GT(CountGeomCheckFaults(faulty), 0);
  const QMR_GEOM_heal_o_t options = HealOptions();
  const Healed healed = Heal(faulty, &options);
  EXPECT_EQ(healed.code, QMR_ERROR_no_errors);
  if (healed.geoms.size() != 1) {
    ADD_FAILURE() << healed.geoms.size() << " geometries";
    return kNullTag;
  }
  EXPECT_EQ(CountGeomCheckFaults(healed.geoms[0]), 0);
  return healed.geoms[0];
}

void ExpectHealFailsLeavingNothing(Tag geom) {
  const int entities = CountEntities();
  const QMR_GEOM_heal_o_t options = HealOptions();
  EXPECT_EQ(Heal(geom, &options).code, QMR_ERROR_geom_heal_failure);
  EXPECT_EQ(CountEntities(), entities);
}

// A sound offset surface has nothing to heal, and that is a failure to heal it.
TEST(GeomHeal, FailsOnASoundOffsetSurface) {
  const QK_OFFSET_sf_t form{support::MakePlane(support::FrameAt({0, 0, 0})), 0.001};
  Tag offset = kNullTag;
  ASSERT_OK(QK_OFFSET_create(&form, &offset));
  ExpectHealFailsLeavingNothing(offset);
}

// An offset of a creased B-surface is made again at the same distance from a smooth refit of it.
TEST(GeomHeal, RemakesAnOffsetOfACreasedSurfaceOverASmoothRefit) {
  constexpr double kDistance = 0.001, kRise = 2e-5;
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (int i = 0; i < 3; ++i) {
    const double z = i == 1 ? kRise : 0;
    rows.push_back({{i * 0.005, 0, z}, {i * 0.005, 0.01, z}});
  }
  const Tag creased = support::MakeSplineSurface(rows, 1, 1);
  const QK_OFFSET_sf_t form{creased, kDistance};
  Tag offset = kNullTag;
  ASSERT_OK(QK_OFFSET_create(&form, &offset));
  const Tag healed = HealFaultyToOne(offset);
  ASSERT_TRUE(IsOfClass(healed, QK_CLASS_offset));
  QK_OFFSET_sf_t healed_form;
  ASSERT_OK(QK_OFFSET_ask(healed, &healed_form));
  EXPECT_NE(healed_form.underlying_surf, creased);
  EXPECT_DOUBLE_EQ(healed_form.distance, kDistance);
  EXPECT_NEAR(DistanceTo(healed, {0, 0.005, 0}), kDistance, kTolerance);
}

TEST(GeomHeal, CopiesASoundCubicAndLeavesItAlone) {
  const Tag cubic = MakeCubic();
  const std::vector<Vector3> before = SamplesOf(cubic);
  const QMR_GEOM_heal_o_t options = HealOptions();
  const Healed healed = Heal(cubic, &options);
  ASSERT_EQ(healed.code, QMR_ERROR_no_errors);
  ASSERT_EQ(healed.geoms.size(), 1u);
  EXPECT_NE(healed.geoms[0], cubic);
  EXPECT_EQ(SamplesOf(cubic), before);
  EXPECT_LT(Deviation(cubic, healed.geoms), kTolerance);
}

// Closing the ends of a curve flagged periodic clamps a copy: the caller's unclamped curve keeps
// its data, whatever comes of the heal.
TEST(GeomHeal, ClosesTheSeamOfAPeriodicCurveWithoutTouchingIt) {
  constexpr double kGap = 5e-6;
  // Each end of a uniform quadratic lies halfway along its end leg.
  const std::vector<double> vertices{0.01,  -0.005,        0, 0.01,  0.005,        0,
                                     -0.01, 0.01,          0, -0.01, -0.01,        0,
                                     0.01,  -0.005 + kGap, 0, 0.01,  0.005 + kGap, 0};
  const Tag curve = MakeBCurve(2, vertices, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                               {1, 1, 1, 1, 1, 1, 1, 1, 1}, /*periodic=*/true);
  ASSERT_NE(curve, kNullTag);
  const std::vector<Vector3> before = SamplesOf(curve);

  const QMR_GEOM_heal_o_t options = HealOptions();
  const Healed healed = Heal(curve, &options);
  EXPECT_EQ(healed.code, QMR_ERROR_no_errors);
  for (Tag piece : healed.geoms) EXPECT_EQ(CountGeomCheckFaults(piece), 0);

  QK_BCURVE_sf_t after;
  ASSERT_OK(QK_BCURVE_ask(curve, &after));
  EXPECT_EQ(std::vector(after.vertices, after.vertices + after.n_vertices * after.vertex_dim),
            vertices);
  EXPECT_EQ(after.is_periodic, QK_LOGICAL_true);
  EXPECT_EQ(SamplesOf(curve), before);
  for (void* array : {static_cast<void*>(after.vertices), static_cast<void*>(after.knots),
                      static_cast<void*>(after.multiplicities)})
    QK_MEMORY_free(array);
}

// A quarter circle whose homogeneous coordinates are all negated has the same points.
TEST(GeomHeal, GivesANegatedRationalArcPositiveWeights) {
  const double w = std::sqrt(0.5), r = 0.01;
  const Tag arc = support::MakeBezierCurve(4, {-r, 0, 0, -1, -w * r, -w * r, 0, -w, 0, -r, 0, -1},
                                           /*rational=*/true);
  const Tag healed = HealFaultyToOne(arc);
  ASSERT_NE(healed, kNullTag);
  QKBCurveFormHolder form;
  ASSERT_OK(ToQKApi::AskBCurveForm(healed, form));
  for (int i = 0; i < form.n_vertices; ++i) EXPECT_GT(form.vertices[i * 4 + 3], 0);
  for (const Vector3& point : SamplesOf(healed)) EXPECT_NEAR(VectorLength(point), r, 1e-9);

  // Weights are repaired from 34.0.0 on; before, the faulty arc is all there is, and it is dropped.
  QMR_GEOM_heal_o_t older = HealOptions();
  older.qmr_version = 330000;
  const int entities = CountEntities();
  const Healed unrepaired = Heal(arc, &older);
  EXPECT_EQ(unrepaired.code, QMR_ERROR_no_errors);
  EXPECT_THAT(unrepaired.geoms, testing::IsEmpty());
  EXPECT_EQ(CountEntities(), entities);
}

// A negative weight whose curve stays in front of the origin: knots round it make it positive.
TEST(GeomHeal, RefinesANegativeWeightAwayAndKeepsTheShape) {
  constexpr double kWeight = -0.2;
  const Tag curve = support::MakeBezierCurve(
      4, {0, 0, 0, 1, kWeight * 0.01, kWeight * 0.01, 0, kWeight, 0.02, 0, 0, 1},
      /*rational=*/true);
  const Tag healed = HealFaultyToOne(curve);
  ASSERT_NE(healed, kNullTag);
  QKBCurveFormHolder form;
  ASSERT_OK(ToQKApi::AskBCurveForm(healed, form));
  EXPECT_GT(form.n_vertices, 3);
  for (int i = 0; i < form.n_vertices; ++i) EXPECT_GT(form.vertices[i * 4 + 3], 0);
  EXPECT_LT(Deviation(curve, {healed}), 1e-12);
}

// A clamped cubic whose ends meet with one tangent: it comes back periodic, in its own shape.
TEST(GeomHeal, MakesAClampedLoopPeriodicAcrossItsSeam) {
  const std::vector<double> vertices{0, 0,     0,    0.01, 0,     0, 0.02, 0.01, 0, 0, 0.02,
                                     0, -0.02, 0.01, 0,    -0.01, 0, 0,    0,    0, 0};
  const Tag loop = MakeBCurve(3, vertices, {0, 1, 2, 3, 4}, {4, 1, 1, 1, 4});
  ASSERT_NE(loop, kNullTag);
  const QMR_GEOM_heal_o_t options = HealOptions();
  const Healed healed = Heal(loop, &options);
  ASSERT_EQ(healed.code, QMR_ERROR_no_errors);
  ASSERT_EQ(healed.geoms.size(), 1u);
  EXPECT_EQ(CountGeomCheckFaults(healed.geoms[0]), 0);
  bool periodic = false;
  EXPECT_OK(ToQKApi::Curve::IsPeriodic(healed.geoms[0], periodic));
  EXPECT_TRUE(periodic);
  EXPECT_LT(Deviation(loop, healed.geoms), kTolerance);
  // The unclamped ends change the curve only close to the seam, so it is sampled closely.
  constexpr int kCloseSamples = 4000;
  Interval range;
  ASSERT_OK(ToQKApi::Curve::AskInterval(healed.geoms[0], range));
  double farthest = 0;
  for (int i = 0; i <= kCloseSamples; ++i) {
    Vector3 point;
    ASSERT_OK(ToQKApi::Curve::Eval(healed.geoms[0],
                                   range.At(static_cast<double>(i) / kCloseSamples), point));
    farthest = std::max(farthest, DistanceTo(loop, point));
  }
  EXPECT_LT(farthest, kTolerance);
}

// Right, up, back left and down across its own path, then on to the right.
TEST(GeomHeal, CutsTheLoopOutOfACubic) {
  const Tag looped =
      MakeBCurve(3, {0,    0,    0, 0.02, 0,      0, 0.035, 0,      0, 0.035, 0.01,   0,
                     0.02, 0.01, 0, 0.02, -0.005, 0, 0.035, -0.005, 0, 0.055, -0.005, 0},
                 {0, 1, 2, 3, 4, 5}, {4, 1, 1, 1, 1, 4});
  ASSERT_NE(looped, kNullTag);
  const Tag healed = HealFaultyToOne(looped);
  ASSERT_NE(healed, kNullTag);
  const std::vector<Vector3> given = SamplesOf(looped), cut = SamplesOf(healed);
  EXPECT_LT(VectorDistance(cut.front(), given.front()), kTolerance);
  EXPECT_LT(VectorDistance(cut.back(), given.back()), kTolerance);
  const auto length = [](Tag curve) {
    Interval range;
    double length = 0;
    EXPECT_OK(ToQKApi::Curve::AskInterval(curve, range));
    EXPECT_OK(ToQKApi::Curve::FindLength(curve, range, length));
    return length;
  };
  EXPECT_LT(length(healed), length(looped) - 0.01);  // the loop is some 0.03 round
}

// Three cubic spans: a kink of 0.01 rad between the first two, and a square corner after them.
TEST(GeomHeal, SmoothsTheKinkAndSplitsACubicAtItsCorner) {
  constexpr double kKink = 0.01, kLeg = 0.01;
  const Vector3 turned{std::cos(kKink), std::sin(kKink), 0};
  const Vector3 knee{kLeg, 0, 0}, corner = knee + 2 * kLeg * turned;
  std::vector<double> vertices{0, 0, 0, kLeg / 3, 0, 0, 2 * kLeg / 3, 0, 0, knee.x, knee.y, 0};
  for (const double share : {0.33, 0.67, 1.0}) {
    const Vector3 p = knee + share * 2 * kLeg * turned;
    vertices.insert(vertices.end(), {p.x, p.y, 0});
  }
  // Up from the corner, bowed a little.
  for (const Vector3& p : {corner + Vector3{0, 0.01, 0}, corner + Vector3{-0.001, 0.02, 0},
                           corner + Vector3{0, 0.03, 0}})
    vertices.insert(vertices.end(), {p.x, p.y, 0});
  const Tag curve = MakeBCurve(3, vertices, {0, 1, 2, 3}, {4, 3, 3, 4});
  ASSERT_NE(curve, kNullTag);

  const QMR_GEOM_heal_o_t options = HealOptions();
  const Healed healed = Heal(curve, &options);
  ASSERT_EQ(healed.code, QMR_ERROR_no_errors);
  ASSERT_EQ(healed.geoms.size(), 2u);
  const auto ends = [](Tag piece) {
    Interval range;
    EXPECT_OK(ToQKApi::Curve::AskInterval(piece, range));
    std::array<Vector3, 2> points;
    EXPECT_OK(ToQKApi::Curve::Eval(piece, range.low, points[0]));
    EXPECT_OK(ToQKApi::Curve::Eval(piece, range.high, points[1]));
    return points;
  };
  EXPECT_LT(VectorDistance(ends(healed.geoms[0])[0], {0, 0, 0}), kTolerance);
  EXPECT_LT(VectorDistance(ends(healed.geoms[0])[1], corner), kTolerance);
  EXPECT_LT(VectorDistance(ends(healed.geoms[1])[0], corner), kTolerance);
  EXPECT_LT(VectorDistance(ends(healed.geoms[1])[1], corner + Vector3{0, 0.03, 0}), kTolerance);
  for (Tag piece : healed.geoms) {
    EXPECT_EQ(CountGeomCheckFaults(piece), 0);
    int n_kinks = -1;
    double* kinks = nullptr;
    EXPECT_OK(QK_BCURVE_find_g1_discontinuity(piece, &n_kinks, &kinks));
    EXPECT_EQ(support::Take(n_kinks, kinks).size(), 0u);
  }
  EXPECT_LT(Deviation(curve, healed.geoms), kTolerance);
}

// A straight profile that crosses the axis near its end: spun again from its long part.
TEST(GeomHeal, RespinsASpunSurfaceFromThePartOfItsProfileBeforeTheAxis) {
  constexpr double kCrossingShare = 0.95, kRadius = 0.01, kHeight = 0.01;
  const double beyond = kRadius * (1 / kCrossingShare - 1);
  const Tag profile = support::MakeBezierCurve(3, {kRadius, 0, 0, -beyond, 0, kHeight});
  const QK_SPUN_sf_t form{profile, {{0, 0, 0}, {0, 0, 1}}};
  Tag spun = kNullTag;
  ASSERT_OK(QK_SPUN_create(&form, &spun));
  const Tag healed = HealFaultyToOne(spun);
  ASSERT_NE(healed, kNullTag);
  // The cone that is left reaches the axis, at the height where the profile crossed it.
  EXPECT_LT(DistanceTo(healed, {0, 0, kCrossingShare * kHeight}), kTolerance);
  EXPECT_LT(DistanceTo(healed, {kRadius / 2, 0, kHeight / 2 * kCrossingShare}), kTolerance);
  EXPECT_GT(DistanceTo(healed, {-beyond, 0, kHeight}), 10 * kTolerance);
}

// A profile that dips across the axis and back, at 45 % and 55 % of the way: no long part is left.
TEST(GeomHeal, FailsOnASpunSurfaceWhoseProfileCrossesItsAxisTwice) {
  const Tag profile = support::MakeBezierCurve(3, {0.01, 0, 0, -0.0102, 0, 0.005, 0.01, 0, 0.01});
  const QK_SPUN_sf_t form{profile, {{0, 0, 0}, {0, 0, 1}}};
  Tag spun = kNullTag;
  ASSERT_OK(QK_SPUN_create(&form, &spun));
  ExpectHealFailsLeavingNothing(spun);
}

// Flat, straight up and flat again across u, and bent up across v: three strips of two patches.
// Round in u, with a tangent that carries on across the seam, which is flagged closed but is 5e-6
// open and has clamped knots.
TEST(GeomHeal, MakesAClampedTubePeriodicAcrossItsSeam) {
  constexpr double kGap = 5e-6;
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (const QK_VECTOR_t& p : std::vector<QK_VECTOR_t>{{0.01, 0, 0},
                                                       {0.01, 0.01, 0},
                                                       {-0.01, 0.01, 0},
                                                       {-0.01, -0.01, 0},
                                                       {0.01, -0.01, 0},
                                                       {0.01 + kGap, 0, 0}})
    rows.push_back({p, {p.x, p.y, 0.02}});
  QKBSurfFormHolder form;
  ASSERT_OK(ToQKApi::AskBSurfForm(support::MakeSplineSurface(rows, 3), form));
  form.is_u_closed = QK_LOGICAL_true;
  Tag tube = kNullTag;
  ASSERT_OK(ToQKApi::CreateBSurf(form, tube));
  const std::vector<Vector3> before = SamplesOf(tube);

  const Tag healed = HealFaultyToOne(tube);
  ASSERT_NE(healed, kNullTag);
  EXPECT_EQ(SamplesOf(tube), before);
  QKBSurfFormHolder healed_form;
  ASSERT_OK(ToQKApi::AskBSurfForm(healed, healed_form));
  EXPECT_EQ(healed_form.is_u_periodic, QK_LOGICAL_true);
  EXPECT_LT(Deviation(tube, {healed}), kTolerance);
}

TEST(GeomHeal, SplitsABSurfaceAtItsCreasesStripByStrip) {
  const double x[] = {0, 0.01, 0.01, 0.02}, z[] = {0, 0, 0.01, 0.01};
  const double y[] = {0, 0.01, 0.02}, lift[] = {0, 0, 0.01};
  std::vector<std::vector<QK_VECTOR_t>> rows(4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) rows[i].push_back({x[i], y[j], z[i] + lift[j]});
  }
  const Tag creased = support::MakeSplineSurface(rows);
  const QMR_GEOM_heal_o_t options = HealOptions();
  const Healed healed = Heal(creased, &options);
  ASSERT_EQ(healed.code, QMR_ERROR_no_errors);
  ASSERT_EQ(healed.geoms.size(), 6u);
  for (Tag patch : healed.geoms) EXPECT_EQ(CountGeomCheckFaults(patch), 0);
  EXPECT_LT(Deviation(creased, healed.geoms), kTolerance);
  // The first strip is the flat one at z = 0: its two patches hold the first row's corners.
  EXPECT_LT(DistanceTo(healed.geoms[0], {0, 0, 0}), kTolerance);
  EXPECT_LT(DistanceTo(healed.geoms[1], {0, 0.02, 0.01}), kTolerance);
}

TEST(SurfHealTrimData, RefusesMissingRecordsAndOptions) {
  const Tag plane = support::MakePlane(support::FrameAt({0, 0, 0}));
  const Tag cubic = MakeCubic();
  const QMR_SURF_heal_trim_data_o_t options = QMR_SURF_heal_trim_data_o_default();
  Tag spcurves[] = {cubic};
  QK_INTERVAL_t intervals[] = {{0, 1}};
  int loops[] = {1}, sets[] = {1};
  const QK_SURF_trim_data_t record{1, spcurves, intervals, loops, sets};
  QK_SURF_trim_data_t healed{};

  EXPECT_EQ(QMR_SURF_heal_trim_data(plane, &record, kTolerance, nullptr, &healed),
            QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_SURF_heal_trim_data(plane, &record, kTolerance, &options, nullptr),
            QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_SURF_heal_trim_data(plane, nullptr, kTolerance, &options, &healed),
            QMR_ERROR_bad_value);
  // A B-curve is no SP-curve.
  EXPECT_EQ(QMR_SURF_heal_trim_data(plane, &record, kTolerance, &options, &healed),
            QMR_ERROR_wrong_entity);
  EXPECT_EQ(healed.n_spcurves, 0);
  EXPECT_TRUE(support::IsAlive(cubic));
}

// The B-curves of the edges, the SP-curves of the fins and the B-surfaces of the faces.
std::set<Tag> HealableGeometryOf(Tag body) {
  std::set<Tag> geoms;
  for (Tag edge : support::EdgesOf(body)) {
    Tag curve = support::Ask(QK_EDGE_ask_curve, edge);
    if (curve && IsOfClass(curve, QK_CLASS_bcurve)) geoms.insert(curve);
  }
  for (Tag fin : support::FinsOf(body)) {
    Tag curve = support::Ask(QK_FIN_ask_curve, fin);
    if (curve && IsOfClass(curve, QK_CLASS_spcurve)) geoms.insert(curve);
  }
  for (Tag face : support::FacesOf(body)) {
    Tag surf = support::Ask(QK_FACE_ask_surf, face);
    if (surf && IsOfClass(surf, QK_CLASS_bsurf)) geoms.insert(surf);
  }
  return geoms;
}

struct SweepFigures {
  int geoms = 0, sound = 0, mended = 0, unmended = 0, refused = 0;
};

void HealEachOf(Tag body, SweepFigures& figures) {
  const QMR_GEOM_heal_o_t options = HealOptions();
  for (Tag geom : HealableGeometryOf(body)) {
    ++figures.geoms;
    const bool sound = CountGeomCheckFaults(geom) == 0;
    const std::vector<Vector3> before = SamplesOf(geom);
    const int entities = CountEntities();
    const Healed healed = Heal(geom, &options);

    EXPECT_EQ(SamplesOf(geom), before) << geom;
    if (healed.code != QMR_ERROR_no_errors) {
      ++figures.refused;
      EXPECT_FALSE(sound) << geom << " refused with " << healed.code;
    } else if (healed.geoms.empty()) {
      // What fails the check after healing is not handed back.
      ++figures.unmended;
      EXPECT_FALSE(sound) << geom;
    } else {
      figures.mended += !sound;
      for (Tag piece : healed.geoms) {
        EXPECT_EQ(CountGeomCheckFaults(piece), 0) << geom;
      }
      if (sound) {
        EXPECT_LT(Deviation(geom, healed.geoms), kTolerance) << geom;
      }
    }
    figures.sound += sound;
    if (!healed.geoms.empty()) {
      EXPECT_OK(QK_ENTITY_delete(static_cast<int>(healed.geoms.size()), healed.geoms.data()));
    }
    EXPECT_EQ(CountEntities(), entities) << "left over from the heal of " << geom;
  }
}

TEST(GeomHeal, HealsTheGeometryOfRealPartsWithoutLeavingAnythingBehind) {
  SweepFigures figures;
  for (const char* folder : {"solids", "splines", "faces", "suspect"}) {
    for (const auto& model : support::ModelsIn(folder)) {
      SCOPED_TRACE(model);
      std::vector<Tag> bodies;
      try {
        bodies = support::ReceiveBodies(model);
      } catch (const std::exception&) {
        continue;  // Nothing is promised of a suspect file.
      }
      for (Tag body : bodies) HealEachOf(body, figures);
      EXPECT_OK(QK_ENTITY_delete(static_cast<int>(bodies.size()), bodies.data()));
    }
  }
  if (figures.geoms == 0) GTEST_SKIP();
  std::printf("%d geometries, %d sound; of the faulty %d mended, %d not, %d refused\n",
              figures.geoms, figures.sound, figures.mended, figures.unmended, figures.refused);
  RecordProperty("geoms", figures.geoms);
  RecordProperty("refused", figures.refused);
}

}  // namespace
}  // namespace qmr
