// Fitting surfaces to points, sampling faces for it, and refitting the surfaces of faces.
#include <algorithm>
#include <cmath>

#include "core/algo/face/narrowness.h"
#include "core/algo/refit/face_sampling.h"
#include "core/algo/refit/surface_fit.h"
#include "core/algo/refit/surface_refit.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/oriented_box.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

// The older analytic fit, which knows planes, cylinders, spheres and tori only.
constexpr int kOwnAnalyticFit = Release(31, 0, 4);
constexpr int kBeforeAnalyticResults = Release(16, 0);

// A failed inquiry is recorded and the function still returns, possibly 0, which passes an upper
// bound; the test then fails by the recorded error alone.
double FarthestFrom(Tag surf, const std::vector<Vector3>& points) {
  double farthest = 0;
  EXPECT_OK(ToQKApi::Geom::FindMaxDistanceToPoints(surf, points, farthest));
  return farthest;
}

// The unit normal of the face itself at the point of its surface nearest the position.
Vector3 FaceNormalNear(Tag face, const Vector3& position) {
  Tag surf = kNullTag;
  bool sense = true;
  EXPECT_OK(ToQKApi::Face::AskOrientedSurfSense(face, surf, sense));
  const Vector3 normal = NormalNear(surf, position);
  return sense ? normal : -normal;
}

struct FitCase {
  Patch patch;
  int version;
};

// GoogleTest finds this overload by its argument type and uses it to name the case in messages, in
// place of the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.patch.name << " " << c.version; }

// Fixture of the TEST_P below only. The plain TESTs named SurfaceFit are ordinary tests, and the
// parameterised ones run as Patches/SurfaceFit, so the two kinds do not share a suite.
class SurfaceFit : public testing::TestWithParam<FitCase> {};

TEST_P(SurfaceFit, FindsTheAnalyticSurfaceOfThePoints) {
  const FitCase& c = GetParam();
  ScopedOperation operation(c.version);
  const std::vector<Vector3> coarse = c.patch.Grid(15), fine = c.patch.Grid(40);
  Tag surf = kNullTag;
  // The dense grid goes first and the sparse one second. Both have the same type, so a swap would
  // compile unnoticed.
  ASSERT_TRUE(FitSurfaceToPoints(fine, coarse, 1e-6, surf, c.version));
  EXPECT_EQ(ClassOf(surf), c.patch.surf_class);
  EXPECT_LT(FarthestFrom(surf, fine), 1e-6);
}

// The cone appears with the latest version alone, since the older fit does not know cones.
INSTANTIATE_TEST_SUITE_P(
    Patches, SurfaceFit,
    testing::Values(FitCase{kPlane, kLatestVersion}, FitCase{kCylinder, kLatestVersion},
                    FitCase{kCone, kLatestVersion}, FitCase{kSphere, kLatestVersion},
                    FitCase{kTorus, kLatestVersion}, FitCase{kPlane, kOwnAnalyticFit},
                    FitCase{kCylinder, kOwnAnalyticFit}, FitCase{kSphere, kOwnAnalyticFit},
                    FitCase{kTorus, kOwnAnalyticFit}));

// A saddle of B-geometry, which no analytic surface fits.
Tag MakeSaddle() {
  std::vector<std::vector<QK_VECTOR_t>> rows;
  // Every second row is tilted: row 1 gets (1/3, 0, -0.3) and (1/3, 1, 0.3), while rows 0 and 2
  // stay at z = 0. The sides j = 0 and j = 1 thus bend in opposite directions.
  for (int i = 0; i < 4; ++i) {
    std::vector<QK_VECTOR_t>& row = rows.emplace_back();
    for (int j = 0; j < 2; ++j)
      row.push_back({i / 3.0, 1.0 * j, (i % 2 ? 0.3 : 0.0) * (j ? 1 : -1)});
  }
  return MakeSplineSurface(rows, 3);
}

