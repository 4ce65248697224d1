#include <gmock/gmock.h>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/cleaner/surface_fault_repair.h"
#include "core/frame/feature_groups.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/bspline.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/kernel/surf.h"
#include "core/simplify/geom_simplifier.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

QMR_BODY_clean_o_t ReportingOptions() {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.clean_report = QMR_clean_report_yes;
  return options;
}

class BodyChecks : public Test {
 protected:
  ~BodyChecks() override {
    CleanReportList().clear();
    CleanReportEntitySet().clear();
  }

  QMR_BODY_clean_o_t options_ = ReportingOptions();
  std::vector<QKTrackResult> tracks_;
  const ScopedOperation operation_;
};

TEST_F(BodyChecks, TurnAnInsideOutBlockRightWayOut) {
  const Tag block = MakeBlock(0.01);
  ASSERT_OK(QK_BODY_reverse_orientation(block));
  ASSERT_THAT(FaultsOf(block), Contains(QK_check_inside_out));
  BodyCleaner cleaner(block, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  cleaner.FinalCheck();
  EXPECT_EQ(cleaner.body(), block);
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-12);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_THAT(cleaner.faults(), IsEmpty());
  EXPECT_THAT(CleanReportList(), IsEmpty());
}

// A step that leaves a fault of a kind the body had fewer of is undone, whatever it cured besides,
// and what it was working on is named to the report; a step that only cures stays.
TEST_F(BodyChecks, UndoAStepThatLeavesAFaultOfANewKind) {
  const Tag block = MakeBlock(0.01);
  const Tag reversed = EdgesOf(block)[0], moved = VerticesOf(block)[0];
  FlipCurveSense(reversed);
  const std::string damaged = TextOf(block);
  FaultTally tally = TallyFaults(block);
  ASSERT_THAT(tally, ElementsAre(Field(&CheckRecord::state, QK_check_edge_reversed)));
  BodyCleaner cleaner(block, &options_, nullptr, nullptr, kLatestVersion, &tracks_);

  const Tag face = FacesOf(block)[0];
  EXPECT_FALSE(cleaner.RunKeepingNoNewFault(tally, face, [&] {
    FlipCurveSense(reversed);
    ShiftVertex(moved, {1e-4, 0, 0});
  }));
  EXPECT_EQ(TextOf(block), damaged);
  EXPECT_THAT(tally, ElementsAre(Field(&CheckRecord::state, QK_check_edge_reversed)));
  EXPECT_THAT(CleanReportEntitySet(), Contains(face));

  EXPECT_TRUE(cleaner.RunKeepingNoNewFault(tally, face, [&] { FlipCurveSense(reversed); }));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_THAT(tally, IsEmpty());
}

// A fault after a step is one that the body had when one before it has its state; the same defect
// under another name, as a crossing of fins parted into two lobes that touch, is new.
TEST(FaultTallies, TellANewFaultByItsState) {
  const CheckRecord touch{QK_check_fins_touch, 1, 2, {1, 1, 0}};
  const CheckRecord renamed{QK_check_laminar_edges_touch, 3, 4, {1, 1, 0}};
  const CheckRecord moved{QK_check_fins_touch, 5, 6, {3, 0, 0}};
  const struct {
    FaultTally before, after;
    bool is_new;
  } cases[] = {
      {{touch}, {}, false}, {{touch}, {moved}, false},       {{touch}, {renamed}, true},
      {{}, {touch}, true},  {{touch}, {moved, moved}, true}, {{touch, renamed}, {moved}, false},
  };
  for (const auto& [before, after, is_new] : cases) {
    EXPECT_EQ(HasNewFault(before, after), is_new) << before.size() << " " << after.size();
  }
}

