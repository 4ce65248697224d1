#include "core/kernel/surf.h"

#include "core/frame/feature_groups.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/mesh.h"
#include "qk/fitting.h"
#include "qk/spline_edit.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr::ToQKApi {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using Points = std::vector<Vector3>;

template <class Form>
Tag Create(int (*create)(const Form*, Tag*), const Form& form) {
  Tag surf = kNullTag;
  EXPECT_OK(create(&form, &surf));
  return surf;
}

Tag Plane() { return MakePlane(FrameAt({})); }
Tag Cylinder() { return Create(QK_CYL_create, {FrameAt({}), 5}); }
Tag Cone() { return Create(QK_CONE_create, {FrameAt({}), 1, kPi / 4}); }
Tag Sphere() { return Create(QK_SPHERE_create, {FrameAt({}), 2}); }
Tag Torus() { return Create(QK_TORUS_create, {FrameAt({}), 10, 2}); }

TEST(SurfWrappers, KnowTheSameScalesInClosedFormAsByDenseSampling) {
  const std::pair<Tag, Interval> cases[] = {
      {Plane(), {0, 1}},         {Cylinder(), {-1, 3}},
      {Cone(), {-1, 2}},         {Cone(), {1, 2}},
      {Sphere(), {-kHalfPi, 0}}, {Sphere(), {0.2, 0.4}},
      {Sphere(), {-0.3, 0.5}},   {Torus(), {-kPi, kPi}},
      {Torus(), {0.5, 1}},       {Torus(), {3 * kPi, 3.5 * kPi}},
      {Torus(), {2, 4}},         {Torus(), {2, 7}}};
  for (const auto& [surf, v] : cases) {
    SCOPED_TRACE(testing::Message() << ClassOf(surf) << " from " << v.low);
    const UVBox box = UVBox::FromRanges({0, 1}, v);
    Interval exact[2], sampled[2];
    ASSERT_OK(Surf::AskParamScales(surf, box, exact[0], exact[1]));
    ASSERT_OK(Surf::SampleParamScales(surf, 1, 401, box, sampled[0], sampled[1]));
    for (int direction : {0, 1}) {
      EXPECT_NEAR(exact[direction].low, sampled[direction].low, 1e-4);
      EXPECT_NEAR(exact[direction].high, sampled[direction].high, 1e-4);
    }
  }
}

TEST(SurfWrappers, SampleNoScalesForACountBelowOne) {
  const Interval unset{7, 7};
  for (int n_v : {0, -1}) {
    Interval u_scale = unset, v_scale = unset;
    EXPECT_EQ(Surf::SampleParamScales(Sphere(), 2, n_v, {0, 0.2, 1, 0.4}, u_scale, v_scale),
              QK_ERROR_bad_value);
    EXPECT_EQ(u_scale, unset);
    EXPECT_EQ(v_scale, unset);
  }
}

TEST(SurfWrappers, RankClassesWithTheUnknownLowest) {
  const auto lower = [](int class_1, int class_2) {
    bool first_lower;
    EXPECT_OK(Surf::CompareClassRank(class_1, class_2, first_lower));
    return first_lower;
  };
  EXPECT_FALSE(lower(QK_CLASS_plane, QK_CLASS_plane));
  EXPECT_TRUE(lower(QK_CLASS_torus, QK_CLASS_cone));
  EXPECT_TRUE(lower(QK_CLASS_fsurf, QK_CLASS_plane));
  EXPECT_FALSE(lower(QK_CLASS_bsurf, QK_CLASS_mesh));
  bool flag;
  EXPECT_EQ(Surf::CompareClassRank(QK_CLASS_fsurf, QK_CLASS_mesh, flag), kFailed);
}

