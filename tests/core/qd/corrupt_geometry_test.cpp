// Geometry whose data contradicts itself, healed by making it again from corrected data.
#include <cmath>
#include <vector>

#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/geom.h"
#include "core/qd/self_heal/corrupt_faults.h"
#include "core/qd/self_heal/self_healer.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/surf.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kTolerance = 1e-5;

std::vector<CheckRecord> CheckFaults(Tag geometry) {
  std::vector<CheckRecord> faults;
  EXPECT_EQ(CheckForHealing(geometry, faults), QK_ERROR_none);
  return faults;
}

// The one geometry that a healer of corrupt data alone makes of the geometry, taken over from it;
// null, with a failure, otherwise.
Tag HealCorruptToOne(Tag geometry) {
  SelfHealOptions options;
  options.geometry = geometry;
  options.heal_corrupt = true;
  options.tolerance = kTolerance;
  options.angular_tolerance = 0.1;
  options.version = kLatestVersion;
  const auto healer = CreateSelfHealer(options);
  if (!healer) {
    ADD_FAILURE() << "no healer";
    return kNullTag;
  }
  EXPECT_TRUE(healer->FindAndHealFaults(/*final_pass=*/false));
  const std::vector<HealedGeomRecord> healed = healer->ReleaseHealed();
  if (healed.size() != 1) {
    ADD_FAILURE() << healed.size() << " healed geometries";
    return kNullTag;
  }
  return healed.front().geom;
}

// A cubic over the knots 0, 1, ... of these multiplicities, with vertices of `dim` coordinates.
Tag MakeCubic(int dim, std::vector<double> vertices, std::vector<int> multiplicities,
              bool flagged_closed = false, bool flagged_periodic = false) {
  std::vector<double> knots(multiplicities.size());
  for (size_t i = 0; i < knots.size(); ++i) knots[i] = static_cast<double>(i);
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.degree = 3;
  form.n_vertices = static_cast<int>(vertices.size()) / dim;
  form.vertex_dim = dim;
  form.vertices = vertices.data();
  form.n_knots = static_cast<int>(knots.size());
  form.knots = knots.data();
  form.multiplicities = multiplicities.data();
  form.is_closed = flagged_closed;
  form.is_periodic = flagged_periodic;
  Tag curve = kNullTag;
  EXPECT_OK(QK_BCURVE_create(&form, &curve));
  return curve;
}

// A clamped cubic through the points of the plane z = 0 and back to the first but for the gap,
// flagged closed.
Tag MakeFlaggedLoop(std::vector<QK_UV_t> points, const QK_UV_t& gap, bool flagged_periodic) {
  points.push_back({points.front().u + gap.u, points.front().v + gap.v});
  std::vector<double> vertices;
  for (const QK_UV_t& point : points) vertices.insert(vertices.end(), {point.u, point.v, 0});
  std::vector<int> multiplicities(points.size() - 2, 1);
  multiplicities.front() = multiplicities.back() = 4;
  return MakeCubic(3, vertices, multiplicities, /*flagged_closed=*/true, flagged_periodic);
}

struct ClosureCase {
  const char* name;
  std::vector<QK_UV_t> points;
  QK_UV_t gap;
  bool flagged_periodic;
  bool closed;  // The healed curve.
};

class CorruptClosure : public testing::TestWithParam<ClosureCase> {};

// The flags are made to agree with the shape. A curve whose ends meet at a corner, or turn back at
// a cusp, cannot be periodic; one whose ends nearly meet is closed, and one whose ends are farther
// apart than the tolerance is open; the square of the gap is held against that of the tolerance.
// (The cusp touches itself, which is not the fault healed here.)
TEST_P(CorruptClosure, GetsTheFlagsOfItsShape) {
  const ClosureCase& given = GetParam();
  ScopedOperation operation;
  const Tag curve = MakeFlaggedLoop(given.points, given.gap, given.flagged_periodic);
  ASSERT_NE(curve, kNullTag);
  ASSERT_THAT(CheckFaults(curve),
              testing::Contains(testing::Field(&CheckRecord::state, QK_check_bad_geometry)));

  Self_Heal_state_corrupt_bcurve fault({.record = {QK_check_bad_geometry, curve, kNullTag},
                                        .tolerance = kTolerance,
                                        .angular_tolerance = 0.1,
                                        .healer_geometry = curve});
  EXPECT_TRUE(fault.Detect());
  EXPECT_TRUE(fault.Fix());
  ASSERT_EQ(fault.outputs().size(), 1);
  const Tag healed = fault.outputs().front().geom;
  ASSERT_NE(healed, kNullTag);
  EXPECT_THAT(
      CheckFaults(healed),
      testing::Not(testing::Contains(testing::Field(&CheckRecord::state, QK_check_bad_geometry))));
  QKBCurveFormHolder form;
  ASSERT_OK(ToQKApi::AskBCurveForm(healed, form));
  EXPECT_EQ(bool(form.is_closed), given.closed);
  EXPECT_FALSE(form.is_periodic);
  const int last = (form.n_vertices - 1) * form.vertex_dim;
  EXPECT_EQ(form.vertices[last] == form.vertices[0], given.closed);
}