// When a stage that works entity by entity makes a fault, it runs again with each entity's step
// kept or undone alone: the cure of one edge stays while the damage done at another goes.
TEST_F(BodyChecks, KeepTheStepsOfAStageThatMakeNoFault) {
  const Tag block = MakeBlock(0.01);
  const Tag reversed = EdgesOf(block)[0], moved = VerticesOf(block)[0];
  FlipCurveSense(reversed);
  FaultTally tally = TallyFaults(block);
  BodyCleaner cleaner(block, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  int runs = 0;
  cleaner.RunStage(tally, /*by_entity=*/true, [&] {
    ++runs;
    cleaner.RunEntityStep(reversed, [&] { FlipCurveSense(reversed); });
    cleaner.RunEntityStep(moved, [&] { ShiftVertex(moved, {1e-4, 0, 0}); });
  });
  EXPECT_EQ(runs, 2);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_THAT(tally, IsEmpty());
  EXPECT_THAT(CleanReportEntitySet(), ElementsAre(moved));
}

// Older releases had no repair for these; a state without one is never looked into.
TEST_F(BodyChecks, LeaveTheFaultsThatHaveNoRepairAlone) {
  const Tag block = MakeBlock(0.01);
  const std::string before = TextOf(block);
  const struct {
    int state;
    int version;
  } cases[] = {{QK_check_missing_geometry, kLatestVersion},
               {24623, Release(33, 1)},
               {24638, kLatestVersion},
               {QK_check_corrupt, Release(31, 1, 7)},
               {99999, kLatestVersion}};
  for (const auto& [state, version] : cases) {
    SCOPED_TRACE(state);
    BodyCleaner cleaner(block, &options_, nullptr, nullptr, version, &tracks_);
    cleaner.set_fault({state, block, kNullTag});
    EXPECT_FALSE(cleaner.FixBodyFault());
    EXPECT_EQ(TextOf(block), before);
  }
}

TEST_F(BodyChecks, RunTheFaultLoopOnlyForSolidsAndSheetsThatAskForIt) {
  const Tag block = MakeBlock(0.01);
  ASSERT_OK(QK_BODY_reverse_orientation(block));
  BodyCleaner quiet(block, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  quiet.FixBodyFaults();
  EXPECT_THAT(FaultsOf(block), Contains(QK_check_inside_out));

  options_.clean_fa_fa_error = QK_LOGICAL_true;
  BodyCleaner asked(block, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  asked.FixBodyFaults();
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_THAT(asked.faults(), IsEmpty());
}

// A cone face put on the far nappe of its cone is given one that it lies on, and the change is
// collected; where the new cone cannot be attached, the face keeps its surface and nothing is
// collected.
TEST_F(BodyChecks, GiveAConeFaceOffItsConeOneThatFits) {
  CurrentFeatureGroupCollector().SetFlags(FeatureGroupCollector::kGeometryChanges);
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "attach refused" : "attached");
    const Tag solid = MakeCone(1, 1, 0.5);
    const Tags faces = FacesOf(solid);
    const auto on_cone = std::ranges::find_if(
        faces, [](Tag face) { return ClassOf(Ask(QK_FACE_ask_surf, face)) == QK_CLASS_cone; });
    ASSERT_NE(on_cone, faces.end());
    const Tag face = *on_cone;
    Tag far_nappe = kNullTag;
    ASSERT_OK(ToQKApi::MakeApexCone(Ask(QK_FACE_ask_surf, face), nullptr, far_nappe));
    SwapSurface(face, far_nappe, true);
    const std::size_t collected = CurrentFeatureGroupCollector().records().size();

    BodyCleaner cleaner(solid, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
    if (refused) FailNextCall("QK_FACE_attach_surfs");
    cleaner.RepairCones(faces);

    const Tag surf = Ask(QK_FACE_ask_surf, face);
    const auto& records = CurrentFeatureGroupCollector().records();
    if (refused) {
      EXPECT_EQ(surf, far_nappe);
      EXPECT_EQ(records.size(), collected);
      continue;
    }
    EXPECT_NE(surf, far_nappe);
    EXPECT_EQ(ClassOf(surf), QK_CLASS_cone);
    bool fits = false;
    ASSERT_OK(ToQKApi::Face::LiesOnSurf(face, surf, options_.tolerance, fits));
    EXPECT_TRUE(fits);
    ASSERT_EQ(records.size(), collected + 1);
    EXPECT_EQ(records.back(),
              FeatureGroupRecord::OneToOne(kKindNewGeometry, face, QK_CLASS_face, face));
  }
}

// A face fixer's fault on a surface belongs to the first face of that surface; one on a face marks
// the face as keeping faults, which the cleaner hands to the clean report when it ends.
TEST_F(BodyChecks, TellTheFaultsOfFaceFixersToTheReport) {
  const Tag sheet = MakeGridSheet(3, 1, 1);
  const Tags faces = FacesOf(sheet);
  const Tag plane = Ask(QK_FACE_ask_surf, faces[0]);
  ASSERT_EQ(Ask(QK_FACE_ask_surf, faces[2]), plane);
  {
    BodyCleaner cleaner(sheet, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
    cleaner.ReportFaceFault({QK_check_bad_geometry, plane, kNullTag}, faces[2]);
    cleaner.ReportFaceFault({QK_check_fins_touch, faces[1], kNullTag}, faces[1]);
    EXPECT_THAT(cleaner.fault_faces(), ElementsAre(Pair(faces[1], true)));
  }
  ASSERT_THAT(CleanReportList(), SizeIs(1));
  EXPECT_EQ(CleanReportList().front().code, faces[0]);
  EXPECT_TRUE(CleanReportList().front().flag);
  EXPECT_THAT(CleanReportEntitySet(), ElementsAre(faces[1]));
}

TEST_F(BodyChecks, LeaveTheGeometryAloneWhenAskedTo) {
  const Tag sheet = SheetOn(
      MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 1}, {2, 1, 1}}}));
  const std::string before = TextOf(sheet);
  QMR_BODY_clean_o_t suppressed = options_;
  suppressed.suppress_surf_modification = QK_LOGICAL_true;
  BodyCleaner held_back(sheet, &suppressed, nullptr, nullptr, kLatestVersion, &tracks_);
  held_back.CheckGeometry(FacesOf(sheet), EdgesOf(sheet));
  EXPECT_EQ(TextOf(sheet), before);
  QMR_BODY_clean_o_t neither = options_;
  neither.remove_discontinuity = neither.remove_self_intersections = QK_LOGICAL_false;
  BodyCleaner cleaner(sheet, &neither, nullptr, nullptr, kLatestVersion, &tracks_);
  cleaner.CheckGeometry(FacesOf(sheet), EdgesOf(sheet));
  EXPECT_EQ(TextOf(sheet), before);
}