TEST(SurfaceFit, FallsBackOnABSurfaceWithinTheTolerance) {
  for (const int version : {kLatestVersion, kOwnAnalyticFit}) {
    SCOPED_TRACE(version);
    ScopedOperation operation(version);
    const Tag saddle = MakeSaddle();
    std::vector<Vector3> coarse, fine;
    ASSERT_OK(ToQKApi::Surf::EvalGrid(saddle, 15, 15, {0, 0, 1, 1}, coarse));
    ASSERT_OK(ToQKApi::Surf::EvalGrid(saddle, 40, 40, {0, 0, 1, 1}, fine));
    // Counted after the saddle exists, so the difference shows just what the fit leaves behind.
    const int before = CountEntities();
    Tag surf = kNullTag;
    ASSERT_TRUE(FitSurfaceToPoints(fine, coarse, 1e-4, surf, version));
    EXPECT_EQ(ClassOf(surf), QK_CLASS_bsurf);
    EXPECT_LT(FarthestFrom(surf, fine), 1e-4);
    // Only the result stays: the analytic reference and the coarse B-surface are gone.
    EXPECT_EQ(CountEntities(), before + 1);
  }
}

TEST(SurfaceFit, OldBehaviourAlwaysEndsInABSurface) {
  ScopedOperation operation(kBeforeAnalyticResults);
  const std::vector<Vector3> coarse = kCylinder.Grid(15), fine = kCylinder.Grid(40);
  Tag surf = kNullTag;
  ASSERT_TRUE(FitSurfaceToPoints(fine, coarse, 1e-6, surf, kBeforeAnalyticResults));
  EXPECT_EQ(ClassOf(surf), QK_CLASS_bsurf);
  EXPECT_LT(FarthestFrom(surf, fine), 1e-6);
}

TEST(SurfaceFit, NoPointsFitNothing) {
  ScopedOperation operation;
  // A tag that is not null, so that the check shows the failed fit clearing it.
  Tag surf = 1;
  double error = 0;
  EXPECT_FALSE(FitSurfaceToPoints({}, {}, 1e-6, surf, kLatestVersion));
  EXPECT_EQ(surf, kNullTag);
  EXPECT_FALSE(GetFittingUVSurf({}, {}, 1e-6, surf, error, kLatestVersion));
  // The error of a failed fit is kModelSize and not the 0 it had before, which would read as a
  // perfect fit.
  EXPECT_EQ(error, kModelSize);
}

TEST(SurfaceFit, ATorusWhoseTubePassesItsAxisStillGetsAFrame) {
  ScopedOperation operation;
  Tag torus = kNullTag;
  // Major radius 0.5 and minor radius 1, so the tube reaches across the axis. With v as the angle
  // round the tube from its outer side, the points at v = 2.5 lie 0.5 + cos 2.5 = -0.3 from the
  // axis, beyond it.
  const QK_TORUS_sf_t form{{{0.1, 0.2, 0}, {0, 0, 1}, {1, 0, 0}}, 0.5, 1.0};
  ASSERT_OK(QK_TORUS_create(&form, &torus));
  std::vector<Vector3> points;
  ASSERT_OK(ToQKApi::Surf::EvalGrid(torus, 20, 20, {0.3, -2.5, 2.0, 2.5}, points));
  OrientedBox box;
  ASSERT_TRUE(box.FitPointSet(points));
  Vector3 axes[3];
  double extents[3];
  // The box keeps vectors from its centre to its sides, while the fit takes unit directions and
  // full lengths: a half axis (0, 0, 2) becomes the axis (0, 0, 1) and the extent 4.
  for (int k = 0; k < 3; ++k) {
    axes[k] = VectorUnit(box.half_axes[k]);
    extents[k] = 2 * VectorLength(box.half_axes[k]);
  }
  QK_TORUS_sf_t fitted{};
  double error = 0;
  ASSERT_TRUE(FitTorusInBox(points, box.centre, axes, extents, fitted, error));
  EXPECT_GT(fitted.minor_radius, fitted.major_radius);
  const Vector3 axis = fitted.frame.axis, reference = fitted.frame.ref_direction;
  // A frame is only usable with a unit reference direction square to the axis; creating the torus
  // at the end shows that the kernel takes the fitted form as it is.
  EXPECT_NEAR(VectorLength(reference), 1, 1e-9);
  EXPECT_NEAR(VectorDot(reference, axis), 0, 1e-9);
  Tag made = kNullTag;
  EXPECT_OK(QK_TORUS_create(&fitted, &made));
}

