/*
 * Replaces the surfaces under faces of small blocks and sheets and judges the outcome by the
 * returned code, the faults of the body, the precision of its edges and which surfaces are still
 * alive. The fixtures build a fresh cube and hold its top face, and the helpers supply flat,
 * arched or self-crossing surfaces to put there. Several tests arm the replacement call with
 * FailCalls and then read CountHits, which shows how often the kernel was tried. The later tests
 * take up mesh borders, smooth and kept edges, and the curves tried when the caller's own are
 * refused.
 */
#include "core/frame/feature_groups.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/face/replace/fallbacks.h"
#include "core/kernel/surf.h"
#include "qk/attachment.h"
#include "qk/conversion.h"
#include "qk/curve.h"
#include "qk/debug.h"
#include "qk/mesh.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr::ToQKApi::Face {
namespace {

using namespace support;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kSize = 0.1, kTolerance = 1e-3, kSmoothAngle = 1e-3;
// These have the kernel's logical type and not bool, because kWith is also passed by address as a
// list of one sense.
constexpr QK_LOGICAL_t kWith = QK_LOGICAL_true, kAgainst = QK_LOGICAL_false;
constexpr char kKernelCall[] = "QK_FACE_replace_surfs_3";

Tag SurfOf(Tag face) { return Ask(QK_FACE_ask_surf, face); }
Tag PlaneAt(double z) { return MakePlane(FrameAt({0, 0, z})); }

// Over the square from `low` to `high` at the height of the block, facing up and arched along x.
Tag MakeArch(double low, double high, double rise) {
  const auto row = [&](double x, double z) {
    return std::vector<QK_VECTOR_t>{{x, low, kSize + z}, {x, high, kSize + z}};
  };
  // Two poles a row keep the surface straight along y, and three rows of degree 2 bend it along x.
  // Such a curve reaches only half the height of its middle pole, hence the doubled rise: for a
  // rise of 0.01 the pole stands at 0.02 and the crown at 0.5 * 0.02 = 0.01. A rise of 0 gives a
  // flat spline.
  return MakeSplineSurface({row(low, 0), row((low + high) / 2, 2 * rise), row(high, 0)}, 2);
}

// Between the ends of such an arch, but crossing itself.
Tag MakeLoopedSurface() {
  const auto row = [](double x, double z) {
    return std::vector<QK_VECTOR_t>{{x, 0, kSize + z}, {x, kSize, kSize + z}};
  };
  // The section is symmetric about x = 0.05 and passes that line three times, at t of about 0.067,
  // 0.5 and 0.933. The first and last passes are at the same height, about 0.019 above kSize, and
  // that is where the surface meets itself.
  return MakeSplineSurface({row(0, 0), row(0.3, 0.1), row(-0.2, 0.1), row(0.1, 0)}, 3);
}

// Reads the kernel's counter of calls to the function named in the last FailCalls. Tests that arm
// the call inside a loop rely on FailCalls starting the count afresh.
int CountHits() {
  QK_DEBUG_counts_t counts;
  QK_DEBUG_ask_counts(&counts);
  return counts.n_hits;
}

class BlockTop : public testing::Test {
 protected:
  // Wraps one face, surface and sense as lists of one, so that a test can put the same replacement
  // through the list form and through ReplaceSurfInBox. The two differ in their answer: faults
  // that the list form reports as kFaultyFaces come back from the other as kFailed, unless a
  // partial result is accepted.
  int ReplaceListed(Tag surf, QK_LOGICAL_t sense, const ReplaceSurfsChoices& choices,
                    bool retry_leniently = false) const {
    return ReplaceSurfsWithEdgeData({&top_, 1}, {&surf, 1}, {&sense, 1}, kTolerance, choices,
                                    retry_leniently);
  }