// Blends are found and made to the options' own tolerance, faces are replaced to the working one.
TEST(CleanSimplifierSettings, TakeBothTolerancesFromTheSimplificationOptions) {
  QMR_BODY_simplify_geom_o_t o = QMR_BODY_simplify_geom_o_default();
  o.tolerance = 2e-5;
  o.use_repair_tolerance = QK_LOGICAL_true;
  o.repair_tolerance = 3e-4;
  QIM_GeomSimplifier simplifier(kLatestVersion);
  WriteCleanSimplifierSettings(simplifier, o, /*rational=*/false);
  EXPECT_EQ(simplifier.blend_tolerance, 2e-5);
  EXPECT_EQ(simplifier.face_tolerance, 3e-4);
}

// Asked to simplify without options of its own, the cleaner works with its defaults and takes them
// away again when it ends, leaving the options as they came; options the caller gave stay.
TEST_F(BodyChecks, SimplifyWithTheDefaultsOnlyWhileCleaning) {
  const Tag block = MakeBlock(0.01);
  QIM_GeomSimplifier simplifier(kLatestVersion);
  options_.simplify = QK_LOGICAL_true;
  {
    const BodyCleaner cleaner(block, &options_, &simplifier, nullptr, kLatestVersion, &tracks_);
    const QMR_BODY_simplify_geom_o_t* defaults = options_.simplify_geometry_options;
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->o_t_version, 7);
    EXPECT_EQ(defaults->simplify_bgeometry, QK_LOGICAL_false);
    EXPECT_EQ(defaults->simplify_rational_bgeometry, QK_LOGICAL_true);
    EXPECT_EQ(defaults->tolerance, 1e-6);
    EXPECT_EQ(defaults->simplify_to_blends, QMR_BODY_simplify_to_blends_no);
  }
  EXPECT_EQ(options_.simplify_geometry_options, nullptr);

  QMR_BODY_simplify_geom_o_t given = QMR_BODY_simplify_geom_o_default();
  options_.simplify_geometry_options = &given;
  { const BodyCleaner cleaner(block, &options_, &simplifier, nullptr, kLatestVersion, &tracks_); }
  EXPECT_EQ(options_.simplify_geometry_options, &given);
}

