#include <gmock/gmock.h>

#include <cmath>

#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/geom.h"
#include "core/simplify/tolerances.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

class FaceFixer : public Test {
 protected:
  // The cleaner sets the tolerance of the surface recognisers before its fixers run.
  FaceFixer() { SetSimplifyTolerance(options_.tolerance); }
  ~FaceFixer() override {
    for (QKTrackResult& track : tracks_) QK_TOPOL_track_r_f(&track);
  }

  // Runs the rounds of check and repair on the face, and gives the fixer for what it left.
  RemoveFaceErrors Fix(Tag face, Tag body, int version = kLatestVersion) {
    RemoveFaceErrors fixer(face, body, &options_, false, version, &tracks_);
    fixer.Run();
    return fixer;
  }

  ScopedOperation operation_;
  QMR_BODY_clean_o_t options_ = QMR_BODY_clean_o_default();
  std::vector<QKTrackResult> tracks_;
};

// A square sheet with a square hole.
Tag MakeFrameSheet(double outer, double inner) {
  BodyBuilder builder;
  const auto square = [&](double half, bool counter_clockwise) {
    std::vector<int> corners;
    for (const auto& [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      corners.push_back(builder.AddVertex({x * half, y * half, 0}));
    if (!counter_clockwise) std::reverse(corners.begin(), corners.end());
    return builder.Through(corners);
  };
  const auto outside = square(outer / 2, true), hole = square(inner / 2, false);
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {outside, hole});
  return builder.Build(/*solid=*/false);
}

TEST_F(FaceFixer, TurnsBackASheetWhoseSenseIsFlipped) {
  const Tag sheet = MakeFrameSheet(0.03, 0.01);
  const Tag face = FacesOf(sheet).front();
  FlipFaceSense(face);
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_bad_loops));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 8e-4, 1e-10);
}

// Turning a face over stays only when it leaves the face's loops sound: a sound face turned over
// gets loops that bound nothing, and is turned back.
TEST_F(FaceFixer, KeepsASenseFlipOnlyWhenItMendsTheLoops) {
  for (const bool flipped : {true, false}) {
    SCOPED_TRACE(flipped);
    const Tag sheet = MakeFrameSheet(0.03, 0.01);
    const Tag face = FacesOf(sheet).front();
    if (flipped) FlipFaceSense(face);
    const std::string before = TextOf(sheet);
    RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
    fixer.SetCurrentFault({QK_check_bad_loops, face, kNullTag});
    EXPECT_EQ(fixer.FlipFaceSenseErrs(kNullTag), flipped);
    EXPECT_EQ(TextOf(sheet) == before, !flipped);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  }
}

TEST_F(FaceFixer, GivesAFaceWithoutASurfaceOneFittedToItsEdges) {
  const Tag block = MakeBlock(0.01);
  const Tag face = FacesOf(block).front();
  StripGeometry(face);
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_missing_geometry));
  Fix(face, block);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-12);
}

// A corner that has lost its point gets one where its edges end.
TEST_F(FaceFixer, GivesAVertexWithoutAPointOneWhereItsEdgesEnd) {
  const Tag block = MakeBlock(0.01);
  const Tag corner = VerticesOf(block).front();
  const QK_VECTOR_t at = PositionOf(corner);
  StripGeometry(corner);
  const Tag face = FacesOf(corner).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_missing_geometry));
  Fix(face, block);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VectorDistance(PositionOf(corner), at), 0, 1e-9);
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-12);
}

TEST(FaceFaultOrder, PutsLoopFaultsBeforeTouchingFinsInTheirOwnPlaces) {
  std::vector<CheckRecord> faults = {{QK_check_fins_touch, 1, 0},
                                     {QK_check_bad_geometry, 2, 0},
                                     {QK_check_bad_loops, 3, 0},
                                     {QK_check_fins_touch, 4, 0}};
  RemoveFaceErrors::SortFaults(faults);
  std::vector<std::pair<int, Tag>> order;
  for (const CheckRecord& fault : faults) order.emplace_back(fault.state, fault.entity_1);
  EXPECT_THAT(order, ElementsAre(Pair(QK_check_bad_loops, 3), Pair(QK_check_bad_geometry, 2),
                                 Pair(QK_check_fins_touch, 1), Pair(QK_check_fins_touch, 4)));
}

// A new surface goes on in the face's own sense, turned over only where it faces the other way.
TEST_F(FaceFixer, KeepsTheSenseOfAFaceThatRunsAgainstItsSurface) {
  const Tag block = MakeBlock(0.01);
  for (Tag face : FacesOf(block)) {
    const Tag surf = Ask(QK_FACE_ask_surf, face);
    QK_PLANE_sf_t plane;
    ASSERT_EQ(QK_PLANE_ask(surf, &plane), QK_ERROR_none);
    QK_LOGICAL_t sense;
    Tag oriented;
    ASSERT_EQ(QK_FACE_ask_oriented_surf(face, &oriented, &sense), QK_ERROR_none);
    QK_PLANE_sf_t turned = plane;
    turned.frame.axis = {-plane.frame.axis.x, -plane.frame.axis.y, -plane.frame.axis.z};
    const Tag same = MakePlane(plane.frame), opposite = MakePlane(turned.frame);
    RemoveFaceErrors fixer(face, block, &options_, false, kLatestVersion, &tracks_);
    EXPECT_EQ(fixer.SenseForNewSurf(face, same), sense == QK_LOGICAL_true);
    EXPECT_EQ(fixer.SenseForNewSurf(face, opposite), sense != QK_LOGICAL_true);
  }
}

