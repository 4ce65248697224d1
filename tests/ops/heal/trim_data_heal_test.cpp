// The trim-data heal on a square of straight SP-curves in a plane.
#include <array>
#include <span>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace support {
namespace {

using qmr::IsAt;

constexpr double kSide = 0.01;
constexpr double kTolerance = 1e-5;

// The plane's u and v are x and y.
Tag MakeSegment(Tag plane, QK_UV_t from, QK_UV_t to) {
  QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, {from.u, from.v, to.u, to.v})};
  Tag spcurve = QK_ENTITY_null;
  EXPECT_OK(QK_SPCURVE_create(&form, &spcurve));
  return spcurve;
}

QK_VECTOR_t PointAt(Tag curve, double t) {
  QK_VECTOR_t point;
  EXPECT_OK(QK_CURVE_eval(curve, t, 0, &point));
  return point;
}

// The healed record's arrays are the caller's.
struct HealedRecord {
  QK_SURF_trim_data_t record{};
  ~HealedRecord() {
    for (void* array : {static_cast<void*>(record.spcurves), static_cast<void*>(record.intervals),
                        static_cast<void*>(record.trim_loop), static_cast<void*>(record.trim_set)})
      if (array) QK_MEMORY_free(array);
  }
};

// One loop of SP-curves, each used whole, with the default options.
void HealWholeLoop(Tag plane, std::span<const Tag> given, HealedRecord& healed) {
  std::vector<Tag> spcurves(given.begin(), given.end());
  std::vector<QK_INTERVAL_t> intervals(spcurves.size(), QK_INTERVAL_t{0, 1});
  std::vector<int> loops(spcurves.size()), sets(spcurves.size());
  const QK_SURF_trim_data_t record{static_cast<int>(spcurves.size()), spcurves.data(),
                                   intervals.data(), loops.data(), sets.data()};
  const QMR_SURF_heal_trim_data_o_t options = QMR_SURF_heal_trim_data_o_default();
  EXPECT_EQ(QMR_SURF_heal_trim_data(plane, &record, kTolerance, &options, &healed.record),
            QMR_ERROR_no_errors);
}

struct Square {
  Tag plane = MakePlane(FrameAt({0, 0, 0}));
  std::array<Tag, 4> spcurves{};
  std::array<QK_INTERVAL_t, 4> intervals{{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};
  std::array<int, 4> loops{}, sets{};

  Square() {
    const QK_UV_t corners[] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
    for (int i = 0; i < 4; ++i) spcurves[i] = MakeSegment(plane, corners[i], corners[(i + 1) % 4]);
  }
  QK_SURF_trim_data_t Record() {
    return {4, spcurves.data(), intervals.data(), loops.data(), sets.data()};
  }
  void Heal(HealedRecord& healed,
            const QMR_SURF_heal_trim_data_o_t& options = QMR_SURF_heal_trim_data_o_default()) {
    const QK_SURF_trim_data_t record = Record();
    EXPECT_EQ(QMR_SURF_heal_trim_data(plane, &record, kTolerance, &options, &healed.record),
              QMR_ERROR_no_errors);
  }
};

void ExpectClosedLoop(const QK_SURF_trim_data_t& healed) {
  ASSERT_EQ(healed.n_spcurves, 4);
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) % 4;
    EXPECT_THAT(PointAt(healed.spcurves[i], healed.intervals[i].high),
                IsAt(PointAt(healed.spcurves[next], healed.intervals[next].low), 1e-8))
        << "after the " << i << "th";
  }
}

TEST(SurfHealTrimData, StartsASetAndALoopWithTheFirstSPCurveWhateverItsNumbers) {
  Square square;
  square.loops.fill(-1);
  square.sets.fill(-1);
  HealedRecord result;
  square.Heal(result);
  const QK_SURF_trim_data_t& healed = result.record;
  ASSERT_EQ(healed.n_spcurves, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(healed.trim_loop[i], 1);
    EXPECT_EQ(healed.trim_set[i], 1);
  }
}