  const Tag block_ = MakeBlock(kSize);
  // Must stay below block_, since members are initialised in the order of their declaration and
  // this one reads the block. The last face listed is taken for the top, and the planes at z =
  // kSize rest on that.
  const Tag top_ = FacesOf(block_).back();
};

TEST_F(BlockTop, PlaneInPlaceOfAFlatSplineLeavesEdgesExactAndIsCollected) {
  // With no rise the spline is flat at the height of the block, and it runs from -0.1 to 0.2, one
  // side length past the face all round. The plane that follows therefore meets the walls where
  // the spline did, and the edges can stay exact.
  SwapSurface(top_, MakeArch(-kSize, 2 * kSize, 0), true);
  const ScopedOperation operation;
  // The flag has to be set before the replacement, because the records read at the end are
  // gathered while it runs.
  CurrentFeatureGroupCollector().SetFlags(FeatureGroupCollector::kGeometryChanges);
  const Tag plane = PlaneAt(kSize);
  ASSERT_OK(ReplaceSurfInBox(top_, plane, kWith, kTolerance, {.supply_curves = true}));
  EXPECT_EQ(SurfOf(top_), plane);
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
  for (Tag edge : EdgesOf(top_)) EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
  EXPECT_THAT(
      CurrentFeatureGroupCollector().records(),
      ElementsAre(FeatureGroupRecord::OneToOne(kKindNewGeometry, top_, QK_CLASS_face, top_)));
}

TEST_F(BlockTop, SplineThatFallsShortOfTheWallsLeavesEdgesTolerant) {
  const ScopedOperation operation;
  // The arch starts and ends 1e-4 inside the walls, so no exact intersection exists there. The gap
  // is a tenth of kTolerance, which lets the edges take it up as their own precision.
  ASSERT_OK(ReplaceSurfInBox(top_, MakeArch(1e-4, kSize - 1e-4, 1e-4), kWith, kTolerance,
                             {.supply_curves = true}));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
  for (Tag edge : EdgesOf(top_))
    EXPECT_THAT(PrecisionOf(edge),
                testing::AllOf(testing::Gt(QK_EXACT_PRECISION), testing::Le(kTolerance)));
  // The arch adds at most its rise over the whole top, 0.01 * 1e-4 = 1e-6, half of the 2e-6
  // allowed here.
  EXPECT_NEAR(VolumeOf(block_), kSize * kSize * kSize, kSize * kSize * 2e-4);
}

TEST_F(BlockTop, FaultyFacesStayOnlyWhenAccepted) {
  const ScopedOperation operation;
  const std::string before = TextOf(block_);
  // Three equal planes under separate tags, so that each attempt shows by itself whether its
  // surface was kept or deleted.
  const Tag refused = PlaneAt(kSize), deleted = PlaneAt(kSize), accepted = PlaneAt(kSize);
  // Taken against its sense, the upward plane turns the top's normal into the block, which makes
  // the face faulty. Accepting touching fins does not excuse that fault.
  EXPECT_EQ(ReplaceSurfInBox(top_, refused, kAgainst, kTolerance, {.accept_touching_fins = true}),
            kFailed);
  EXPECT_EQ(ReplaceListed(deleted, kAgainst, {.delete_on_failure = true}), kFaultyFaces);
  EXPECT_EQ(TextOf(block_), before);
  EXPECT_TRUE(IsAlive(refused));
  EXPECT_FALSE(IsAlive(deleted));

  // Accepting a partial result still reports the faults but leaves the new surface on the face.
  // The wish to delete on failure then has no effect, since the surface is in use.
  EXPECT_EQ(ReplaceSurfInBox(top_, accepted, kAgainst, kTolerance,
                             {.delete_on_failure = true, .accept_partial = true}),
            kFaultyFaces);
  EXPECT_EQ(SurfOf(top_), accepted);
}

TEST_F(BlockTop, KernelErrorsButAnInternalOneAreTriedAgainWithoutCurves) {
  const ScopedOperation operation;
  const Tag plane = PlaneAt(kSize);
  // Each row gives the refusal, whether curves are supplied, and the kernel calls expected per
  // replacement. A second try drops the curves, so there is none when no curves were supplied.
  for (const auto& [code, supply_curves, n_tries] : {std::tuple(QK_ERROR_failed, true, 2),
                                                     {QK_ERROR_failed, false, 1},
                                                     {QK_ERROR_internal, true, 1}}) {
    FailCalls(kKernelCall, code);
    EXPECT_EQ(ReplaceListed(plane, kWith, {.supply_curves = supply_curves}), code);
    EXPECT_EQ(ReplaceSurfInBox(top_, plane, kWith, kTolerance, {.supply_curves = supply_curves}),
              code);
    // Both forms ran since FailCalls, hence the factor: the first row gives 2 * 2 = 4 calls, the
    // others 2.
    EXPECT_EQ(CountHits(), 2 * n_tries);
  }
}

TEST_F(BlockTop, OnlyOlderBehaviourRetriesFaultyFacesLeniently) {
  // The lenient retry needs both the caller's flag and an older release: it happens at 31.0 with
  // the flag, but neither at 31.0 without it nor at 32.0 with it.
  for (const auto& [version, retry, n_tries] : {std::tuple(Release(31, 0), true, 2),
                                                {Release(31, 0), false, 1},
                                                {Release(32, 0), true, 1}}) {
    const ScopedOperation operation(version);
    const Tag plane = PlaneAt(kSize);
    // With QK_ERROR_none the calls go through as usual and are merely counted, so the faults found
    // below are real ones.
    FailCalls(kKernelCall, QK_ERROR_none);
    EXPECT_EQ(ReplaceListed(plane, kAgainst, {}, retry), kFaultyFaces);
    EXPECT_EQ(ReplaceSurfChecked(top_, plane, {}, kAgainst, kTolerance, {}, retry), kFailed);
    EXPECT_EQ(CountHits(), 2 * n_tries) << version;
    EXPECT_THAT(FaultsOf(block_), IsEmpty());
  }
}

TEST_F(BlockTop, AReplacementThatIsCutShortLeavesTheStatusItBeganWith) {
  const ScopedOperation operation;
  const Tag plane = PlaneAt(kSize);
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  // A stale entry and a failure status are planted on purpose. Finding them cleared after the
  // abort shows that ReplaceSurfs resets both before it enters the kernel.
  std::vector<Tag> reported{plane};
  int status = QK_local_failed;
  FailCalls(kKernelCall, QK_ERROR_run_time);
  EXPECT_FALSE(RunInProtectedFrame([&] {
    ReplaceSurfs({&top_, 1}, {&plane, 1}, {&kWith, 1}, kTolerance, options, false, true, false,
                 &reported, &status);
  }));
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_THAT(reported, IsEmpty());
  EXPECT_EQ(status, QK_local_ok);
}

TEST_F(BlockTop, ReattachingMendsTheBoundaryButNeedsPoints) {
  const ScopedOperation operation;
  const Tag corner = VertexNear(top_, {0, 0, kSize});
  // The corner moves by about 2.4e-6, far less than kTolerance, so reattaching the face's own
  // surface can absorb the shift.
  ShiftVertex(corner, {1e-6, 2e-6, -1e-6});
  ASSERT_OK(ReattachOwnSurf(top_, kTolerance, {.supply_curves = true}));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());

