// Swept and spun surfaces whose profile is a line or an arc are planes, cylinders, cones, spheres
// and tori, and simplifying the surface finds which. A B-surface that is swept or spun from a
// profile that is neither becomes that swept or spun surface.
#include <cmath>
#include <numbers>
#include <vector>

#include "core/frame/version.h"
#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/spline_forms.h"

namespace support {
namespace {

constexpr double kRadius = 0.01;
constexpr double kOnSurface = 1e-7;

Tag Straight(const QK_VECTOR_t& from, const QK_VECTOR_t& to) {
  return MakeBezierCurve(3, {from.x, from.y, from.z, to.x, to.y, to.z});
}

// A rational quadratic arc in the plane y = 0 about `centre`, from -45 to 45 degrees of x.
Tag ArcAbout(const QK_VECTOR_t& centre, double radius) {
  const double c = std::cos(std::numbers::pi / 4);
  const QK_VECTOR_t ends[] = {{centre.x + radius * c, 0, centre.z - radius * c},
                              {centre.x + radius * c, 0, centre.z + radius * c}};
  const QK_VECTOR_t corner{centre.x + radius / c, 0, centre.z};
  return MakeBezierCurve(4,
                         {ends[0].x, ends[0].y, ends[0].z, 1, c * corner.x, c * corner.y,
                          c * corner.z, c, ends[1].x, ends[1].y, ends[1].z, 1},
                         /*rational=*/true);
}

Tag Swept(Tag profile, const QK_VECTOR_t& direction) {
  const QK_SWEPT_sf_t form{profile, direction};
  Tag swept = QK_ENTITY_null;
  EXPECT_OK(QK_SWEPT_create(&form, &swept));
  return swept;
}

// Spun about z.
Tag Spun(Tag profile) {
  const QK_SPUN_sf_t form{profile, {{0, 0, 0}, {0, 0, 1}}};
  Tag spun = QK_ENTITY_null;
  EXPECT_OK(QK_SPUN_create(&form, &spun));
  return spun;
}

// A B-surface of the surface over the box.
Tag BSurfOf(Tag surf, const QK_UVBOX_t& box) {
  const QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  int accuracy = 0, level = 0;
  double deviation = 0;
  Tag bsurf = QK_ENTITY_null;
  EXPECT_OK(QK_SURF_make_bsurf_2(surf, box, &options, &accuracy, &bsurf, &deviation, &level));
  return bsurf;
}

// No line, arc or ellipse.
Tag Wavy() {
  return MakeBezierCurve(3, {kRadius, 0, 0, 2 * kRadius, 0, kRadius, kRadius, 0, 2 * kRadius,
                             2 * kRadius, 0, 3 * kRadius});
}

// The largest distance from a grid over the whole of `surf` to `other`.
double LargestGap(Tag surf, Tag other) {
  constexpr int kSteps = 6;
  QK_UVBOX_t box;
  EXPECT_OK(QK_SURF_ask_uvbox(surf, &box));
  double largest = 0;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const QK_UV_t uv{box.u_low + (box.u_high - box.u_low) * i / kSteps,
                       box.v_low + (box.v_high - box.v_low) * j / kSteps};
      QK_VECTOR_t point;
      EXPECT_OK(QK_SURF_eval(surf, uv, 0, 0, QK_LOGICAL_false, &point));
      const QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
      int status = 0;
      QK_range_1_r_t range;
      EXPECT_OK(QK_GEOM_range_vector(other, point, &options, &status, &range));
      largest = std::max(largest, range.distance);
    }
  }
  return largest;
}