TEST(SurfWrappers, EvaluateAGridAwayFromACentre) {
  Points grid;
  const Vector3 centre{1, 2, 0};
  ASSERT_OK(Surf::EvalGrid(Plane(), 1, 3, {0, 0, 2, 4}, grid, false, &centre, 0));
  EXPECT_THAT(grid, ElementsAre(IsAt({1, 0, 0}), IsAt({1, 4, 0})));
  // A count below one is the kernel's to refuse, and leaves what was evaluated before.
  for (const int n_u : {0, -1}) {
    EXPECT_NE(Surf::EvalGrid(Plane(), n_u, 3, {0, 0, 2, 4}, grid, false, &centre, 0),
              QK_ERROR_none);
    EXPECT_EQ(grid.size(), 2u);
  }
  // The steps and the grid are held in the kernel's memory, whose refusal is the answer.
  FailCallAfter("QK_MEMORY_alloc", 2);
  EXPECT_EQ(Surf::EvalGrid(Plane(), 1, 3, {0, 0, 2, 4}, grid, false, &centre, 0), QK_ERROR_failed);
  EXPECT_EQ(grid.size(), 2u);
}

TEST(SurfWrappers, UnwrapParametersAcrossTheSeam) {
  Points points;
  ASSERT_OK(Surf::EvalPoints(Cylinder(), std::vector<Vector2>{{6, 0}, {6.5, 0}}, points));
  std::vector<Vector2> uvs;
  ASSERT_OK(Surf::ParameterisePoints(Cylinder(), points, uvs, /*unwrap=*/true));
  EXPECT_NEAR(uvs[1].u - uvs[0].u, 0.5, 1e-9);
}

TEST(SurfWrappers, ParameteriseUncheckedAndPutTheCheckBack) {
  ExpectSelfIntCheckSetAndPutBack([] {
    Vector2 uv;
    EXPECT_OK(Surf::ParameteriseVectorUnchecked(Plane(), {1, 2, 0}, uv));
    EXPECT_NEAR(uv.u, 1, 1e-12);
    EXPECT_NEAR(uv.v, 2, 1e-12);
  });
}

TEST(SurfWrappers, MakeNoCurveAtAPole) {
  const Tag sphere = Sphere();
  bool closed;
  Points poles;
  ASSERT_OK(Surf::IsClosed(sphere, closed));
  EXPECT_TRUE(closed);
  ASSERT_OK(Surf::AskDegeneratePoints(sphere, poles));
  EXPECT_THAT(poles, ElementsAre(IsAt({0, 0, -2}), IsAt({0, 0, 2})));

  Tag curve, v_curve;
  EXPECT_EQ(Surf::MakeSideCurve(sphere, kNoSide, curve), QK_ERROR_bad_value);
  ASSERT_OK(Surf::MakeSideCurve(sphere, kVHighSide, curve));
  EXPECT_EQ(curve, kNullTag);
  ASSERT_OK(Surf::MakeSideCurveInBox(sphere, {0, -kHalfPi, 1, 1}, kVHighSide, curve));
  EXPECT_EQ(ClassOf(curve), QK_CLASS_circle);
  ASSERT_OK(Surf::MakeSeamCurves(sphere, Plane(), curve, v_curve));
  EXPECT_TRUE(IsAlive(curve));
  EXPECT_EQ(v_curve, kNullTag);
  // A surface that cannot be asked is periodic in neither direction.
  bool u_lost = false, v_lost = true;
  EXPECT_EQ(Surf::AskLostPeriodicity(Cylinder(), kNullTag, u_lost, v_lost),
            QMR_ERROR_unsuitable_entity);
  EXPECT_TRUE(u_lost);
  EXPECT_FALSE(v_lost);

  Tag sides[4] = {};
  EXPECT_EQ(Surf::MakeBoundaryCurves(sphere, sides), QK_ERROR_zero_length);
  EXPECT_THAT(sides, testing::Each(kNullTag));
}