// An edge that the report pass finds sound loses the records that name it, by either tag; without
// a clean report the list is left as it is.
TEST_F(BodyChecks, ForgetTheRecordsOfAnEdgeFoundSound) {
  for (const bool reporting : {true, false}) {
    SCOPED_TRACE(reporting ? "reporting" : "not reporting");
    const Tag block = MakeBlock(0.01);
    const Tags edges = EdgesOf(block);
    const Tag sound = edges[0], other = edges[1];
    CleanReportList() = {{false, {QK_check_missing_geometry, sound, kNullTag}, kNullTag},
                         {false, {QK_check_missing_geometry, other, sound}, kNullTag},
                         {false, {QK_check_missing_geometry, other, kNullTag}, kNullTag}};
    options_.clean_report = reporting ? QMR_clean_report_yes : QMR_clean_report_no;
    BodyCleaner cleaner(block, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
    cleaner.FixEdgesForReport({&sound, 1});
    EXPECT_EQ(CleanReportList().size(), reporting ? 1u : 3u);
    EXPECT_EQ(CleanReportList().back().fault.entity_1, other);
    CleanReportEntitySet().clear();
  }
}

// A facet without area is a defect of the mesh, which the kernel's mesh repair takes out.
TEST_F(BodyChecks, RepairTheDefectsOfMeshFaces) {
  const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {0, 1, 2, 0, 1, 3});
  const Tag sheet = Ask(QK_FACE_ask_body, face);
  ASSERT_THAT(FaultsOf(sheet), Contains(QK_check_mesh_defect_at_point));
  const std::string before = TextOf(sheet);
  BodyCleaner old(sheet, &options_, nullptr, nullptr, Release(34, 0), &tracks_);
  old.RepairMeshFaces();
  EXPECT_EQ(TextOf(sheet), before);

  BodyCleaner cleaner(sheet, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  cleaner.RepairMeshFaces();
  EXPECT_THAT(FaultsOf(sheet), Not(Contains(QK_check_mesh_defect_at_point)));
  EXPECT_NEAR(AreaOf(sheet), 0.5, 1e-12);
}

// The heal gives the face a new surface; the curves of its fins lay on the old one, so each
// tolerant edge keeps its shape as a nominal curve, from which the edge fixers remake them.
TEST_F(BodyChecks, HealACreasedSurfaceAndKeepTheEdgesOnNominalCurves) {
  const Tag creased =
      MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 1}, {2, 1, 1}}});
  const Tag sheet = SheetOn(creased);
  for (const Tag edge : EdgesOf(sheet)) ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(sheet, QK_nominal_curves_on));
  const double area = AreaOf(sheet);
  BodyCleaner cleaner(sheet, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  cleaner.CheckGeometry(FacesOf(sheet), EdgesOf(sheet));

  EXPECT_NE(Ask(QK_FACE_ask_surf, FacesOf(sheet)[0]), creased);
  for (const Tag edge : EdgesOf(sheet)) {
    Tag nominal = kNullTag;
    EXPECT_OK(ToQKApi::Edge::AskNmnlCurve(edge, nominal));
    EXPECT_NE(nominal, kNullTag);
  }
  for (const Tag fin : FinsOf(sheet)) EXPECT_EQ(Ask(QK_FIN_ask_curve, fin), kNullTag);
  EXPECT_THAT(FaultsOf(sheet), Each(QK_check_missing_geometry));
  EXPECT_NEAR(AreaOf(sheet), area, 1e-9);
  EXPECT_THAT(CleanReportList(), IsEmpty());
}

