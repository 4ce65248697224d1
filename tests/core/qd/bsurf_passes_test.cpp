// Heal passes of the B-surface wrapper, on surfaces straight along v.
#include <cmath>

#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/bspline.h"
#include "core/qd/surface/qd_bsurf.h"
#include "qdkernel.h"
#include "qk/debug.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

// Both the bound handed to most of the passes below and the bound on how far a healed surface may
// stray from the one it came from.
constexpr double kTolerance = 1e-5;

// Each profile point becomes a row of two control points, itself and its copy at z = 0.02, so u
// follows the profile and v runs straight up.
Tag Extruded(const std::vector<QK_VECTOR_t>& profile, int degree) {
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (const QK_VECTOR_t& p : profile) rows.push_back({p, {p.x, p.y, 0.02}});
  return support::MakeSplineSurface(rows, degree);
}

// Makes a second surface from the form of `bsurf` with the closed flag in u replaced; the geometry
// and the given surface stay as they are. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
Tag WithFlags(Tag bsurf, bool closed) {
  QKBSurfFormHolder form;
  EXPECT_EQ(ToQKApi::AskBSurfForm(bsurf, form), QK_ERROR_none);
  form.is_u_closed = closed ? QK_LOGICAL_true : QK_LOGICAL_false;
  Tag made = kNullTag;
  EXPECT_EQ(ToQKApi::CreateBSurf(form, made), QK_ERROR_none);
  return made;
}

// Round in u, its tangent carried on across the seam; flagged closed, with clamped knots.
Tag ClampedTube() {
  // The first and last points coincide, and the first and last legs of the control polygon both
  // run 0.01 along +y, so the tangent agrees in direction and length across the seam.
  return WithFlags(Extruded({{0.01, 0, 0},
                             {0.01, 0.01, 0},
                             {-0.01, 0.01, 0},
                             {-0.01, -0.01, 0},
                             {0.01, -0.01, 0},
                             {0.01, 0, 0}},
                            3),
                   /*closed=*/true);
}

// The change needs new knots here, so the pass answers with a new working surface as well as new
// data. The deviation on a 9 by 9 grid shows that the shape survived the change of knots.
TEST(BSurfMakePeriodic, UnclampsAClosedDirectionNearItsSeam) {
  const Tag tube = ClampedTube();
  QD_BSurf surf(tube);
  ASSERT_EQ(surf.MakePeriodic(kTolerance), kHealChanged);
  ASSERT_NE(surf.working_tag(), tube);
  EXPECT_TRUE(surf.data()[kAlongU].periodic);
  EXPECT_FALSE(surf.data()[kAlongU].knots.IsClamped());
  EXPECT_EQ(CountGeomCheckFaults(surf.working_tag()), 0);
  EXPECT_LT(SurfaceGridDeviation(tube, surf.working_tag(), 9, 9), kTolerance);
}

// Knots that are not clamped need no new ones: the flag alone makes the direction periodic.
TEST(BSurfMakePeriodic, OnlyFlagsADirectionWhoseKnotsAreNotClamped) {
  // A first run of the pass supplies knots that are not clamped. Clearing the periodic flag in the
  // form of its result then gives a surface that lacks nothing but the flag.
  QD_BSurf periodic(ClampedTube());
  ASSERT_EQ(periodic.MakePeriodic(kTolerance), kHealChanged);
  QKBSurfFormHolder form;
  ASSERT_EQ(ToQKApi::AskBSurfForm(periodic.working_tag(), form), QK_ERROR_none);
  form.is_u_periodic = QK_LOGICAL_false;
  Tag unclamped = kNullTag;
  ASSERT_EQ(ToQKApi::CreateBSurf(form, unclamped), QK_ERROR_none);

  QD_BSurf surf(unclamped);
  const int n_knots = Count(surf.data()[kAlongU].knots.entries);
  ASSERT_FALSE(surf.data()[kAlongU].knots.IsClamped());
  ASSERT_EQ(surf.MakePeriodic(kTolerance), kHealChanged);
  // After a change of the flag alone there is no working surface: the result lives in the data
  // until CreateBSurf makes a surface of it. The given surface must still outlive this, as the
  // last check shows.
  EXPECT_EQ(surf.working_tag(), kNullTag);
  EXPECT_TRUE(surf.data()[kAlongU].periodic);
  EXPECT_EQ(Count(surf.data()[kAlongU].knots.entries), n_knots);
  const GeomTagGuard made(surf.CreateBSurf());
  EXPECT_EQ(CountGeomCheckFaults(made.tag()), 0);
  EXPECT_TRUE(support::IsAlive(unclamped));
}

