/*
 * Checks how SimplifyGeomData::Init brings the caller's normal tolerance into range when the
 * smooth constraint is set, and that it refuses a tolerance of zero.
 */
#include "core/simplify/simplify_geom_data.h"

#include "core/frame/errors.h"
#include "core/math/resolution.h"
#include "core/simplify/geom_simplifier.h"
#include "tests/support/builders.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;

// The angle is made positive and whole turns are taken off it, counted as a whole number of turns.
TEST(SimplifyGeomData, BringsTheNormalToleranceWithinATurn) {
  ScopedOperation operation;
  const Tag block = MakeBlock(1);
  QIM_GeomSimplifier simplifier(kLatestVersion);
  // Seven radians lose one turn and leave about 0.717; a hundred lose fifteen and leave about
  // 5.752; 0.25 is left as it is.
  const struct {
    double given, expected;
  } cases[] = {{-7.0, 7.0 - kTwoPi}, {-100.0, 100.0 - 15 * kTwoPi}, {0.25, 0.25}};
  for (const auto& [given, expected] : cases) {
    QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
    options.normal_constraint = QMR_SURF_normal_constraint_smooth;
    options.normal_tolerance = given;
    SimplifyGeomData data(kLatestVersion);
    ASSERT_EQ(data.Init(block, &options, &simplifier), QMR_ERROR_no_errors);
    // Init writes the result back into the caller's options. The comparison is exact because
    // taking off fifteen turns one at a time could round differently from one subtraction.
    EXPECT_EQ(options.normal_tolerance, expected) << given;
  }

  QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  options.normal_constraint = QMR_SURF_normal_constraint_smooth;
  options.normal_tolerance = 0;
  SimplifyGeomData data(kLatestVersion);
  // Zero raises an exception instead of coming back as an error code.
  EXPECT_THROW(data.Init(block, &options, &simplifier), CQDErrorException);
}

}  // namespace
}  // namespace qmr
