// Small questions about surfaces, copies and extensions of them, and bounding a loopless face.
#include "core/algo/surface/surface_queries.h"
#include "core/algo/face/loopless_face.h"
#include "core/algo/surface/faces_box.h"
#include "core/kernel/face.h"
#include "core/kernel/bspline.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/attachment.h"
#include "qk/derived_geom.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;

// Checks queries on surfaces and the faces lying on them: distance from a point, contact with the
// surface's sides, the box of its faces, and offsets in both directions. It also covers calls that
// make or change geometry, namely copying a surface, extending its sides and cutting a loopless
// face down to a band. Each test opens a scoped operation before it builds anything. Several use
// one unit spline patch with a single corner raised to 0.2, whose parameters run from 0 to 1 both
// ways. Refusals are checked along with what they leave in the output arguments.
Tag Saddle() { return MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.2}}}); }

Tag Offset(Tag surf, double distance) {
  Tag offset = kNullTag;
  const QK_OFFSET_sf_t form{surf, distance};
  // The fatal form of this check can stand only in functions that return void, so a failure here
  // is recorded and the caller carries on with the tag.
  EXPECT_OK(QK_OFFSET_create(&form, &offset));
  return offset;
}

TEST(SurfaceQueries, RangeFromAPoint) {
  ScopedOperation operation;
  double distance = 0;
  Vector3 nearest;
  ASSERT_OK(RangePointToSurf({0.3, 0.4, 2}, MakePlane(FrameAt({})), distance, &nearest));
  EXPECT_NEAR(distance, 2, 1e-12);
  EXPECT_NEAR(VectorDistance(nearest, {0.3, 0.4, 0}), 0, 1e-12);
  ASSERT_OK(RangePointToSurf({0.5, 0.5, 1}, Saddle(), distance));
  // The patch lies between heights 0 and 0.2 and the point is at height 1, so no part of the patch
  // can be nearer than 0.8.
  EXPECT_GT(distance, 0.8);

  // Closed round, but with no period: the rows come back to where they began.
  const Tag open = MakeSplineSurface({{{1, 0, 0}, {1, 0, 1}},
                                      {{0, 1, 0}, {0, 1, 1}},
                                      {{-1, 0, 0}, {-1, 0, 1}},
                                      {{0, -1, 0}, {0, -1, 1}},
                                      {{1, 0, 0}, {1, 0, 1}}});
  QKBSurfFormHolder form;
  ASSERT_OK(ToQKApi::AskBSurfForm(open, form));
  // Setting the flag agrees with the poles, since the first and last rows are equal. The surface
  // is made anew from the edited form.
  form.is_u_closed = QK_LOGICAL_true;
  Tag closed = kNullTag;
  ASSERT_OK(ToQKApi::CreateBSurf(form, closed));
  EXPECT_EQ(RangePointToSurf({3, 0, 0.5}, closed, distance, &nearest), -1);
  // The distance still held the result of more than 0.8 from the patch, so 0 shows that the
  // failing call resets it.
  EXPECT_EQ(distance, 0);
}

TEST(SurfaceQueries, AFaceReachesTheSidesOfItsSurface) {
  ScopedOperation operation;
  const Tag whole = FacesOf(SheetOn(Saddle(), {0, 0, 1, 1})).front();
  EXPECT_TRUE(FaceTouchesSurfBoundary(whole, true, false));
  EXPECT_TRUE(FaceTouchesSurfBoundary(whole, false, true));
  // With neither direction asked for the answer is false, even for a face that covers the whole
  // surface.
  EXPECT_FALSE(FaceTouchesSurfBoundary(whole, false, false));
  // In u the face runs from 0.2 to 0.8 and reaches no side. In v it runs from 0 to 0.5, and
  // touching the one side at 0 is enough.
  const Tag inner = FacesOf(SheetOn(Saddle(), {0.2, 0, 0.8, 0.5})).front();
  EXPECT_FALSE(FaceTouchesSurfBoundary(inner, true, false));
  EXPECT_TRUE(FaceTouchesSurfBoundary(inner, false, true));
}

// Two squares apart on one plane: the box holds both, and its centre lies between them.
TEST(SurfaceQueries, TheFacesOfASurfaceBoundItsBox) {
  ScopedOperation operation;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{3, 2}, {4, 2}, {4, 3}, {3, 3}}},
                                  /*one_plane=*/true);
  Tag plane = kNullTag;
  ASSERT_OK(ToQKApi::Face::AskSurf(FacesOf(sheet).front(), plane));
  Box3 box;
  // The plane was taken from the first square alone, but both faces lie on it, so the box reaches
  // to the far corner of the second.
  ASSERT_TRUE(SurfFacesBox(plane, box));
  EXPECT_NEAR(VectorDistance(box.min, {0, 0, 0}), 0, 1e-6);
  EXPECT_NEAR(VectorDistance(box.max, {4, 3, 0}), 0, 1e-6);
  Vector3 centre;
  ASSERT_TRUE(SurfFacesBoxCentre(plane, centre));
  EXPECT_NEAR(VectorDistance(centre, {2, 1.5, 0}), 0, 1e-6);
  // A new plane carries no faces, so there is nothing to make a box from.
  EXPECT_FALSE(SurfFacesBox(MakePlane(FrameAt({})), box));
}