  StripGeometry(corner);
  const Tag plane = PlaneAt(kSize);
  // A vertex without a point is reported by its own code, and the plane survives although deletion
  // on failure was asked for, in both forms.
  EXPECT_EQ(ReplaceListed(plane, kWith, {.delete_on_failure = true}), QK_ERROR_too_few_points);
  EXPECT_EQ(ReplaceSurfInBox(top_, plane, kWith, kTolerance, {.delete_on_failure = true}),
            QK_ERROR_too_few_points);
  EXPECT_TRUE(IsAlive(plane));
  // With no surface left on the face there is nothing to reattach, and that counts as success even
  // though the corner still lacks its point.
  StripGeometry(top_);
  EXPECT_OK(ReattachOwnSurf(top_, kTolerance, {}));
}

class MeshTop : public BlockTop {
 protected:
  static Tag MakeMesh() {
    const QK_VECTOR_t corners[] = {
        {0, 0, kSize}, {kSize, 0, kSize}, {kSize, kSize, kSize}, {0, kSize, kSize}};
    // The two triangles share the diagonal from corner 0 to corner 2, and both run anticlockwise
    // seen from above, so the mesh faces up like the top it replaces.
    const int facets[] = {0, 1, 2, 0, 2, 3};
    const QK_MESH_sf_t form{4, corners, 2, facets};
    Tag mesh = kNullTag;
    EXPECT_OK(QK_MESH_create(&form, &mesh));
    return mesh;
  }

