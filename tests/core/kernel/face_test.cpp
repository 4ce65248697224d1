/*
 * Checks the inquiries and edits on faces against small models whose counts, areas and distances
 * can be worked out by hand. The fixture keeps one operation open around each test body, and the
 * builders supply a grid sheet, a block, a cone or a single damaged face. Refusals are provoked by
 * FailCalls, a dead tag or stripped geometry, after which the tests look at the code and at what
 * became of the outputs. Edits are followed by a search for faults, and where a failed edit must
 * be undone, by a comparison of the body's text or surface.
 */
#include "core/kernel/face.h"

#include <functional>

#include "core/frame/feature_groups.h"
#include "core/kernel/edge.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "qk/blends.h"
#include "qk/face_measures.h"
#include "qk/facets.h"
#include "qk/measures.h"
#include "qk/surf.h"
#include "qk/surf_forms.h"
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
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAreArray;
using Points = std::vector<Vector3>;

constexpr double kSize = 0.1;

Tag SurfOf(Tag face) { return Ask(QK_FACE_ask_surf, face); }

class Faces : public testing::Test {
  ScopedOperation operation_;
};

TEST_F(Faces, ListsMeetEachEdgeOnceAndDifferOverADeadFace) {
  // The tag is far beyond those a small model uses, so it names nothing alive.
  const Tag sheet = MakeGridSheet(3, 1, kSize), dead = 1'000'000;
  const Tags all = FacesOf(sheet), pair = {all[0], all[1]}, broken = {all[0], dead, all[2]};
  Tags edges, loops;
  std::set<Tag> edge_set;
  EXPECT_OK(AskEdgesOfFaceList(pair, edges));
  // Two squares have four edges each and share one, 4 + 4 - 1 = 7.
  EXPECT_THAT(edges, SizeIs(7));
  EXPECT_OK(AskSharedEdgesOfFaceList(pair, edge_set));
  EXPECT_THAT(edge_set, ElementsAre(EdgeNear(sheet, {kSize, kSize / 2, 0})));
  EXPECT_OK(AskLaminarEdges(pair, edges));
  // Of the seven, the shared edge and the one towards the third square have a face on both sides,
  // which leaves 7 - 2 = 5.
  EXPECT_THAT(edges, SizeIs(5));
  EXPECT_OK(AskOuterEdgesAtVertices(pair, edge_set));
  // The outer edges are those of the third square that start at a corner of the pair without
  // belonging to it: one along each long side.
  EXPECT_THAT(edge_set, SizeIs(2));

  EXPECT_OK(AskEdgesOfFaceList(broken, edges));
  // The list form passes over the dead face and goes on, giving the 4 + 4 edges of the two outer
  // squares.
  EXPECT_THAT(edges, SizeIs(8));
  EXPECT_EQ(AskEdgeSetOfFaceList(broken, edge_set), QK_ERROR_not_an_entity);
  // The set form stops at the dead face and keeps what it had gathered, the four edges of the
  // first square.
  EXPECT_THAT(edge_set, SizeIs(4));
  EXPECT_EQ(AskLoopsOfFaceList(broken, loops), QK_ERROR_not_an_entity);
  EXPECT_THAT(loops, IsEmpty());
  EXPECT_EQ(AskLaminarEdges(broken, edges), QMR_ERROR_unsuitable_entity);
  EXPECT_EQ(AskEdges(kNullTag, edges), QMR_ERROR_unsuitable_entity);
}

TEST_F(Faces, RegionsSpreadOverRingsAndStopAtRefusedFaces) {
  const Tags drilled = FacesOf(MakeDrilledBlock(kSize, kSize / 4));
  std::set<Tag> region;
  AskNeighbourFaceSet(drilled.back(), region);
  // The wall of the hole touches just the top and the bottom, across its two rings, and is not
  // counted as its own neighbour.
  EXPECT_THAT(region, SizeIs(2));
  AskConnectedFaceSet(drilled.back(), region);
  EXPECT_THAT(region, UnorderedElementsAreArray(drilled));

  struct AllBut : Predicate {
    bool Test(Tag face) override {
      // A failed insertion would mean that the search asked about the same face twice.
      EXPECT_TRUE(tested.insert(face).second);
      return !refused.contains(face);
    }
    std::set<Tag> refused, tested;
  } middle_column;
  const Tags grid = FacesOf(MakeGridSheet(5, 2, kSize));
  // The grid is numbered row by row, so 2 and 7 are the middle column of five. They cut the sheet
  // in two, and the search from 0 reaches only 0, 1, 5 and 6.
  middle_column.refused = {grid[2], grid[7]};
  AskConnectedFacesWhere(grid[0], region, middle_column);
  EXPECT_THAT(region, ElementsAre(grid[0], grid[1], grid[5], grid[6]));
}