TEST(SurfWrappers, CompareCurvesWithASurfaceAndWithItsEnds) {
  bool within, on_low, on_high;
  const Tags circles = {MakeCircle(FrameAt({}), 5), MakeCircle(FrameAt({}), 5.001)};
  const std::vector<Interval> whole(2, {0, kTwoPi});
  ASSERT_OK(Surf::AreCurvesWithin(Cylinder(), circles, std::span(whole).first(1), 1e-6, within));
  EXPECT_TRUE(within);
  ASSERT_OK(Surf::AreCurvesWithin(Cylinder(), circles, whole, 1e-6, within));
  EXPECT_FALSE(within);
  ASSERT_OK(Surf::CompareIsoCurves(Torus(), {0, 1}, true, kTwoPi, 1e-6, on_low, on_high));
  EXPECT_TRUE(on_low);
  EXPECT_FALSE(on_high);
}

TEST(SurfWrappers, BoxTheChosenFacesOfASurface) {
  const Tags faces = FacesOf(MakeGridSheet(3, 2, 1));
  const std::set<Tag> chosen = {faces[0], faces[4]};
  UVBox box;
  int count;
  ASSERT_OK(Surf::FindFacesUVBox(Ask(QK_FACE_ask_surf, faces[0]), box, count, &chosen));
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(box.URange().Length(), 2, 1e-6);
  EXPECT_NEAR(box.VRange().Length(), 2, 1e-6);
}

TEST(SurfWrappers, ExtendOnlyTheOpenDirection) {
  const ScopedOperation operation;
  Tag tube;
  ASSERT_OK(Surf::MakeBSurf(Cylinder(), {0, 0, kTwoPi, 1}, 1e-5, tube));
  int status;
  ASSERT_OK(Surf::Extend(tube, QK_extension_linear, 0.1, 0.1, 0.1, 0.2, status));
  EXPECT_EQ(status, QK_SURF_extend_ok);
  UVBox box;
  ASSERT_OK(Surf::AskUVBox(tube, box));
  EXPECT_TRUE(UVBoxEqual(box, {0, -0.1, kTwoPi, 1.2}));
}

TEST(SurfWrappers, MakeSheetsOfAllSurfacesOrNone) {
  Tags bodies = {-1};
  {
    const ScopedOperation operation;
    EXPECT_EQ(Surf::MakeSheetBodies(Tags{Sphere(), Plane()}, bodies), QMR_ERROR_unsuitable_entity);
    EXPECT_THAT(bodies, ElementsAre(-1));
  }
  const ScopedOperation older(Release(34, 0, 4));
  ASSERT_OK(Surf::MakeSheetBodies(Tags{Sphere(), Plane()}, bodies));
  ASSERT_THAT(bodies, SizeIs(2));
  EXPECT_NEAR(AreaOf(bodies[0]), 16 * kPi, 1e-8);
}

// A triangle of area 1/2 on a plane.
struct Trimming {
  Trimming() {
    const Vector2 corners[] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
      Tags spcurves;
      EXPECT_OK(EmbedUVSegmentInSurf(plane, corners[i], corners[(i + 1) % 3], spcurves, false));
      curves.push_back(spcurves.at(0));
      EXPECT_OK(Curve::AskInterval(curves.back(), intervals.emplace_back()));
    }
  }
  Tag plane = Plane();
  Tags curves;
  std::vector<Interval> intervals;
};