  const Tag mesh_ = MakeMesh();
};

TEST_F(MeshTop, BorderLosesItsCurvesAndFromOneReleaseOnItsVertices) {
  const Tag edge = EdgesOf(top_).front(), curve = Ask(QK_EDGE_ask_curve, edge);
  // A corner listed twice: the first entry is loosened, and a second is taken as it is.
  const Tag corner = VerticesOf(top_).front(), corners[] = {corner, corner};
  const QK_VECTOR_t at[] = {PositionOf(corner), PositionOf(corner)};
  const double given[] = {0, 0};
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  options.edge_data = {1, &edge, &curve, nullptr, QK_edge_curves_guide};
  options.vertex_data = {2, corners, at, given};
  // Each pair holds a release and the number of vertices expected in the section: at 33.0 they are
  // still listed, from 33.1 on the section comes back empty.
  for (const auto& [version, n_vertices] :
       {std::pair(Release(33, 0), 5u), {Release(33, 1), 0u}, {kLatestVersion, 0u}}) {
    const ScopedOperation operation(version);
    EdgeSection edges;
    VertexSection vertices;
    const Tag plane = SurfOf(top_);
    // A plane in place of the mesh means no border to adjust, and the answer is false.
    EXPECT_FALSE(AdjustMeshBorderTolerances({&top_, 1}, {&plane, 1}, options, 0, edges, vertices));
    ASSERT_TRUE(AdjustMeshBorderTolerances({&top_, 1}, {&mesh_, 1}, options, 0, edges, vertices));
    EXPECT_THAT(edges.edges, testing::UnorderedElementsAreArray(EdgesOf(top_)));
    EXPECT_THAT(edges.curves, Each(kNullTag));
    EXPECT_THAT(edges.tolerances, Each(5e-8));
    // Five is the two listed entries for the one corner plus the other three corners of the
    // square.
    EXPECT_EQ(vertices.vertices.size(), n_vertices);
    if (n_vertices == 0) continue;
    EXPECT_THAT(std::vector(vertices.vertices.begin(), vertices.vertices.begin() + 2),
                Each(corner));
    EXPECT_THAT(std::vector(vertices.tolerances.begin(), vertices.tolerances.begin() + 2),
                ElementsAre(5e-8, 0));
  }
}

TEST_F(MeshTop, BorderSectionsFollowWhatTheCallerHolds) {
  const ScopedOperation operation;
  EdgeSection edges;
  VertexSection vertices;
  // The block's tag is no edge and no vertex, so it serves as a marker that can be told from
  // whatever the adjustment adds.
  edges.Add(block_, kNullTag, 1);
  vertices.Add(block_, {}, 1);
  const QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  ASSERT_TRUE(AdjustMeshBorderTolerances({&top_, 1}, {&mesh_, 1}, options, 0, edges, vertices));
  // The four border edges are appended behind the caller's entry, 1 + 4 = 5, while the vertex
  // section gains nothing at the latest release.
  EXPECT_EQ(edges.edges.size(), 1 + EdgesOf(top_).size());
  EXPECT_EQ(edges.edges.front(), block_);
  EXPECT_THAT(vertices.vertices, ElementsAre(block_));
}