TEST_F(Faces, MeasuresAndContainment) {
  const Tags faces = FacesOf(MakeGridSheet(2, 1, kSize));
  double area, perimeter, distance;
  Vector3 centroid;
  Points inertia;
  ASSERT_OK(EvalMassProps(faces[0], 0.99, area, perimeter, centroid, inertia));
  EXPECT_NEAR(area, kSize * kSize, 1e-12);
  EXPECT_NEAR(perimeter, 4 * kSize, 1e-12);
  EXPECT_THAT(inertia, SizeIs(3));

  Tags topols;
  ASSERT_OK(ContainsPositions(faces[0], Points{centroid, {}, {1, 0, 0}}, topols, false));
  // The answers follow the order of the positions: the centroid lies in the face, the origin on
  // its corner vertex, and the last point outside, which gives a null tag.
  EXPECT_THAT(topols, ElementsAre(faces[0], VertexNear(faces[0], {}), kNullTag));
  // A refused call answers the kernel's own code and leaves what the caller had.
  const Tag dead = 1'000'000;
  const Tags before = topols;
  const int refused = ContainsPositions(dead, Points{centroid}, topols, false);
  EXPECT_NE(refused, QK_ERROR_none);
  EXPECT_EQ(topols, before);
  double mass, tensor[9];
  const auto options = QK_TOPOL_eval_mass_props_o_default();
  const Tag null_face = kNullTag;
  // The expected code is taken from a direct kernel call with the same null face, so the test does
  // not fix which code that is.
  EXPECT_EQ(EvalMassProps(kNullTag, 0.99, area, perimeter, centroid, inertia),
            QK_TOPOL_eval_mass_props(1, &null_face, 0.99, &options, &area, &mass, AsKernel(&centroid),
                                     tensor, &perimeter));
  ASSERT_OK(
      IntersectCurve(faces[0], MakeLine(centroid, centroid + Vector3{0, 0, 1}), {-1, 1}, topols));
  EXPECT_THAT(topols, ElementsAre(faces[0]));
  ASSERT_OK(MaxCurveDistance(faces[0], MakeLine({}, {1, 0, 0}), {0, 3 * kSize}, distance));
  // The face ends at x = 0.1 and the line at 0.3, so the farthest point is 0.2 away.
  EXPECT_NEAR(distance, 2 * kSize, 1e-9);

  UVBox box;
  ASSERT_OK(UnionUvBox(faces, box));
  EXPECT_NEAR(box.high.u - box.low.u, 2 * kSize, 1e-9);
  // The faces of a block lie on different surfaces, whose parameters cannot be joined in one box.
  EXPECT_EQ(UnionUvBox(FacesOf(MakeBlock(kSize)), box), kFailed);
}

TEST_F(Faces, RefusedInquiriesGiveTheirCodeAndTheAnswerOfAFailure) {
  const Tag block = MakeBlock(kSize), face = FacesOf(block)[0], other = FacesOf(block)[1];
  // Gives the face one tolerant edge, so that an answer of exact precision below can only come
  // from the refusal.
  ASSERT_OK(Edge::SetPrecision(EdgesOf(face)[0], 1e-4, false));
  bool flag;
  double precision;
  // Each case names the call to refuse, the inquiry, and a test of its output. The lambdas share
  // flag and precision by reference, so a case has to be checked before the next one is asked.
  const struct {
    const char* refused;
    std::function<int()> ask;
    std::function<bool()> holds;
  } cases[] = {
      // A face that cannot be asked counts as running with its surface.
      {"QK_FACE_ask_oriented_surf", [&] { return AskSenseIsPositive(face, flag); },
       [&] { return flag; }},
      // A vertex ends the search before the tolerant edge is reached.
      {"QK_VERTEX_ask_precision", [&] { return FindMaxPrecision(face, precision); },
       [&] { return precision == QK_EXACT_PRECISION; }},
      // Edges that cannot be asked are passed over, and the last one's code stands.
      {"QK_EDGE_ask_precision", [&] { return FindMaxEdgePrecision(face, precision); },
       [&] { return precision == QK_EXACT_PRECISION; }},
      {"QK_FACE_ask_body",
       [&] {
         // Set to true first, so that false afterwards proves the inquiry wrote its answer.
         flag = true;
         return AreCoincident(face, other, 1e-6, /*different_bodies_only=*/true, flag);
       },
       [&] { return !flag; }},
  };
  for (const auto& [refused, ask, holds] : cases) {
    FailCalls(refused);
    EXPECT_EQ(ask(), QK_ERROR_failed) << refused;
    EXPECT_TRUE(holds()) << refused;
    QK_DEBUG_inject_fault(nullptr);
  }
  // With the fault withdrawn the same inquiry finds the tolerant edge.
  ASSERT_OK(FindMaxEdgePrecision(face, precision));
  EXPECT_EQ(precision, 1e-4);
}

