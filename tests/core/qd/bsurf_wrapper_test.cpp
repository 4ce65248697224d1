// The heal passes of the B-surface wrapper on surfaces of the kernel: what they change of the
// surface, and what they leave alone.
#include <vector>

#include "core/kernel/surf.h"
#include "core/qd/surface/qd_bsurf.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"

namespace qmr {
namespace {

constexpr double kTolerance = 1e-5;
constexpr double kAngularTolerance = 0.1;
constexpr int kSamples = 9;

// A bicubic patch 0.01 across, bowed in z, whose weights vary from point to point. Its second
// control point along u lies on the first, so that the u partial vanishes at that corner.
Tag MakeRationalPatchWithStillCorner() {
  constexpr int kSide = 4;
  constexpr double kStep = 0.01 / (kSide - 1);
  std::vector<double> vertices;
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const int at = i == 1 && j == 0 ? 0 : i;  // the point that stands on its neighbour
      const Vector3 position{at * kStep, j * kStep, 0.002 * (at * (kSide - 1 - at) + j % 2)};
      const double weight = 1 + 0.5 * ((i + 2 * j) % 3);
      vertices.insert(vertices.end(),
                      {weight * position.x, weight * position.y, weight * position.z, weight});
    }
  }
  double knots[] = {0, 1};
  int multiplicities[] = {kSide, kSide};
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = kSide - 1;
  form.n_u_vertices = form.n_v_vertices = kSide;
  form.vertex_dim = 4;
  form.is_rational = QK_LOGICAL_true;
  form.vertices = vertices.data();
  form.n_u_knots = form.n_v_knots = 2;
  form.u_knots = form.v_knots = knots;
  form.u_multiplicities = form.v_multiplicities = multiplicities;
  Tag surface = kNullTag;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

std::vector<Vector3> GridOf(Tag surface) {
  UVBox box;
  std::vector<Vector3> points;
  EXPECT_OK(ToQKApi::Surf::AskUVBox(surface, box));
  EXPECT_OK(ToQKApi::Surf::EvalGrid(surface, kSamples, kSamples, box, points));
  return points;
}

// Merging the control points round a degenerate point moves them in space: the weights, and the
// points that are not merged, stay as they were, so the surface keeps its shape.
TEST(BSurfWrapper, MergesPointsRoundADegeneracyWithoutReweightingTheSurface) {
  const Tag surface = MakeRationalPatchWithStillCorner();
  ASSERT_NE(surface, kNullTag);
  QD_BSurf wrapper(surface);
  std::vector<CheckRecord> degeneracies;
  wrapper.CheckDegen(degeneracies);
  ASSERT_EQ(degeneracies.size(), 1u);
  const BSurfData given = wrapper.data();

  ASSERT_EQ(wrapper.HealByApproximation(kTolerance), kHealChanged);
  ASSERT_NE(wrapper.working_tag(), surface);
  const BSurfData merged(wrapper.working_tag());
  ASSERT_EQ(merged.rows.size(), given.rows.size());
  for (size_t i = 0; i < given.rows.size(); ++i) {
    for (size_t j = 0; j < given.rows[i].size(); ++j)
      EXPECT_EQ(merged.rows[i][j].weight, given.rows[i][j].weight) << i << ", " << j;
  }
  const std::vector<Vector3> before = GridOf(surface), after = GridOf(wrapper.working_tag());
  ASSERT_EQ(after.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k)
    EXPECT_LT(VectorDistance(after[k], before[k]), 1e-12) << k;
}

// A tag that is no B-surface reads as an empty record, in which there is no seam to look at.
TEST(BSurfWrapper, ForcedSeamHealOfAnUnreadableSurfaceDoesNothing) {
  const Tag plane = support::MakePlane(support::FrameAt({0, 0, 0}));
  QD_BSurf wrapper(plane);
  EXPECT_EQ(wrapper.HealBSurfData(kAngularTolerance, kTolerance, /*force=*/true), kNothingToHeal);
  EXPECT_EQ(wrapper.working_tag(), plane);
  EXPECT_FALSE(wrapper.HasData());
}

}  // namespace
}  // namespace qmr