TEST_F(FaceFixer, ReplacesACircleSweptInItsOwnPlaneByThatPlane) {
  const Tag circle = MakeCircle(FrameAt({0, 0, 0}), 1);
  const QK_SWEPT_sf_t form{circle, {0, 0.5, 0}};
  Tag swept = kNullTag;
  ASSERT_EQ(QK_SWEPT_create(&form, &swept), QK_ERROR_none);
  const Tag sheet = SheetOn(swept, {0.1, 0, 1.0, 1});
  const Tag face = FacesOf(sheet).front();
  const double area = AreaOf(sheet);
  RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
  fixer.RemoveSurfaceErrs();
  EXPECT_EQ(Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)), QK_CLASS_plane);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-6);
}

// A check that the kernel cannot make finds nothing to repair: the face stays as it was, and no
// fault is left as unfixed. Once the check can be made, the same run repairs the face.
TEST_F(FaceFixer, LeavesAFaceThatCannotBeCheckedAsItWas) {
  const auto block_without_a_surface = [] {
    const Tag block = MakeBlock(0.01);
    StripGeometry(FacesOf(block).front());
    return block;
  };
  const auto circle_swept_in_its_plane = [] {
    const Tag circle = MakeCircle(FrameAt({0, 0, 0}), 1);
    const QK_SWEPT_sf_t form{circle, {0, 0.5, 0}};
    Tag swept = kNullTag;
    EXPECT_EQ(QK_SWEPT_create(&form, &swept), QK_ERROR_none);
    return SheetOn(swept, {0.1, 0, 1.0, 1});
  };
  struct Case {
    const char* check;
    void (RemoveFaceErrors::*run)();
    Tag (*make)();
  };
  for (const Case& c :
       {Case{"QK_FACE_check", &RemoveFaceErrors::Run, +block_without_a_surface},
        Case{"QK_FACE_check", &RemoveFaceErrors::RemoveFaceCheckErrs, +block_without_a_surface},
        Case{"QK_GEOM_check", &RemoveFaceErrors::RemoveSurfaceErrs, +circle_swept_in_its_plane}}) {
    SCOPED_TRACE(c.check);
    const Tag body = c.make();
    const Tag face = FacesOf(body).front();
    const std::string before = TextOf(body);
    for (const bool fails : {true, false}) {
      if (fails) FailCalls(c.check);
      RemoveFaceErrors fixer(face, body, &options_, false, kLatestVersion, &tracks_);
      (fixer.*c.run)();
      QK_DEBUG_inject_fault(nullptr);
      if (fails) {
        EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
        EXPECT_EQ(TextOf(body), before);
      } else {
        EXPECT_NE(TextOf(body), before);
      }
    }
  }
}

TEST_F(FaceFixer, BringsTheEdgesOfAFaceToItsSurfaceMovedAHairAway) {
  const Tag block = MakeBlock(0.01);
  const Tag top = FaceAt(block, {0.005, 0.005, 0.01});
  SwapSurface(top, MakePlane(FrameAt({0, 0, 0.01 + 4e-6})), true);
  ASSERT_THAT(FaultsOf(top), Contains(QK_check_edge_off_face));
  const RemoveFaceErrors fixer = Fix(top, block);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-9);
}

// A fixer works on an edge off its face once: a later such fault on the same edge, named by the
// face across it, is passed over at once, in the older behaviour as in the newer.
TEST_F(FaceFixer, WorksOnAnEdgeOffItsFaceOnlyOnce) {
  for (const int version : {kLatestVersion, Release(16, 1)}) {
    SCOPED_TRACE(version);
    const Tag block = MakeBlock(0.01);
    const Tag top = FaceAt(block, {0.005, 0.005, 0.01});
    SwapSurface(top, MakePlane(FrameAt({0, 0, 0.01 + 4e-6})), true);
    const Tag edge = EdgesOf(top).front();
    const Tags faces = FacesOf(edge);
    const Tag across = faces[0] == top ? faces[1] : faces[0];
    RemoveFaceErrors fixer(top, block, &options_, false, version, &tracks_);
    fixer.SetCurrentFault({QK_check_edge_off_face, top, edge});
    EXPECT_TRUE(fixer.RemoveEdgeOfFaceErrs());
    SwapSurface(top, MakePlane(FrameAt({0, 0, 0.01 + 8e-6})), true);
    const std::string before = TextOf(block);
    fixer.SetCurrentFault({QK_check_edge_off_face, across, edge});
    EXPECT_FALSE(fixer.RemoveEdgeOfFaceErrs());
    EXPECT_EQ(TextOf(block), before);
  }
}

TEST_F(FaceFixer, ChecksForTwiceAsManyFaultsAsTheFaceHasEdges) {
  const Tag block = MakeBlock(0.01);
  const Tag disc_face = FacesOf(MakeDisc(0.01)).front();
  for (const auto& [face, most] :
       {std::pair{FacesOf(block).front(), 8}, {disc_face, 5}, {block, 1000}}) {
    const RemoveFaceErrors fixer(face, block, &options_, false, kLatestVersion, &tracks_);
    EXPECT_EQ(fixer.check_options().max_faults, most) << face;
    EXPECT_EQ(fixer.check_options().geom, QK_check_geom_lazy);
    EXPECT_EQ(fixer.check_options().nominal, QK_check_nominal_yes);
  }
}

TEST_F(FaceFixer, LeavesTheEdgesThatThePassHasFixedAlready) {
  const Tag block = MakeBlock(0.01);
  const Tag face = FacesOf(block).front();
  EdgeFaultCache cache;
  const CheckRecord left{QK_check_vertex_off_curve, 1, 2};
  for (Tag edge : EdgesOf(face)) cache[edge] = {left};
  RemoveFaceErrors fixer(face, block, &options_, false, kLatestVersion, &tracks_);
  std::vector<Tag> learnt;
  fixer.FixEdges(cache, &learnt);
  EXPECT_EQ(cache.size(), 4u);
  for (const auto& [edge, faults] : cache) EXPECT_EQ(faults.size(), 1u);
  EXPECT_THAT(learnt, IsEmpty());
}