// Older releases make the nominal curves from the fins on the face alone. The walk over the edges
// stops at the first query that fails, and the edges after it are left as they were.
TEST_F(BodyChecks, KeepTheEdgesOnNominalCurvesAsOlderReleasesDid) {
  const auto heal = [&](bool failing) {
    const Tag sheet = SheetOn(MakeSplineSurface(
        {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 1}, {2, 1, 1}}}));
    for (const Tag edge : EdgesOf(sheet)) EXPECT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
    EXPECT_OK(QK_BODY_set_curve_nmnl_state(sheet, QK_nominal_curves_on));
    if (failing) FailCallsOnceCalled("QK_EDGE_ask_geometry_nmnl", "QK_EDGE_ask_fins");
    BodyCleaner cleaner(sheet, &options_, nullptr, nullptr, Release(34, 0, 3), &tracks_);
    cleaner.CheckGeometry(FacesOf(sheet), EdgesOf(sheet));
    QK_DEBUG_inject_fault(nullptr);
    int nominal_edges = 0;
    for (const Tag edge : EdgesOf(sheet)) {
      Tag nominal = kNullTag;
      EXPECT_OK(ToQKApi::Edge::AskNmnlCurve(edge, nominal));
      nominal_edges += nominal != kNullTag;
    }
    return nominal_edges;
  };
  EXPECT_EQ(heal(false), 4);
  EXPECT_EQ(heal(true), 0);
}

// A nominal curve that stalls at its start is healed, when the clean asks for it, and the edge
// takes the healed curve in its place.
TEST_F(BodyChecks, HealTheFaultyNominalCurveOfAnEdge) {
  const auto heal = [&](int nominal_geometry) {
    const double side = 0.01;
    const Tag sheet = MakePolygon({{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}});
    const Tag edge = EdgeNear(sheet, {side / 2, 0, 0});
    EXPECT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
    const Tag stalling = MakeSpline(2, {0, 1}, {{0, 0, 0}, {0, 0, 0}, {side, 0, 0}});
    EXPECT_OK(ToQKApi::Edge::AttachNmnlCurve(edge, stalling, true));
    EXPECT_OK(QK_BODY_set_curve_nmnl_state(sheet, QK_nominal_curves_on));
    EXPECT_THAT(FaultsOf(sheet), ElementsAre(QK_check_degenerate));
    QMR_BODY_clean_o_t options = options_;
    options.clean_nmnl_geom = nominal_geometry;
    BodyCleaner cleaner(sheet, &options, nullptr, nullptr, kLatestVersion, &tracks_);
    cleaner.HealNominalCurves(EdgesOf(sheet));
    EXPECT_THAT(EdgesOf(sheet), SizeIs(4));
    return std::pair(Ask(QK_EDGE_ask_curve_nmnl, edge) != stalling, FaultsOf(sheet).empty());
  };
  EXPECT_EQ(heal(QMR_BODY_clean_nmnl_geom_no), std::pair(false, false));
  EXPECT_EQ(heal(QMR_BODY_clean_nmnl_geom_yes), std::pair(true, true));
}