// The ends of this tube still meet in space; with the flag cleared the pass leaves it alone, so
// meeting ends do not by themselves count as a closed direction.
TEST(BSurfMakePeriodic, HasNothingToDoWithoutAClosedDirection) {
  const Tag open = WithFlags(ClampedTube(), /*closed=*/false);
  QD_BSurf surf(open);
  EXPECT_EQ(surf.MakePeriodic(kTolerance), kNothingToHeal);
  EXPECT_EQ(surf.working_tag(), open);
}

// Two straight legs in the plane z = 0 that meet at x = 0.01, the second turned by `angle`.
Tag Creased(double angle) {
  const QK_VECTOR_t knee{0.01, 0, 0};
  const QK_VECTOR_t turned{std::cos(angle), std::sin(angle), 0};
  std::vector<QK_VECTOR_t> profile{{0, 0, 0}, {0.005, 0, 0}, knee};
  for (const double along : {0.005, 0.01})
    profile.push_back({knee.x + along * turned.x, knee.y + along * turned.y, 0});
  // Quadratic with a double knot at the knee: the legs meet there with a crease.
  QKBSurfFormHolder form;
  // The degree 1 surface serves as a template: its 5 by 2 point counts and its whole v side are
  // kept, and the u side is replaced below. In u, multiplicities 3 + 2 + 3 = 8 match 5 points +
  // degree 2 + 1.
  EXPECT_EQ(ToQKApi::AskBSurfForm(Extruded(profile, 1), form), QK_ERROR_none);
  std::vector<double> vertices, u_knots{0, 1, 2};
  std::vector<int> u_multiplicities{3, 2, 3};
  // The points go in row by row, with v running fastest: the point at z = 0, then its copy at z =
  // 0.02.
  for (const QK_VECTOR_t& p : profile)
    vertices.insert(vertices.end(), {p.x, p.y, p.z, p.x, p.y, 0.02});
  // A shallow copy: what is not replaced still points into `form`, and the rest into the local
  // vectors, so all of them must live until the create call returns.
  QK_BSURF_sf_t made = form;
  made.u_degree = 2;
  made.vertices = vertices.data();
  made.n_u_knots = 3;
  made.u_knots = u_knots.data();
  made.u_multiplicities = u_multiplicities.data();
  Tag bsurf = kNullTag;
  EXPECT_EQ(QK_BSURF_create(&made, &bsurf), QK_ERROR_none);
  return bsurf;
}

// The turn of 0.001 is well below the angle of 0.1 that the pass may round off. The grid is dense
// along u, which crosses the crease, and coarse along v, where the surface is straight.
TEST(BSurfRemoveSmallKinks, RoundsOffASlightCreaseWithinTheTolerance) {
  const Tag creased = Creased(0.001);
  QD_BSurf surf(creased);
  ASSERT_EQ(surf.RemoveSmallKinks(0.1, kTolerance), kHealChanged);
  EXPECT_EQ(surf.working_tag(), creased);  // only the data has changed
  const GeomTagGuard smoothed(surf.CreateBSurf());
  ASSERT_TRUE(smoothed);
  std::vector<double> u, v;
  ASSERT_EQ(ToQKApi::FindBSurfG1Discontinuities(smoothed.tag(), u, v), QK_ERROR_none);
  EXPECT_TRUE(u.empty() && v.empty());
  EXPECT_LT(SurfaceGridDeviation(creased, smoothed.tag(), 21, 3), kTolerance);
}