// What a pass learns of a face's edges is named, so that undoing the face's step can forget it.
TEST_F(FaceFixer, NamesTheEdgesThatItAddsToTheCache) {
  const Tag block = MakeBlock(0.01);
  const Tag face = FacesOf(block).front();
  const Tags across = FacesOf(EdgesOf(face).front());
  const Tag neighbour = across[0] == face ? across[1] : across[0];
  EdgeFaultCache cache;
  std::vector<Tag> first, second;
  RemoveFaceErrors(face, block, &options_, false, kLatestVersion, &tracks_).FixEdges(cache, &first);
  RemoveFaceErrors(neighbour, block, &options_, false, kLatestVersion, &tracks_)
      .FixEdges(cache, &second);
  EXPECT_THAT(first, UnorderedElementsAreArray(EdgesOf(face)));
  // The two faces share one edge, which the first pass taught already.
  EXPECT_THAT(second, SizeIs(3));
  EXPECT_EQ(cache.size(), 7u);
}

TEST_F(FaceFixer, StopsAtAFaceOutsideTheSizeBox) {
  const Tag block = MakeBlock(1, {600, 0, 0});
  const Tag face = FacesOf(block).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_outside_size_box));
  const RemoveFaceErrors fixer = Fix(face, block);
  EXPECT_THAT(fixer.unfixed_faults(), Each(Field(&CheckRecord::state, QK_check_outside_size_box)));
  // Once by the dispatch, which stops the run, and once by the run: no second round adds a third.
  EXPECT_THAT(fixer.unfixed_faults(), SizeIs(2));
}

// A plane moved this far along its normal leaves the face's edges off it, within the tolerance.
constexpr double kPlaneShift = 4e-6;

void StripPlane(Tag face) { StripGeometry(face); }

void ShiftPlane(Tag face) {
  QK_PLANE_sf_t plane;
  ASSERT_EQ(QK_PLANE_ask(Ask(QK_FACE_ask_surf, face), &plane), QK_ERROR_none);
  QK_FRAME_t frame = plane.frame;
  frame.location.x += kPlaneShift * frame.axis.x;
  frame.location.y += kPlaneShift * frame.axis.y;
  frame.location.z += kPlaneShift * frame.axis.z;
  QK_LOGICAL_t sense;
  Tag surf;
  ASSERT_EQ(QK_FACE_ask_oriented_surf(face, &surf, &sense), QK_ERROR_none);
  SwapSurface(face, MakePlane(frame), sense == QK_LOGICAL_true);
}

// On every part one planar face is damaged, and its repair keeps the shape.
TEST_F(FaceFixer, MendsAPlanarFaceOfEveryRealPart) {
  using Damage = void (*)(Tag);
  for (const auto& [name, damage] :
       {std::pair<const char*, Damage>{"lost plane", StripPlane}, {"shifted plane", ShiftPlane}}) {
    for (const std::string& model : ModelsIn("solids")) {
      SCOPED_TRACE(std::string(name) + " " + model);
      const Tag body = ReceiveModel(model);
      const Tags faces = FacesOf(body);
      const auto planar = std::ranges::find_if(faces, [](Tag face) {
        return Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)) == QK_CLASS_plane &&
               FaultsOf(face).empty();
      });
      if (planar == faces.end()) continue;
      const double volume = VolumeOf(body);
      // The shift moves the face, which may keep its new plane.
      const double allowed = 1e-4 * volume + AreaOf(*planar) * kPlaneShift;
      damage(*planar);
      ASSERT_THAT(FaultsOf(*planar), Not(IsEmpty()));
      Fix(*planar, body);
      EXPECT_THAT(FaultsOf(*planar), IsEmpty());
      EXPECT_NEAR(VolumeOf(body), volume, allowed);
    }
  }
}

// A face without faults keeps a long bridge: its two vertices belong to other edges too.
TEST_F(FaceFixer, KeepsTheLongBridgeOfASoundFace) {
  BodyBuilder builder;
  const auto at = [&](double x, double y) { return builder.AddVertex({x, y, 0}); };
  const int a = at(0, 0), b = at(0.01, 0), c = at(0.01, 0.01), d = at(0, 0.01);
  const int e = at(0.003, 0.003), f = at(0.007, 0.003), g = at(0.007, 0.007), h = at(0.003, 0.007);
  const int i = at(0.02, 0), j = at(0.02, 0.01);
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  // Round the outside, in along the bridge, round the hole and back.
  builder.AddFace(plane, true, {builder.Through({a, b, c, d, a, e, h, g, f, e})});
  builder.AddFace(plane, true, {builder.Through({b, i, j, c})});
  const Tag sheet = builder.Build(/*solid=*/false);
  const Tag bridged = FaceAt(sheet, {0.001, 0.005, 0});
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());
  const Counts counts = CountsOf(sheet);
  const double area = AreaOf(sheet);
  RemoveFaceErrors fixer(bridged, sheet, &options_, false, kLatestVersion, &tracks_);
  EXPECT_TRUE(fixer.RemoveLoopErrs());
  EXPECT_EQ(CountsOf(sheet), counts);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-12);
}

// The fin of a sheet's edge has no other fin to be rebuilt from: when its curve cannot be brought
// onto the face's new surface, the edge is not mended.
TEST_F(FaceFixer, AnswersFalseForAFinThatGotNoCurveOnTheNewSurface) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tag face = FacesOf(sheet).front();
  const Tag edge = EdgesOf(face).front();
  ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  const Tag fin = FinsOf(edge).front();
  const Tag old_curve = Ask(QK_FIN_ask_curve, fin);
  ASSERT_NE(old_curve, kNullTag);
  SwapSurface(face, MakePlane(FrameAt({0, 0, 1})), true);
  RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
  EXPECT_FALSE(fixer.RebuildFinSPCurvesErrs(face, edge));
  EXPECT_EQ(Ask(QK_FIN_ask_curve, fin), old_curve);
}