TEST_F(MeshTop, CallersSectionsComeBackAsTheyWent) {
  const ScopedOperation operation(Release(33, 0));
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  ASSERT_OK(
      ReplaceSurfs({&top_, 1}, {&mesh_, 1}, {&kWith, 1}, kTolerance, options, false, true, false));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
  // The sections built for the mesh border are put in place for the kernel call only. Were they
  // left in the options, the caller would hold pointers to lists that are gone.
  EXPECT_EQ(options.edge_data.edges, nullptr);
  EXPECT_EQ(options.edge_data.curve_use, QK_edge_curves_as_given);
  EXPECT_EQ(options.vertex_data.vertices, nullptr);

  Tags mixed_edges;
  EXPECT_EQ(Classify(top_, mixed_edges), kMeshWithMixedEdges);
  EXPECT_EQ(Classify(FacesOf(block_).front(), mixed_edges), kClassicWithMixedEdges);
  // The second call adds to the list of the first: four edges around the mesh, then the one that
  // the side wall shares with it.
  EXPECT_EQ(mixed_edges.size(), 5u);
}

TEST(ReplaceSurf, KinkInAListedEdgeIsUndone) {
  const Tag sheet = MakeGridSheet(2, 1, kSize), face = FacesOf(sheet).back();
  const ScopedOperation operation;
  std::list<Tag> smooth = {EdgeNear(sheet, {kSize, kSize / 2, 0})};
  // The surface climbs 1.5e-3 over 0.3 along x, a slope of 5e-3, and passes through z = 0 at x =
  // 0.1, where the listed edge lies. The edge thus stays in place but gains a kink of 5e-3, above
  // kSmoothAngle and below ten times that angle.
  const Tag tilted = MakeSplineSurface({{{0, -kSize, -5e-4}, {0, 2 * kSize, -5e-4}},
                                        {{3 * kSize, -kSize, 1e-3}, {3 * kSize, 2 * kSize, 1e-3}}});
  const std::string before = TextOf(sheet);
  EXPECT_EQ(ReplaceSurfInBox(face, tilted, kWith, kTolerance,
                             {.smooth_edges = &smooth, .smooth_angle = kSmoothAngle}),
            kFailed);
  EXPECT_EQ(TextOf(sheet), before);
  EXPECT_OK(ReplaceSurfInBox(face, tilted, kWith, kTolerance,
                             {.smooth_edges = &smooth, .smooth_angle = 10 * kSmoothAngle}));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(ReplaceSurfs, KeptEdgesStayAndOthersThatCannotBeExactAreLetGo) {
  const Tag sheet = MakeGridSheet(3, 1, kSize);
  const ScopedOperation operation;
  const Tags faces = {FacesOf(sheet)[0], FacesOf(sheet)[1]}, surfs(2, PlaneAt(1e-5));
  const Tags kept = {EdgeNear(sheet, {kSize, kSize / 2, 0})};
  FailCalls(kKernelCall, QK_ERROR_none);
  ASSERT_OK(ReplaceSurfsKeepingEdges(faces, surfs, std::vector{kWith, kWith}, kTolerance, &kept));
  // One call does not suffice: the edge at 2 * kSize lies between the plane at 1e-5 and the
  // unreplaced square at 0. Parallel planes never meet, so that edge can only end up tolerant, as
  // checked below.
  EXPECT_EQ(CountHits(), 2);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_TRUE(IsAlive(kept.front()));
  EXPECT_GT(PrecisionOf(EdgeNear(sheet, {2 * kSize, kSize / 2, 0})), QK_EXACT_PRECISION);
}

TEST(ReplacementFallbacks, BoundaryCurvesRunWithTheirEdges) {
  const Tag sheet = SheetOn(MakeArch(0, kSize, 0.01)), face = FacesOf(sheet).front(),
            surf = MakeArch(0, kSize, 0.0101);
  const ScopedOperation operation;
  // One edge is turned round so that the directions do not all come out right by chance.
  ASSERT_OK(Edge::Reverse(EdgesOf(face).front()));
  int n_of_constant_v = 0;
  for (Tag edge : EdgesOf(face)) {
    Tag curve;
    // With u ruled out, only the two sides of constant v yield a curve and the other two edges
    // give a null tag.
    MakeBoundaryIsoCurve(face, edge, surf, {0, 0, 1, 1}, true, /*allow_u=*/false, /*allow_v=*/true,
                         curve);
    n_of_constant_v += curve != kNullTag;
    MakeBoundaryIsoCurve(face, edge, surf, {0, 0, 1, 1}, true, true, true, curve);
    QK_VECTOR_t start;
    ASSERT_OK(QK_CURVE_eval(curve, Ask(QK_CURVE_ask_interval, curve).low, 0, &start));
    // The curve must start at the first vertex of the edge, which holds for the reversed edge only
    // if the curve was turned as well.
    EXPECT_LT(VectorDistance(start, PositionOf(VerticesOf(edge).front())), kLinearResolution);
  }
  EXPECT_EQ(n_of_constant_v, 2);
}

TEST(ReplacementFallbacks, NoBoundaryCurveForAFinOfUnknownSense) {
  const Tag sheet = SheetOn(MakeArch(0, kSize, 0.01)), face = FacesOf(sheet).front(),
            surf = MakeArch(0, kSize, 0.0101);
  const ScopedOperation operation;
  FailCalls("QK_FIN_is_positive");
  for (Tag edge : EdgesOf(face)) {
    Tag curve;
    // An unknown sense gives no error, just a null curve, so a caller has to look at the curve and
    // not at the code alone.
    EXPECT_OK(MakeBoundaryIsoCurve(face, edge, surf, {0, 0, 1, 1}, true, true, true, curve));
    EXPECT_EQ(curve, kNullTag);
  }
}

TEST(ReplacementFallbacks, RefusedCurvesGiveWayToTheSidesOfTheNewSurface) {
  const Tag sheet = SheetOn(MakeLoopedSurface()), face = FacesOf(sheet).front(),
            flat = MakeArch(0, kSize, 0);
  const ScopedOperation operation;
  // The same line at height 1 is given for all four edges. It lies on neither surface, so the
  // kernel has to refuse it.
  const Tags edges = EdgesOf(face), astray(edges.size(), MakeLine({0, 0, 1}, {1, 1, 1}));
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  options.edge_data = {4, edges.data(), astray.data(), nullptr, QK_edge_curves_as_given};
  const auto replace = [&](bool allow_fallbacks) {
    return ReplaceSingleSurfChecked(face, flat, {0, 0, 1, 1}, kWith, kTolerance, options, false,
                                    allow_fallbacks, false, nullptr, 0, false);
  };
  EXPECT_EQ(replace(false), kFailed);
  ASSERT_OK(replace(true));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), kSize * kSize, 1e-9);
  // The fallback swaps in curves of its own while it runs, and the caller's pointer must be back
  // afterwards.
  EXPECT_EQ(options.edge_data.curves, astray.data());
}