// With the tolerance between the deviations of levels 12 and 34, the search refuses 1, takes 34,
// refuses the wider 12, and keeps 34: it needs no further surface of the kernel to do so.
TEST(BSurfRemoveSmallKinks, KeepsTheLevelFoundGoodWhenAWiderCutIsRefused) {
  constexpr double kKinkAngle = 0.1, kDeviationBetween12And34 = 1e-6;
  // The creased surface is made before the fault is set, because making it calls QK_BSURF_create
  // too and would use up the three calls meant for levels 1, 34 and 12.
  QD_BSurf surf(Creased(kKinkAngle));
  QK_DEBUG_fault_t after_three_surfaces = QK_DEBUG_fault_default();
  after_three_surfaces.function = "QK_BSURF_create";
  after_three_surfaces.n_calls_before = 3;
  after_three_surfaces.n_times = -1;
  after_three_surfaces.code = QK_ERROR_failed;
  QK_DEBUG_inject_fault(&after_three_surfaces);
  const HealResult result = surf.RemoveSmallKinks(2 * kKinkAngle, kDeviationBetween12And34);
  // The fault is lifted before the first ASSERT, which would otherwise leave the test early and
  // let the fault reach later tests.
  QK_DEBUG_inject_fault(nullptr);

  ASSERT_EQ(result, kHealChanged);
  // The crease was at knot 1, between 0 and 2. The knots beside it stand kCornerShare / 34 away; a
  // cut of level 12 would put them nearly three times as far out.
  const std::vector<KnotVector::Entry>& u = surf.data()[kAlongU].knots.entries;
  ASSERT_EQ(u.size(), 5u);
  EXPECT_NEAR(u[1].value, 1 - kCornerShare / 34, 1e-12);
  EXPECT_NEAR(u[3].value, 1 + kCornerShare / 34, 1e-12);
}

// The crease turns by 0.5, five times the angle allowed, and the answer tells this apart from
// having found no crease.
TEST(BSurfRemoveSmallKinks, LeavesACreaseSharperThanTheAngle) {
  QD_BSurf surf(Creased(0.5));
  EXPECT_EQ(surf.RemoveSmallKinks(0.1, kTolerance), kDiscontinuitiesLeft);
}

TEST(BSurfRemoveSmallKinks, HasNothingToDoOnASmoothSurface) {
  QD_BSurf surf(ClampedTube());
  EXPECT_EQ(surf.RemoveSmallKinks(0.1, kTolerance), kNothingToHeal);
  // The search for creases comes before the data is read, so a smooth surface costs no reading.
  EXPECT_FALSE(surf.HasData());
}

// An open wave flagged closed is corrupt data: the pass drops the flag in the record only, and the
// surface made from it passes the check.
TEST(BSurfHealKnots, DropsTheClosedFlagOfASurfaceWhoseEndsAreApart) {
  // The ends of this wave are about 0.03 apart, far beyond the tolerance, so closing the gap is no
  // option and the flag has to go.
  const Tag open = WithFlags(
      Extruded({{0, 0, 0}, {0.01, 0.005, 0}, {0.02, 0, 0}, {0.03, 0.005, 0}}, 3), /*closed=*/true);
  QD_BSurf surf(open);
  const auto corrupt = [&] {
    std::vector<CheckRecord> faults;
    surf.CheckCorrupt(faults);
    return faults;
  };
  ASSERT_FALSE(corrupt().empty());
  ASSERT_EQ(surf.HealKnots(kTolerance), kHealChanged);
  EXPECT_EQ(surf.working_tag(), open);
  EXPECT_FALSE(surf.data()[kAlongU].closed);
  // Until Rebuild the working surface is still the corrupt one; the checks on the surface have to
  // come after it.
  ASSERT_TRUE(surf.Rebuild());
  EXPECT_EQ(CountGeomCheckFaults(surf.working_tag()), 0);
  EXPECT_LT(SurfaceGridDeviation(open, surf.working_tag(), 9, 9), kTolerance);

  // A second pass over the healed surface must find nothing, so the heal does not repeat itself.
  QD_BSurf sound(surf.working_tag());
  EXPECT_EQ(sound.HealKnots(kTolerance), kNothingToHeal);
}