// The reversed side runs on an SP-curve twice as long as the side, of which it uses the middle.
// Cutting at crossings would hide a side that grew to its curve's full length.
TEST(SurfHealTrimData, TurnsAReversedSideAroundOverTheSameStretch) {
  Square square;
  square.spcurves[1] = MakeSegment(square.plane, {kSide, 1.5 * kSide}, {kSide, -0.5 * kSide});
  square.intervals[1] = {0.25, 0.75};
  QMR_SURF_heal_trim_data_o_t options = QMR_SURF_heal_trim_data_o_default();
  options.remove_intersections = QK_LOGICAL_false;
  HealedRecord result;
  square.Heal(result, options);
  const QK_SURF_trim_data_t& healed = result.record;
  ExpectClosedLoop(healed);
  ASSERT_EQ(healed.n_spcurves, 4);
  EXPECT_THAT(PointAt(healed.spcurves[1], healed.intervals[1].low), IsAt({kSide, 0, 0}, 1e-8));
  EXPECT_THAT(PointAt(healed.spcurves[1], healed.intervals[1].high), IsAt({kSide, kSide, 0}, 1e-8));
}

// The reversal of the side is undone with the rest of the run, so the tree that names its new
// SP-curve is not handed back; the caller's record, whose SP-curves are back, still holds.
TEST(SurfHealTrimData, HandsBackNothingWhenTheRunFailsAfterAReversal) {
  Square square;
  square.spcurves[1] = MakeSegment(square.plane, {kSide, kSide}, {kSide, 0});
  const std::array<Tag, 4> given = square.spcurves;
  const QK_SURF_trim_data_t record = square.Record();
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_CURVE_intersect_curve";
  fault.code = QK_ERROR_internal;
  fault.severity = QK_ERROR_fatal;
  QK_DEBUG_inject_fault(&fault);
  const QMR_SURF_heal_trim_data_o_t options = QMR_SURF_heal_trim_data_o_default();
  HealedRecord result;
  EXPECT_NE(QMR_SURF_heal_trim_data(square.plane, &record, kTolerance, &options, &result.record),
            QMR_ERROR_no_errors);
  EXPECT_EQ(result.record.n_spcurves, 0);
  EXPECT_EQ(result.record.spcurves, nullptr);
  for (Tag spcurve : given) EXPECT_TRUE(IsAlive(spcurve));
}

// The bottom and the right side both end `overrun` past their corner (negative: short of it).
struct CornerCase {
  const char* name;
  double overrun;
};

void PrintTo(const CornerCase& corner, std::ostream* out) { *out << corner.name; }

class SurfHealTrimDataCorner : public testing::TestWithParam<CornerCase> {};

TEST_P(SurfHealTrimDataCorner, MeetsAtTheCorner) {
  const double overrun = GetParam().overrun;
  Square square;
  square.spcurves[0] = MakeSegment(square.plane, {0, 0}, {kSide + overrun, 0});
  square.spcurves[1] = MakeSegment(square.plane, {kSide, -overrun}, {kSide, kSide});
  HealedRecord result;
  square.Heal(result);
  ExpectClosedLoop(result.record);
  EXPECT_THAT(PointAt(result.record.spcurves[0], result.record.intervals[0].high),
              IsAt({kSide, 0, 0}, 1e-8));
}