TEST(ReplacementFallbacks, SidesOfTheNewSurfaceAreForFacesThatFillAFaultyOne) {
  const ScopedOperation operation;
  const Tag surf = MakeArch(0, kSize, 0.01),
            sound = FacesOf(SheetOn(MakeArch(0, kSize, 0.01))).front();
  const Tag looped = FacesOf(SheetOn(MakeLoopedSurface())).front();
  // Blames all edges of the face for having no curve, so that the answer depends only on the
  // face's old surface and the release.
  const auto retries = [&](Tag face, int version, bool& allow_u) {
    Tags blamed = EdgesOf(face);
    bool allow_v;
    return ShouldRetryWithBoundaryCurves(kFailed, {QK_local_no_edge_curve, 4, blamed.data()}, face,
                                         surf, version, allow_u, allow_v);
  };
  bool allow_u;
  EXPECT_FALSE(retries(sound, kLatestVersion, allow_u));
  // The self-crossing surface alone is not enough: at 31.1 the older behaviour holds and no retry
  // is offered.
  EXPECT_FALSE(retries(looped, Release(31, 1), allow_u));
  EXPECT_TRUE(retries(looped, kLatestVersion, allow_u));
  EXPECT_TRUE(allow_u);
}

}  // namespace
}  // namespace qmr::ToQKApi::Face