INSTANTIATE_TEST_SUITE_P(
    CorruptBCurve, CorruptClosure,
    testing::Values(
        ClosureCase{"corner", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, {0, 0}, true, true},
        ClosureCase{"cusp", {{1, 1}, {2, 1}, {1.5, 2}, {2, 1}}, {0, 0}, true, true},
        ClosureCase{"near_gap", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, {0.5 * kTolerance, 0}, false,
                    true},
        ClosureCase{"wide_gap", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, {2 * kTolerance, 0}, false,
                    false},
        // Its length rounds to the tolerance, its square to just below the tolerance's.
        ClosureCase{"gap_at_the_tolerance",
                    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                    {2.5506902573942173e-06, 9.669228470298663e-06},
                    false,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// A cubic of the plane z = 0 that turns by a small angle at its middle point, where its knot is of
// full multiplicity.
Tag MakeKinkedUVCurve() {
  constexpr double kTurn = 0.01;
  std::vector<double> vertices;
  for (int i = 0; i < 7; ++i) {
    const double along = 0.1 * i, aside = i > 3 ? (along - 0.3) * std::tan(kTurn) : 0;
    vertices.insert(vertices.end(), {0.1 + along, 0.1 + aside});
  }
  return MakeCubic(2, vertices, {4, 3, 4});
}

// The healed 2-D curve comes back on the same surface, as an SP-curve that passes the check.
TEST(CorruptSPCurve, IsMadeAgainOnItsSurfaceFromTheHealedUVCurve) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const QK_SPCURVE_sf_t form = {plane, MakeKinkedUVCurve()};
  Tag kinked = kNullTag;
  {
    const ScopedSwitch unchecked(kCheckContinuity, false);
    ASSERT_OK(QK_SPCURVE_create(&form, &kinked));
  }
  ASSERT_THAT(CheckFaults(kinked),
              testing::Contains(testing::Field(&CheckRecord::state, QK_check_bad_geometry)));

  const Tag healed = HealCorruptToOne(kinked);
  ASSERT_NE(healed, kNullTag);
  ASSERT_EQ(ClassOf(healed), QK_CLASS_spcurve);
  QK_SPCURVE_sf_t healed_form;
  ASSERT_OK(QK_SPCURVE_ask(healed, &healed_form));
  EXPECT_EQ(healed_form.surf, plane);
  EXPECT_NE(healed_form.curve, form.curve);
  EXPECT_THAT(CheckFaults(healed), testing::IsEmpty());
}

// A spun surface whose profile runs on past its axis is spun again from the part before the axis,
// and the healer hands that back.
TEST(CorruptSpunSurface, IsSpunAgainFromThePartOfItsProfileBeforeTheAxis) {
  constexpr double kRadius = 0.01, kHeight = 0.01, kCrossingShare = 0.95;
  ScopedOperation operation;
  const double beyond = kRadius * (1 / kCrossingShare - 1);
  const QK_SPUN_sf_t form{MakeBezierCurve(3, {kRadius, 0, 0, -beyond, 0, kHeight}),
                          {{0, 0, 0}, {0, 0, 1}}};
  Tag spun = kNullTag;
  ASSERT_OK(QK_SPUN_create(&form, &spun));
  ASSERT_THAT(CheckFaults(spun),
              testing::Contains(testing::Field(&CheckRecord::state, QK_check_bad_geometry)));

  const Tag respun = HealCorruptToOne(spun);
  ASSERT_NE(respun, kNullTag);
  EXPECT_NE(respun, spun);
  EXPECT_THAT(CheckFaults(respun), testing::IsEmpty());
  // It reaches the axis where the profile crossed it, and no farther.
  double distance;
  ASSERT_OK(ToQKApi::Geom::RangeVectorDistance(respun, {0, 0, kCrossingShare * kHeight}, distance));
  EXPECT_LT(distance, kTolerance);
  ASSERT_OK(ToQKApi::Geom::RangeVectorDistance(respun, {-beyond, 0, kHeight}, distance));
  EXPECT_GT(distance, 10 * kTolerance);
}

// An offset of a creased B-surface is corrupt: it is made again at the same distance from a smooth
// refit of the B-surface, which is left as it was.
TEST(CorruptOffsetSurface, IsMadeAgainOverASmoothRefit) {
  constexpr double kDistance = 0.001, kRise = 2e-5;
  ScopedOperation operation;
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (int i = 0; i < 3; ++i) {
    const double z = i == 1 ? kRise : 0;
    rows.push_back({{i * 0.005, 0, z}, {i * 0.005, 0.01, z}});
  }
  const Tag creased = MakeSplineSurface(rows, 1, 1);
  const QK_OFFSET_sf_t form{creased, kDistance};
  Tag offset = kNullTag;
  ASSERT_OK(QK_OFFSET_create(&form, &offset));
  ASSERT_THAT(CheckFaults(offset),
              testing::Contains(testing::Field(&CheckRecord::state, QK_check_bad_geometry)));

  const Tag remade = HealCorruptToOne(offset);
  ASSERT_NE(remade, kNullTag);
  ASSERT_EQ(ClassOf(remade), QK_CLASS_offset);
  QK_OFFSET_sf_t remade_form;
  ASSERT_OK(QK_OFFSET_ask(remade, &remade_form));
  EXPECT_NE(remade_form.underlying_surf, creased);
  EXPECT_DOUBLE_EQ(remade_form.distance, kDistance);
  EXPECT_THAT(CheckFaults(remade), testing::IsEmpty());
  EXPECT_THAT(CheckFaults(offset),
              testing::Contains(testing::Field(&CheckRecord::state, QK_check_bad_geometry)));
  // Where the B-surface is flat the new offset lies at the distance from it.
  double distance;
  ASSERT_OK(ToQKApi::Geom::RangeVectorDistance(remade, {0, 0.005, 0}, distance));
  EXPECT_NEAR(distance, kDistance, kTolerance);
}

}  // namespace
}  // namespace qmr
