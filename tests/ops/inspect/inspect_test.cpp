/*
 * Damages small bodies in known ways and checks which faults QMR_BODY_inspect reports for them, in
 * what order and under which options. Most tests go through one helper that runs the call, checks
 * what holds for every successful inspection and returns the faults, which are then often cut down
 * to state and entities so that whole lists can be compared. Tests of refused or failing calls use
 * the function directly, because the helper expects success. Failures are injected into named
 * kernel functions just before the call under test. The last test compares the blamed faces with
 * those of the kernel's own check on stored models.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "core/kernel/curve.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/core/report/parsed_report.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace support {
namespace {

using namespace testing;
using qmr::IsAt;
using qmr::JournalOf;
using Options = QMR_BODY_inspect_o_t;
using Faults = std::vector<QMR_inspect_fault_t>;
using Brief = std::tuple<QMR_inspect_state_t, Tag, Tag>;

// Every test that inspects through here also checks that the body's text is the same afterwards,
// and that the array is null exactly when the count is 0. The count starts at -1, so a call that
// wrote neither output would fail that comparison: -1 is not 0, yet the pointer is null.
Faults Inspect(Tag body, const Options& options = QMR_BODY_inspect_o_default()) {
  const std::string before = TextOf(body);
  int count = -1;
  QMR_inspect_fault_t* faults = nullptr;
  EXPECT_OK(QMR_BODY_inspect(body, &options, &count, &faults));
  EXPECT_EQ(count == 0, faults == nullptr);
  EXPECT_TRUE(TextOf(body) == before);
  return Take(count, faults);
}

// Keeps the state and the first two entities, so that a list can be matched exactly without
// spelling out positions and parameters. A fault with no second entity shows 0 there.
std::vector<Brief> Briefly(const Faults& faults) {
  std::vector<Brief> briefs;
  for (const auto& fault : faults)
    briefs.emplace_back(fault.state, fault.entity1.entity, fault.entity2.entity);
  return briefs;
}

auto HasState(QMR_inspect_state_t state) { return Field(&QMR_inspect_fault_t::state, state); }

// Works on its own copy of the options, so calls can be nested to set several fields and the
// innermost is applied first. A pointer field stores just the address, so the array behind it must
// outlive the inspection.
Options With(auto Options::*field, auto value, Options options = QMR_BODY_inspect_o_default()) {
  options.*field = value;
  return options;
}

// It crosses itself at (0.5, 3/7, 0).
Tag MakeLoopedCurve() { return MakeBezierCurve(3, {0, 0, 0, 2, 1, 0, -1, 1, 0, 1, 0, 0}); }

// The first region listed for the body takes in the other one. The tag returned is the one passed
// in, now standing for the combined body.
Tag Together(Tag body, Tag other) {
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(body).front(), other));
  return body;
}

// Checking all face pairs is the wider setting, so it must not raise false faults on sound bodies
// either.
TEST(Inspect, FindsNothingInSoundBodies) {
  for (const Tag body : {MakeBlock(0.01), MakeCylinder(1, 2), MakeSphere(1),
                         MakeFilletedBlock(1, 0.2), MakeGridSheet(3, 3, 1)})
    EXPECT_THAT(Inspect(body, With(&Options::check_fa_fa, QMR_BODY_check_fa_fa_all)), IsEmpty());
}

class MovedVertex : public Test {
 protected:
  // The shift is equal along the three axes, so the vertex leaves the line of each edge and the
  // plane of each face that meets there. A shift along one axis would leave it on the line of one
  // edge.
  MovedVertex() { ShiftVertex(vertex_, {1e-3, 1e-3, 1e-3}); }

  // The order of these members matters: the vertex is looked up on the block and the edges on the
  // vertex, all before the constructor's body moves it.
  const Tag block_ = MakeBlock(0.01);
  const Tag vertex_ = VertexNear(block_, {});
  const Tags edges_ = EdgesOf(vertex_);
};

// One fault is expected for each edge, with the edge first and the vertex second, and none for the
// faces around it. With the model check off, nothing remains.
TEST_F(MovedVertex, IsReportedOfItsEdgesAndNotAgainOfItsFaces) {
  std::vector<Brief> expected;
  for (const Tag edge : edges_) expected.emplace_back(QMR_inspect_vertex_off_curve, edge, vertex_);
  EXPECT_THAT(Briefly(Inspect(block_)), UnorderedElementsAreArray(expected));
  EXPECT_THAT(Inspect(block_, With(&Options::check_model, QMR_BODY_check_model_no)), IsEmpty());
}

// The vertex has three edges and so yields three faults. A limit of 2 cuts them to two by default,
// while version 290000 with the same limit still returns three.
TEST_F(MovedVertex, OnlyNewerReleasesKeepToTheLimit) {
  const Options two = With(&Options::max_faults, 2);
  EXPECT_THAT(Inspect(block_, two), SizeIs(2));
  EXPECT_THAT(Inspect(block_, With(&Options::qmr_version, 290000, two)), SizeIs(3));
}

TEST_F(MovedVertex, IsFoundInTheEntitiesAskedFor) {
  const Tag face = FacesOf(vertex_).front(), far_edge = EdgeNear(block_, {1, 1, 1});
  const Options one_face = With(&Options::n_faces, 1, With(&Options::faces, &face));
  EXPECT_THAT(Inspect(block_, With(&Options::n_edges, 1, With(&Options::edges, edges_.data()))),
              SizeIs(1));
  EXPECT_THAT(Inspect(block_, one_face),
              AllOf(Contains(HasState(QMR_inspect_vertex_off_face)),
                    Not(Contains(HasState(QMR_inspect_vertex_off_curve)))));
  // The far edge does not touch the moved vertex, yet naming it beside the face changes the
  // outcome: the vertex is now reported off two curves, as many as the face has edges at that
  // corner, and no longer off the face.
  EXPECT_THAT(
      Inspect(block_, With(&Options::n_edges, 1, With(&Options::edges, &far_edge, one_face))),
      AllOf(SizeIs(2), Each(HasState(QMR_inspect_vertex_off_curve))));
}

TEST(Inspect, NamesEachEntityWithoutGeometryOnce) {
  const Tag block = MakeBlock(0.01);
  const Tag edge = EdgesOf(block)[2], face = FacesOf(block)[4];
  StripGeometry(edge);
  StripGeometry(face);
  // The match is exact and ordered: the edge comes before the face, and their neighbours add no
  // faults of their own.
  EXPECT_THAT(Briefly(Inspect(block)), ElementsAre(Brief{QMR_inspect_missing_geometry, edge, 0},
                                                   Brief{QMR_inspect_missing_geometry, face, 0}));

  const Tag other = MakeBlock(0.01), tolerant = EdgesOf(other).front(),
            fin = FinsOf(tolerant).back();
  // The fin is stripped after its edge has been given a precision. The list is only searched for
  // the fin's fault, so others may stand beside it.
  ForcePrecision(tolerant, 1e-5);
  StripGeometry(fin);
  EXPECT_THAT(Briefly(Inspect(other)), Contains(Brief{QMR_inspect_missing_geometry, fin, 0}));
}

TEST(Inspect, FindsABodyInsideOut) {
  const Tag block = MakeBlock(0.01);
  ASSERT_OK(QK_BODY_reverse_orientation(block));
  EXPECT_THAT(Briefly(Inspect(block)), ElementsAre(Brief{QMR_inspect_inside_out, block, 0}));
}

// An inspection cut short by the first check of the whole body journals that it was, as an error
// of code 0, and the faults that it returns like those of any other inspection.
TEST(Inspect, JournalsTheFaultsOfAnInspectionCutShort) {
  const Tag block = WithEmptyRegion(MakeBlock(0.01));
  const qmr::Node report = JournalOf([&] { EXPECT_THAT(Inspect(block), SizeIs(1)); });

  const qmr::Node& call = report.First("QMR_BODY_inspect");
  ASSERT_THAT(call.All("ReturnedArguments"), SizeIs(1));
  EXPECT_THAT(call.First("ReturnedArguments").Outline(),
              ElementsAre("int n_faults=1", "QMR_inspect_fault_t[] faults"));
  const auto errors = call.All("Error");
  // The inspection itself succeeded, as the helper checks, so the error entry is the one sign in
  // the journal that it stopped early.
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_EQ((*errors[0])["type"], "QMR_ERROR_mild");
  EXPECT_EQ((*errors[0])["code"], "QMR_ERROR_no_errors");
}

// A call refused for its arguments is journalled once, with all that it was given, and ends in the
// error.
TEST(Inspect, JournalsARefusedCallOnceWithItsError) {
  const Tag block = MakeBlock(0.01), face = FacesOf(block).front();
  // A face passed off as an edge is what gets the call refused.
  const Options options = With(&Options::n_edges, 1, With(&Options::edges, &face));
  const qmr::Node report = JournalOf([&] {
    int count = 0;
    QMR_inspect_fault_t* faults = nullptr;
    EXPECT_EQ(QMR_BODY_inspect(block, &options, &count, &faults), QMR_ERROR_wrong_entity);
  });

  const auto calls = report.All("QMR_BODY_inspect");
  ASSERT_THAT(calls, SizeIs(1));
  EXPECT_THAT(calls[0]->All("options"), SizeIs(1));
  const auto errors = calls[0]->All("Error");
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_EQ((*errors[0])["type"], "QMR_ERROR_mild");
  EXPECT_EQ((*errors[0])["code"], "QMR_ERROR_wrong_entity");
}

// Faults that cannot be handed back for want of memory are none: the call ends in the kernel's
// error and journals empty results.
TEST(Inspect, HandsBackNothingWhenTheFaultsFindNoMemory) {
  // A body turned inside out is sure to have a fault, so the call has something to allocate memory
  // for.
  const Tag block = MakeBlock(0.01);
  ASSERT_OK(QK_BODY_reverse_orientation(block));
  const Options options = QMR_BODY_inspect_o_default();
  // Both outputs start out non-empty, so the 0 and the null found later must have been written by
  // the failing call.
  int count = 1;
  QMR_inspect_fault_t fault, *faults = &fault;
  const qmr::Node report = JournalOf([&] {
    // Armed after the block is built and cleared right after the call, so that allocations outside
    // the inspection are not hit.
    FailCalls("QK_MEMORY_alloc");
    EXPECT_EQ(QMR_BODY_inspect(block, &options, &count, &faults), QK_ERROR_failed);
    QK_DEBUG_inject_fault(nullptr);
  });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(faults, nullptr);

  const qmr::Node& call = report.First("QMR_BODY_inspect");
  ASSERT_THAT(call.All("ReturnedArguments"), SizeIs(1));
  EXPECT_THAT(call.First("ReturnedArguments").Outline(),
              ElementsAre("int n_faults=0", "QMR_inspect_fault_t[] faults"));
}

TEST(Inspect, LocatesTheCrossingOfABowTieOnBothFins) {
  // The second side runs from (3, 0) to (1, 2), on x + y = 3, and the fourth from (2, 2) to (0,
  // 0), on x = y, so they cross at (1.5, 1.5).
  const Faults faults = Inspect(MakePolygon({{0, 0, 0}, {3, 0, 0}, {1, 2, 0}, {2, 2, 0}}));
  const auto crossing =
      std::ranges::find(faults, QMR_inspect_fins_touch, &QMR_inspect_fault_t::state);
  ASSERT_NE(crossing, faults.end());
  for (const auto& place : {crossing->entity1, crossing->entity2}) {
    // The reported parameter must belong to the curve of the fin's edge: evaluating there has to
    // give the same point as the reported position.
    QK_VECTOR_t at{};
    EXPECT_OK(QK_CURVE_eval(Ask(QK_EDGE_ask_curve, Ask(QK_FIN_ask_edge, place.entity)),
                            place.param_box.u_low, 0, &at));
    EXPECT_THAT(place.position, IsAt({1.5, 1.5, 0}, 1e-7));
    EXPECT_THAT(at, IsAt({1.5, 1.5, 0}, 1e-7));
  }
}

TEST(Inspect, ReportsASharedSurfaceThatCrossesItselfOnce) {
  const QK_SWEPT_sf_t form{MakeLoopedCurve(), {0, 0, 1}};
  Tag surf, sheet;
  // The check is off while the surface is built from a looped profile, and on again before the
  // inspection, whose effect on the setting is tested at the end.
  ASSERT_OK(QK_SESSION_set_check_self_int(QK_LOGICAL_false));
  ASSERT_OK(QK_SWEPT_create(&form, &surf));
  ASSERT_OK(QK_SURF_make_sheet_body(surf, {0, 0, 1, 1}, &sheet));
  // After the split, two faces lie on one surface, so a report made per face would name the
  // surface twice.
  SplitFace(FacesOf(sheet).front(), QK_direction_v, 0.5);
  ASSERT_OK(QK_SESSION_set_check_self_int(QK_LOGICAL_true));

  const Faults faults = Inspect(sheet);
  ASSERT_THAT(Briefly(faults), Contains(Brief{QMR_inspect_self_intersecting, surf, 0}).Times(1));
  EXPECT_THAT(faults, Each(HasState(QMR_inspect_self_intersecting)));
  // Starts as false, so that true can only come from the session.
  QK_LOGICAL_t still_on = QK_LOGICAL_false;
  QK_SESSION_ask_check_self_int(&still_on);
  EXPECT_TRUE(still_on);
}

TEST(Inspect, ChecksConstructionGeometryIfAsked) {
  const Tag block = MakeBlock(0.01), curve = MakeLoopedCurve();
  ASSERT_OK(QK_PART_add_geoms(block, 1, &curve));
  EXPECT_THAT(Briefly(Inspect(block)), ElementsAre(Brief{QMR_inspect_self_intersecting, curve, 0}));
  EXPECT_THAT(Inspect(block, With(&Options::check_part_geometry, QMR_BODY_check_part_geom_no)),
              IsEmpty());
}

TEST(Inspect, PutsTheFaultsOfNominalCurvesLast) {
  const Tag block = MakeBlock(1), edge = EdgeNear(block, {0.5, 0, 0}),
            bare = EdgeNear(block, {0.5, 1, 1});
  Tag curve = MakeLoopedCurve();
  // The looped curve runs from x = 0 to x = 1, like the edge. If the edge's first vertex is at the
  // high end, the curve is reversed so that both run the same way.
  if (PositionOf(VerticesOf(edge).front()).x > 0.5) {
    ASSERT_OK(QK_CURVE_make_curve_reversed(curve, &curve));
  }
  ForcePrecision(edge, 1e-5);
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(block, QK_nominal_curves_on));
  ASSERT_OK(QK_SESSION_set_check_self_int(QK_LOGICAL_false));
  ASSERT_OK(QK_EDGE_attach_curve_nmnl(edge, curve, nullptr));
  // A second, unrelated fault is needed to show the order: the nominal curve's fault must come
  // after it.
  StripGeometry(bare);

  const std::vector<Brief> all = Briefly(Inspect(block));
  ASSERT_THAT(all, Contains(Brief{QMR_inspect_missing_geometry, bare, 0}));
  EXPECT_EQ(all.back(), Brief(QMR_inspect_self_intersecting, curve, 0));
  EXPECT_THAT(Inspect(block, With(&Options::check_nominal_geometry, QMR_BODY_check_nom_geom_no)),
              SizeIs(all.size() - 1));
}

TEST(Inspect, FindsLumpsThatClashOnlyAmongAllPairs) {
  // The blocks overlap by half a side along each axis. Three faces of one cut into the other, and
  // each crosses the two of the other's three that are not parallel to it: 3 × 2 = 6 clashes.
  const Tag body = Together(MakeBlock(1), MakeBlock(1, {0.5, 0.5, 0.5}));
  EXPECT_THAT(Inspect(body), Not(Contains(HasState(QMR_inspect_faces_clash))));
  EXPECT_THAT(Inspect(body, With(&Options::check_fa_fa, QMR_BODY_check_fa_fa_all)),
              Contains(HasState(QMR_inspect_faces_clash)).Times(6));
}

TEST(Inspect, NamesWhereAShellIsTouched) {
  // The unit block stands against the plane x = 3 of the larger one, so the two touch without
  // overlapping.
  const Tag body = Together(MakeBlock(3), MakeBlock(1, {3, 1, 1}));
  const Faults faults = Inspect(body);
  ASSERT_THAT(faults, ElementsAre(HasState(QMR_inspect_shells_meet)));
  EXPECT_THAT(ClassOf(faults[0].entity3.entity),
              AnyOf(QK_CLASS_face, QK_CLASS_edge, QK_CLASS_vertex));
}

TEST(Inspect, MakesAFaultOfACheckThatFails) {
  const Tag block = MakeBlock(0.01);
  // A block has 12 edges and 6 faces, hence 12 curves and 6 surfaces, 18 geometries. Of its 15
  // pairs of faces, 3 are opposite and 12 share an edge. Each round expects faults of its own
  // function alone, so a failure armed for one must not last into the next.
  for (const auto& [function, count] : {std::pair{"QK_GEOM_check", 18},
                                        {"QK_EDGE_check", 12},
                                        {"QK_FACE_check", 6},
                                        {"QK_FACE_check_pair", 12}}) {
    FailCalls(function);
    EXPECT_THAT(Inspect(block), AllOf(SizeIs(count), Each(HasState(QMR_inspect_check_failed))))
        << function;
  }

  FailCalls("QK_EDGE_check");
  const Options older = With(&Options::qmr_version, 310000);
  int count;
  QMR_inspect_fault_t* faults;
  EXPECT_EQ(QMR_BODY_inspect(block, &older, &count, &faults), QK_ERROR_failed);
}

// The last body check runs after the faces are found sound. When it fails, newer releases make a
// fault of the entity that the kernel's error names, and none of an error that names none; older
// ones return its code.
TEST(Inspect, MakesAFaultOfALastBodyCheckThatFails) {
  const Tag block = MakeBlock(0.01);
  // The 1 lets the earlier body check pass, so that the failure falls on the last one. Since the
  // result here is empty, it is the older release's error below that shows the failure was
  // reached.
  FailCallAfter("QK_BODY_check", 1);
  EXPECT_THAT(Inspect(block), IsEmpty());
  FailCallAfter("QK_BODY_check", 1);
  const Options older = With(&Options::qmr_version, 310000);
  int count;
  QMR_inspect_fault_t* faults;
  EXPECT_EQ(QMR_BODY_inspect(block, &older, &count, &faults), QK_ERROR_failed);
}

TEST(Inspect, RefusesBadArgumentsWithEmptyOutputs) {
  const Tag block = MakeBlock(0.01), face = FacesOf(block).front();
  Tag wire;
  ASSERT_OK(QK_CURVE_make_wire_body(MakeLine({}, {1, 0, 0}), {0, 1}, &wire));
  const Options usual = QMR_BODY_inspect_o_default();
  // The cases cover a body of the wrong kind, an entity that is no body, a null one, a wrong
  // entity in a list, a count of faces without its array, and versions out of range. A version
  // number can be refused in two ways: 5 is invalid, 200000 is unsupported.
  const std::tuple<Tag, Options, int> cases[] = {
      {wire, usual, QMR_ERROR_wrong_entity},
      {face, usual, QMR_ERROR_wrong_entity},
      {QK_ENTITY_null, usual, QMR_ERROR_wrong_entity},
      {block, With(&Options::n_edges, 1, With(&Options::edges, &face)), QMR_ERROR_wrong_entity},
      {block, With(&Options::n_faces, 1), QMR_ERROR_bad_value},
      {block, With(&Options::o_t_version, 3), QMR_ERROR_bad_value},
      {block, With(&Options::qmr_version, 5), QMR_ERROR_invalid_version},
      {block, With(&Options::qmr_version, 200000), QMR_ERROR_unsupported_version}};
  for (const auto& [body, options, code] : cases) {
    int count = 1;
    QMR_inspect_fault_t fault, *faults = &fault;
    EXPECT_EQ(QMR_BODY_inspect(body, &options, &count, &faults), code);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(faults, nullptr);
  }
}

// Adds the faces that a fault of the entity bears on.
void AddFacesAt(Tag entity, std::set<Tag>& faces) {
  // Walks towards the faces one step at a time: a surface leads to its faces, a curve to its
  // edges, a fin to its edge, and other entities to the faces around them. A fault on a fin thus
  // goes from fin to edge to that edge's faces. The recursion ends at a face, which has no users
  // to follow.
  Tags users;
  if (Ask(QK_ENTITY_is_surf, entity)) {
    users = Ask(QK_SURF_ask_faces, entity);
  } else if (std::set<Tag> edges; Ask(QK_ENTITY_is_curve, entity)) {
    qmr::ToQKApi::Curve::AskEdgeSet(entity, edges);
    users.assign(edges.begin(), edges.end());
  } else if (ClassOf(entity) == QK_CLASS_fin) {
    users = {Ask(QK_FIN_ask_edge, entity)};
  } else if (ClassOf(entity) == QK_CLASS_face) {
    faces.insert(entity);
  } else {
    users = FacesOf(entity);
  }
  for (const Tag user : users) AddFacesAt(user, faces);
}

// The lists differ, since the kernel also reports what follows from a fault, but they must blame
// the same faces.
TEST(Inspect, AgreesWithTheKernelOnTheRealModels) {
  const Options all_pairs = With(&Options::check_fa_fa, QMR_BODY_check_fa_fa_all);
  QK_BODY_check_o_t every_fault = QK_BODY_check_o_default();
  // Both checks get the same limit, so that neither list is cut shorter than the other by its
  // options.
  every_fault.max_faults = all_pairs.max_faults;
  for (const char* folder : {"solids", "splines", "faces", "suspect"}) {
    for (const std::string& model : ModelsIn(folder)) {
      for (const Tag body : ReceiveBodies(model)) {
        // Sets drop order and repetition, so several faults on one face count once. On both sides
        // just the first entity of a fault is followed.
        std::set<Tag> found, expected;
        for (const auto& fault : Inspect(body, all_pairs)) AddFacesAt(fault.entity1.entity, found);
        int count;
        QK_check_fault_t* faults;
        ASSERT_OK(QK_BODY_check(body, &every_fault, &count, &faults));
        for (const auto& fault : Take(count, faults)) AddFacesAt(fault.entity_1, expected);
        EXPECT_EQ(found, expected) << model;
      }
    }
  }
}

}  // namespace
}  // namespace support
