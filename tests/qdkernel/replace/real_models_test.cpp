// Replacing the surfaces of real parts.
#include "qdkernel/geom/fit/points/analytic_fit.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/mass.h"
#include "tests/qdkernel/replace/local_operation.h"
#include "tests/support/models.h"

namespace support {
namespace {

using namespace qk;

constexpr double kVolumeAccuracy = 1e-4;

// Loads one model per test and notes the faults that each face has before anything is replaced.
// Real parts may come with faults, so the tests ask only that a replacement adds no new kind.
class RealPart : public testing::TestWithParam<std::string> {
 protected:
  RealPart() {
    for (const Tag face : faces_) faults_[face] = FaultsOf(face);
  }

  // Gives the face itself and the faces that share an edge or a vertex with it, each once, since
  // neighbours are usually met through several edges.
  static Tags Around(Tag face) {
    Tags around{face};
    for (const Tag edge : EdgesOf(face)) Append(around, FacesOf(edge));
    for (const Tag vertex : VerticesOf(face)) Append(around, FacesOf(vertex));
    SortUnique(around);
    return around;
  }

  // A fin curve that crosses a crease, or follows a kinked edge, has to bend there too.
  bool Had(Tag face, int state) {
    // The nested call asks for a tangent break, which is not the state that looks at neighbours,
    // so the recursion ends after one step.
    const auto had_break = [&](Tag other) { return Had(other, QK_check_tangent_break); };
    return std::ranges::count(faults_[face], state) > 0 ||
           (state == QK_check_not_smooth && std::ranges::any_of(Around(face), had_break));
  }

  void ExpectNoNewFaults(Tag face) {
    for (const Tag other : Around(face)) {
      for (const int state : FaultsOf(other)) {
        EXPECT_TRUE(Had(other, state)) << state << " in " << other << " after replacing " << face;
      }
    }
  }

  // The part of the volume that a change of the face can touch.
  static double VolumeAround(Tag face, const Vec3& origin) {
    double volume = 0;
    // These faces need not close up, and the sum over an open set depends on the origin. Two
    // results can be compared only if both were taken about the same one.
    for (const Tag other : Around(face)) volume += VolumeMoments(Face(other), origin).amount;
    return volume;
  }

  void ExpectVolumeKept() { EXPECT_NEAR(VolumeOf(body_) / volume_, 1, kVolumeAccuracy); }

  // The analytic surfaces of those faces that have one, each `error` out of place.
  std::pair<Tags, std::vector<SurfacePtr>> AnalyticForms(double error) const {
    std::pair<Tags, std::vector<SurfacePtr>> forms;
    for (const Tag face : faces_) {
      const UvBox box = DomainOf(Face(face))->box();
      const SurfacePtr analytic = RecogniseSurface(*SurfaceUnder(face), box, kTolerance / 10);
      // A face without an analytic form is left out of both lists, which keeps them parallel.
      if (!analytic) continue;
      const double turn = static_cast<double>(forms.first.size());
      // The direction varies with the number of faces taken so far, so neighbours do not all move
      // together, yet each run repeats the same shifts. The first goes along (0, 1, 0), the second
      // roughly along (0.84, -0.99, 0.66), both scaled to length `error`.
      const Vec3 way{std::sin(turn), std::cos(3 * turn), std::sin(7 * turn)};
      forms.first.push_back(face);
      forms.second.push_back(Shifted(analytic, Normalised(way) * error));
    }
    return forms;
  }

  // The order of these members matters: the faces and the volume are initialised from the body,
  // and the constructor then fills the faults from the faces.
  const Tag body_ = ReceiveModel(GetParam());
  const Tags faces_ = FacesOf(body_);
  const double volume_ = VolumeOf(body_);
  std::map<Tag, std::vector<int>> faults_;
};

using Solid = RealPart;

TEST_P(Solid, TakesTheSplineFormOfEachFaceAndGoesBack) {
  for (const Tag face : faces_) {
    const Vec3 origin = BoxOf(Face(face)).centre();
    const double before = VolumeAround(face, origin);
    // Both surfaces are made before the first replacement, so the second is still the original one
    // and takes the face back from its spline form.
    for (const SurfacePtr& surface : {SplineFormOf(face), Shifted(SurfaceUnder(face), {})}) {
      ASSERT_TRUE(Replace(face, surface).ok()) << face;
      ExpectNoNewFaults(face);
      EXPECT_NEAR(VolumeAround(face, origin), before, kVolumeAccuracy * volume_);
    }
  }
  ExpectVolumeKept();
}

class SplineSolid : public RealPart {};

TEST_P(SplineSolid, TakesAnalyticSurfacesOneAtATime) {
  const auto [faces, surfaces] = AnalyticForms(0);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    ASSERT_TRUE(Replace(faces[i], surfaces[i]).ok()) << faces[i];
    ExpectNoNewFaults(faces[i]);
  }
  ExpectVolumeKept();
}

TEST_P(SplineSolid, TakesSlightlyWrongSurfacesAllAtOnce) {
  const auto [faces, surfaces] = AnalyticForms(1e-7);
  ASSERT_TRUE(Replace(faces, surfaces).ok());
  for (const Tag face : faces) ExpectNoNewFaults(face);
  // A shift of 1e-7 changes the volume by about 1e-7 times the area at most, and the bound allows
  // twice that.
  EXPECT_NEAR(VolumeOf(body_), volume_, 2e-7 * AreaOf(body_));
}

// The edges of such a face then just miss its tip, and overrun the ends of its surface.
TEST_P(SplineSolid, TakesShiftedSurfacesOnFacesWithTips) {
  for (const Tag face : faces_) {
    if (std::ranges::none_of(SurfaceUnder(face)->poles(), &Pole::sharp)) continue;
    // The shift is about 1.05e-7 long, roughly a hundredth of kTolerance.
    ASSERT_TRUE(Replace(face, Shifted(SurfaceUnder(face), {6e-8, -5e-8, 7e-8})).ok()) << face;
    ExpectNoNewFaults(face);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, Solid, testing::ValuesIn(ModelsIn("solids")));
INSTANTIATE_TEST_SUITE_P(Models, SplineSolid, testing::ValuesIn(ModelsIn("splines")));
// If a folder yields no models its suite has no tests, which GoogleTest would otherwise report as
// a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Solid);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SplineSolid);

}  // namespace
}  // namespace support
