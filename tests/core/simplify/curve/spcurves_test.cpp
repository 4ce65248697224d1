#include "core/simplify/curve/spcurves.h"

#include "core/frame/version.h"
#include "core/simplify/geom_simplifier.h"
#include "qk/curve_forms.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;

// A straight parameter curve that follows no iso line is refused when it must snap to one, and the
// result left empty whatever it held; without snapping it becomes the segment between its ends.
TEST(SPCurveStraightening, SnapsOnlyAlongAnIsoLineAndClearsTheResultOtherwise) {
  ScopedOperation operation;
  const QIM_GeomSimplifier simplifier{Release(33, 0, 3)};
  const QK_SPCURVE_sf_t form{MakePlane(FrameAt({0, 0, 0})),
                             MakeBezierCurve(2, {0.1, 0.1, 0.3, 0.3, 0.5, 0.5, 0.7, 0.7})};
  Tag spcurve = kNullTag;
  ASSERT_OK(QK_SPCURVE_create(&form, &spcurve));

  Tag straight = spcurve;
  EXPECT_FALSE(SimplifySPCurveGeometry(simplifier, spcurve, straight, 1e-6, /*snap_to_iso=*/true,
                                       /*planar_first=*/false));
  EXPECT_EQ(straight, kNullTag);

  ASSERT_TRUE(SimplifySPCurveGeometry(simplifier, spcurve, straight, 1e-6, /*snap_to_iso=*/false,
                                      /*planar_first=*/false));
  QK_SPCURVE_sf_t segment;
  ASSERT_OK(QK_SPCURVE_ask(straight, &segment));
  EXPECT_EQ(segment.surf, form.surf);
  EXPECT_EQ(ClassOf(segment.curve), QK_CLASS_bcurve);

  // Nothing is straightened from a parameter curve whose form cannot be read.
  straight = kNullTag;
  FailNextCall("QK_BCURVE_ask");
  EXPECT_FALSE(SimplifySPCurveGeometry(simplifier, spcurve, straight, 1e-6, /*snap_to_iso=*/false,
                                       /*planar_first=*/false));
  EXPECT_EQ(straight, kNullTag);
}

}  // namespace
}  // namespace qmr