TEST_F(Faces, ReplacementDataTakesTheLooserOfEachPrecisionAndTheTolerance) {
  const Tag block = MakeDrilledBlock(kSize, kSize / 4);
  const Tag top = FaceAt(block, {kSize / 10, kSize / 10, kSize});
  const Tag side = FaceAt(block, {kSize / 2, 0, kSize / 2});
  const Tag bottom = FaceAt(block, {kSize / 10, kSize / 10, 0});
  const Tag rim = EdgeNear(top, {kSize / 2, 0, kSize});
  ForcePrecision(rim, 1e-3);

  double greatest;
  ASSERT_OK(FindMaxPrecision(bottom, greatest));
  EXPECT_EQ(greatest, QK_EXACT_PRECISION);
  ASSERT_OK(FindMaxPrecision(top, greatest));
  // Only a lower bound, since the vertices of the loosened rim may be looser than the rim itself.
  EXPECT_GE(greatest, 1e-3);
  // The bottom has no part in the rim, so this vertex alone raises its greatest precision, which
  // shows that vertices count as well as edges.
  ForcePrecision(VertexNear(bottom, {kSize, kSize, 0}), 2e-3);
  ASSERT_OK(FindMaxPrecision(bottom, greatest));
  EXPECT_DOUBLE_EQ(greatest, 2e-3);

  Tags edges, curves;
  std::vector<double> tolerances;
  ASSERT_OK(CollectReplaceEdgeData(Tags{top, side}, 1e-4, /*with_curves=*/true, edges, curves,
                                   tolerances));
  // The rim belongs to both faces but is listed once, hence the one taken off.
  EXPECT_EQ(edges.size(), EdgesOf(top).size() + EdgesOf(side).size() - 1);
  ASSERT_EQ(tolerances.size(), edges.size());
  for (size_t i = 0; i < edges.size(); ++i)
    EXPECT_DOUBLE_EQ(tolerances[i], edges[i] == rim ? 1e-3 : 1e-4) << i;
  EXPECT_THAT(curves, testing::AllOf(SizeIs(edges.size()), testing::Each(testing::Ne(kNullTag))));

  // Starts as a non-null tag so that the null answer is seen to be written. The top has a second
  // loop around the hole and so has no only loop.
  Tag loop = 1;
  EXPECT_EQ(AskOnlyLoop(top, loop), QK_ERROR_not_applicable);
  EXPECT_EQ(loop, kNullTag);
  ASSERT_OK(AskOnlyLoop(side, loop));
  EXPECT_EQ(loop, LoopsOf(side).front());
}

TEST_F(Faces, ChecksKeepToTheirStages) {
  const Tags faces = FacesOf(MakeBlock(kSize));
  // Two faces are made faulty alike, so that stopping at the first can be told from adding up over
  // all.
  FlipFaceSense(faces[1]);
  FlipFaceSense(faces[2]);
  int own, total;
  bool touch;
  EXPECT_OK(CountFaults18331(faces[1], own));
  ASSERT_GT(own, 0);
  EXPECT_OK(HasFault13804(faces[1], touch));
  EXPECT_FALSE(touch);
  EXPECT_OK(CountCheckFaultsOfFaces(faces, total, /*all=*/false));
  // Without `all` the count ends at the first face with faults; with it both flipped faces are
  // added up, giving twice the number.
  EXPECT_EQ(total, own);
  EXPECT_OK(CountCheckFaultsOfFaces(faces, total, /*all=*/true));
  EXPECT_EQ(total, 2 * own);

  bool repaired;
  EXPECT_OK(RepairIntersectingFins(faces[1], repaired));
  // The fault of a flipped face is not one of touching fins, so the repair has nothing to do and
  // says so without an error.
  EXPECT_FALSE(repaired);
}

