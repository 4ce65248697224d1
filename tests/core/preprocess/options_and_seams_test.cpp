// The option upgrade of output preprocessing, and where periodic ranges are taken to cross a seam.
#include <gmock/gmock.h>

#include <numbers>

#include "core/preprocess/loop_gap_closer.h"
#include "core/preprocess/periodic_face_splitter.h"
#include "core/preprocess/preprocess_operations.h"
#include "core/preprocess/preprocess_options.h"
#include "qmr.h"

namespace qmr {
namespace {

constexpr double kPi = std::numbers::pi;

// The layout of a caller of the third release.
struct Layout3 {
  // The members must keep this order and these types, since the upgrade reads them through a
  // pointer to another structure. The version comes first and tells it which fields are there.
  int o_t_version = 3;
  QK_LOGICAL_t remove_small_edges = QK_LOGICAL_true;
  double min_length = 2e-6;
  QK_LOGICAL_t split_ring_edges = QK_LOGICAL_false;
  QK_LOGICAL_t split_singular_edges = QK_LOGICAL_true;
  double singular_tolerance = 3e-6;
  QK_LOGICAL_t split_periodic_faces = QK_LOGICAL_false;
  const QMR_BODY_simplify_geom_o_t* simplify_spline_geometry = nullptr;
  const QMR_GEOM_convert_to_bspline_o_t* spline_conversion = nullptr;
  const QMR_GEOM_ensure_continuity_o_t* ensure_continuity = nullptr;
  const QMR_GEOM_rep_constraints_o_t* representation_constraints = nullptr;
};

// Accepts a structure of any layout and passes its address off as the current one. The version in
// it must be true: for a Layout3, reading any later field would run past the end of the object.
std::unique_ptr<PreprocessOptions> Upgrade(const auto& given) {
  return PreprocessOptions::Upgrade(
      reinterpret_cast<const QMR_BODY_output_preprocess_o_t*>(&given));
}

TEST(PreprocessOptions, ReadAnOlderLayoutFieldByFieldWithTheDefaultsForTheRest) {
  const QMR_GEOM_rep_constraints_o_t constraints = QMR_GEOM_rep_constraints_o_default();
  Layout3 given;
  given.representation_constraints = &constraints;
  const std::unique_ptr<PreprocessOptions> options = Upgrade(given);
  ASSERT_TRUE(options);
  const QMR_BODY_output_preprocess_o_t& o = options->fields();
  // The result carries the number of the current layout, not the 3 that was given, so later code
  // need not look at versions again.
  EXPECT_EQ(o.o_t_version, 12);
  // Layout3 has no such field, so this is a default, as are the two split methods, the trimming
  // and the facet conversion below.
  EXPECT_EQ(o.qmr_version, 0);
  EXPECT_TRUE(o.remove_small_edges);
  EXPECT_EQ(o.min_length, 2e-6);
  EXPECT_FALSE(o.split_ring_edges);
  EXPECT_TRUE(o.split_singular_edges);
  EXPECT_EQ(o.singular_tolerance, 3e-6);
  EXPECT_FALSE(o.split_periodic_faces);
  EXPECT_EQ(o.split_ring_edge_method, QMR_periodic_split_seam_and_middle);
  EXPECT_EQ(o.split_periodic_face_method, QMR_periodic_split_seam_and_middle);
  EXPECT_EQ(o.trim_fin_geom, QMR_LOOP_trim_geom_no);
  // The pointer is the caller's own, so these constraints are not copied and must live as long as
  // the upgraded options are used.
  EXPECT_EQ(o.representation_constraints, &constraints);
  EXPECT_EQ(o.facet_conversion, nullptr);
}

TEST(PreprocessOptions, CopyTheNestedStructuresInTheirCurrentLayouts) {
  QMR_LOOP_2d_constraints_o_t loops = QMR_LOOP_2d_constraints_o_default();
  // The structure is a current one in memory but claims the first layout, so the upgrade may take
  // only the fields that layout had.
  loops.o_t_version = 1;
  loops.continuity = QMR_LOOP_2d_continuity_joined;
  loops.gap_limit_in_2_space = 5;  // No field of the first layout.
  QMR_GEOM_convert_to_facet_o_t facets = QMR_GEOM_convert_to_facet_o_default();
  QMR_BODY_output_preprocess_o_t given = QMR_BODY_output_preprocess_o_default();
  given.constraints_in_2d = &loops;
  given.facet_conversion = &facets;
  const std::unique_ptr<PreprocessOptions> options = PreprocessOptions::Upgrade(&given);
  ASSERT_TRUE(options);
  const QMR_BODY_output_preprocess_o_t& o = options->fields();
  ASSERT_NE(o.constraints_in_2d, nullptr);
  // A different address shows that the options point to an upgraded copy and not to the caller's
  // structure.
  EXPECT_NE(o.constraints_in_2d, &loops);
  EXPECT_EQ(o.constraints_in_2d->continuity, QMR_LOOP_2d_continuity_joined);
  // The 5 set above is ignored, and the default takes its place.
  EXPECT_EQ(o.constraints_in_2d->gap_limit_in_2_space, 1e-6);
  ASSERT_NE(o.facet_conversion, nullptr);
  // These were in the current layout already, and are copied all the same.
  EXPECT_NE(o.facet_conversion, &facets);
}

// ---- Seams ----

struct SeamCase {
  // The range to be tested runs from t0 to t1, in a period from 0 to 2 pi. It may lie outside that
  // period.
  double t0, t1;
  bool crosses;
};

class EdgeIntervalOnCircle : public testing::TestWithParam<SeamCase> {};

TEST_P(EdgeIntervalOnCircle, CrossesTheSeamWhenItRunsOverItOrRoundThePeriod) {
  EXPECT_EQ(
      QIM_PreProcessOperations::ParamIntervalCrossesSeam(0, 2 * kPi, GetParam().t0, GetParam().t1),
      GetParam().crosses);
}

// A seam counts only when it lies strictly inside the range. From 5 to 7 passes 2 pi, about 6.28,
// and crosses; from 0 to 3 only touches the seam at 0 and does not. The range from 0 to 2 pi also
// only touches it, at both ends, and crosses because it is a whole period. The last range lies
// between 2 pi and 4 pi and meets no seam.
INSTANTIATE_TEST_SUITE_P(Preprocess, EdgeIntervalOnCircle,
                         testing::Values(SeamCase{0, 2 * kPi, true},  // the whole period
                                         SeamCase{1, 1 + 2 * kPi - 1e-12, true},
                                         SeamCase{-1, 1, true},        // across the seam
                                         SeamCase{5, 7, true},         // the same, shifted
                                         SeamCase{1, 3, false},        // within the period
                                         SeamCase{0, 3, false},        // from the seam
                                         SeamCase{3, 2 * kPi, false},  // up to it
                                         SeamCase{2 * kPi + 1, 2 * kPi + 2, false}));

TEST(PeriodicFaceSplitter, TellsASeamNearAnEndOfTheFaceFromTheRecentReleaseOn) {
  bool near_end = false;
  // A version of 0 brings the newest behaviour. The null face does no harm, because the seam is
  // judged from the ranges passed in.
  const PeriodicFaceSplitter latest(kNullTag, 0, 0);
  // The range reaches 0.01 past the seam, about 0.16 percent of the period and so less than the
  // hundredth that counts as near.
  EXPECT_TRUE(latest.CrossesSeam(0, 2 * kPi, -0.01, 3, near_end));
  EXPECT_TRUE(near_end);
  // The seam is 3 from either end, nearly half the period. The flag was true before this call, so
  // the check after it also shows that the call clears it.
  EXPECT_TRUE(latest.CrossesSeam(0, 2 * kPi, -3, 3, near_end));
  EXPECT_FALSE(near_end);
  // A hundredth of the period from the end is no longer near, however the share rounds.
  constexpr double kPeriod = 3.1;
  EXPECT_TRUE(latest.CrossesSeam(0, kPeriod, -(kPeriod / 100), 1.5, near_end));
  EXPECT_FALSE(near_end);
  const PeriodicFaceSplitter older(kNullTag, 290000, 0);
  // The same range as the first one above. The older version still finds the seam but does not
  // report it as near an end.
  EXPECT_TRUE(older.CrossesSeam(0, 2 * kPi, -0.01, 3, near_end));
  EXPECT_FALSE(near_end);
}

TEST(PeriodicFaceSplitter, CountsAFaceAsWrappingFromALargerShareOfThePeriodInNewerReleases) {
  // The factor is a share of the period. Of 360 degrees, 0.98 is 352.8 and 0.95 is 342, so a face
  // over 345 degrees falls on different sides of the two. The change comes between versions 130000
  // and 130100.
  EXPECT_EQ(PeriodicFaceSplitter(kNullTag, 0, 0).factor(), 0.98);
  EXPECT_EQ(PeriodicFaceSplitter(kNullTag, 130100, 0).factor(), 0.98);
  EXPECT_EQ(PeriodicFaceSplitter(kNullTag, 130000, 0).factor(), 0.95);
}

// The seam and mid flags choose where to split, and the pieces are listed in rising order of the
// parameter.
struct PiecesCase {
  const char* name;
  double face[2];
  bool seam, mid;
  std::vector<std::pair<double, double>> pieces;
};

class SplitPieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(SplitPieces, FollowTheSplitsThatTheFaceRangeMeets) {
  // The period is in degrees here, which puts the seam at 0 and 360 and the middle at 180, all
  // exact numbers.
  const double surf[2] = {0, 360};
  int count = 0;
  // Two splits make three pieces at most, which the case AtBoth reaches.
  double intervals[3][2];
  ASSERT_TRUE(PeriodicFaceSplitter::PieceIntervals(GetParam().face, surf, GetParam().seam,
                                                   GetParam().mid, count, intervals));
  std::vector<std::pair<double, double>> pieces;
  // Only the first count rows are read, as the array is not initialised and the rest may hold
  // anything.
  for (int i = 0; i < count; ++i) pieces.emplace_back(intervals[i][0], intervals[i][1]);
  EXPECT_EQ(pieces, GetParam().pieces);
}

// A range from 30 to 390 is a whole period, so its pieces start at the seam and not at 30. A range
// from -10 to 10 is first moved up by 360 to run from 350 to 370, and is then cut at 360. From 100
// to 400 both cuts lie inside, at 180 and 360.
INSTANTIATE_TEST_SUITE_P(
    Preprocess, SplitPieces,
    testing::Values(
        PiecesCase{"Unsplit", {10, 50}, false, false, {{10, 50}}},
        PiecesCase{"WholeAtBoth", {30, 390}, true, true, {{0, 180}, {180, 360}}},
        PiecesCase{"AcrossTheSeam", {350, 370}, true, false, {{350, 360}, {360, 370}}},
        PiecesCase{"ShiftedIntoThePeriod", {-10, 10}, true, false, {{350, 360}, {360, 370}}},
        PiecesCase{"AtBoth", {100, 400}, true, true, {{100, 180}, {180, 360}, {360, 400}}},
        PiecesCase{"AtTheMiddle", {100, 200}, false, true, {{100, 180}, {180, 200}}}),
    [](const auto& info) { return info.param.name; });

// The mode is what the closer goes by. Mode 0 makes CloseGaps return 0 at once, which is why a
// null face will do in the last check.
TEST(LoopGapCloser, ClosesByTheContinuityAskedForAndNothingWithout) {
  EXPECT_EQ(LoopGapModeOf(QMR_LOOP_2d_continuity_none), 0);
  EXPECT_EQ(LoopGapModeOf(QMR_LOOP_2d_continuity_gaps), 1);
  EXPECT_EQ(LoopGapModeOf(QMR_LOOP_2d_continuity_split), 2);
  EXPECT_EQ(LoopGapModeOf(QMR_LOOP_2d_continuity_joined), 3);
  EXPECT_EQ(LoopGapModeOf(QMR_LOOP_2d_continuity_in_range), 4);
  // Without a mode the face is not even asked for its loops.
  EXPECT_EQ(QIM_LoopGapCloser(kNullTag, 0, 0, 1e-6).CloseGaps(), 0);
}

}  // namespace
}  // namespace qmr