TEST(SurfaceFit, ParametersNearAPoleRunUnevenly) {
  AnalyticSurfForm sphere = kSphere.Form();
  const Tag surf = kSphere.Create();
  // Only v varies between the samples. A circle of latitude shrinks with cos v: within 0.2 of the
  // equator it keeps 0.98 of its length, but from 1.2 to 1.56 it falls from 0.36 to 0.01 of it, so
  // equal steps in u cover very unequal distances there.
  const auto points_at = [&](double v_low, double v_high) {
    std::vector<Vector3> points;
    EXPECT_OK(ToQKApi::Surf::EvalGrid(surf, 10, 10, {0.2, v_low, 1.2, v_high}, points));
    return points;
  };
  double ratio = 0;
  ASSERT_TRUE(ParamSpeedRatio(sphere, points_at(-0.2, 0.2), ratio));
  EXPECT_LT(ratio, 1.1);
  ASSERT_TRUE(ParamSpeedRatio(sphere, points_at(1.2, 1.56), ratio));
  EXPECT_GT(ratio, 5);
  ASSERT_TRUE(ParamSpeedRatio(sphere, {}, ratio));
  EXPECT_EQ(ratio, 0);
}

// Every point lies on the face's surface and within the face.
void ExpectOnFace(Tag face, const std::vector<Vector3>& points) {
  Tag surf = kNullTag;
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
  // next statement.
  ASSERT_OK(ToQKApi::Face::AskSurf(face, surf));
  EXPECT_LT(FarthestFrom(surf, points), 1e-8);
  std::vector<Tag> topols;
  ASSERT_OK(ToQKApi::Face::ContainsPositions(face, points, topols, /*on_surf=*/true));
  // Each point gets the entity of the face it lies on or in, and a null tag stands for a point
  // outside.
  EXPECT_EQ(std::ranges::count(topols, kNullTag), 0);
}

TEST(FaceSampling, KeepsToTheFaceAndTheBudget) {
  ScopedOperation operation;
  Tag sphere = kNullTag;
  const QK_SPHERE_sf_t form{FrameAt({}), 1};
  ASSERT_OK(QK_SPHERE_create(&form, &sphere));
  const Tag face = FacesOf(SheetOn(sphere, {0, -0.5, 1.5, 0.5})).front();
  std::vector<Vector3> few, many;
  ASSERT_TRUE(SampleFaceForFit(face, 1e-4, 0.1, few, 500, kLatestVersion));
  // With tighter limits and a larger budget the sampler must really use them, giving more than
  // four times the points.
  ASSERT_TRUE(SampleFaceForFit(face, 1e-6, 0.02, many, 20000, kLatestVersion));
  // The budget of 500 may be passed by one point.
  EXPECT_LE(few.size(), 501);
  EXPECT_GT(many.size(), 4 * few.size());
  ExpectOnFace(face, few);
  ExpectOnFace(face, many);

  std::vector<Vector3> older;
  // The recursive sampler takes no budget, so only a lower bound is put on its count.
  ASSERT_TRUE(SampleFaceForFitRecursive(face, 1e-4, 0.1, older, Release(28, 0)));
  EXPECT_GT(older.size(), 50);
  ExpectOnFace(face, older);
}