INSTANTIATE_TEST_SUITE_P(, SurfHealTrimDataCorner,
                         testing::Values(CornerCase{"overshooting", 1e-3},
                                         CornerCase{"falling_short", -5e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Thirty tolerances is as wide a gap as is closed.
TEST(SurfHealTrimData, LeavesAWideGapOpen) {
  constexpr double kGap = 1e-3;
  Square square;
  square.spcurves[0] = MakeSegment(square.plane, {0, 0}, {kSide - kGap, 0});
  square.spcurves[1] = MakeSegment(square.plane, {kSide, kGap}, {kSide, kSide});
  HealedRecord result;
  square.Heal(result);
  const QK_SURF_trim_data_t& healed = result.record;
  ASSERT_EQ(healed.n_spcurves, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(healed.spcurves[i], square.spcurves[i]);
    EXPECT_EQ(healed.intervals[i].low, 0);
    EXPECT_EQ(healed.intervals[i].high, 1);
  }
}

// The bottom stops 5e-7 short of the corner, where a tiny SP-curve takes over.
TEST(SurfHealTrimData, RemovesAnSPCurveShorterThanTheLeast) {
  constexpr double kShort = 5e-7;
  Square square;
  const Tag plane = square.plane;
  const std::array<Tag, 5> spcurves{MakeSegment(plane, {0, 0}, {kSide - kShort, 0}),
                                    MakeSegment(plane, {kSide - kShort, 0}, {kSide, 0}),
                                    square.spcurves[1], square.spcurves[2], square.spcurves[3]};
  HealedRecord result;
  HealWholeLoop(plane, spcurves, result);
  const QK_SURF_trim_data_t& healed = result.record;
  ASSERT_EQ(healed.n_spcurves, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(healed.spcurves[i], spcurves[1]);
    EXPECT_EQ(healed.trim_loop[i], 1);
    EXPECT_EQ(healed.trim_set[i], 1);
    const int next = (i + 1) % 4;
    EXPECT_THAT(PointAt(healed.spcurves[i], healed.intervals[i].high),
                IsAt(PointAt(healed.spcurves[next], healed.intervals[next].low), kTolerance));
  }
}

// Out from a corner and back, the two legs 5e-6 apart at their base.
TEST(SurfHealTrimData, RemovesASpikeThatRunsOutAndBack) {
  constexpr double kBase = 5e-6, kReach = 0.003;
  Square square;
  const Tag plane = square.plane;
  const QK_UV_t corner{kSide, kSide}, tip{kSide + kReach, kSide + kReach};
  const std::array<Tag, 6> spcurves{square.spcurves[0],
                                    square.spcurves[1],
                                    MakeSegment(plane, corner, tip),
                                    MakeSegment(plane, tip, {kSide - kBase, kSide}),
                                    MakeSegment(plane, {kSide - kBase, kSide}, {0, kSide}),
                                    square.spcurves[3]};
  HealedRecord result;
  HealWholeLoop(plane, spcurves, result);
  const QK_SURF_trim_data_t& healed = result.record;
  ASSERT_EQ(healed.n_spcurves, 4);
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) % 4;
    EXPECT_THAT(PointAt(healed.spcurves[i], healed.intervals[i].high),
                IsAt(PointAt(healed.spcurves[next], healed.intervals[next].low), kTolerance));
  }
}

TEST(GeomHeal, LeavesTheGivenSPCurveAlive) {
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  // A doubled inner control point stops the curve in the middle.
  QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, {0, 0, 0.004, 0.001, 0.004, 0.001, 0.01, 0})};
  Tag spcurve = QK_ENTITY_null;
  ASSERT_OK(QK_SPCURVE_create(&form, &spcurve));
  QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  options.tolerance = kTolerance;
  int count = 0;
  Tag* geoms = nullptr;
  ASSERT_EQ(QMR_GEOM_heal(spcurve, &options, &count, &geoms), QMR_ERROR_no_errors);
  const Tags healed = Take(count, geoms);
  EXPECT_TRUE(IsAlive(spcurve));
  EXPECT_EQ(ClassOf(spcurve), QK_CLASS_spcurve);
  ASSERT_FALSE(healed.empty());
  for (Tag piece : healed) EXPECT_NE(piece, spcurve);
}

// With no kink pass before it, the self-intersection pass is the first to replace the curve.
TEST(GeomHeal, LeavesTheGivenSPCurveAliveWhenItsHookIsCutOff) {
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  // Along the x axis, then round a hook 2e-6 across that comes back over the curve.
  constexpr double kEnd = 0.01, kHook = 2e-6;
  std::vector<double> vertices{0,     0, kEnd, 0, kEnd, kHook, kEnd - kHook, kHook, kEnd - kHook,
                               -kHook};
  std::vector<double> knots{0, 1, 2, 3, 4};
  std::vector<int> multiplicities{2, 1, 1, 1, 2};
  QK_BCURVE_sf_t bcurve = QK_BCURVE_sf_default();
  bcurve.degree = 1;
  bcurve.n_vertices = 5;
  bcurve.vertex_dim = 2;
  bcurve.vertices = vertices.data();
  bcurve.n_knots = 5;
  bcurve.knots = knots.data();
  bcurve.multiplicities = multiplicities.data();
  QK_SPCURVE_sf_t form{plane, QK_ENTITY_null};
  ASSERT_OK(QK_BCURVE_create(&bcurve, &form.curve));
  Tag spcurve = QK_ENTITY_null;
  ASSERT_OK(QK_SPCURVE_create(&form, &spcurve));
  QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  options.tolerance = kTolerance;
  options.remove_discontinuity = QK_LOGICAL_false;
  int count = 0;
  Tag* geoms = nullptr;
  ASSERT_EQ(QMR_GEOM_heal(spcurve, &options, &count, &geoms), QMR_ERROR_no_errors);
  const Tags healed = Take(count, geoms);
  EXPECT_TRUE(IsAlive(spcurve));
  EXPECT_EQ(ClassOf(spcurve), QK_CLASS_spcurve);
  for (Tag piece : healed) EXPECT_NE(piece, spcurve);
}

}  // namespace
}  // namespace support
