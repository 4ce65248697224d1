/*
 * Converts Bezier sheets with SplineConvertBSurf and checks when a new surface is made, that its
 * degrees are at most cubic, and that it stays close to the source.
 */
#include <cmath>

#include "core/algo/sampling/deviation.h"
#include "core/kernel/bspline.h"
#include "core/math/box.h"
#include "core/simplify/face/face_surface.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

constexpr double kTolerance = 1e-5;

// A Bezier sheet of degree `degree` along u, bent out of its plane, straight along v.
Tag WavySheet(int degree) {
  // Each row holds two points, which makes the sheet linear along v; its bend and its degree are
  // along u.
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (int i = 0; i <= degree; ++i) {
    const double u = double(i) / degree;
    rows.push_back({{u, 0, 0.2 * std::sin(3 * u)}, {u, 1, 0.2 * std::sin(3 * u)}});
  }
  return support::MakeSplineSurface(rows, degree);
}

TEST(SplineConvertBSurf, ConvertsOnlyWhatIsAskedForOrNeedsIt) {
  support::ScopedOperation operation;
  const UVBox whole(0, 0, 1, 1);
  const Tag quintic = WavySheet(5), cubic = WavySheet(3);
  int u_degree = 0, v_degree = 0;
  ASSERT_EQ(ToQKApi::AskBSurfDegrees(quintic, u_degree, v_degree), QK_ERROR_none);
  ASSERT_EQ(u_degree, 5);

  // A cubic needs no lower degree; nothing is made unless the conversion is forced.
  Tag made = kNullTag;
  EXPECT_FALSE(SplineConvertBSurf(cubic, whole, kTolerance, made, false, true, true));
  EXPECT_EQ(made, kNullTag);
  // The quintic has degree 5 along u, yet with this combination of flags it is left alone. The
  // loop below swaps the last two flags and gets a conversion.
  EXPECT_FALSE(SplineConvertBSurf(quintic, whole, kTolerance, made, false, false, true));
  EXPECT_EQ(made, kNullTag);

  for (const auto& [surf, force] : {std::pair{quintic, false}, std::pair{cubic, true}}) {
    SCOPED_TRACE(force ? "forced" : "above cubic");
    made = kNullTag;
    ASSERT_TRUE(SplineConvertBSurf(surf, whole, kTolerance, made, force, true, false));
    ASSERT_NE(made, kNullTag);
    // A forced cubic is already low enough, but must still come back as a surface of its own.
    ASSERT_NE(made, surf);
    ASSERT_EQ(ToQKApi::AskBSurfDegrees(made, u_degree, v_degree), QK_ERROR_none);
    EXPECT_LE(u_degree, 3);
    EXPECT_LE(v_degree, 3);
    // Compared on a 12 by 12 grid, with ten tolerances, 1e-4, allowed.
    EXPECT_LE(SurfaceGridDeviation(surf, made, 12, 12, &whole), 10 * kTolerance);
  }
}

}  // namespace
}  // namespace qmr