TEST(FaceSampling, PullsCellsIntoTheOutlineOfTheFace) {
  ScopedOperation operation;
  // The outline is an octagon round the disc's parameters, so no point is farther than the
  // octagon's corners.
  const double reach = 1 / std::cos(kPi / 16) + 1e-9;
  const Tag face = FacesOf(MakeDisc(1)).front();
  for (const int version : {kLatestVersion, Release(28, 0)}) {
    SCOPED_TRACE(version);
    std::vector<Vector3> points;
    ASSERT_TRUE(version == kLatestVersion
                    ? SampleFaceForFit(face, 1e-4, 0.02, points, 5000, version)
                    : SampleFaceForFitRecursive(face, 1e-4, 0.05, points, version));
    EXPECT_GT(points.size(), 50);
    for (const Vector3& p : points) ASSERT_LE(VectorLength(p), reach);
  }
}

// Only a face between winding loops, which has no outer loop, cannot be sampled.
TEST(FaceSampling, RealSolidsAreSampledAndClassified) {
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    ScopedOperation operation;
    for (Tag body : ReceiveBodies(model)) {
      for (Tag face : FacesOf(body)) {
        Tag outer = kNullTag;
        ASSERT_OK(ToQKApi::Face::FindOuterLoop(face, outer));
        std::vector<Vector3> points;
        // Sampling must succeed exactly where there is an outer loop. The bound on the count holds
        // for failures too.
        EXPECT_EQ(SampleFaceForFit(face, 1e-5, 0.1, points, 2000, kLatestVersion),
                  outer != kNullTag);
        EXPECT_LE(points.size(), 2001);
        int narrowness = kNarrownessUndecided;
        EXPECT_TRUE(ClassifyFaceNarrowness(face, 1e-3, narrowness, kLatestVersion));
      }
    }
  }
}

// A sheet on a B-surface copy of a patch of the cylinder of radius 1 about z.
Tag BSurfCylinderFace() {
  Tag cylinder = kNullTag, bsurf = kNullTag;
  const QK_CYL_sf_t form{FrameAt({}), 1};
  EXPECT_OK(QK_CYL_create(&form, &cylinder));
  EXPECT_OK(ToQKApi::Surf::MakeBSurf(cylinder, {0.2, 0, 1.7, 0.8}, 1e-8, bsurf));
  UVBox box;
  // The copy has parameters of its own, which need not be those of the cylinder, so its box is
  // asked and not carried over.
  EXPECT_OK(ToQKApi::Surf::AskUVBox(bsurf, box));
  return FacesOf(SheetOn(bsurf, box)).front();
}

TEST(SurfaceRefit, ABSurfaceCopyOfACylinderBecomesTheCylinderWithItsSense) {
  for (const int version : {kLatestVersion, Release(28, 0)}) {
    SCOPED_TRACE(version);
    ScopedOperation operation(version);
    const Tag face = BSurfCylinderFace();
    Tag surf = kNullTag;
    bool sense = false;
    ASSERT_TRUE(RefitFaceSurface(face, 1e-5, version, surf, sense));
    ASSERT_EQ(ClassOf(surf), QK_CLASS_cyl);
    Vector3 axis, location;
    double radius = 0;
    ASSERT_OK(ToQKApi::AskCylinder(surf, location, axis, radius));
    EXPECT_NEAR(radius, 1, 1e-6);
    // The point at angle 1 and height 0.4 is well inside the patch, which covers 0.2 to 1.7 and 0
    // to 0.8.
    const Vector3 on_face{std::cos(1.0), std::sin(1.0), 0.4};
    const Vector3 new_normal = NormalNear(surf, on_face);
    // sense tells whether the new surface's normal is that of the face, so after turning it
    // accordingly the two must agree to within about 8 degrees, the angle whose cosine is 0.99.
    EXPECT_GT(VectorDot(FaceNormalNear(face, on_face), sense ? new_normal : -new_normal), 0.99);
  }
}