// One row of the table: `make` builds the surface, `failing` names the kernel function that is
// made to fail, and `pass` runs the heal. Both function pointers take lambdas without captures
// only.
struct FailedSurfPass {
  const char* name;
  Tag (*make)();
  const char* failing;
  HealResult (*pass)(QD_BSurf&);
  HealResult answer;
  // What the cached data holds afterwards: nothing, or the data of the working surface.
  bool has_data;
};

// Found by GoogleTest through the namespace of the type, so that a failure prints the name of the
// row and not its bytes.
void PrintTo(const FailedSurfPass& row, std::ostream* out) { *out << row.name; }

class BSurfPassFailure : public testing::TestWithParam<FailedSurfPass> {};

// The surface is made before the calls start to fail, and the fault is lifted before the surface
// is read afresh for comparison. Cached data that exists must equal that reading, so no half-made
// change may remain in it.
TEST_P(BSurfPassFailure, KeepsTheWorkingSurface) {
  const FailedSurfPass& row = GetParam();
  const Tag bsurf = row.make();
  ASSERT_NE(bsurf, kNullTag);
  QD_BSurf surf(bsurf);
  support::FailCalls(row.failing);
  const HealResult answer = row.pass(surf);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(answer, row.answer);
  EXPECT_EQ(surf.working_tag(), bsurf);
  ASSERT_EQ(surf.HasData(), row.has_data);
  if (row.has_data) {
    const BSurfData read(bsurf);
    EXPECT_EQ(surf.data().rows, read.rows);
    EXPECT_EQ(surf.data().u.knots.Expanded(), read.u.knots.Expanded());
    EXPECT_EQ(surf.data().u.periodic, read.u.periodic);
    EXPECT_EQ(surf.data().u.closed, read.u.closed);
  }
}

// The answers differ with the step that fails: MakePeriodic reports kNotHealed when its candidate
// cannot be created, but kNothingToHeal when it cannot get the end curves to compare. The row
// names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    , BSurfPassFailure,
    testing::Values(
        FailedSurfPass{"KinksWhenTheSearchFails", [] { return Creased(0.001); },
                       "QK_BSURF_find_g1_discontinuity",
                       [](QD_BSurf& s) { return s.RemoveSmallKinks(0.1, kTolerance); },
                       kNothingToHeal, false},
        FailedSurfPass{"PeriodicWhenNoCandidateIsMade", ClampedTube, "QK_BSURF_create",
                       [](QD_BSurf& s) { return s.MakePeriodic(kTolerance); }, kNotHealed, true},
        FailedSurfPass{"PeriodicWithoutTheEndCurves", ClampedTube,
                       "QK_BSURF_make_bcurve_u_isoparam",
                       [](QD_BSurf& s) { return s.MakePeriodic(kTolerance); }, kNothingToHeal,
                       true},
        FailedSurfPass{"SeamWhenTheClosedSurfaceIsNotMade", [] { return Extruded(
                           {{0.01, 0, 0}, {0.01, 0.01, 0}, {-0.01, 0.01, 0}, {-0.01, -0.01, 0},
                            {0.01, -0.01, 0}, {0.01, 5e-6, 0}}, 3); },
                       "QK_BSURF_create",
                       [](QD_BSurf& s) {
                         // The flag is set in the cached record, not in the kernel's surface, to
                         // lead the pass to a seam with a gap of 5e-6, half the tolerance.
                         // Afterwards the record must match the kernel's surface again, this flag
                         // included.
                         s.data().u.closed = true;
                         return s.HealBSurfData(0.1, kTolerance, /*force=*/false);
                       },
                       kNothingToHeal, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmr
