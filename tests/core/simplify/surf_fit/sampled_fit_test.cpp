/*
 * Fits analytic surfaces to grids of points taken from known patches and checks the answers
 * against the patch the points came from. The stages covered are sampling a mesh, proposing
 * candidates from a box, fitting them on one or several threads, and choosing among the results.
 * MeshOver turns a grid into facets and MeshFits runs the whole fit on a list of such meshes,
 * while other tests enter at a later stage with bare points. Tests on the SampledFit fixture run
 * inside its scoped operation; the last three work on plain numbers without it. Some tests repeat
 * a call with another release, because the version in the options changes the answer.
 */
#include <sys/mman.h>

#include <array>

#include "core/simplify/surf_fit/cone_reference.h"
#include "core/simplify/surf_fit/sampled/coarse_to_fine.h"
#include "core/simplify/surf_fit/sampled/fit_selection.h"
#include "core/simplify/surf_fit/sampled/initial_candidates.h"
#include "core/simplify/surf_fit/sampled/mesh_fit.h"
#include "core/simplify/surf_fit/sampled/mesh_sampler.h"
#include "core/simplify/surf_fit/sampled/parallel_fit.h"
#include "qk/mesh.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const SurfFitOptions kOptions(1e-6, kLatestVersion);

// Over an n by n grid whose first index varies fastest.
Tag MeshOver(const PointSet& grid, int n, bool reversed = false) {
  std::vector<int> facets;
  for (int row = 0; row + 1 < n; ++row) {
    // The bound on a stops one short of the row's end, so no cell wraps into the next row. With n
    // = 3 and a = 0 the cell gives the facets (0, 1, 4) and (0, 4, 3), both wound the same way.
    for (int a = row * n; a + 1 < (row + 1) * n; ++a)
      facets.insert(facets.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
  }
  // Reversing the flat list reverses the winding of every facet as well as their order: 0, 1, 4,
  // 0, 4, 3 becomes 3, 4, 0, 4, 1, 0. The vertices stay put, so only the side the mesh faces
  // changes.
  if (reversed) std::ranges::reverse(facets);
  const QK_MESH_sf_t form{n * n, AsKernel(grid.data()), static_cast<int>(facets.size() / 3),
                          facets.data()};
  Tag mesh = kNullTag;
  EXPECT_OK(QK_MESH_create(&form, &mesh));
  return mesh;
}

struct MeshFits {
  MeshFits(const std::vector<Tag>& meshes, const SurfFitOptions& options)
      : ran(FitAnalyticSurfsToMeshes(options, meshes, {50, 200, 800}, surfs, senses, deviations)) {}

  std::vector<Tag> surfs;
  std::vector<bool> senses;
  std::vector<double> deviations;
  // Must stay the last member. Members are initialised in declaration order, and the call that
  // sets this one writes into the three vectors above, which have to exist by then.
  bool ran;
};

class SampledFit : public testing::Test {
  support::ScopedOperation operation_;
};

TEST_F(SampledFit, MeshesGetTheirClassAndSense) {
  constexpr int kSide = 40;
  std::vector<Tag> meshes;
  for (const Patch& patch : kPatches) {
    for (bool reversed : {false, true})
      meshes.push_back(MeshOver(patch.Grid(kSide), kSide, reversed));
  }
  const MeshFits fits(meshes, {2e-5, kLatestVersion});
  ASSERT_TRUE(fits.ran);
  for (size_t i = 0; i < meshes.size(); ++i) {
    // Two meshes were pushed for each patch, forward then reversed, so meshes 2k and 2k + 1 both
    // belong to patch k.
    const Patch& patch = kPatches[i / 2];
    SCOPED_TRACE(patch.name);
    ASSERT_NE(fits.surfs[i], kNullTag);
    EXPECT_EQ(support::ClassOf(fits.surfs[i]), patch.surf_class);
    EXPECT_LT(fits.deviations[i], 2e-5);
    const Vector3 middle = patch.Grid(1).front();
    const Vector3 normal = NormalNear(meshes[i], middle);
    // A true sense means that the surface normal agrees with the mesh normal, a false one that it
    // is opposed. The reversed mesh of a patch tests that the sense follows the winding and not
    // just the shape.
    EXPECT_THAT(NormalNear(fits.surfs[i], middle), IsAt(fits.senses[i] ? normal : -normal, 0.1));
  }
}

TEST_F(SampledFit, WhatIsNotWithinTheToleranceGetsNoSurface) {
  constexpr int kSide = 12;
  PointSet saddle = kPlane.Grid(kSide);
  // The factors run from -5.5 to 5.5, so a corner moves by 1e-4 * 5.5 * 5.5 = 3.025e-3 times the
  // axis, with opposite signs at neighbouring corners. That is far beyond the 1e-6 of kOptions.
  for (int i = 0; i < kSide * kSide; ++i)
    saddle[i] += 1e-4 * (i % kSide - 5.5) * (i / kSide - 5.5) * kPlane.Form().axis;
  const std::vector<Tag> meshes{MeshOver(saddle, kSide), MeshOver(kCylinder.Grid(kSide), kSide)};
  // Counted after the meshes exist, so that a surface left behind by a rejected fit is the only
  // thing that could change the number.
  const int entities = CountEntities();
  EXPECT_THAT(MeshFits(meshes, kOptions).surfs, ElementsAre(kNullTag, kNullTag));
  EXPECT_EQ(CountEntities(), entities);

  // The vertices are on the cylinder; the facets sag.
  double deviation = 0;
  // Release 33.1.3 accepts the same mesh, form and tolerance that the latest version refuses
  // below, so the version alone decides here.
  EXPECT_TRUE(
      MeshWithinTolerance({1e-6, Release(33, 1, 3)}, meshes[1], kCylinder.Form(), 1e-6, deviation));
  EXPECT_FALSE(MeshWithinTolerance(kOptions, meshes[1], kCylinder.Form(), 1e-6, deviation));
  // The deviation is reported even when the answer is no, and it is over ten times the tolerance
  // of 1e-6.
  EXPECT_GT(deviation, 1e-5);

  EXPECT_TRUE(MeshFits({}, kOptions).ran);
  // One null mesh fails the whole run instead of getting a null slot of its own, and no partial
  // results come back for the valid mesh before it.
  const MeshFits no_box({meshes[0], kNullTag}, kOptions);
  EXPECT_FALSE(no_box.ran);
  EXPECT_THAT(no_box.surfs, IsEmpty());
}

TEST_F(SampledFit, ANeedleGetsABoundedGrid) {
  constexpr int kSide = 4;
  PointSet needle;
  // The points reach 300 along x but lie on a circle of radius 4e-8 across it, a ratio of
  // billions. A grid whose cells followed the width would have no practical limit along the
  // length, hence the upper bound checked below.
  for (int i = 0; i < kSide * kSide; ++i)
    needle.emplace_back(100.0 * (i / kSide), 4e-8 * std::cos(i % kSide),
                        4e-8 * std::sin(i % kSide));
  PointSet points;
  ASSERT_TRUE(SampleMeshPoints(MeshOver(needle, kSide), 10, points));
  EXPECT_THAT(points.size(), testing::AllOf(testing::Gt(0), testing::Le(9 * 100000)));
}

TEST_F(SampledFit, ASmallMeshGivesItsVerticesCentroidsAndEdgeMidpoints) {
  // 9 vertices and 8 facets are fewer than one and a half times 12 points.
  constexpr int kSide = 3;
  const PointSet grid = kTorus.Grid(kSide);
  // Rebuilds the corners of a facet in the order MeshOver wrote them, with two cells to a row and
  // two facets to a cell. Facet 5 has a = 0 + 1 * 3 = 3 and far = 7, and being odd it takes the
  // points 3, 7 and 6.
  const auto corners = [&](int facet) {
    const int a = facet / 2 % 2 + facet / 4 * kSide, far = a + kSide + 1;
    return std::array{grid[a], grid[facet % 2 ? far : a + 1], grid[facet % 2 ? a + kSide : far]};
  };
  PointSet points;
  ASSERT_TRUE(SampleMeshPoints(MeshOver(grid, kSide), 12, points));
  // More than 17 points means that at least one midpoint follows, so the last loop of this test
  // can't pass by having nothing to check.
  ASSERT_GT(points.size(), 9 + 8);

  for (int i = 0; i < 9; ++i) EXPECT_THAT(points[i], IsAt(grid[i]));
  for (int facet = 0; facet < 8; ++facet)
    EXPECT_THAT(points[9 + facet], IsAt(PointsCentroid(corners(facet)))) << facet;
  // Accepts the midpoint of any edge of any facet, which leaves the order of the midpoints open.
  // Vertices and centroids, by contrast, are checked at fixed positions.
  const auto is_a_midpoint = [&](const Vector3& point) {
    for (int facet = 0; facet < 8; ++facet) {
      const auto ends = corners(facet);
      for (int i = 0; i < 3; ++i) {
        if (VectorDistance(point, PointMidpoint(ends[i], ends[(i + 1) % 3])) < 1e-12) return true;
      }
    }
    return false;
  };
  for (size_t i = 17; i < points.size(); ++i) EXPECT_TRUE(is_a_midpoint(points[i])) << i;
}

// Serves two ready-made point sets in place of sampling a mesh. They go from coarse to dense, and
// densest() relies on that order by taking the last one.
class PatchSampler final : public QIM_SurfSampler {
 public:
  explicit PatchSampler(const Patch& patch) : sets_{patch.Grid(5), patch.Grid(12)} {}
  // The assignment is itself the result: the address of an element is never null, so this returns
  // true, while at() throws for an index out of range. The pointers stay valid as long as the
  // sampler, since sets_ is not changed after construction.
  bool GetSampleSet(int index, const PointSet*& set) override { return (set = &sets_.at(index)); }
  int64_t CountSampleSets() override { return sets_.size(); }
  const PointSet& densest() const { return sets_.back(); }

 private:
  std::vector<PointSet> sets_;
};

TEST_F(SampledFit, FormsAreSortedAndParameterisedAsInTheKernel) {
  for (const Patch& patch : kPatches) {
    SCOPED_TRACE(patch.name);
    PatchSampler sampler(patch);
    int best = 0;
    std::vector<AnalyticSurfForm> forms;
    std::vector<double> errors;
    ASSERT_TRUE(FitSamplerToForms(kOptions, sampler, OrientedBox::FromPoints(sampler.densest()),
                                  best, forms, errors));
    EXPECT_TRUE(std::ranges::is_sorted(errors));
    // best is an index into the sorted lists and need not be 0, because the choice weighs more
    // than the error.
    EXPECT_EQ(forms[best].surf_class, patch.surf_class);

    Tag surf = kNullTag;
    ASSERT_TRUE(CreateAnalyticSurface(forms[best], surf));
    for (const Vector3& point : patch.Grid(3)) {
      Vector2 uv;
      Vector3 by_u, by_v;
      std::array<Vector3, 3> kernel;
      // The parameters must come first, as the partials are evaluated at the uv they write; &&
      // skips the second call if the first fails.
      ASSERT_TRUE(FormParameters(forms[best], point, uv.u, uv.v) &&
                  FormPartials(forms[best], uv.u, uv.v, by_u, by_v));
      ASSERT_OK(ToQKApi::Surf::EvalDerivs(surf, uv, 1, kernel));
      // The kernel returns the point, then the derivatives by u and by v. Getting the starting
      // point back shows that both sides agree on the frame and on what u and v measure.
      EXPECT_THAT(kernel, ElementsAre(IsAt(point, 1e-8), IsAt(by_u), IsAt(by_v)));
    }
  }
}

std::vector<double> NumbersOf(const std::vector<analytic_su_t>& fits) {
  std::vector<double> numbers;
  // The binding has to name every member in declaration order, so a member added to analytic_su_t
  // stops this from compiling until it is listed here. Each fit gives 12 numbers, and the class is
  // multiplied by 1.0 to become a double like the rest.
  for (const auto& [error, surf_class, point, axis, radius, major_radius, half_angle] : fits) {
    numbers.insert(numbers.end(),
                   {error.max_error, error.mean_error, 1.0 * surf_class, point.x, point.y, point.z,
                    axis.x, axis.y, axis.z, radius, major_radius, half_angle});
  }
  return numbers;
}

TEST_F(SampledFit, ThreadsGiveExactlyWhatOneThreadGives) {
  const PointSet points = kTorus.Grid(6);
  // Tasks hold a pointer to the points, not a copy, so points has to outlive every run below.
  std::vector<FitTask> tasks;
  for (const analytic_su_t& start :
       MakeInitialCandidates(kOptions, BoxShape(OrientedBox::FromPoints(points))))
    tasks.push_back({&points, start});
  std::vector<analytic_su_t> results;
  FitTaskWorker(tasks, 0, 1, results);
  const std::vector<double> serial = NumbersOf(results);
  // Repeated because threads may interleave differently from run to run. The comparison is exact,
  // without a tolerance, so even the order of additions within a fit must not depend on the
  // threads.
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(RunFitTasksParallel(tasks, results), 0);
    EXPECT_EQ(NumbersOf(results), serial);
  }
  // results still holds the fits of the last run, so this also shows that an empty task list
  // clears them.
  ASSERT_EQ(RunFitTasksParallel({}, results), 0);
  EXPECT_THAT(results, IsEmpty());
}

TEST_F(SampledFit, AFitKeepsNothingOfItsStartButWhatItFits) {
  const PointSet points = kSphere.Grid(6);
  // The axis, major radius and half angle mean nothing for a sphere. They are set to values other
  // than their defaults so that any carried over into the fit would show.
  const analytic_su_t start{.surf_class = QK_CLASS_sphere,
                            .point = {0.1, -0.2, 0.05},
                            .axis = {0, 0, 1},
                            .radius = 0.012,
                            .major_radius = 3,
                            .half_angle = 0.4};
  const analytic_su_t fit = FitTaskToAnalytic({&points, start});
  ASSERT_EQ(fit.surf_class, QK_CLASS_sphere);
  EXPECT_NEAR(fit.radius, kSphere.radius, 1e-9);
  EXPECT_LT(fit.error.max_error, 1e-9);
  EXPECT_EQ(fit.axis, kUnsetVector);
  EXPECT_EQ(fit.major_radius, 0);
  EXPECT_EQ(fit.half_angle, 0);
}

TEST_F(SampledFit, AFaultOnAThreadFailsTheRunAndNothingElse) {
  const PointSet points = kCylinder.Grid(5);
  const std::vector<analytic_su_t> start =
      MakeInitialCandidates(kOptions, BoxShape(OrientedBox::FromPoints(points)));
  std::vector<analytic_su_t> candidates = start;
  // Any read of a PROT_NONE page raises a fault, and unlike a null pointer the address can't be
  // caught by a simple check. The size is that of the vector object itself, which is what the fit
  // has to read first.
  void* const unreadable =
      mmap(nullptr, sizeof points, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_FALSE(
      FitAndRankCandidates(kOptions, static_cast<const PointSet*>(unreadable), candidates));
  munmap(unreadable, sizeof points);
  // A failed run leaves the candidates as they were, which lets the same list be used again with
  // readable points below.
  EXPECT_EQ(NumbersOf(candidates), NumbersOf(start));
  ASSERT_TRUE(FitAndRankCandidates(kOptions, &points, candidates));
  EXPECT_EQ(candidates.at(0).surf_class, QK_CLASS_cyl);
}

TEST(InitialCandidates, BulgeThroughTheBoxToEitherSide) {
  const BoxShape box(OrientedBox{{}, {{{5, 0, 0}, {0, 2, 0}, {0, 0, 0.5}}}});
  const auto latest = MakeInitialCandidates(kOptions, box),
             legacy = MakeInitialCandidates({1e-6, Release(33, 0)}, box);
  // The checks below pick candidates by position, so a candidate added or moved ahead of them
  // shifts their indices as well as these counts.
  ASSERT_EQ(latest.size(), 33);
  ASSERT_EQ(legacy.size(), 27);
  const auto expect = [](const analytic_su_t& fit, QK_CLASS_t surf_class, double z, double radius,
                         double major_radius = 0) {
    EXPECT_EQ(fit.surf_class, surf_class);
    EXPECT_THAT(fit.point, IsAt({0, 0, z}));
    EXPECT_NEAR(fit.radius, radius, 1e-12);
    EXPECT_NEAR(fit.major_radius, major_radius, 1e-12);
  };
  // An arc that rises 1 over a half width of 2 has radius (2 * 2 + 1 * 1) / 2 = 2.5. Its top
  // touches the box at z = 0.5, which puts the centre at 0.5 - 2.5 = -2.
  expect(latest[1], QK_CLASS_cyl, -2, 2.5);
  // The older rule gives 2 * 2 / (2 * 0.5) = 4, and bulging downwards from z = -0.5 the centre is
  // at 3.5.
  expect(legacy[2], QK_CLASS_cyl, 3.5, 4);
  // The same arc over the half length of 5: (25 + 1) / 2 = 13, with the centre at 13 - 0.5 = 12.5.
  expect(latest[8], QK_CLASS_sphere, 12.5, 13);
  expect(latest[9], QK_CLASS_torus, -6, 5, 1 + 1 / 6.0);
  expect(legacy[9], QK_CLASS_torus, -2, 5, 2.5);
  EXPECT_THAT(latest[21].point, IsAt({15, 0, -2}));
  EXPECT_THAT(latest[21].axis, IsAt({-1, 0, 0}));
}

TEST(SelectBestFit, WeighsErrorAgainstPlausibility) {
  // Maximum and mean error are equal, so no case depends on which of the two is compared.
  const auto fit = [](QK_CLASS_t surf_class, double radius, double error) {
    return analytic_su_t{.error = {error, error}, .surf_class = surf_class, .radius = radius};
  };
  const struct {
    const char* why;
    std::vector<analytic_su_t> fits;
    int chosen;
    int version = kLatestVersion;
  } cases[] = {
      {"an exact fit ends the search", {fit(QK_CLASS_cyl, 1, 4e-8), fit(QK_CLASS_sphere, 1, 0)}, 0},
      {"a small gain within a class", {fit(QK_CLASS_cyl, 1, 0.05), fit(QK_CLASS_cyl, 1, 0.045)}, 0},
      {"a clear gain within a class", {fit(QK_CLASS_cyl, 1, 0.05), fit(QK_CLASS_cyl, 1, 0.03)}, 1},
      {"a huge cylinder on a plane",
       {fit(QK_CLASS_plane, 0, 1e-5), fit(QK_CLASS_cyl, 100, 2e-6)},
       0},
      {"a huge cylinder that is far better",
       {fit(QK_CLASS_plane, 0, 1e-5), fit(QK_CLASS_cyl, 100, 5e-7)},
       1},
      {"a plausible fit after a doubtful one",
       {fit(QK_CLASS_cyl, 100, 1e-6), fit(QK_CLASS_sphere, 1, 5e-6)},
       1},
      {"the same, when doubt was forgotten",
       {fit(QK_CLASS_cyl, 100, 1e-6), fit(QK_CLASS_sphere, 1, 5e-6)},
       0,
       Release(32, 1)},
  };
  // The order of the fits matters: the first case keeps the cylinder at 4e-8 though the sphere
  // after it has no error. A cylinder of radius 100 must beat the plane by more than 5 times, and
  // 20 times is enough.
  for (const auto& [why, fits, chosen, version] : cases) {
    analytic_su_t best;
    int index = -1;
    EXPECT_TRUE(SelectBestFit({1, version}, fits, 1, best, &index));
    EXPECT_EQ(index, chosen) << why;
  }
}

TEST(ConeReference, SitsLevelWithTheNearestPoint) {
  const Vector3 apex{1, 1, 1}, axis{0, 0, 1};
  Vector3 location;
  double radius = 0, far_radius = 0;
  // At 45 degrees the radius equals the height above the apex. The heights are 5 and 2, so the
  // nearest point puts the location at z = 1 + 2 = 3 with radius 2, and the farthest gives 5.
  PointSet points{{6, 1, 6}, {1, 3, 3}};
  ASSERT_TRUE(
      ConeReference(points, apex, axis, kPi / 4, kLatestVersion, location, radius, &far_radius));
  EXPECT_THAT(location, IsAt({1, 1, 3}));
  EXPECT_NEAR(radius, 2, 1e-12);
  EXPECT_NEAR(far_radius, 5, 1e-12);

  // This point lies 0.1 behind the apex, where the cone would have a negative radius. Release 32.0
  // refuses it, while the latest version stops at the apex with radius 0.
  points.push_back(apex - 0.1 * axis);
  EXPECT_FALSE(ConeReference(points, apex, axis, kPi / 4, Release(32, 0), location, radius));
  ASSERT_TRUE(ConeReference(points, apex, axis, kPi / 4, kLatestVersion, location, radius));
  EXPECT_EQ(location, apex);
  EXPECT_EQ(radius, 0);
}

}  // namespace
}  // namespace qmr