// Every face of these parts is B-geometry, each the copy of an analytic surface.
TEST(SurfaceRefit, RealSplineFacesGetBackTheirAnalyticSurfaces) {
  SKIP_UNLESS_MODELS_IN("splines");
  for (const char* model : {"splines/bush.qx", "splines/pin.qx", "splines/ball.qx"}) {
    SCOPED_TRACE(model);
    ScopedOperation operation;
    std::map<QK_CLASS_t, int> classes;
    for (Tag face : FacesOf(ReceiveModel(model))) {
      Tag surf = kNullTag;
      bool sense = false;
      ASSERT_TRUE(RefitFaceSurface(face, 1e-5, kLatestVersion, surf, sense));
      ++classes[ClassOf(surf)];
      std::vector<Vector3> points;
      ASSERT_TRUE(SampleFaceForFit(face, 1e-6, 0.05, points, 2000, kLatestVersion));
      EXPECT_LT(FarthestFrom(surf, points), 1e-5);
      const Vector3 new_normal = NormalNear(surf, points.back());
      EXPECT_GT(VectorDot(FaceNormalNear(face, points.back()), sense ? new_normal : -new_normal),
                0.99);
    }
    const Reference reference = ReferenceOf(model);
    // Reading an absent class through operator[] gives 0, so a part without spheres, for example,
    // compares 0 with its reference.
    EXPECT_EQ(classes[QK_CLASS_plane], reference.planes);
    EXPECT_EQ(classes[QK_CLASS_cyl], reference.cylinders);
    EXPECT_EQ(classes[QK_CLASS_sphere], reference.spheres);
    EXPECT_EQ(classes[QK_CLASS_torus], reference.tori);
  }
}

TEST(SurfaceRefit, AGroupOfFacesGetsOneSurfaceAndASenseEach) {
  ScopedOperation operation;
  const Tags faces = FacesOf(MakeGridSheet(2, 2, 0.5));
  Tag surf = kNullTag;
  std::vector<bool> senses;
  ASSERT_TRUE(RefitFacesSurface(faces, 1e-6, kLatestVersion, surf, &senses));
  ASSERT_EQ(ClassOf(surf), QK_CLASS_plane);
  ASSERT_EQ(senses.size(), faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    const Vector3 at{0.25 + 0.5 * (i % 2), 0.25 + 0.5 * (i / 2), 0};
    const Vector3 new_normal = NormalNear(surf, at);
    EXPECT_GT(VectorDot(FaceNormalNear(faces[i], at), senses[i] ? new_normal : -new_normal), 0.99);
  }
}

TEST(SurfaceRefit, ASurfaceOverABoxKeepsItsShapeAndSense) {
  ScopedOperation operation;
  const Tag torus = kTorus.Create();
  Tag surf = kNullTag;
  bool same_sense = false;
  ASSERT_TRUE(RefitSurfaceOverBox(torus, kTorus.box, 1e-6, kLatestVersion, surf, &same_sense));
  EXPECT_EQ(ClassOf(surf), QK_CLASS_torus);
  EXPECT_LT(FarthestFrom(surf, kTorus.Grid(30)), 1e-6);
  const Vector3 at = kTorus.Grid(3)[4];
  // Either sense is accepted so long as same_sense says truthfully whether the two normals point
  // the same way at this point.
  EXPECT_EQ(VectorDot(NormalNear(torus, at), NormalNear(surf, at)) > 0, same_sense);
}

TEST(SurfaceRefit, TheVoteOfTheNormalsDecidesTheSense) {
  ScopedOperation operation;
  const Tag face = FacesOf(MakeRectangle(1, 1)).front();
  std::vector<Vector3> points;
  for (int i = 1; i < 10; ++i) points.push_back({0.1 * i, 0.05 * i, 0});
  const auto sense_on = [&](const QK_FRAME_t& frame, bool& sense) {
    return CompareSurfSenseAtPoints(face, points, MakePlane(frame), sense);
  };
  // sense starts opposite to the first answer, and the second answer is opposite to the first, so
  // neither check can pass on a value left over.
  bool sense = true;
  ASSERT_TRUE(sense_on({{0, 0, 0}, {0, 0, -1}, {1, 0, 0}}, sense));
  EXPECT_FALSE(sense);
  ASSERT_TRUE(sense_on({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, sense));
  EXPECT_TRUE(sense);
  // Square to the face: no normal votes.
  EXPECT_FALSE(sense_on({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, sense));
}

}  // namespace
}  // namespace qmr