TEST(SurfWrappers, TrimASheetAndTellWhatItsGeometryBecame) {
  const ScopedOperation operation;
  Tag sheet;
  Trimming plain, tracked;
  EXPECT_EQ(Surf::MakeSheetTrimmed(plain.plane, 1e-6, std::span(plain.curves).first(2),
                                   plain.intervals, sheet),
            kFailed);
  // The record is built in the kernel's memory: a refused block ends the call, and nothing stays.
  QK_DEBUG_counts_t before{}, after{};
  QK_DEBUG_ask_counts(&before);
  FailCallAfter("QK_MEMORY_alloc", 1, QK_ERROR_bad_value);
  EXPECT_EQ(Surf::MakeSheetTrimmed(plain.plane, 1e-6, plain.curves, plain.intervals, sheet),
            QK_ERROR_bad_value);
  QK_DEBUG_inject_fault(nullptr);
  QK_DEBUG_ask_counts(&after);
  EXPECT_EQ(after.n_blocks, before.n_blocks);
  EXPECT_EQ(after.n_entities, before.n_entities);
  ASSERT_OK(Surf::MakeSheetTrimmed(plain.plane, 1e-6, plain.curves, plain.intervals, sheet));
  EXPECT_NEAR(AreaOf(sheet), 0.5, 1e-9);

  int zeros[3] = {}, verdict;
  FeatureGroupRecords records;
  const QKTrimData trim{3, tracked.curves.data(), AsKernel(tracked.intervals.data()), zeros, zeros};
  ASSERT_OK(Surf::MakeSheetTrimmedTracked(
      tracked.plane, trim, 1e-6, QK_SURF_make_sheet_trimmed_o_default(), sheet, verdict, records));
  EXPECT_EQ(verdict, QK_trimmed_sheet_ok);
  Tags products = EdgesOf(sheet), recorded;
  products.push_back(FacesOf(sheet)[0]);
  for (const FeatureGroupRecord& record : records)
    recorded.insert(recorded.end(), record.products.begin(), record.products.end());
  EXPECT_THAT(recorded, testing::IsSupersetOf(products));
  EXPECT_THAT(records, SizeIs(4));
}

TEST(SurfWrappers, ConvertAndFitWithinTheTolerance) {
  const ScopedOperation operation;
  const UVBox box{0, 0.1, 1, 0.9};
  Points points;
  ASSERT_OK(Surf::EvalGrid(Torus(), 9, 9, box, points));
  Tag converted, fitted, constrained;
  ASSERT_OK(Surf::MakeBSurfInBox(Torus(), box, 1e-5, converted));
  ASSERT_OK(Surf::FitBSurfToSurf(Torus(), box, 1e-5, 0.1, fitted));
  ASSERT_OK(Surf::MakeConstrainedBSurf(points, 1e-5, 0, constrained, kNullTag, {},
                                       QK_constrained_stage_coarse));
  for (Tag bsurf : {converted, fitted, constrained}) {
    bool within;
    ASSERT_OK(Surf::ArePointsWithin(bsurf, points, 1e-5, within));
    EXPECT_TRUE(within);
  }
  EXPECT_EQ(Surf::MakeBSurfThroughPoints(std::span(points).first(2), 1e-5, fitted),
            QK_ERROR_too_few_points);

  bool analytic = false;
  ASSERT_OK(Surf::SimplifyOrConvert(converted, false, 1e-5, kLatestVersion, {0.2, 0.2, 0.6, 0.6},
                                    fitted, analytic, nullptr, true));
  UVBox grown;
  ASSERT_OK(Surf::AskUVBox(fitted, grown));
  EXPECT_TRUE(UVBoxEqual(grown, {0.18, 0.18, 0.62, 0.62}));

  bool exact = true;
  EXPECT_NE(
      Surf::MakeBSurfConverted(MakeLine({}, {1, 0, 0}), box, false, false, 1e-5, converted, exact),
      QK_ERROR_none);
  EXPECT_FALSE(exact);
  EXPECT_EQ(converted, kNullTag);

  // A conversion tells how near it came: exact is the linear resolution, a refusal the model size.
  double achieved;
  ASSERT_OK(Surf::ConvertToBSurf(Plane(), box, 1e-5, QK_convert_refit, QK_continuity_c1, converted,
                                 achieved, exact));
  EXPECT_NE(converted, kNullTag);
  EXPECT_EQ(achieved, kLinearResolution);
  EXPECT_NE(Surf::ConvertToBSurf(MakeLine({}, {1, 0, 0}), box, 1e-5, QK_convert_refit,
                                 QK_continuity_c1, converted, achieved, exact),
            QK_ERROR_none);
  EXPECT_EQ(converted, kNullTag);
  EXPECT_EQ(achieved, kModelSize);
}

