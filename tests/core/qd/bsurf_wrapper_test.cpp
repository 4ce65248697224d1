// The heal passes of the B-surface wrapper on surfaces of the kernel: what they change of the
// surface, and what they leave alone.
#include <vector>

#include "core/algo/surface/surface_queries.h"
#include "core/kernel/surf.h"
#include "core/qd/surface/qd_bsurf.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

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
  return support::MakeBicubicPatch(vertices, /*rational=*/true);
}

// A square tube 0.02 across and 0.01 high, clamped cubic round u, flagged closed in u, whose last
// row stands `gap` off its first. Its ends meet smoothly where they meet.
Tag MakeSquareTube(double gap) {
  constexpr double r = 0.01, kHeight = 0.01;
  const double around[][2] = {{r, 0}, {r, r}, {-r, r}, {-r, -r}, {r, -r}, {r + gap, 0}};
  std::vector<double> vertices;
  for (const auto& xy : around) {
    for (const double z : {0.0, kHeight}) vertices.insert(vertices.end(), {xy[0], xy[1], z});
  }
  double u_knots[] = {0, 1, 2, 3}, v_knots[] = {0, 1};
  int u_multiplicities[] = {4, 1, 1, 4}, v_multiplicities[] = {2, 2};
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = 3;
  form.v_degree = 1;
  form.n_u_vertices = std::size(around);
  form.n_v_vertices = 2;
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  form.n_u_knots = std::size(u_knots);
  form.n_v_knots = std::size(v_knots);
  form.u_knots = u_knots;
  form.v_knots = v_knots;
  form.u_multiplicities = u_multiplicities;
  form.v_multiplicities = v_multiplicities;
  form.is_u_closed = QK_LOGICAL_true;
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

// A bicubic patch 0.01 across whose first row is drawn in to a stretch `spread` long, bowed so
// that it is no plane.
Tag MakePatchWithShrunkenSide(double spread) {
  constexpr int kSide = 4;
  constexpr double kStep = 0.01 / (kSide - 1);
  std::vector<double> vertices;
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const double y = i == 0 ? j * spread / (kSide - 1) : j * kStep;
      vertices.insert(vertices.end(), {i * kStep, y, i == 0 ? 0 : 0.001 * ((i + j) % 2)});
    }
  }
  return support::MakeBicubicPatch(vertices);
}

// A side shorter than the tolerance, though not without length, is the one collapsed to a point;
// the others keep their points.
TEST(BSurfWrapper, CollapsesTheOneSideThatIsShorterThanTheTolerance) {
  const Tag surface = MakePatchWithShrunkenSide(4e-6);
  ASSERT_NE(surface, kNullTag);
  QD_BSurf wrapper(surface);
  const BSurfData given = wrapper.data();
  ASSERT_EQ(wrapper.HealSelfIntersection(kTolerance), kHealChanged);
  const BSurfData& healed = wrapper.data();
  for (size_t j = 0; j < given.rows[0].size(); ++j) {
    EXPECT_EQ(healed.rows[0][j].position, given.rows[0][0].position) << j;
    EXPECT_EQ(healed.rows[1][j].position, given.rows[1][j].position) << j;
  }
  EXPECT_EQ(healed.rows.back().back().position, given.rows.back().back().position);
}

struct SeamCase {
  const char* name;
  double gap;
  int version;
  HealResult answer;
  bool closed, periodic;
  Vector3 first_row;  // where the first point of the first row ends up
};

void PrintTo(const SeamCase& seam, std::ostream* out) { *out << seam.name; }

class BSurfSeam : public testing::TestWithParam<SeamCase> {};

TEST_P(BSurfSeam, ClosesANearSeamAndOpensAFarOne) {
  const SeamCase& seam = GetParam();
  const support::ScopedOperation operation(seam.version);
  const Tag tube = MakeSquareTube(seam.gap);
  ASSERT_NE(tube, kNullTag);
  QD_BSurf wrapper(tube);
  ASSERT_EQ(wrapper.HealBSurfData(kAngularTolerance, kTolerance, /*force=*/false), seam.answer);
  if (seam.answer == kNothingToHeal) {
    EXPECT_EQ(wrapper.working_tag(), tube);
    return;
  }
  ASSERT_NE(wrapper.working_tag(), tube);
  const BSurfData healed(wrapper.working_tag());
  EXPECT_EQ(healed.u.closed, seam.closed);
  EXPECT_EQ(healed.u.periodic, seam.periodic);
  EXPECT_LT(VectorDistance(healed.rows.front().front().position, seam.first_row), 1e-12);
  if (seam.closed) {
    EXPECT_EQ(healed.rows.back(), healed.rows.front());
  }
  EXPECT_EQ(CountGeomCheckFaults(wrapper.working_tag()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , BSurfSeam,
    testing::Values(
        SeamCase{
            "SmoothlyFromVersion30", 5e-6, kLatestVersion, kHealChanged, true, true, {0.01, 0, 0}},
        SeamCase{"AtTheMidpointBefore",
                 5e-6,
                 Release(29, 0),
                 kHealChanged,
                 true,
                 false,
                 {0.01 + 2.5e-6, 0, 0}},
        SeamCase{
            "OpenedWhenFarApart", 1e-3, kLatestVersion, kHealChanged, false, false, {0.01, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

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
