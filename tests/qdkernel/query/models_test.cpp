// The measures of real parts.
#include "tests/support/models.h"

#include <gtest/gtest.h>

#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/query/area_bound.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/face_parameters.h"
#include "qdkernel/query/length_bound.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "tests/qdkernel/query/facet_support.h"
#include "tests/support/inquiries.h"

namespace qk {
namespace {

constexpr double kReferenceAccuracy = 2e-4;

class RealPart : public testing::TestWithParam<std::string> {
 protected:
  RealPart() : bodies_(support::ReceiveBodies(GetParam())) {
    for (const Tag body : bodies_) Append(faces_, Body(body).faces());
  }

  bool IsSolid() const { return reference_.volume > 0; }

  support::Reference reference_ = support::ReferenceOf(GetParam());
  std::vector<Tag> bodies_;
  std::vector<Face> faces_;
};

TEST_P(RealPart, HasTheReferenceAreaAndVolume) {
  double area = 0;
  for (const Face face : faces_) area += Area(face);
  EXPECT_NEAR(area / reference_.area, 1, kReferenceAccuracy);
  if (!IsSolid()) return;
  EXPECT_NEAR(EnclosedVolume(faces_) / reference_.volume, 1, kReferenceAccuracy);
}

// A lower bound of a face's area that costs much less than the area: it must hold on every face,
// and say something on most planes and cylinders.
TEST_P(RealPart, HasAreasAtLeastTheirLowerBounds) {
  double bounded = 0, whole = 0;
  for (const Face face : faces_) {
    SCOPED_TRACE(face.identifier());
    const double least = AreaAtLeast(face), area = Area(face);
    EXPECT_LE(least, area);
    const QK_CLASS_t kind = SurfaceOf(face).kind();
    if (kind == QK_CLASS_plane || kind == QK_CLASS_cyl) {
      bounded += least;
      whole += area;
    }
  }
  EXPECT_GE(bounded, 0.5 * whole);
}

// A bound above an edge's length must hold on every edge, and say something on every B-curve that
// is neither rational nor periodic.
TEST_P(RealPart, HasLengthsAtMostTheirUpperBounds) {
  for (const Tag body : bodies_) {
    for (const Edge edge : Body(body).edges()) {
      const std::optional<Course> course = CourseOf(edge);
      if (!course) continue;
      const std::optional<double> most = LengthAtMost(*course->curve, course->interval);
      if (most) {
        EXPECT_GE(*most, Length(*course->curve, course->interval)) << edge.identifier();
      }
      const BCurve* spline = course->curve->As<BCurve>();
      if (spline && !spline->data().rational && !spline->periodic()) {
        EXPECT_TRUE(most.has_value()) << edge.identifier();
      }
    }
  }
}

TEST_P(RealPart, HasFacesThatKnowTheirInsides) {
  const TopolTree all(faces_);
  for (const Face face : faces_) {
    SCOPED_TRACE(face.identifier());
    const auto domain = DomainOf(face);
    EXPECT_EQ(domain->closure(), FaceDomain::Closure::kLoops);
    EXPECT_LE(std::ranges::count(domain->loops(), QK_LOOP_type_outer, &UvLoop::type), 1);
    for (const Vec3& point : PointsOver(face, 2)) EXPECT_TRUE(BoxOf(face).Contains(point));

    const std::optional<FacePoint> inside = InteriorPoint(face);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(LocateOnFace(face, inside->position));
    const Vec3 step = FaceNormal(face, inside->uv) * (1e-5 * BoxOf(face).diagonal() + 1e-7);
    EXPECT_NEAR(NearestOn(face, inside->position + step)->distance, Norm(step), kLinearResolution);
    if (!IsSolid()) continue;
    EXPECT_TRUE(LocateAmong(all, inside->position + step)->side.front);
    EXPECT_FALSE(LocateAmong(all, inside->position - step)->side.front);
  }
}

void ExpectSameArcs(std::span<const UvArc> found, std::span<const UvArc> expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSERT_EQ(found[i].samples.size(), expected[i].samples.size());
    for (std::size_t j = 0; j < found[i].samples.size(); ++j) {
      EXPECT_EQ(found[i].samples[j].t, expected[i].samples[j].t);
      EXPECT_EQ(found[i].samples[j].uv, expected[i].samples[j].uv);
    }
  }
}

// An edge turned round changes only the loops through it, so the domain found by tracing those
// alone again must be the one that a fresh trace gives.
TEST_P(RealPart, HasDomainsThatTraceAgainOnlyTheLoopsOfAnEdge) {
  for (const Face face : faces_) {
    if (face.loops().size() < 2) continue;
    const FaceDomain before(face);
    for (const Edge edge : face.edges()) {
      if (!edge.curve()) continue;
      SCOPED_TRACE(face.identifier() + " " + edge.identifier());
      const auto turn = [&] {
        ASSERT_OK(Entry("QK_turn", [&] { edge.set_curve(edge.curve(), !edge.curve_sense()); }));
      };
      turn();
      const FaceDomain fresh(face), reused(face, before, edge);
      turn();
      EXPECT_EQ(reused.closure(), fresh.closure());
      EXPECT_EQ(reused.box(), fresh.box());
      ExpectSameArcs(reused.boundary(), fresh.boundary());
      ASSERT_EQ(reused.loops().size(), fresh.loops().size());
      for (std::size_t i = 0; i < fresh.loops().size(); ++i) {
        EXPECT_EQ(reused.loops()[i].type, fresh.loops()[i].type);
        EXPECT_EQ(reused.loops()[i].area, fresh.loops()[i].area);
        ExpectSameArcs(reused.loops()[i].arcs, fresh.loops()[i].arcs);
      }
    }
  }
}

TEST_P(RealPart, HasFacetsThatApproachIt) {
  const double size = std::sqrt(reference_.area);
  const FacetMeasures coarse = MeasureFacets(bodies_, 1e-3 * size);
  const FacetMeasures fine = MeasureFacets(bodies_, 3e-5 * size);
  EXPECT_NEAR(coarse.area / reference_.area, 1, 3e-2);
  EXPECT_NEAR(fine.area / reference_.area, 1, 1e-3);
  if (!IsSolid()) return;
  EXPECT_NEAR(fine.volume, reference_.volume, 3e-5 * size * reference_.area);
}

std::vector<std::string> SoundModels() {
  std::vector<std::string> models;
  for (const char* folder : {"solids", "splines", "faces"})
    Append(models, support::ModelsIn(folder));
  return models;
}

// On a B-surface that is not closed the bound follows the surface's patches, and says something on
// most such faces of the collection, rational or not, though a patch that turns far within one
// stretch of the integral can leave it nothing to say.
TEST(RealParts, HaveSplineAreasMostlyBoundedFromBelow) {
  const std::vector<std::string> models = SoundModels();
  if (models.empty()) GTEST_SKIP() << "no real parts" << support::kModelsAbsent;
  std::array<double, 2> bounded{}, whole{};  // of polynomial and rational surfaces
  for (const std::string& model : models) {
    for (const Tag body : support::ReceiveBodies(model)) {
      for (const Face face : Body(body).faces()) {
        const BSurface* spline = SurfaceOf(face).As<BSurface>();
        if (!spline || spline->range(kU).closed() || spline->range(kV).closed()) continue;
        const int kind = spline->data().rational;
        bounded[kind] += AreaAtLeast(face);
        whole[kind] += Area(face);
      }
    }
  }
  for (const int kind : {0, 1}) EXPECT_GE(bounded[kind], 0.5 * whole[kind]) << "rational " << kind;
}

INSTANTIATE_TEST_SUITE_P(Models, RealPart, testing::ValuesIn(SoundModels()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealPart);

}  // namespace
}  // namespace qk