// A B-surface is cut at a knot only on the side that the face does not reach.
TEST_F(FaceFixer, TrimsAB_SurfaceOnlyWhereTheFaceDoesNotLie) {
  const auto make_surf = [] {
    return MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}},
                              {{1, 0, 0}, {1, 1, 0}},
                              {{2, 0, 0.1}, {2, 1, 0.1}},
                              {{3, 0, 0}, {3, 1, 0}}});
  };
  const Tag whole_surf = make_surf(), surf = make_surf();
  const Tag whole = FacesOf(SheetOn(whole_surf)).front();
  const Tag upper = FacesOf(SheetOn(surf, {0.6, 0, 1, 1})).front();
  RemoveFaceErrors on_whole(whole, kNullTag, &options_, false, kLatestVersion, &tracks_);
  EXPECT_EQ(on_whole.MakeTrimmedBSurf(whole_surf, true, 0.5, 1e-5), kNullTag);
  RemoveFaceErrors on_upper(upper, kNullTag, &options_, false, kLatestVersion, &tracks_);
  const Tag trimmed = on_upper.MakeTrimmedBSurf(surf, true, 0.5, 1e-5);
  ASSERT_NE(trimmed, kNullTag);
  const QK_UVBOX_t box = Ask(QK_SURF_ask_uvbox, trimmed);
  QK_VECTOR_t start;
  ASSERT_EQ(QK_SURF_eval(trimmed, {box.u_low, box.v_low}, 0, 0, QK_LOGICAL_false, &start),
            QK_ERROR_none);
  EXPECT_GT(start.x, 1.4);
}

// A fault that a fixer hands on to another stage is not reported by the face fixer, but a later
// fault of the same face that no fixer repairs still is.
TEST_F(FaceFixer, ReportsEachFaultThatNoFixerRepairsAfterOneHandedOn) {
  const Tag block = MakeBlock(0.01);
  const Tag top = FaceAt(block, {0.005, 0.005, 0.01});
  const Tag edge = EdgeNear(block, {0.005, 0, 0.01});
  StripGeometry(edge);
  SwapSurface(top, MakePlane(FrameAt({0, 0, 0.01 + 1e-3})), true);
  const std::vector<int> faults = FaultsOf(top);
  ASSERT_THAT(faults, Contains(QK_check_missing_geometry));
  ASSERT_THAT(faults, Contains(QK_check_vertex_off_face));
  const RemoveFaceErrors fixer = Fix(top, block);
  EXPECT_THAT(fixer.unfixed_faults(),
              Contains(Field(&CheckRecord::state, QK_check_vertex_off_face)));
  EXPECT_THAT(fixer.unfixed_faults(), Not(Contains(Field(&CheckRecord::entity_1, edge))));
}

// The normal on the side of the face's material, near the point.
Vector3 FaceNormalNear(Tag face, const Vector3& point) {
  Tag surf = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  EXPECT_OK(QK_FACE_ask_oriented_surf(face, &surf, &sense));
  const Vector3 normal = NormalNear(surf, point);
  return sense == QK_LOGICAL_true ? normal : -normal;
}

// A degree-one B-surface over x in [0, 2] and y in [0, 1] whose two middle u knots are closer
// than the kernel allows.
Tag MakeSurfaceWithCloseKnots() {
  std::vector<double> knots{0, 0.5, 0.5 + 5e-12, 1}, v_knots{0, 1};
  std::vector<int> multiplicities{2, 1, 1, 2}, v_multiplicities{2, 2};
  std::vector<double> vertices;
  for (const double x : {0.0, 1.0, 1 + 1e-11, 2.0})
    for (const double y : {0.0, 1.0}) vertices.insert(vertices.end(), {x, y, 0});
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = 1;
  form.n_u_vertices = 4;
  form.n_v_vertices = 2;
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  form.n_u_knots = 4;
  form.n_v_knots = 2;
  form.u_knots = knots.data();
  form.v_knots = v_knots.data();
  form.u_multiplicities = multiplicities.data();
  form.v_multiplicities = v_multiplicities.data();
  Tag surface = kNullTag;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

// Only a B-surface that the fault names twice is cut at its knot, and the session's close-knots
// setting is as it was on every way out.
TEST_F(FaceFixer, TrimsOnlyAB_SurfaceThatTheFaultNamesTwice) {
  const Tag sheet = SheetOn(MakeSurfaceWithCloseKnots(), {0.6, 0, 1, 1});
  const Tag face = FacesOf(sheet).front();
  const Tag surf = Ask(QK_FACE_ask_surf, face);
  const Tag other = MakeSurfaceWithCloseKnots(), plane = MakePlane(FrameAt({0, 0, 0}));
  const std::string before = TextOf(sheet);
  const auto trim = [&](Tag first, Tag second) {
    RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
    fixer.SetCurrentFault({QK_check_close_knots_u, first, second, {0.5, 0, 0}});
    return fixer.TrimBSurfAtFaultParam(true);
  };
  for (const QK_LOGICAL_t setting : {QK_LOGICAL_false, QK_LOGICAL_true}) {
    ASSERT_OK(QK_SESSION_set_close_knots(setting));
    for (const auto& [first, second] : {std::pair{surf, other}, {plane, plane}}) {
      EXPECT_FALSE(trim(first, second));
      EXPECT_EQ(TextOf(sheet), before);
      QK_LOGICAL_t now = !setting;
      ASSERT_OK(QK_SESSION_ask_close_knots(&now));
      EXPECT_EQ(now, setting);
    }
  }
  ASSERT_OK(QK_SESSION_set_close_knots(QK_LOGICAL_false));
  EXPECT_TRUE(trim(surf, surf));
  EXPECT_NE(Ask(QK_FACE_ask_surf, face), surf);
  QK_LOGICAL_t now = QK_LOGICAL_true;
  ASSERT_OK(QK_SESSION_ask_close_knots(&now));
  EXPECT_EQ(now, QK_LOGICAL_false);
}

// A degree-one B-surface over the unit square whose v direction is flagged closed, which its
// vertices are not.
Tag MakeSurfaceFlaggedClosed() {
  std::vector<double> knots{0, 1};
  std::vector<int> multiplicities{2, 2};
  std::vector<double> vertices{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0.1};
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = 1;
  form.n_u_vertices = form.n_v_vertices = 2;
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  form.n_u_knots = form.n_v_knots = 2;
  form.u_knots = form.v_knots = knots.data();
  form.u_multiplicities = form.v_multiplicities = multiplicities.data();
  form.is_v_closed = QK_LOGICAL_true;
  Tag surface = kNullTag;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

// A cone frustum spun about z from a straight profile, whose surface is then spun from the whole
// line through the apex, which crosses the axis.
Tag MakeSheetSpunAcrossTheAxis() {
  const QK_AXIS_t axis{{0, 0, 0}, {0, 0, 1}};
  Tag frustum = kNullTag, across = kNullTag;
  EXPECT_OK(QK_CURVE_spin(MakeBezierCurve(3, {0.003, 0, 0.003, 0.01, 0, 0.01}), &axis, &frustum));
  EXPECT_OK(QK_CURVE_spin(MakeBezierCurve(3, {-0.001, 0, -0.001, 0.01, 0, 0.01}), &axis, &across));
  const Tag sheet = SheetOn(frustum, Ask(QK_SURF_ask_uvbox, frustum));
  SwapSurface(FacesOf(sheet).front(), across, true);
  return sheet;
}

// Where the surface stands still its normal is ill defined, and a cylinder fitted to it within the
// tolerance, across a face under a millimetre wide, may lean by as much as this.
constexpr double kFittedCylinder = 5e-3;

// A cubic B-surface over a 5 degree arc of a cylinder of radius 1 cm, 1 cm long, whose normal
// points to the axis, and which stands still along its first half in v: it is degenerate there.
Tag MakeStalledInnerCylinder() {
  constexpr double kRadius = 0.01, kHalfAngle = kPi / 72;
  const double reach = 4.0 / 3 * std::tan(kHalfAngle / 2) * kRadius;
  const Vector3 start{kRadius * std::cos(kHalfAngle), kRadius * std::sin(kHalfAngle), 0};
  const Vector3 end{start.x, -start.y, 0};
  const Vector3 along_start{-std::sin(kHalfAngle), std::cos(kHalfAngle), 0};
  const Vector3 along_end{std::sin(kHalfAngle), std::cos(kHalfAngle), 0};
  // Clockwise round the axis, so that u across v points inwards.
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (const Vector3& p : {start, start - reach * along_start, end + reach * along_end, end})
    rows.push_back({{p.x, p.y, 0}, {p.x, p.y, 0}, {p.x, p.y, 0.01}});
  return MakeSplineSurface(rows, 3, 1);
}

struct AgainstItsSurface {
  const char* name;
  Tag (*make)();  // A sheet whose surface has a fault of its own.
  int state;      // That the surface's check finds.
  // How far a surface fitted in its place may turn the normal, and change the area in proportion.
  double fitted = 0;
};

void PrintTo(const AgainstItsSurface& sheet, std::ostream* out) { *out << sheet.name; }

class FaceAgainstItsSurface : public FaceFixer, public WithParamInterface<AgainstItsSurface> {};

// Whichever fixer gives the face new geometry, the face keeps the side it faces, whether it runs
// with its surface or against it.
TEST_P(FaceAgainstItsSurface, KeepsFacingTheWayItDid) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "against" : "with");
    const Tag sheet = GetParam().make();
    if (reversed) {
      ASSERT_OK(QK_BODY_reverse_orientation(sheet));
    }
    const Tag face = FacesOf(sheet).front();
    const Tag old_surf = Ask(QK_FACE_ask_surf, face);
    std::vector<CheckRecord> surface_faults;
    ASSERT_OK(ToQKApi::Geom::Check(old_surf, surface_faults, 10, false, false));
    ASSERT_THAT(surface_faults, Contains(Field(&CheckRecord::state, GetParam().state)));
    UVBox box;
    ASSERT_OK(ToQKApi::Face::FindUvBox(face, box));
    QK_VECTOR_t middle;
    ASSERT_OK(QK_SURF_eval(old_surf, {(box.low.u + box.high.u) / 2, (box.low.v + box.high.v) / 2},
                           0, 0, QK_LOGICAL_false, &middle));
    const Vector3 point{middle.x, middle.y, middle.z};
    const Vector3 facing = FaceNormalNear(face, point);
    const double area = AreaOf(sheet);

    RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
    fixer.RemoveSurfaceErrs();
    ASSERT_NE(Ask(QK_FACE_ask_surf, face), old_surf);
    EXPECT_THAT(FaceNormalNear(face, point), IsAt(facing, 1e-9 + GetParam().fitted));
    std::vector<CheckRecord> left;
    ASSERT_OK(ToQKApi::Geom::Check(Ask(QK_FACE_ask_surf, face), left, 10, false, false));
    EXPECT_THAT(left, IsEmpty());
    EXPECT_THAT(FaultsOf(sheet),
                AllOf(Not(Contains(QK_check_bad_loops)), Not(Contains(QK_check_bad_loop_layout))));
    EXPECT_NEAR(AreaOf(sheet), area, (1e-6 + GetParam().fitted) * area);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixers, FaceAgainstItsSurface,
    Values(
        AgainstItsSurface{
            "SweptInItsOwnPlane",
            [] {
              const QK_SWEPT_sf_t form{MakeCircle(FrameAt({0, 0, 0}), 1), {0, 0.5, 0}};
              Tag swept = kNullTag;
              EXPECT_OK(QK_SWEPT_create(&form, &swept));
              return SheetOn(swept, {0.1, 0, 1.0, 1});
            },
            QK_check_bad_geometry},
        // Healed into a cylinder, whose normal points away from its axis.
        AgainstItsSurface{"DegenerateInnerCylinder",
                          [] { return SheetOn(MakeStalledInnerCylinder()); }, QK_check_degenerate,
                          kFittedCylinder},
        AgainstItsSurface{"FlaggedClosed",
                          [] {
                            const Tag sheet = SheetOn(MakeSplineSurface(
                                {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.1}}}));
                            SwapSurface(FacesOf(sheet).front(), MakeSurfaceFlaggedClosed(), true);
                            return sheet;
                          },
                          QK_check_bad_geometry},
        AgainstItsSurface{"SpunAcrossTheAxis", MakeSheetSpunAcrossTheAxis,
                          QK_check_profile_meets_axis},
        AgainstItsSurface{"CloseKnotsInU",
                          [] {
                            return SheetOn(MakeSurfaceWithCloseKnots(), {0.6, 0, 1, 1});
                          },
                          QK_check_close_knots_u}),
    [](const auto& info) { return std::string(info.param.name); });

// Each replacement of the surface that is refused sends the fixer of a degenerate surface on to
// its next remedy: a cylinder fitted to the healed data, a loft of that, the kernel's own mend of
// the degenerate part. Each puts its surface on so that the face keeps facing the way it did.
TEST_F(FaceFixer, KeepsFacingTheWayItDidThroughEachRemedyForADegenerateSurface) {
  for (const int refused : {0, 2, 4}) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << refused << " refused, " << (reversed ? "against" : "with"));
      const Tag sheet = SheetOn(MakeStalledInnerCylinder());
      if (reversed) {
        ASSERT_OK(QK_BODY_reverse_orientation(sheet));
      }
      const Tag face = FacesOf(sheet).front();
      const Tag old_surf = Ask(QK_FACE_ask_surf, face);
      const Vector3 point{0.01, 0, 0.0075};
      const Vector3 facing = FaceNormalNear(face, point);
      QK_DEBUG_fault_t refuse = QK_DEBUG_fault_default();
      refuse.function = "QK_FACE_replace_surfs_3";
      refuse.n_times = refused;
      refuse.code = QK_ERROR_failed;
      if (refused > 0) QK_DEBUG_inject_fault(&refuse);
      RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
      fixer.RemoveSurfaceErrs();
      QK_DEBUG_inject_fault(nullptr);
      ASSERT_NE(Ask(QK_FACE_ask_surf, face), old_surf);
      EXPECT_THAT(FaceNormalNear(face, point), IsAt(facing, kFittedCylinder));
      EXPECT_THAT(FaultsOf(sheet), AllOf(Not(Contains(QK_check_bad_loops)),
                                         Not(Contains(QK_check_bad_loop_layout))));
    }
  }
}

// When neither a vertex nor an imprint can be put at the apex of a cone, its surface gives way to
// a spline; a failed replacement leaves the fault unrepaired.
TEST_F(FaceFixer, LeavesAnApexUnrepairedWhenTheSplineCannotReplaceTheCone) {
  const Tag cone = MakeCone(0, 1, 0.5, {1, 0, 0});
  for (const Tag loop : LoopsOf(cone)) {
    if (FinsOf(loop).empty()) {
      ASSERT_OK(QK_LOOP_euler_delete_isolated(loop));
    }
  }
  const Tags faces = FacesOf(cone);
  const Tag face = *std::ranges::find_if(faces, [](Tag face) {
    return Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)) == QK_CLASS_cone;
  });
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_missing_vertex));
  QK_DEBUG_fault_t refuse_imprint = QK_DEBUG_fault_default();
  refuse_imprint.function = "QK_FACE_imprint_point";
  refuse_imprint.n_times = -1;
  refuse_imprint.code = QK_ERROR_failed;
  refuse_imprint.callback = [](void*) { FailCalls("QK_FACE_replace_surfs_3"); };
  QK_DEBUG_inject_fault(&refuse_imprint);
  const RemoveFaceErrors fixer = Fix(face, cone);
  QK_DEBUG_inject_fault(nullptr);
  // Once as the repair fails, and once more as the fault comes back in the next round.
  EXPECT_THAT(fixer.unfixed_faults(),
              ElementsAre(Field(&CheckRecord::state, QK_check_missing_vertex),
                          Field(&CheckRecord::state, QK_check_missing_vertex)));
  EXPECT_EQ(Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)), QK_CLASS_cone);
}

// A flat bicubic patch over [-2, 1] x [-2, 1] times `size` at height `size`, its corner net point
// pulled in across its neighbours so that the patch folds over itself there. With `transposed`
// the parameters change places, and the patch faces down.
Tag MakeCornerFoldedPatch(double size, bool transposed) {
  std::vector<double> vertices;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double a = (i - 2) * size, b = (j - 2) * size;
      vertices.insert(vertices.end(), {transposed ? b : a, transposed ? a : b, size});
    }
  }
  vertices[0] = vertices[1] = -0.7 * size;  // the fold, well away from the block's top
  return MakeBicubicPatch(vertices);
}