// The normal of `other`, turned over unless `sense`, against that of `surf`, in the middle of
// `surf`: 1 when they agree.
double NormalAgreement(Tag surf, Tag other, QK_LOGICAL_t sense) {
  QK_UVBOX_t box;
  EXPECT_OK(QK_SURF_ask_uvbox(surf, &box));
  const QK_UV_t middle{(box.u_low + box.u_high) / 2, (box.v_low + box.v_high) / 2};
  QK_VECTOR_t point, normal, other_point, other_normal;
  EXPECT_OK(QK_SURF_eval_with_normal(surf, middle, 0, 0, QK_LOGICAL_false, &point, &normal));
  const QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  int status = 0;
  QK_range_1_r_t range;
  EXPECT_OK(QK_GEOM_range_vector(other, point, &options, &status, &range));
  const QK_UV_t near{range.end.parameters[0], range.end.parameters[1]};
  EXPECT_OK(
      QK_SURF_eval_with_normal(other, near, 0, 0, QK_LOGICAL_false, &other_point, &other_normal));
  const double dot =
      normal.x * other_normal.x + normal.y * other_normal.y + normal.z * other_normal.z;
  return sense == QK_LOGICAL_true ? dot : -dot;
}

struct ProfileSurface {
  const char* name;
  Tag (*make)();
  QK_CLASS_t simplified_class;
};

void PrintTo(const ProfileSurface& surface, std::ostream* out) { *out << surface.name; }

const ProfileSurface kProfileSurfaces[] = {
    {"LineSwept",
     [] {
       return Swept(Straight({0, 0, 0}, {kRadius, 0, 0}), {0, 1, 0});
     },
     QK_CLASS_plane},
    {"ArcSweptAlongItsAxis",
     [] {
       return Swept(ArcAbout({0, 0, 0}, kRadius), {0, 1, 0});
     },
     QK_CLASS_cyl},
    {"LineSpunParallel",
     [] {
       return Spun(Straight({kRadius, 0, 0}, {kRadius, 0, 2 * kRadius}));
     },
     QK_CLASS_cyl},
    {"LineSpunAslant",
     [] {
       return Spun(Straight({kRadius, 0, 0}, {2 * kRadius, 0, kRadius}));
     },
     QK_CLASS_cone},
    {"ArcSpunAboutItsCentre",
     [] {
       return Spun(ArcAbout({0, 0, 0}, kRadius));
     },
     QK_CLASS_sphere},
    {"ArcSpunOffItsCentre",
     [] {
       return Spun(ArcAbout({3 * kRadius, 0, 0}, kRadius));
     },
     QK_CLASS_torus},
    // The profile is found in the B-surface: a section across the direction of the extrusion, or
    // the iso-curve across the circles.
    {"WavyBSurfSwept",
     [] {
       return BSurfOf(Swept(Wavy(), {0, 1, 0}), {0, 0, 1, kRadius});
     },
     QK_CLASS_swept},
    {"WavyBSurfSpun",
     [] {
       return BSurfOf(Spun(Wavy()), {0, 0, 1, std::numbers::pi / 2});
     },
     QK_CLASS_spun},
};

class SimplifyProfileSurface : public testing::TestWithParam<ProfileSurface> {};

// Today's releases fit the surface as a whole; those before 33.0.4 recognised the profile.
TEST_P(SimplifyProfileSurface, FindsTheSimplerSurfaceInEachRelease) {
  for (const int version : {qmr::kLatestVersion, qmr::Release(33, 0, 3)}) {
    SCOPED_TRACE(version);
    const Tag surf = GetParam().make();
    QMR_GEOM_simplify_o_t options = QMR_GEOM_simplify_o_default();
    options.qmr_version = version;
    Tag simplified = QK_ENTITY_null;
    QK_LOGICAL_t sense = QK_LOGICAL_false;
    ASSERT_EQ(QMR_GEOM_simplify(surf, &options, &simplified, &sense), QMR_ERROR_no_errors);
    ASSERT_NE(simplified, QK_ENTITY_null);
    EXPECT_EQ(ClassOf(simplified), GetParam().simplified_class);
    EXPECT_LT(LargestGap(surf, simplified), kOnSurface);
    EXPECT_NEAR(NormalAgreement(surf, simplified, sense), 1, kOnSurface);
    EXPECT_TRUE(IsAlive(surf));
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, SimplifyProfileSurface, testing::ValuesIn(kProfileSurfaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
