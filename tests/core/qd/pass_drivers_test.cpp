// The drivers that run a wrapper's heal passes in turn, and what they answer for them.
#include <cmath>
#include <vector>

#include "core/algo/surface/surface_queries.h"
#include "core/kernel/bspline.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/heal/pass_drivers.h"
#include "qmr/error.h"
#include "tests/support/failing_calls.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using ToQKApi::CountBCurveG1Discontinuities;

// A cubic that turns through a kink of 0.01 rad where it joins a span that loops across its own
// path.
Tag MakeKinkedLoop() {
  constexpr double kKink = 0.01, kStep = 0.01;
  std::vector<double> vertices;
  for (int i = 3; i > 0; --i)
    vertices.insert(vertices.end(), {-i * kStep * std::cos(kKink), i * kStep * std::sin(kKink), 0});
  vertices.insert(vertices.end(),
                  {0,    0,    0, 0.02, 0,      0, 0.035, 0,      0, 0.035, 0.01,   0,
                   0.02, 0.01, 0, 0.02, -0.005, 0, 0.035, -0.005, 0, 0.055, -0.005, 0});
  return support::MakeBCurve(3, {-1, 0, 1, 2, 3, 4, 5}, {4, 3, 1, 1, 1, 1, 4}, 3, vertices);
}

// The kink goes on the first run of the discontinuity pass; the loop makes it run again, with
// nothing left for it to do. The first run's change must still count.
TEST(HealBCurveGeom, KeepsTheChangeOfAFirstKinkPassThatASecondFindsNothingToAdd) {
  const Tag curve = MakeKinkedLoop();
  ASSERT_NE(curve, kNullTag);
  int n_corners = -1;
  ASSERT_EQ(CountBCurveG1Discontinuities(curve, n_corners), QK_ERROR_none);
  ASSERT_EQ(n_corners, 1);
  ASSERT_GT(CountGeomCheckFaults(curve), 0);

  QD_BCurve wrapper(curve);
  EXPECT_EQ(HealBCurveGeom(wrapper, {.remove_self_intersections = false, .tolerance = 1e-5}),
            QMR_ERROR_no_errors);
  const Tag healed = wrapper.CreateBCurve();
  ASSERT_NE(healed, kNullTag);
  ASSERT_EQ(CountBCurveG1Discontinuities(healed, n_corners), QK_ERROR_none);
  EXPECT_EQ(n_corners, 0);
}

// A change that the kernel will not make a curve of is undone: the data is read again from the
// curve as it was, and the pass counts as failed.
TEST(HealBCurveGeom, UndoesAKinkPassWhoseCurveCannotBeMade) {
  const Tag curve = MakeKinkedLoop();
  ASSERT_NE(curve, kNullTag);
  QD_BCurve wrapper(curve);
  support::FailCalls("QK_BCURVE_create");
  const int answer =
      HealBCurveGeom(wrapper, {.remove_self_intersections = false, .tolerance = 1e-5});
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(answer, QMR_ERROR_geom_heal_failure);
  EXPECT_EQ(wrapper.working_tag(), curve);
  ASSERT_TRUE(wrapper.HasData());
  EXPECT_EQ(wrapper.data().points, BCurveData(curve).points);
}

}  // namespace
}  // namespace qmr