// Pieces that meet at a single vertex go into regions of their own.
TEST_F(BodyChecks, PartABodyThatIsNotManifold) {
  const Tag body = MakeTetrahedraMeetingAtAVertex();
  ASSERT_THAT(FaultsOf(body), Contains(QK_check_corrupt));
  BodyCleaner cleaner(body, &options_, nullptr, nullptr, kLatestVersion, &tracks_);
  cleaner.set_fault({QK_check_corrupt, body, kNullTag});
  EXPECT_TRUE(cleaner.FixBodyFault());
  EXPECT_THAT(FaultsOf(body), Not(Contains(QK_check_corrupt)));
  EXPECT_NEAR(VolumeOf(body), 1.0 / 3, 1e-12);
}

class SurfaceFaults : public Test {
 protected:
  QMR_BODY_clean_o_t options_ = ReportingOptions();
  const ScopedOperation operation_;
};

TEST_F(SurfaceFaults, AreLeftAsTheyWereByOldReleases) {
  const Tag sheet = SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}}));
  const Tag face = FacesOf(sheet)[0], surf = Ask(QK_FACE_ask_surf, face);
  const std::string before = TextOf(sheet);
  SurfaceFaultRepair repair(surf, face, Release(28, 0), options_, true);
  EXPECT_FALSE(repair.Repair({25772, surf, kNullTag}));
  EXPECT_EQ(TextOf(sheet), before);
}

// The knot at a crease is taken out of a copy; a smooth surface is its own answer.
TEST(SurfaceSmoothing, RemoveTheKnotsAtWhichTheTangentJumps) {
  const ScopedOperation operation;
  const Tag creased =
      MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 1}, {2, 1, 1}}});
  const Tag flat = MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  Tag smooth = kNullTag;
  ASSERT_TRUE(RemoveBSurfG1Discontinuities(creased, smooth));
  EXPECT_NE(smooth, creased);
  bool creased_still = true;
  ASSERT_OK(ToQKApi::HasBSurfG1Discontinuity(smooth, creased_still));
  EXPECT_FALSE(creased_still);
  ASSERT_TRUE(RemoveBSurfG1Discontinuities(flat, smooth));
  EXPECT_EQ(smooth, flat);
}

// A surface replaced on one face takes the curves of that face's fins, and no others.
TEST_F(SurfaceFaults, MoveOnlyTheCurvesOfTheFaceThatTakesTheNewSurface) {
  const Tag sheet = MakeGridSheet(2, 1, 1);
  for (const Tag edge : EdgesOf(sheet)) ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  for (const Tag fin : FinsOf(sheet)) ASSERT_NE(Ask(QK_FIN_ask_curve, fin), kNullTag);
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());
  const Tags faces = FacesOf(sheet);
  const Tag plane = Ask(QK_FACE_ask_surf, faces[0]);
  Tag copy = kNullTag;
  ASSERT_OK(QK_ENTITY_copy(plane, &copy));
  SurfaceFaultRepair repair(plane, faces[0], kLatestVersion, options_, true);
  ASSERT_TRUE(repair.ReplaceSurface(copy, /*all_faces=*/false, /*sense_given=*/false));
  const Tags fins = FinsOf(faces[0]);
  const std::set<Tag> moved(fins.begin(), fins.end());
  ASSERT_TRUE(repair.TransferSurfaceUsers(plane, copy, &moved));

  const auto surf_of_fin = [](Tag fin) {
    QK_SPCURVE_sf_t form{};
    EXPECT_OK(QK_SPCURVE_ask(Ask(QK_FIN_ask_curve, fin), &form));
    return form.surf;
  };
  for (const Tag fin : FinsOf(faces[0])) EXPECT_EQ(surf_of_fin(fin), copy);
  for (const Tag fin : FinsOf(faces[1])) EXPECT_EQ(surf_of_fin(fin), plane);
  EXPECT_EQ(Ask(QK_FACE_ask_surf, faces[1]), plane);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