// A B-surface that is a cylinder comes back as one when an analytic surface is asked for, and as
// a sound B-surface when not; neither is a loft.
TEST(SurfWrappers, SimplifyOrLoftTakesTheFirstReplacementThatPasses) {
  const ScopedOperation operation;
  const UVBox box{0.5, 0.2, 2.5, 0.8};
  Tag tube;
  ASSERT_OK(Surf::MakeBSurf(Cylinder(), {0, 0, kPi, 1}, 1e-7, tube));
  for (const bool try_analytic : {true, false}) {
    Tag replacement = kNullTag;
    bool same_sense = false, lofted = false;
    ASSERT_OK(Surf::SimplifyOrLoft(tube, box, replacement, &same_sense, lofted, try_analytic, 1e-5,
                                   kLatestVersion, /*check_degree=*/false,
                                   /*fewer_sections=*/false, /*use_point=*/false, {}));
    ASSERT_NE(replacement, kNullTag);
    QK_CLASS_t replacement_class;
    ASSERT_OK(AskClass(replacement, replacement_class));
    EXPECT_EQ(replacement_class, try_analytic ? QK_CLASS_cyl : QK_CLASS_bsurf);
    EXPECT_FALSE(lofted);
    EXPECT_TRUE(same_sense);
    Points points;
    ASSERT_OK(Surf::EvalGrid(tube, 5, 5, box, points));
    bool within;
    ASSERT_OK(Surf::ArePointsWithin(replacement, points, 1e-5, within));
    EXPECT_TRUE(within);
  }
}

TEST(SurfWrappers, SelectBranchesOfAnIntersection) {
  const ScopedOperation operation;
  Tags curves;
  ASSERT_OK(Surf::Intersect(Torus(), Plane(), curves));
  EXPECT_THAT(curves, SizeIs(2));
  ASSERT_OK(
      Surf::IntersectNear(Torus(), Plane(), {{-20, -20, -1}, {20, 20, 1}}, {7.9, 0, 0}, curves));
  ASSERT_THAT(curves, SizeIs(1));
  Vector3 point;
  ASSERT_OK(Curve::Eval(curves[0], 1, point));
  EXPECT_NEAR(VectorLength(point), 8, 1e-9);
}

TEST(MeshWrappers, SampleATriangle) {
  const QK_VECTOR_t corners[] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  const int facet[] = {0, 1, 2};
  const Tag mesh = Create(QK_MESH_create, {3, corners, 1, facet});
  Points points;
  ASSERT_OK(CollectMeshEdgeMidpoints(mesh, points, /*include_boundary=*/false));
  EXPECT_THAT(points, IsEmpty());
  ASSERT_OK(CollectMeshEdgeMidpoints(mesh, points, /*include_boundary=*/true));
  ASSERT_OK(AskMeshFacets(mesh, points, /*append=*/true));
  EXPECT_THAT(points, testing::UnorderedElementsAre(IsAt({1.5, 0, 0}), IsAt({1.5, 1.5, 0}),
                                                    IsAt({0, 1.5, 0}), IsAt({1, 1, 0})));

  Tags borders;
  ASSERT_OK(FindLaminarMeshFins(mesh, Points{{3, 0, 0}}, borders));
  ASSERT_THAT(borders, SizeIs(1));
  EXPECT_EQ(ClassOf(borders[0]), QK_CLASS_pline);
}

TEST(MeshWrappers, TakeAThirdOfTheCornersForACentroid) {
  const QK_VECTOR_t corners[] = {{0, 0, 0}, {5, 0, 0}, {0, 7, 0}};
  const int facet[] = {0, 1, 2};
  const Tag mesh = Create(QK_MESH_create, {3, corners, 1, facet});
  Points centroids;
  ASSERT_OK(AskMeshFacets(mesh, centroids, /*append=*/false));
  ASSERT_THAT(centroids, SizeIs(1));
  // Both round otherwise when divided by three.
  EXPECT_EQ(centroids[0].x, 5 * (1.0 / 3));
  EXPECT_EQ(centroids[0].y, 7 * (1.0 / 3));
}

}  // namespace
}  // namespace qmr::ToQKApi