// A sheet whose curved side leaves a corner `rise` above its straight bottom over 0.3, then dips
// back to pass 3e-9 above the bottom, so that the two fins at that corner touch.
Tag MakeTouchingCorner(double rise, double dip) {
  BodyBuilder builder;
  const int corner = builder.AddVertex({0, 0, 0}), bottom = builder.AddVertex({1, 0, 0}),
            top = builder.AddVertex({1, 0.5, 0});
  // The leading 3 is the number of coordinates per pole, and four poles make a cubic. It leaves
  // the corner towards its second pole, so the angle to the bottom is atan(rise / 0.3): a rise of
  // 0.02098 gives four degrees and 0.03153 gives six.
  builder.AddEdge(corner, top, MakeBezierCurve(3, {0, 0, 0, 0.3, rise, 0, 0.6, dip, 0, 1, 0.5, 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {builder.Through({corner, bottom, top})});
  return builder.Build(/*solid=*/false);
}

TEST_F(Faces, OnlyAHairPinIsOfferedForRepairAndAFailedOneIsUndone) {
  const auto checks_made = [] {
    QK_DEBUG_counts_t counts;
    QK_DEBUG_ask_counts(&counts);
    return counts.n_hits;
  };
  // The corner's two fins meet at four and at six degrees.
  for (const auto& [rise, dip, is_hair_pin] :
       {std::tuple{0.020978043583053125, -0.11825970453255921, true},
        {0.03153127057970294, -0.14498566316838934, false}}) {
    const Tag sheet = MakeTouchingCorner(rise, dip), face = FacesOf(sheet).front();
    bool touch;
    ASSERT_OK(HasFault13804(face, touch));
    ASSERT_TRUE(touch);
    const std::string before = TextOf(sheet);
    FailCalls("QK_FACE_check", QK_ERROR_none);
    // Starts as true so that the false expected below must have been written.
    bool repaired = true;
    EXPECT_OK(RepairIntersectingFins(face, repaired));
    // A single check means the fault was seen but no repair was tried. More than one shows that
    // the narrow corner was repaired and looked at again, while the wider one was left alone.
    EXPECT_EQ(checks_made() > 1, is_hair_pin) << "the face is checked again after a repair";
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_FALSE(repaired);
    // The attempt on the narrow corner does not succeed, so the text must be as before in both
    // cases.
    EXPECT_EQ(TextOf(sheet), before);
  }
}

TEST_F(Faces, FacetPointsLieOnTheFaceAndAvoidItsPoles) {
  const Tag ball = FacesOf(MakeSphere(kSize)).front(),
            square = FacesOf(MakeRectangle(kSize, kSize)).front();
  Points points;
  std::vector<double> us, vs;
  ASSERT_OK(FacetPointsWithParams(ball, 1e-3, points, us, vs));
  ASSERT_THAT(us, SizeIs(points.size()));
  ASSERT_GT(points.size(), 100u);
  for (size_t i = 0; i < points.size(); ++i) {
    // Ties each parameter to its own point: on a sphere about the origin the height is the radius
    // times the sine of v.
    EXPECT_NEAR(points[i].z, kSize * std::sin(vs[i]), 1e-9);
    // At a pole u has no definite value, so points there would carry meaningless parameters.
    EXPECT_LT(std::abs(points[i].z), kSize - 1e-9);
  }

  std::set<int> boundary;
  ASSERT_OK(FacetFace(square, 1e-3, 1e-3, points, &boundary, 0.25));
  EXPECT_GT(points.size(), boundary.size());
  for (int i = 0; i < Count(points); ++i) {
    // The distance to the nearest side of the square. It is zero just for points on the boundary,
    // so the comparison below catches both a missing index and a wrong one.
    const double inset =
        std::min({points[i].x, points[i].y, kSize - points[i].x, kSize - points[i].y});
    EXPECT_EQ(boundary.contains(i), inset < 1e-9);
  }
  Tag bsurf = kNullTag;
  bool fits;
  ASSERT_OK(FitBSurfToFacets(square, 1e-5, bsurf, kLatestVersion));
  EXPECT_OK(LiesOnSurf(square, bsurf, 1e-5, fits));
  EXPECT_TRUE(fits);

  StripGeometry(square);
  // A face without a surface is accepted by the faceter but yields nothing, and that has a code of
  // its own.
  EXPECT_EQ(FacetFace(square, 1e-3, 1e-3, points, nullptr, 0), QK_ERROR_no_facets);

  // A face the faceter refuses gives the kernel's own code.
  const Tag null_face = kNullTag;
  const auto options = QK_TOPOL_facet_2_o_default();
  KernelResult<QK_TOPOL_facet_2_r_t, QK_TOPOL_facet_2_r_f> refused;
  const int code = QK_TOPOL_facet_2(1, &null_face, nullptr, &options, &refused);
  ASSERT_NE(code, QK_ERROR_none);
  EXPECT_EQ(FacetFace(kNullTag, 1e-3, 1e-3, points, nullptr, 0), code);
  EXPECT_EQ(FacetPointsPlain(kNullTag, 1e-3, points), code);
}

TEST_F(Faces, BlendIsFoundAndRebuiltUnlessAListedEdgeIsKinked) {
  const Tag block = MakeFilletedBlock(kSize, kSize / 5), round = FacesOf(block)[2];
  std::vector<Tags> lists;
  std::vector<double> radii;
  ASSERT_OK(IdentifyBlends(FacesOf(block), QK_blends_chains, 1e-5, lists, &radii, nullptr,
                           QK_blends_recognise_default));
  EXPECT_THAT(lists, ElementsAre(ElementsAre(round)));
  EXPECT_THAT(radii, ElementsAre(testing::DoubleNear(kSize / 5, 1e-6)));
  std::set<Tag> unders;
  ASSERT_OK(FindBlendUnderFaceSet(round, 1e-5, unders));
  // The round is the third face listed, and the two flats it blends are its neighbours in the
  // list.
  EXPECT_THAT(unders, ElementsAre(FacesOf(block)[1], FacesOf(block)[3]));

  // Asking for a b-surface turns the change down, and the round must still be usable for the calls
  // that follow.
  EXPECT_EQ(ChangeSingleFace(round, 1e-5, nullptr, 0, /*require_bsurf=*/true), kFailed);
  const Tags edges = EdgesOf(round);
  // The list holds all edges of the round, including the ends, where it meets the end faces at a
  // sharp angle and no change within the tolerance could make it smooth.
  const std::list<Tag> with_sharp_ends(edges.begin(), edges.end());
  EXPECT_EQ(ChangeFaces({&round, 1}, 1e-5, &with_sharp_ends, 1e-3, false), QK_ERROR_not_smooth);
  EXPECT_OK(ChangeFaces({&round, 1}, 1e-5, nullptr, 0, false));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  // A refused allocation must come back as the code of the change.
  FailCalls("QK_MEMORY_alloc");
  EXPECT_EQ(ChangeFaces({&round, 1}, 1e-5, nullptr, 0, false), QK_ERROR_failed);
}

TEST_F(Faces, ChangeMendsTheBoundaryOrReportsWhyNot) {
  const Tag block = MakeBlock(kSize), top = FacesOf(block).back();
  // The corner moves by about 1.7e-6, within the tolerance of 1e-5 given to the change.
  ShiftVertex(VerticesOf(top).front(), {1e-6, 1e-6, 1e-6});
  ASSERT_OK(ChangeFace(top, 1e-5, /*make_mark=*/true));
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  const Tag sheet = MakeGridSheet(2, 1, kSize), lifted = FacesOf(sheet).front();
  // The square is lifted by 1e-3, a hundred times the tolerance, and stays parallel to its
  // neighbour. Their common edge cannot be mended, so the change is refused and the report has to
  // say why.
  SwapSurface(lifted, MakePlane(FrameAt({0, 0, 1e-3})), true);
  KernelResult<QK_REPORT_r_t, QK_REPORT_r_f> report;
  EXPECT_EQ(ChangeFace(lifted, 1e-5, true, nullptr, nullptr, &report),
            QK_ERROR_face_change_refused);
  EXPECT_GT(report.n_records, 0);
}

TEST_F(Faces, AttachingASurfaceLeavesTheSelfIntersectionCheckAsItWas) {
  ExpectSelfIntCheckSetAndPutBack([] {
    const Tag face = FacesOf(MakeGridSheet(1, 1, kSize)).front(), plane = MakePlane(FrameAt({}));
    // The face is bare before the plane is attached, so the surface found on it afterwards is the
    // attached one.
    StripGeometry(face);
    EXPECT_OK(AttachSurf(face, plane, /*sense=*/true));
    EXPECT_EQ(SurfOf(face), plane);
  });
}

TEST_F(Faces, ImprintListsTheNewFaceButNoOldNeighbour) {
  const Tag block = MakeBlock(kSize), top = FacesOf(block).back();
  // The curve floats 0.001 above the top and overshoots it by a side length at both ends, so it
  // reaches the face only by projection along the normal and cuts it right across.
  const Tag curve =
      MakeBezierCurve(3, {kSize / 2, -kSize, 1.01 * kSize, kSize / 2, 2 * kSize, 1.01 * kSize});
  Tags edges, faces;
  ASSERT_OK(ImprintCurvesByNormal(top, {&curve, 1}, 1e-6, edges, faces));
  EXPECT_THAT(edges, testing::Contains(EdgeNear(block, {kSize / 2, kSize / 2, kSize})));
  // The old face may or may not be listed beside the new one; taking it out leaves just the
  // entries the test is about.
  std::erase(faces, top);
  EXPECT_THAT(faces, ElementsAre(FacesOf(block).back()));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

// The classes of all that a record of the tracking names are asked before any of its edges is
// looked at: class inquiries refused from the first look at an edge's faces come too late to fail.
TEST_F(Faces, ImprintTellsTheClassesOfARecordBeforeLookingAtItsEdges) {
  const Tag block = MakeBlock(kSize), top = FacesOf(block).back();
  // Two spurs, from the front and from the back, which split nothing.
  constexpr double kHeight = 1.01 * kSize;
  // One spur ends at a third of the depth and the other at two thirds, so a gap stays between them
  // and the face remains whole.
  const Tag spurs[] = {
      MakeBezierCurve(3, {kSize / 2, -kSize, kHeight, kSize / 2, kSize / 3, kHeight}),
      MakeBezierCurve(3, {kSize / 2, 2 * kSize, kHeight, kSize / 2, 2 * kSize / 3, kHeight})};
  // The faces of the face's edges are asked before the imprint too.
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  // The callback arms a second fault at the moment of the imprint, so earlier class inquiries and
  // edge inquiries do not set it off.
  fault.function = "QK_FACE_imprint_cus_normal";
  fault.callback = [](void*) { FailCallsOnceCalled("QK_EDGE_ask_faces", "QK_ENTITY_ask_class"); };
  QK_DEBUG_inject_fault(&fault);
  Tags edges, faces;
  const int code = ImprintCurvesByNormal(top, spurs, 1e-6, edges, faces);
  // The code is kept and the fault withdrawn before anything is judged, since the checks below ask
  // the kernel themselves.
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_OK(code);
  EXPECT_THAT(edges, SizeIs(2));
  EXPECT_THAT(faces, IsEmpty());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST_F(Faces, ImprintOnAFaceWithoutNeighboursListsOnlyTheOtherPiece) {
  const Tag ball = MakeSphere(kSize), face = FacesOf(ball).front();
  // The circle is a thousandth wider than the ball and is brought onto it by the projection, where
  // it closes into one edge.
  const Tag equator = MakeCircle(FrameAt({0, 0, 0}), 1.001 * kSize);
  Tags edges, faces;
  ASSERT_OK(ImprintCurvesByNormal(face, {&equator, 1}, 1e-6, edges, faces));
  ASSERT_THAT(edges, SizeIs(1));
  ASSERT_THAT(FacesOf(ball), SizeIs(2));
  // Either piece may come first in the list, so the expected face is picked as the one that is not
  // the original.
  EXPECT_THAT(faces, ElementsAre(FacesOf(ball)[0] == face ? FacesOf(ball)[1] : FacesOf(ball)[0]));
  EXPECT_THAT(FaultsOf(ball), IsEmpty());
}

TEST_F(Faces, FittingASurfaceReplacesTheOldOneOrLeavesIt) {
  const Tag block = MakeBlock(kSize), top = FacesOf(block).back(), old_surf = SurfOf(top);
  FailCalls("QK_FACE_attach_surf_fitting");
  EXPECT_EQ(AttachSurfFitting(top), QK_ERROR_failed);
  EXPECT_EQ(SurfOf(top), old_surf);

  QK_DEBUG_inject_fault(nullptr);
  ASSERT_OK(AttachSurfFitting(top));
  // A successful fit deletes the surface it replaces, so a tag kept from before must not be used
  // again.
  EXPECT_FALSE(IsAlive(old_surf));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  StripGeometry(EdgesOf(top).front());
  EXPECT_EQ(AttachSurfFitting(top), QK_ERROR_missing_geometry);
}

TEST_F(Faces, RepairSplitsACreaseAndHandsOverItsTracking) {
  const auto row = [](double x, double z) {
    return std::vector<QK_VECTOR_t>{{x, 0, z}, {x, kSize, z}};
  };
  // The rows rise to 0.1 at x = 0.1 and fall again, straight in between, so the single face has a
  // sharp ridge along its middle. The repair splits it there into two.
  const Tag roof = SheetOn(MakeSplineSurface({row(0, 0), row(kSize, kSize), row(2 * kSize, 0)}));
  Tags faces;
  std::vector<QK_TOPOL_track_r_t> tracking;
  ASSERT_OK(RepairWithOptions(FacesOf(roof).front(), true, true, faces, &tracking));
  EXPECT_THAT(faces, testing::AllOf(SizeIs(2), UnorderedElementsAreArray(FacesOf(roof))));
  EXPECT_THAT(FaultsOf(roof), IsEmpty());
  ASSERT_THAT(tracking, SizeIs(1));
  // The tracking passes to the caller along with the duty to release it.
  ReleaseTrackResult(tracking.front());
}

TEST_F(Faces, MeshDefectsAreFixedFaceByFaceOrTogether) {
  // The middle vertex lies on a side of the square, so that one facet has no area.
  const auto defective = [] {
    return MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0, 0}},
                        {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4});
  };
  const Tag alone = defective(), first = defective(), second = defective();
  // Makes sure that the defect is there, or the repair below would prove nothing.
  ASSERT_THAT(FaultsOf(alone), testing::Contains(QK_check_mesh_defect_at_point));
  ASSERT_OK(FixMeshDefects(alone, 1e-8));
  ASSERT_OK(FixMeshDefectsOfFaces(std::vector{first, second}, 0));
  for (Tag face : {alone, first, second}) {
    EXPECT_THAT(FaultsOf(face), IsEmpty());
    // The three facets with an area make 0.25 + 0.5 + 0.25 = 1, and the repair must not change
    // that sum.
    EXPECT_NEAR(AreaOf(face), 1, 1e-12);
  }
}

TEST_F(Faces, DeletingMayPartOrEmptyASheet) {
  // Taking out the middle square leaves two that do not touch. With keep_together they may stay in
  // one body; without it the deletion is refused.
  EXPECT_OK(DeleteFromSheet(FacesOf(MakeGridSheet(3, 1, kSize))[1], /*keep_together=*/true, false));
  EXPECT_EQ(DeleteFromSheet(FacesOf(MakeGridSheet(3, 1, kSize))[1], /*keep_together=*/false, false),
            QK_ERROR_body_falls_apart);
  const Tag square = MakeRectangle(kSize, kSize), face = FacesOf(square).front();
  // The refusal must leave the face in place, as the next call deletes the same one.
  EXPECT_NE(DeleteFromSheet(face, true, /*allow_last_face=*/false), QK_ERROR_none);
  EXPECT_OK(DeleteFromSheet(face, true, /*allow_last_face=*/true));
  EXPECT_THAT(FacesOf(square), IsEmpty());
}

TEST_F(Faces, UnslitClosesATwoEdgeSliver) {
  const Tag block = MakeBlock(kSize), top = FacesOf(block).back();
  EXPECT_EQ(Unslit(top, 1e-4), QMR_ERROR_unsuitable_entity);
  // The middle pole stands 2e-5 off the edge, so the curve comes no farther than 1e-5 from it.
  // That makes a sliver well within the 1e-4 given to Unslit.
  const Tag bow = MakeBezierCurve(3, {0, 0, kSize, kSize / 2, 2e-5, kSize, kSize, 0, kSize});
  Tags edges, faces;
  ASSERT_OK(ImprintCurveWithResults(top, bow, {0, 1}, edges, faces));
  ASSERT_THAT(faces, SizeIs(1));
  // The imprint may leave the old tag on either piece, and the sliver is known by having two
  // edges.
  ASSERT_OK(Unslit(EdgesOf(top).size() == 2 ? top : faces.front(), 1e-4));
  // Closing the sliver must also remove the edge it brought, back to the six faces, twelve edges
  // and eight vertices of a block.
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST_F(Faces, ConeFaceOnTheWrongNappeFindsTheOther) {
  const Tag face = FacesOf(MakeCone(kSize, kSize, kPi / 4)).front();
  Tag surf;
  // The cone already fits its face, so without keep_first there is no alternative to report.
  FindAlternativeConeOrSpun(face, 1e-6, /*keep_first=*/false, kLatestVersion, surf);
  EXPECT_EQ(surf, kNullTag);

  // Without the face's orientation there is no answer: the first leaves its output alone.
  FailCalls("QK_FACE_ask_oriented_surf");
  // Holds a known tag, so that any writing to the output would show.
  Tag untouched = SurfOf(face);
  FindAlternativeCone(face, 1e-6, /*keep_first=*/true, untouched);
  EXPECT_EQ(untouched, SurfOf(face));
  FindAlternativeConeOrSpun(face, 1e-6, /*keep_first=*/true, kLatestVersion, surf);
  EXPECT_EQ(surf, kNullTag);
  QK_DEBUG_inject_fault(nullptr);

  Tag wrong_nappe;
  // On a sound face keep_first hands back a cone that does not suit it. Putting that one on the
  // face creates the damage which the next search has to undo.
  FindAlternativeCone(face, 1e-6, /*keep_first=*/true, wrong_nappe);
  SwapSurface(face, wrong_nappe, true);
  FindAlternativeCone(face, 1e-6, false, surf);
  ASSERT_NE(surf, kNullTag);
  SwapSurface(face, surf, true);
  EXPECT_THAT(FaultsOf(face), IsEmpty());
}

TEST_F(Faces, CurveDistanceIsThatOfItsFarthestPoint) {
  const Tag top = FacesOf(MakeBlock(kSize)).back();
  // Rising from a height of kSize over the face to 2 kSize over its far side.
  const Tag line = MakeLine({0, kSize / 2, 2 * kSize}, {kSize, kSize / 2, 3 * kSize});
  double distance = 0;
  // The line is measured by its length, and at 45 degrees it covers kSize along x in kSize *
  // sqrt(2). It ends at a height of 0.3, which is 0.2 above the top.
  ASSERT_OK(MaxCurveDistance(top, line, {0, kSize * std::sqrt(2.0)}, distance));
  EXPECT_NEAR(distance, 2 * kSize, 1e-9);

  FailCalls("QK_FACE_ask_surf");
  // Reset so that a value left over from the successful call cannot be mistaken for an answer.
  distance = 0;
  EXPECT_EQ(MaxCurveDistance(top, line, {0, kSize}, distance), QK_ERROR_failed);
  EXPECT_EQ(distance, 0);
  QK_DEBUG_inject_fault(nullptr);
}

TEST_F(Faces, TrimmedOutputLeadsFromEachEdgeToItsCurves) {
  const Tag face = FacesOf(MakeBlock(kSize)).back();
  Tag surf;
  bool sense;
  std::vector<Interval> intervals;
  Tags curves, fins;
  ASSERT_OK(OutputSurfTrimmed(face, surf, sense, intervals, curves, fins, /*with_mark=*/true));
  EXPECT_THAT(fins, UnorderedElementsAreArray(FinsOf(face)));
  EXPECT_THAT(curves, testing::Each(testing::Truly(IsAlive)));

  QK_SURF_trim_data_t trim{};
  std::vector<FeatureGroupRecord> records;
  ASSERT_OK(OutputSurfTrimmedGrouped(face, 1e-5, QK_trim_confine_no, sense, surf, trim, records));
  // One record leads from the face to its surface and four from its edges to their curves.
  ASSERT_THAT(records, SizeIs(5));
  EXPECT_EQ(records[0], FeatureGroupRecord::OneToOne(kKindDerived, face, QK_CLASS_face, surf));
  EXPECT_EQ(records[1], FeatureGroupRecord::OneToOne(kKindDerived, Ask(QK_FIN_ask_edge, fins[0]),
                                                     QK_CLASS_edge, trim.spcurves[0]));
  // The arrays of the trim data belong to the caller, who has to free them one by one.
  for (void* array :
       std::initializer_list<void*>{trim.spcurves, trim.intervals, trim.trim_loop, trim.trim_set})
    FreeMemory(array);

  // A failed output leaves the sense and the records as they are before any call.
  FailCalls("QK_FACE_output_surf_trimmed");
  QK_SURF_trim_data_t untouched{};
  // Set to true, with five records still in the list, so that the failed call has to clear both.
  sense = true;
  EXPECT_EQ(
      OutputSurfTrimmedGrouped(face, 1e-5, QK_trim_confine_no, sense, surf, untouched, records),
      QK_ERROR_failed);
  EXPECT_FALSE(sense);
  EXPECT_THAT(records, IsEmpty());
  QK_DEBUG_inject_fault(nullptr);
}

}  // namespace
}  // namespace qmr::ToQKApi::Face