// A surface that faces the other way goes on every face of the old one, each turned once.
TEST_F(SurfaceFaults, TurnEveryFaceOnceForASurfaceOfTheOtherSense) {
  const Tag sheet = MakeGridSheet(2, 1, 1);
  const Tags faces = FacesOf(sheet);
  const Tag plane = Ask(QK_FACE_ask_surf, faces[0]);
  const Tag downward = MakePlane({{0, 0, 0}, {0, 0, -1}, {1, 0, 0}});
  SurfaceFaultRepair repair(plane, faces[0], kLatestVersion, options_, true);
  ASSERT_TRUE(repair.ReplaceSurface(downward, /*all_faces=*/true, /*sense_given=*/false));
  for (const Tag face : faces) {
    Tag surf = kNullTag;
    bool sense = true;
    ASSERT_OK(ToQKApi::Face::AskOrientedSurfSense(face, surf, sense));
    EXPECT_EQ(surf, downward);
    EXPECT_FALSE(sense);
  }
}

// A face that keeps clear of the ends of its B-surface gets the part that it lies on; the other
// face of that surface, and the curves of its fins, stay on the whole.
TEST_F(SurfaceFaults, TrimASharedBSurfaceForOneFaceOnly) {
  const Tag surf =
      MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 0}, {2, 1, 0}}});
  BodyBuilder builder;
  for (const double x : {0.4, 1.2}) {
    const int a = builder.AddVertex({x, 0.2, 0}), b = builder.AddVertex({x + 0.4, 0.2, 0});
    const int c = builder.AddVertex({x + 0.4, 0.8, 0}), d = builder.AddVertex({x, 0.8, 0});
    builder.AddFace(surf, true, {builder.Through({a, b, c, d})});
  }
  const Tag sheet = builder.Build(false);
  for (const Tag edge : EdgesOf(sheet)) ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  const Tags faces = FacesOf(sheet);
  ASSERT_EQ(Ask(QK_FACE_ask_surf, faces[1]), surf);
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());

  SurfaceFaultRepair repair(surf, faces[0], kLatestVersion, options_, true);
  ASSERT_TRUE(repair.Repair({QK_check_bad_closure_u, surf, kNullTag}));
  const Tag trimmed = Ask(QK_FACE_ask_surf, faces[0]);
  EXPECT_NE(trimmed, surf);
  EXPECT_EQ(Ask(QK_FACE_ask_surf, faces[1]), surf);
  for (const Tag fin : FinsOf(sheet)) {
    QK_SPCURVE_sf_t form{};
    EXPECT_OK(QK_SPCURVE_ask(Ask(QK_FIN_ask_curve, fin), &form));
    EXPECT_EQ(form.surf, Ask(QK_FIN_ask_face, fin) == faces[0] ? trimmed : surf);
  }
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(faces[0]), 0.24, 1e-9);
}

// A face with exact edges has no curves on its surface to move: the part it lies on is all it
// needs, and the old surface goes with the change.
TEST_F(SurfaceFaults, TrimTheBSurfaceOfAFaceWithExactEdges) {
  const Tag surf =
      MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 0}, {2, 1, 0}}});
  BodyBuilder builder;
  const int a = builder.AddVertex({0.4, 0.2, 0}), b = builder.AddVertex({0.8, 0.2, 0});
  const int c = builder.AddVertex({0.8, 0.8, 0}), d = builder.AddVertex({0.4, 0.8, 0});
  builder.AddFace(surf, true, {builder.Through({a, b, c, d})});
  const Tag sheet = builder.Build(false);
  const Tag face = FacesOf(sheet)[0];
  for (const Tag fin : FinsOf(sheet)) ASSERT_EQ(Ask(QK_FIN_ask_curve, fin), kNullTag);
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());

  SurfaceFaultRepair repair(surf, face, kLatestVersion, options_, true);
  EXPECT_TRUE(repair.Repair({QK_check_bad_closure_u, surf, kNullTag}));
  EXPECT_NE(Ask(QK_FACE_ask_surf, face), surf);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(face), 0.24, 1e-9);
}

