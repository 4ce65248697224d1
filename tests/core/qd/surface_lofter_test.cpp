// Replacements of a faulty B-surface: a loft through its own iso-curves, and a conversion over its
// face.
#include <vector>

#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/qd/heal/bsurf_conversion.h"
#include "core/qd/heal/surface_lofter.h"
#include "qk/surf.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kSize = 0.01;
constexpr double kTolerance = 1e-5;

// A bicubic dome over [0, 1] x [0, 1] whose side at v = 1 is a single point, and with
// `both_ends` the side at v = 0 too.
Tag MakePointedPatch(bool both_ends = false) {
  std::vector<std::vector<QK_VECTOR_t>> rows(4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double narrowing = both_ends && j == 0 ? 0 : 1 - j / 3.0;
      rows[i].push_back({(i / 3.0 - 0.5) * narrowing * kSize, j / 3.0 * kSize,
                         (i == 1 || i == 2) && narrowing > 0 ? 0.2 * kSize : 0});
    }
  }
  return MakeSplineSurface(rows, 3, 3);
}

TEST(SurfaceLofter, LoftsASurfaceWithAPoleFromThePoint) {
  ScopedOperation operation;
  const Tag pointed = MakePointedPatch();
  int u_bounds[2], v_bounds[2];
  ASSERT_OK(ToQKApi::Surf::AskBoundTokens(pointed, u_bounds, v_bounds));
  ASSERT_EQ(v_bounds[1], QK_bound_degenerate);
  SurfaceLofter lofter(pointed, kTolerance, kLatestVersion, /*use_point=*/false, {});
  ASSERT_EQ(LoftFaceSurface(lofter, /*fewer_sections=*/false), 0);
  const Tag lofted = lofter.LoftedSurf();
  ASSERT_NE(lofted, kNullTag);
  bool within = false;
  EXPECT_EQ(lofter.CheckDeviation(pointed, lofted, within), 0);
  EXPECT_TRUE(within);
  ToQKApi::DeleteEntity(lofted);
}

// A patch with four proper sides is lofted through its iso-curves, both when the direction comes
// from the lengths of the sides and when it is chosen at a point.
TEST(SurfaceLofter, LoftsASurfaceWithFourSidesThroughItsIsoCurves) {
  for (const bool use_point : {false, true}) {
    SCOPED_TRACE(use_point ? "direction at a point" : "direction by the sides");
    ScopedOperation operation;
    std::vector<std::vector<QK_VECTOR_t>> rows(4);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const bool inner = (i == 1 || i == 2) && (j == 1 || j == 2);
        rows[i].push_back({i / 3.0 * kSize, j / 3.0 * kSize, inner ? 0.2 * kSize : 0});
      }
    }
    const Tag patch = MakeSplineSurface(rows, 3, 3);
    SurfaceLofter lofter(patch, kTolerance, kLatestVersion, use_point, {0.3, 0.6});
    ASSERT_EQ(LoftFaceSurface(lofter, /*fewer_sections=*/false), 0);
    const Tag lofted = lofter.LoftedSurf();
    ASSERT_NE(lofted, kNullTag);
    bool within = false;
    EXPECT_EQ(lofter.CheckDeviation(patch, lofted, within), 0);
    EXPECT_TRUE(within);
    ToQKApi::DeleteEntity(lofted);
  }
}

TEST(SurfaceLofter, LeavesASurfaceWithTwoPolesAlone) {
  ScopedOperation operation;
  SurfaceLofter lofter(MakePointedPatch(/*both_ends=*/true), kTolerance, kLatestVersion,
                       /*use_point=*/false, {});
  EXPECT_EQ(LoftFaceSurface(lofter, /*fewer_sections=*/false), kUnsuitableForLofting);
  EXPECT_EQ(lofter.LoftedSurf(), kNullTag);
}

struct RefusedLoftCall {
  const char* name;
  const char* failing;
  int status;
  bool lofted;
};

void PrintTo(const RefusedLoftCall& row, std::ostream* out) { *out << row.name; }

class SurfaceLofterRefused : public testing::TestWithParam<RefusedLoftCall> {};

// A side that cannot be had ends the loft before it starts; a loft that the kernel refuses leaves
// no surface; a surface that cannot be taken off the lofted face is copied off it.
TEST_P(SurfaceLofterRefused, AnswersAsTheKernelLets) {
  const RefusedLoftCall& row = GetParam();
  ScopedOperation operation;
  const Tag pointed = MakePointedPatch();
  SurfaceLofter lofter(pointed, kTolerance, kLatestVersion, /*use_point=*/false, {});
  FailCalls(row.failing);
  const int status = LoftFaceSurface(lofter, /*fewer_sections=*/false);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(lofter.LoftedSurf() != kNullTag, row.lofted);
  if (!row.lofted) return;
  bool within = false;
  EXPECT_EQ(lofter.CheckDeviation(pointed, lofter.LoftedSurf(), within), 0);
  EXPECT_TRUE(within);
  ToQKApi::DeleteEntity(lofter.LoftedSurf());
}

INSTANTIATE_TEST_SUITE_P(
    , SurfaceLofterRefused,
    testing::Values(RefusedLoftCall{"Sides", "QK_BSURF_make_bcurve_u_isoparam",
                                    kUnsuitableForLofting, false},
                    RefusedLoftCall{"Loft", "QK_BODY_make_lofted_body", 1, false},
                    RefusedLoftCall{"Detach", "QK_TOPOL_detach_geom", 0, true}));

struct GrownBoxCase {
  const char* name;
  UVBox given;
  UVBox converted;  // On the surface converted.
};

class GrownBox : public testing::TestWithParam<GrownBoxCase> {};

// A twentieth more on each side of the box, but not beyond the surface; or the whole surface when
// the box has no area.
TEST_P(GrownBox, CoversTheBoxAndAMarginWithinTheSurface) {
  ScopedOperation operation;
  const Tag surf = MakePointedPatch();
  Tag converted = kNullTag;
  ASSERT_OK(MakeBSurfOverGrownBox(surf, GetParam().given, kTolerance, converted));
  ASSERT_NE(converted, kNullTag);

  UVBox box;
  ASSERT_OK(ToQKApi::Surf::AskUVBox(converted, box));
  for (const bool at_high : {false, true}) {
    const Vector2 corner = at_high ? GetParam().converted.high : GetParam().converted.low;
    Vector3 expected, got;
    ASSERT_OK(ToQKApi::Surf::Eval(surf, corner, expected));
    ASSERT_OK(ToQKApi::Surf::Eval(converted, at_high ? box.high : box.low, got));
    EXPECT_LT(VectorDistance(got, expected), kTolerance) << (at_high ? "high" : "low");
  }
  ToQKApi::DeleteEntity(converted);
}

INSTANTIATE_TEST_SUITE_P(
    BSurfConversion, GrownBox,
    testing::Values(GrownBoxCase{"inside", {0.2, 0.3, 0.4, 0.5}, {0.19, 0.29, 0.41, 0.51}},
                    GrownBoxCase{"at_the_side", {0, 0, 0.5, 0.5}, {0, 0, 0.525, 0.525}},
                    GrownBoxCase{"without_area", {0.5, 0, 0.5, 1}, {0, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmr
