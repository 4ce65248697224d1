/*
 * Runs the direction, location and size evaluators over faces of small bodies and then puts the
 * results on the faces. A run does not touch the face itself: it records a replacement surface and
 * a state number as an attribute of the face, and the surface counts its owners.
 * ApplySimplifiedSurfaces later reads those records, replaces the surfaces it can and removes the
 * attributes. The solver tolerances are shared state outside the evaluators, so tests that use the
 * evaluators or the grouping set them first.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <optional>

#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/solver/application/simplified_surfaces.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/evaluators/evaluator_runs.h"
#include "core/solver/grouping/surface_grouping.h"
#include "core/solver/relations/relation.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The deviations built into the bodies below, from 1e-7 to 5e-5, are all smaller than this, so the
// evaluators may treat them as near.
constexpr double kTolerance = 1e-4;

Tag SurfaceOf(Tag face) {
  Tag surface = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskSurf(face, surface), 0);
  return surface;
}
// value() throws when the surface is not analytic, so this is for surfaces known to be planes or
// cylinders.
AnalyticSurface Form(Tag surface) { return AnalyticSurface::Ask(surface).value(); }

// A face without a record is expected to come back with the null surface.
struct Record {
  Tag surface = kNullTag;
  int state = -1;
};
Record RecordOf(Tag face) {
  Record record;
  bool sense = true;
  ASolverFaceSimpSurfAttrib(face).Ask(record.surface, sense, &record.state);
  return record;
}

int OwnersOf(Tag surface) {
  int owners = 0;
  // Lowering the count by 0 reads it without changing it.
  ASolverSurfGroupAttrib(surface).DecrementOwners(owners, 0);
  return owners;
}

// Whether some face or surface still carries one of the solver's attributes.
bool HasWorkingAttributes(const std::vector<Tag>& faces) {
  for (const char* name : {kSolverFaceSurfaceAttribName, kSolverSurfaceOwnersAttribName}) {
    Tag definition = kNullTag;
    QK_ATTDEF_find(name, &definition);
    // Without a definition no entity can carry the attribute, so there is nothing to look for
    // under this name.
    if (definition == kNullTag) continue;
    for (const Tag face : faces) {
      // One attribute belongs on faces and the other on surfaces; asking both entities for both
      // names finds either.
      for (const Tag owner : {face, SurfaceOf(face)}) {
        std::vector<Tag> attribs;
        ToQKApi::AskAttribs(owner, definition, attribs);
        if (!attribs.empty()) return true;
      }
    }
  }
  return false;
}

// A sheet of two bands round a shaft: the upper one's axis is 1e-6 off that of the lower, and its
// radius 1e-6 larger. The ring between them is on the lower band's cylinder, and tolerant.
struct Shaft {
  Shaft() {
    support::BodyBuilder builder;
    // A ring is a closed edge without vertices. The result is the builder's index of the edge, not
    // a tag, and precision 0 leaves the edge exact.
    const auto ring = [&](double z, double radius, double precision) {
      return builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex,
                             support::MakeCircle(support::FrameAt({10, 10, z}), radius), precision);
    };
    // The upper cylinder is up to 1e-6 + 1e-6 = 2e-6 away from the middle ring, which its
    // precision of 1e-5 covers.
    const int bottom = ring(0, 5, 0), middle = ring(10, 5, 1e-5);
    const int top = ring(20, 5.000001, 0);
    using support::BodyBuilder;
    // The middle ring is used in one sense here and in the other by the upper band, as an edge
    // between two faces of one sheet has to be.
    builder.AddFace(CreateSurface({QK_CLASS_cyl, {10, 10, 0}, {0, 0, 1}, {1, 0, 0}, 5}), true,
                    {{BodyBuilder::Use(bottom, true)}, {BodyBuilder::Use(middle, false)}});
    builder.AddFace(
        CreateSurface({QK_CLASS_cyl, {10 + 1e-6, 10, 0}, {0, 0, 1}, {1, 0, 0}, 5.000001}), true,
        {{BodyBuilder::Use(middle, true)}, {BodyBuilder::Use(top, false)}});
    body = builder.Build(false);
    const std::vector<Tag> faces = support::FacesOf(body);
    // The order in which the body lists its faces is not relied on. The exact comparison works
    // because 5 is stored as given, while the other radius is 5.000001.
    const bool in_order = Form(SurfaceOf(faces[0])).radius == 5;
    lower = faces[in_order ? 0 : 1];
    upper = faces[in_order ? 1 : 0];
  }
  Tag body, lower, upper;
};

double DistanceOfAxes(const AnalyticSurface& a, const AnalyticSurface& b) {
  // Crossing with the unit axis drops the part of the offset that runs along it. An offset of
  // (1e-6, 0, 7) from an axis along z gives 1e-6. The result is a distance between lines when the
  // axes are parallel.
  return VectorLength(VectorCross(a.location - b.location, b.axis));
}

bool RunAll(const std::vector<Tag>& faces, const std::set<Tag>& fixed, std::set<Tag>& changed) {
  // The first run that fails stops the chain, so later evaluators do not work on half-made
  // records.
  return RunNormalEvaluator(0, faces, {}, fixed, changed) &&
         RunLocationEvaluator(0, faces, {}, fixed, changed) &&
         RunScaleEvaluator(0, faces, {}, fixed, changed);
}

TEST(EvaluatorRuns, MakeTwoBandsOfAShaftCoaxialAndEqual) {
  const support::ScopedOperation operation;
  SetSolverTolerances(kTolerance, 0);
  const Shaft shaft;
  const Tag lower_surface = SurfaceOf(shaft.lower);
  std::set<Tag> changed;
  // The lower band is fixed, so the upper one has to do all the moving.
  ASSERT_TRUE(RunLocationEvaluator(0, {shaft.upper, shaft.lower}, {}, {shaft.lower}, changed));
  EXPECT_THAT(changed, ElementsAre(shaft.upper));
  EXPECT_EQ(RecordOf(shaft.upper).state, 4);
  EXPECT_LT(DistanceOfAxes(Form(RecordOf(shaft.upper).surface), Form(lower_surface)), 1e-12);
  ASSERT_TRUE(RunScaleEvaluator(0, {shaft.upper, shaft.lower}, {}, {shaft.lower}, changed));
  const Record record = RecordOf(shaft.upper);
  // The location run left 4 and the size run advances it to 6, the same step that the ChangeStates
  // test checks on its own.
  EXPECT_EQ(record.state, 6);
  // The size run replaced the surface recorded by the location run, and the new one belongs to
  // this face alone.
  EXPECT_EQ(OwnersOf(record.surface), 1);
  // The fixed bore keeps its surface.
  EXPECT_EQ(RecordOf(shaft.lower).surface, kNullTag);

  std::set<Tag> replaced, edges;
  ASSERT_TRUE(ApplySimplifiedSurfaces(0, {shaft.upper, shaft.lower}, kTolerance, kTolerance,
                                      replaced, edges, false));
  EXPECT_THAT(replaced, ElementsAre(shaft.upper));
  // These are the middle and top rings, which bound the upper band; the bottom ring is not
  // touched.
  EXPECT_EQ(edges.size(), 2u);
  // The radius is refitted to where the face lies, which moves the axis a little.
  const AnalyticSurface upper = Form(SurfaceOf(shaft.upper));
  EXPECT_EQ(upper.radius, 5);
  // The axes were 1e-6 apart at the start, so the refit must still leave them much closer than
  // before.
  EXPECT_LT(DistanceOfAxes(upper, Form(lower_surface)), 3e-7);
  EXPECT_EQ(SurfaceOf(shaft.lower), lower_surface);
  EXPECT_THAT(support::FaultsOf(shaft.body), IsEmpty());
  EXPECT_FALSE(HasWorkingAttributes({shaft.upper, shaft.lower}));
}

TEST(EvaluatorRuns, ChangeNoFixedFaceNorAnyClosedOne) {
  SetSolverTolerances(kTolerance, 0);
  std::set<Tag> changed;
  // No faces at all counts as success.
  EXPECT_TRUE(RunAll({}, {}, changed));
  const Shaft shaft;
  EXPECT_TRUE(RunAll({shaft.upper, shaft.lower}, {shaft.upper, shaft.lower}, changed));
  EXPECT_THAT(changed, IsEmpty());
  // The upper band is not fixed here and lies within tolerance of the lower one, so its recorded
  // state is all that keeps the three runs from changing it.
  for (const int state : {kSnappedState, kClosedState}) {
    ASolverFaceSimpSurfAttrib(shaft.upper).Set(SurfaceOf(shaft.upper), true, state);
    EXPECT_TRUE(RunAll({shaft.upper, shaft.lower}, {shaft.lower}, changed));
    EXPECT_THAT(changed, IsEmpty());
  }
}

TEST(EvaluatorRuns, TurnANearlyParallelPlaneAndLetGoOfWhatItHadRecorded) {
  SetSolverTolerances(kTolerance, 0);
  const Tag block = support::MakeBlock(10);
  const Tag top = support::FaceAt(block, {5, 5, 10});
  // The run has to work from the plane recorded for this face, not from the one the face lies on,
  // so it does not matter which face comes first.
  const Tag other = support::FacesOf(support::MakeBlock(1, 1, 1, {20, 0, 0})).front();
  // The other block's face is on a plane 5e-5 off being parallel to the top, recorded for it by
  // an earlier step.
  const Tag tilted = CreateSurface(
      {QK_CLASS_plane, {20, 0, 1}, VectorUnit({5e-5, 0, 1}), VectorUnit({1, 0, -5e-5})});
  int owners = 0;
  // The count is raised by hand so that the plane has one owner for the run to take away.
  ASolverSurfGroupAttrib(tilted).IncrementOwners(owners, 1);
  ASolverFaceSimpSurfAttrib(other).Set(tilted, true, kOwnSurface);
  std::set<Tag> changed;
  ASSERT_TRUE(RunNormalEvaluator(0, {top, other}, {}, {top}, changed));
  EXPECT_THAT(changed, ElementsAre(other));
  const Record record = RecordOf(other);
  // A direction change from the face's own surface gives 8.
  EXPECT_EQ(record.state, 8);
  EXPECT_LT(VectorLength(VectorCross(Form(record.surface).axis, {0, 0, 1})), 1e-15);
  // The surface recorded before has lost its only owner, and with it its life.
  EXPECT_FALSE(support::IsAlive(tilted));
}

TEST(ChangeStates, FollowTheRunsThatChangedTheFace) {
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kDirection, kOwnSurface), 8);
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kLocation, kOwnSurface), 4);
  // The number depends on what went before: a size change after 4 gives 6, but after 8 it closes
  // the face. A snapped face, or one at 12, stays as it is.
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kSize, 4), 6);
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kSize, 8), kClosedState);
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kDirection, 6), kClosedState);
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kSize, kSnappedState), kSnappedState);
  EXPECT_EQ(AdvanceChangeState(PropertyKind::kSize, 12), 12);
  // After a direction change the face is shut to the location run but may still take a new radius.
  EXPECT_FALSE(IsOpenState(PropertyKind::kLocation, 8));
  EXPECT_TRUE(IsOpenState(PropertyKind::kSize, 8));
}

// Sixty faces of one sheet, each on a plane of its own a little above or below the others.
Tag MakeUnevenGrid(std::vector<Tag>& faces) {
  const Tag grid = support::MakeGridSheet(10, 6, 1);
  faces = support::FacesOf(grid);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // The heights run from -6e-7 to 6e-7: face 1 gets -1e-7, face 2 gets 2e-7 and face 13 gets
    // -6e-7. Faces of equal height still get separate surfaces.
    const double z = (i % 2 == 0 ? 1e-7 : -1e-7) * static_cast<double>(i % 7);
    support::SwapSurface(faces[i], CreateSurface({QK_CLASS_plane, {0, 0, z}, {0, 0, 1}, {1, 0, 0}}),
                         true);
  }
  // Edges and vertices stay where they were while the planes move, so they need a precision that
  // covers the gap.
  for (const Tag edge : support::EdgesOf(grid)) support::ForcePrecision(edge, 1e-5);
  for (const Tag vertex : support::VerticesOf(grid)) support::ForcePrecision(vertex, 1e-5);
  return grid;
}

// Two cubes of one body, 4e-6 apart. The face of one towards the other may move within the
// tolerance, but not into the other, though every boundary would still be sound.
TEST(SimplifiedSurfaces, LeaveAFaceWhoseNewSurfaceWouldMakeItClash) {
  const support::ScopedOperation operation;
  // The first move, 1.5 * 4e-6 = 6e-6, is within the 1e-5 allowed but ends 2e-6 inside the other
  // cube. The second, 2e-6, stops half way.
  constexpr double kGap = 4e-6, kApplied = 1e-5;
  const Tag cubes = support::MakeBlock(1);
  QK_BODY_t other = support::MakeBlock(1, {1 + kGap, 0, 0});
  const QK_BODY_boolean_o_t unite = QK_BODY_boolean_o_default();
  QK_boolean_r_t united{};
  ASSERT_EQ(QK_BODY_boolean_2(cubes, 1, &other, &unite, nullptr, &united), QK_ERROR_none);
  QK_boolean_r_f(&united);
  ASSERT_EQ(support::FacesOf(cubes).size(), 12u);
  ASSERT_THAT(support::FaultsOf(cubes), IsEmpty());
  Tag facing = kNullTag;
  for (const Tag face : support::FacesOf(cubes)) {
    const std::optional<AnalyticSurface> form = AnalyticSurface::Ask(SurfaceOf(face));
    // The facing side of the other cube is at 1 + 4e-6, far outside 1e-12, so it cannot be taken
    // by mistake.
    if (form && std::abs(std::abs(form->axis.x) - 1) < 1e-12 &&
        std::abs(form->location.x - 1) < 1e-12)
      facing = face;
  }
  ASSERT_NE(facing, kNullTag);
  const Tag surface = SurfaceOf(facing);
  const auto move = [&](double by) {
    // Each move starts from the original surface, so the second offset is not added to the first.
    AnalyticSurface moved = Form(surface);
    moved.location.x += by;
    ASSERT_TRUE(ASolverFaceSimpSurfAttrib(facing).Set(CreateSurface(moved), true, 1));
  };

  move(1.5 * kGap);
  std::set<Tag> replaced, edges;
  // Leaving the face alone is not a failure: the call succeeds and reports nothing replaced.
  ASSERT_TRUE(ApplySimplifiedSurfaces(0, {facing}, kApplied, kApplied, replaced, edges, false));
  EXPECT_THAT(replaced, IsEmpty());
  EXPECT_EQ(SurfaceOf(facing), surface);
  EXPECT_THAT(support::FaultsOf(cubes), IsEmpty());

  // Half way across it moves.
  move(kGap / 2);
  ASSERT_TRUE(ApplySimplifiedSurfaces(0, {facing}, kApplied, kApplied, replaced, edges, false));
  EXPECT_THAT(replaced, ElementsAre(facing));
  EXPECT_NEAR(Form(SurfaceOf(facing)).location.x, 1 + kGap / 2, 1e-12);
  EXPECT_THAT(support::FaultsOf(cubes), IsEmpty());
}

TEST(SimplifiedSurfaces, PutNearlyCoplanarFacesOnOnePlane) {
  const support::ScopedOperation operation;
  SetSolverTolerances(kTolerance, 0);
  for (const int version : {0, 150000}) {
    SCOPED_TRACE(version);
    std::vector<Tag> faces;
    MakeUnevenGrid(faces);
    std::set<Tag> changed;
    // The groups are built at version 0 both times, so the loop varies the applying step alone.
    ASSERT_TRUE(BuildAnalyticSurfaceGroups(0, faces, {}, changed, nullptr, false, false));
    // One of the 60 faces supplies the plane and is not changed itself, which leaves 59.
    EXPECT_EQ(changed.size(), faces.size() - 1);
    std::set<Tag> replaced, edges{-1};
    ASSERT_TRUE(ApplySimplifiedSurfaces(version, faces, 1e-5, 1e-5, replaced, edges, false));
    EXPECT_EQ(replaced, changed);
    // The edges are added to what was there.
    EXPECT_TRUE(edges.contains(-1));
    std::set<Tag> planes;
    for (const Tag face : faces) planes.insert(SurfaceOf(face));
    // The faces must share one surface, not merely lie on equal planes.
    EXPECT_EQ(planes.size(), 1u);
    EXPECT_FALSE(HasWorkingAttributes(faces));
    // The face whose plane the others took keeps its edges as they were.
    for (const Tag face : replaced) EXPECT_THAT(support::FaultsOf(face), IsEmpty());
  }
  // Without records nothing changes.
  std::vector<Tag> faces;
  MakeUnevenGrid(faces);
  // The set starts with a face in it and must come back empty, so it is cleared on entry, unlike
  // the set of edges.
  std::set<Tag> replaced{faces[0]}, edges;
  ASSERT_TRUE(ApplySimplifiedSurfaces(0, faces, 1e-5, 1e-5, replaced, edges, false));
  EXPECT_THAT(replaced, IsEmpty());
  EXPECT_THAT(edges, IsEmpty());
}

}  // namespace
}  // namespace qmr