TEST(SurfaceQueries, OffsetsAreFoundBothWays) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({}));
  const Tag offset = Offset(plane, 0.5);
  Tag underlying = kNullTag;
  ASSERT_TRUE(AskOffsetUnderlyingSurf(offset, underlying));
  EXPECT_EQ(underlying, plane);
  EXPECT_FALSE(AskOffsetUnderlyingSurf(plane, underlying));
  std::set<Tag> offsets;
  // The search now goes the other way, from the plane to the offsets that are built on it.
  ASSERT_TRUE(CollectOffsetOwners(plane, offsets));
  EXPECT_THAT(offsets, ElementsAre(offset));
}

TEST(SurfaceQueries, CopiesKeepTheFormAndRefuseCones) {
  ScopedOperation operation;
  const Tag line = MakeLine({1, 0, 0}, {1, 0, 1});
  Tag swept = kNullTag, spun = kNullTag;
  ASSERT_OK(ToQKApi::CreateSwept(MakeCircle(FrameAt({}), 1), {0, 0, 1}, swept));
  ASSERT_OK(ToQKApi::CreateSpun(line, {0, 0, 0}, {0, 0, 1}, spun));
  const Tag saddle = Saddle();
  for (const Tag surf : {kPlane.Create(), kCylinder.Create(), kSphere.Create(), kTorus.Create(),
                         saddle, Offset(saddle, 0.01), swept, spun}) {
    SCOPED_TRACE(ClassOf(surf));
    Tag copy = kNullTag;
    ASSERT_TRUE(CopySurfFromStandardForm(surf, copy));
    EXPECT_NE(copy, surf);
    EXPECT_EQ(ClassOf(copy), ClassOf(surf));
    std::vector<Vector3> points;
    // The nine points come from parameters 0.1 to 0.4 of the original and are measured against the
    // copy, so a copy of the right class but the wrong size or place fails.
    ASSERT_OK(ToQKApi::Surf::EvalGrid(surf, 3, 3, {0.1, 0.1, 0.4, 0.4}, points));
    // Starting at 1 makes the check below fail if the call leaves the distance unset.
    double farthest = 1;
    ASSERT_OK(ToQKApi::Geom::FindMaxDistanceToPoints(copy, points, farthest));
    EXPECT_LT(farthest, 1e-9);
  }
  // A value other than null at the start shows that the refusal clears the output.
  Tag copy = 1;
  EXPECT_FALSE(CopySurfFromStandardForm(kCone.Create(), copy));
  EXPECT_EQ(copy, kNullTag);
}

TEST(SurfaceQueries, BoundedSidesGrowByATenth) {
  ScopedOperation operation;
  Tag saddle = Saddle();
  ASSERT_EQ(ExtendSurfaceSides(saddle), 1);
  UVBox box;
  ASSERT_OK(ToQKApi::Surf::AskUVBox(saddle, box));
  // The sides run from 0 to 1, so a tenth is 0.1: the low end moves to -0.1 and the high end to
  // 1.1.
  EXPECT_NEAR(box.low.u, -0.1, 1e-9);
  EXPECT_NEAR(box.high.v, 1.1, 1e-9);
  Tag none = kNullTag;
  EXPECT_EQ(ExtendSurfaceSides(none), 0);
}

// The curves made since `first` that nothing has come to own.
int OrphanCurvesMadeSince(Tag first) {
  // The new point serves only to give a tag later than those of the curves in question. The count
  // relies on tags being handed out in rising order, and leaves out both end points.
  const Tag last = MakePoint({0, 0, 0});
  int orphans = 0;
  for (Tag tag = first + 1; tag < last; ++tag) {
    QK_PART_t part = kNullTag;
    // Tags that are not curves make the query fail and are passed over.
    if (QK_CURVE_ask_part(tag, &part) == QK_ERROR_none && part == kNullTag) ++orphans;
  }
  return orphans;
}

TEST(LooplessFace, ABandIsCutFromAPeriodicSurface) {
  ScopedOperation operation;
  Tag cylinder = kNullTag;
  const QK_CYL_sf_t form{FrameAt({}), 1};
  ASSERT_OK(QK_CYL_create(&form, &cylinder));
  BodyBuilder builder;
  // No loops are given, so the face covers the whole endless cylinder.
  builder.AddFace(cylinder, true, {});
  const Tag sheet = builder.Build(false);
  const Tag face = FacesOf(sheet).front();
  Tag band = kNullTag;
  // This marks where counting starts. It has to come after the sheet is built and directly before
  // the call, or curves from the setup would be counted too.
  const Tag before = MakePoint({0, 0, 0});
  ASSERT_TRUE(BoundLooplessFace(face, band, kLatestVersion));
  // The band takes the place of the old face in the same sheet, with one loop at either end.
  EXPECT_EQ(FacesOf(sheet), Tags{band});
  EXPECT_EQ(LoopsOf(band).size(), 2);
  EXPECT_EQ(OrphanCurvesMadeSince(before), 0);
}

TEST(LooplessFace, AClosedSurfaceCannotBeBounded) {
  ScopedOperation operation;
  BodyBuilder builder;
  builder.AddFace(kTorus.Create(), true, {});
  Tag result = kNullTag;
  const Tag face = FacesOf(builder.Build(false)).front();
  EXPECT_FALSE(BoundLooplessFace(face, result, kLatestVersion));
  // On failure the output is the face that was passed in, not null, so the result must be read
  // from the return value.
  EXPECT_EQ(result, face);
}

}  // namespace
}  // namespace qmr