// Where the surface crosses itself outside the face, and the face's edges are beyond repair, the
// surface is cut back to the face's part of it; the face keeps the side it faces, whether it runs
// with its surface or against it.
TEST_F(FaceFixer, CutsBackASurfaceThatCrossesItselfOutsideTheFace) {
  constexpr double kSize = 0.01;
  options_.suppress_surf_modification = QK_LOGICAL_true;
  for (const bool against : {false, true}) {
    SCOPED_TRACE(against ? "against" : "with");
    const Tag block = MakeBlock(kSize);
    const Tag top = FaceAt(block, {kSize / 2, kSize / 2, kSize});
    const Tag folded = MakeCornerFoldedPatch(kSize, against);
    SwapSurface(top, folded, !against);
    ASSERT_THAT(FaultsOf(block), ElementsAre(QK_check_self_intersecting));

    RemoveFaceErrors fixer(top, block, &options_, false, kLatestVersion, &tracks_);
    FailCallsOnceCalled("QK_ENTITY_is_surf", "QK_EDGE_ask_curve");
    fixer.RemoveFaceCheckErrs();
    QK_DEBUG_inject_fault(nullptr);

    EXPECT_NE(Ask(QK_FACE_ask_surf, top), folded);
    EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    EXPECT_THAT(FaceNormalNear(top, {kSize / 2, kSize / 2, kSize}), IsAt({0, 0, 1}, 1e-9));
    EXPECT_NEAR(VolumeOf(block), kSize * kSize * kSize, 1e-12);
  }
}

// Where no vertex can be put at the apex of a cone, the spline that takes the cone's place keeps
// the face facing the way it did, also on a cone turned inside out.
TEST_F(FaceFixer, GivesAConeFaceWithoutItsApexASplineThatFacesTheSameWay) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "against" : "with");
    const Tag cone = MakeCone(0, 1, 0.5, {1, 0, 0});
    for (const Tag loop : LoopsOf(cone)) {
      if (FinsOf(loop).empty()) {
        ASSERT_OK(QK_LOOP_euler_delete_isolated(loop));
      }
    }
    if (reversed) {
      ASSERT_OK(QK_BODY_reverse_orientation(cone));
    }
    const Tags faces = FacesOf(cone);
    const Tag face = *std::ranges::find_if(faces, [](Tag face) {
      return Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)) == QK_CLASS_cone;
    });
    ASSERT_THAT(FaultsOf(face), Contains(QK_check_missing_vertex));
    const Vector3 point{0.5, 0.25, 0};
    const Vector3 facing = FaceNormalNear(face, point);
    FailCalls("QK_FACE_imprint_point");
    Fix(face, cone);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)), QK_CLASS_bsurf);
    EXPECT_THAT(FaceNormalNear(face, point), IsAt(facing, 1e-6));
  }
}

// A square sheet cut by a slit from the middle of its top side to its centre: the two sides of the
// slit are laminar edges on one line, and where they leave the top the loop touches itself. They are
// knitted into one edge with the face on both sides, rather than the slit being given up.
TEST_F(FaceFixer, KnitsASlitWhoseSidesCoincide) {
  BodyBuilder builder;
  std::vector<int> corners;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.01, 0.0}, {0.01, 0.01}, {0.005, 0.01},
                             {0.005, 0.005}, {0.005, 0.01}, {0.0, 0.01}})
    corners.push_back(builder.AddVertex({x, y, 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {builder.Through(corners)});
  const Tag sheet = builder.Build(/*solid=*/false);
  const Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_fins_touch));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(FacesOf(fixer.body()), SizeIs(1));
  EXPECT_THAT(FaultsOf(fixer.body()), IsEmpty());
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  EXPECT_EQ(CountsOf(fixer.body()), (Counts{1, 6, 6}));
  EXPECT_NEAR(AreaOf(fixer.body()), 1e-4, 1e-12);
}

Tag FaceOnSurfaceOfClass(Tag body, int surface_class) {
  const Tags faces = FacesOf(body);
  return *std::ranges::find_if(faces, [&](Tag face) {
    return Ask(QK_ENTITY_ask_class, Ask(QK_FACE_ask_surf, face)) == surface_class;
  });
}

// The vertex of the face's loop without fins.
Tag ApexOf(Tag face) {
  const Tags loops = LoopsOf(face);
  return VerticesOf(*std::ranges::find_if(loops, [](Tag loop) { return FinsOf(loop).empty(); }))
      .front();
}

// Where the profile of a spun face begins.
Vector3 StartOfProfile(Tag face) {
  QK_SPUN_sf_t spun;
  EXPECT_OK(QK_SPUN_ask(Ask(QK_FACE_ask_surf, face), &spun));
  const QK_INTERVAL_t interval = Ask(QK_CURVE_ask_interval, spun.curve);
  QK_VECTOR_t start{};
  EXPECT_OK(QK_CURVE_eval(spun.curve, interval.low, 0, &start));
  return {start.x, start.y, start.z};
}

// A cone 1 cm high whose side is spun from a B-curve that leaves its apex along the axis, and
// whose apex vertex has been moved off the axis by `off` and on beyond the apex by 8e-8, where its
// ball of 7.5e-8 no longer reaches the surface.
Tag MakeSpunConeWithApexAside(double off) {
  constexpr double kHeight = 0.01, kRadius = 0.001;
  const Tag cone = MakeCone(0, kHeight, std::atan(kRadius / kHeight));
  const Tag side = FaceOnSurfaceOfClass(cone, QK_CLASS_cone);
  const QK_AXIS_t axis{{0, 0, 0}, {0, 0, 1}};
  Tag spun = kNullTag;
  EXPECT_OK(QK_CURVE_spin(MakeBezierCurve(3, {0, 0, 0, 0, 0, kHeight / 2, kRadius, 0, kHeight}),
                          &axis, &spun));
  SwapSurface(side, spun, false);
  EXPECT_THAT(FaultsOf(cone), IsEmpty());
  const Tag apex = ApexOf(side);
  ShiftVertex(apex, {off, 0, -8e-8});
  ForcePrecision(apex, 7e-8);
  return cone;
}