// The geometry made after `marker` that is still alive: tags are handed out in order.
int LiveGeometryAfter(Tag marker) {
  int live = 0;
  for (Tag tag = marker + 1; tag < marker + 5000; ++tag) {
    QK_LOGICAL_t is_geom = QK_LOGICAL_false;
    if (QK_ENTITY_is_geom(tag, &is_geom) == QK_ERROR_none && is_geom == QK_LOGICAL_true) ++live;
  }
  return live;
}

// A new surface that cannot be made or put on leaves nothing behind: neither itself nor the
// surface or curve that it was to be made from.
TEST_F(SurfaceFaults, LeaveNoGeometryBehindWhenTheNewSurfaceFails) {
  struct Case {
    const char* name;
    Tag (*make_sheet)();
    int state;
    const char* refused;
  };
  const Case cases[] = {
      {"B-surface trimmed to its face",
       [] {
         BodyBuilder builder;
         const int a = builder.AddVertex({0.4, 0.2, 0}), b = builder.AddVertex({0.8, 0.2, 0});
         const int c = builder.AddVertex({0.8, 0.8, 0}), d = builder.AddVertex({0.4, 0.8, 0});
         builder.AddFace(MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}},
                                            {{1, 0, 0}, {1, 1, 0}},
                                            {{2, 0, 0}, {2, 1, 0}}}),
                         true, {builder.Through({a, b, c, d})});
         return builder.Build(false);
       },
       QK_check_bad_closure_u, "QK_FACE_attach_surfs"},
      {"offset rebuilt on a copy of its base",
       [] {
         const QK_OFFSET_sf_t form{MakePlane(FrameAt({0, 0, 0})), 0.1};
         Tag offset = kNullTag;
         EXPECT_OK(QK_OFFSET_create(&form, &offset));
         return SheetOn(offset);
       },
       QK_check_bad_offset_base, "QK_FACE_attach_surfs"},
      {"profile swept again",
       [] {
         const QK_SWEPT_sf_t form{MakeCircle(FrameAt({0, 0, 0}), 1), {0, 0, 1}};
         Tag swept = kNullTag;
         EXPECT_OK(QK_SWEPT_create(&form, &swept));
         return SheetOn(swept, {0.1, 0, 1, 1});
       },
       QK_check_profile_along_sweep, "QK_CURVE_sweep"},
      {"profile spun again",
       [] {
         const QK_AXIS_t axis{{0, 0, 0}, {0, 0, 1}};
         Tag frustum = kNullTag, across = kNullTag;
         EXPECT_OK(
             QK_CURVE_spin(MakeBezierCurve(3, {0.003, 0, 0.003, 0.01, 0, 0.01}), &axis, &frustum));
         EXPECT_OK(
             QK_CURVE_spin(MakeBezierCurve(3, {-0.001, 0, -0.001, 0.01, 0, 0.01}), &axis, &across));
         const Tag sheet = SheetOn(frustum, Ask(QK_SURF_ask_uvbox, frustum));
         SwapSurface(FacesOf(sheet).front(), across, true);
         return sheet;
       },
       QK_check_profile_meets_axis, "QK_CURVE_spin"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Tag sheet = test.make_sheet();
    const Tag face = FacesOf(sheet)[0], surf = Ask(QK_FACE_ask_surf, face);
    const std::string before = TextOf(sheet);
    const Tag marker = MakePoint({0, 0, 0});
    SurfaceFaultRepair repair(surf, face, kLatestVersion, options_, true);
    FailCalls(test.refused);
    EXPECT_FALSE(repair.Repair({test.state, surf, kNullTag}));
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(Ask(QK_FACE_ask_surf, face), surf);
    EXPECT_EQ(TextOf(sheet), before);
    EXPECT_EQ(LiveGeometryAfter(marker), 0);
  }
}

}  // namespace
}  // namespace qmr