// Where the vertex is a hair off the axis, the profile is carried on past its end on the axis, here
// straight down it, by as far as the vertex is off it: the new tip lies in the vertex's ball. A
// vertex 2e-6 off is too far for the surface to follow.
TEST_F(FaceFixer, CarriesASpunProfileOnToAnApexVertexBesideTheAxis) {
  for (const auto& [off, repaired] : {std::pair{5e-8, true}, {2e-6, false}}) {
    SCOPED_TRACE(off);
    const Tag cone = MakeSpunConeWithApexAside(off);
    const Tag side = FaceOnSurfaceOfClass(cone, QK_CLASS_spun);
    const Tag old_surf = Ask(QK_FACE_ask_surf, side);
    const double volume = VolumeOf(cone);
    ASSERT_THAT(FaultsOf(side), Contains(QK_check_vertex_off_face));
    RemoveFaceErrors fixer(side, cone, &options_, false, kLatestVersion, &tracks_);
    EXPECT_EQ(fixer.RepairIfVextexDisplacedFromSpinAxis(side), repaired);
    if (!repaired) {
      EXPECT_EQ(Ask(QK_FACE_ask_surf, side), old_surf);
      continue;
    }
    EXPECT_THAT(FaultsOf(cone), IsEmpty());
    EXPECT_THAT(StartOfProfile(side), IsAt({0, 0, -off}, 1e-12));
    EXPECT_NEAR(VolumeOf(cone), volume, 1e-6 * volume);
  }
}

// The face is remade as a trimmed sheet and sewn back where it was; a body of that face alone is
// the sheet.
TEST_F(FaceFixer, ReplacesAFaceByATrimmedSheetOfItself) {
  const Tag block = MakeBlock(0.01);
  const Tag top = FaceAt(block, {0.005, 0.005, 0.01});
  RemoveFaceErrors fixer(top, block, &options_, false, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_bad_geometry, top, kNullTag});
  ASSERT_TRUE(fixer.ReplaceFaceByTrimSheetErrs());
  EXPECT_EQ(fixer.body(), block);
  EXPECT_FALSE(IsAlive(top));
  EXPECT_NE(fixer.face(), top);
  EXPECT_THAT(FacesOf(block), Contains(fixer.face()));
  EXPECT_EQ(BodyTypeOf(block), QK_BODY_type_solid);
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-12);

  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tag face = FacesOf(sheet).front();
  RemoveFaceErrors alone(face, sheet, &options_, false, kLatestVersion, &tracks_);
  alone.SetCurrentFault({QK_check_bad_geometry, face, kNullTag});
  ASSERT_TRUE(alone.ReplaceFaceByTrimSheetErrs());
  EXPECT_THAT(FacesOf(alone.body()), ElementsAre(alone.face()));
  EXPECT_THAT(FaultsOf(alone.body()), IsEmpty());
  EXPECT_NEAR(AreaOf(alone.body()), 1e-4, 1e-12);
}

// A cone spun from a straight B-curve that stops 5e-8 short of the axis, whose face has for its
// apex an isolated vertex beside the axis, where the profile carried on to the axis passes.
Tag MakeConeStoppingShortOfItsApexVertex(double apex_gap) {
  constexpr double kHeight = 0.01;
  constexpr double kShort = 5e-8;
  Tag spun = kNullTag;
  const QK_SPUN_sf_t form{MakeBezierCurve(3, {kShort, 0, 0, kHeight, 0, kHeight - kShort}),
                          {{0, 0, 0}, {0, 0, 1}}};
  EXPECT_OK(QK_SPUN_create(&form, &spun));
  const QK_VERTEX_description_t vertices[] = {{MakePoint({0, apex_gap, 0}), 0}};
  const QK_EDGE_description_t edges[] = {
      {QK_BODY_no_vertex, QK_BODY_no_vertex,
       MakeCircle(FrameAt({0, 0, kHeight - kShort}), kHeight), QK_LOGICAL_true, 0}};
  const QK_FIN_description_t ring[] = {{0, QK_LOGICAL_true, 0, QK_LOGICAL_true}};
  const QK_LOOP_description_t loops[] = {{1, ring, 0}, {0, nullptr, 0}};
  const QK_FACE_description_t faces[] = {{spun, QK_LOGICAL_true, 2, loops}};
  const QK_BODY_description_t body{QK_LOGICAL_false, 1, vertices, 1, edges, 1, faces};
  Tag sheet = kNullTag;
  EXPECT_OK(QK_BODY_create_from_description(&body, &sheet));
  return sheet;
}

// The face's loops bound no region, for the surface is open round the axis. The profile is carried
// on to the axis by as much as puts the vertex on the surface, which then closes.
TEST_F(FaceFixer, CarriesASpunProfileOnToTheAxisAtTheVertexBesideIt) {
  constexpr double kApexGap = 5e-8;
  const Tag sheet = MakeConeStoppingShortOfItsApexVertex(kApexGap);
  const Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), ElementsAre(QK_check_bad_loops));

  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  // Straight on, down the cone's own line, to its apex below the vertex.
  EXPECT_THAT(StartOfProfile(face), IsAt({0, 0, -kApexGap}, 1e-12));

  // A vertex farther off the axis than the surface could follow unnoticed is left alone.
  const Tag far_off = MakeConeStoppingShortOfItsApexVertex(2e-6);
  const Tag far_face = FacesOf(far_off).front();
  const Tag far_surf = Ask(QK_FACE_ask_surf, far_face);
  RemoveFaceErrors refusing(far_face, far_off, &options_, false, kLatestVersion, &tracks_);
  EXPECT_FALSE(refusing.RepairIfVextexDisplacedFromSpinAxis(far_face));
  EXPECT_EQ(Ask(QK_FACE_ask_surf, far_face), far_surf);
}

}  // namespace
}  // namespace qmr
