// The exported optimisation: what it refuses, the options it works by, and what it makes of parts.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/frame/feature_groups.h"
#include "core/frame/repair_report.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/optimise/topol_optimise.h"
#include "core/solver/attributes/solver_attributes.h"
#include "qk/attrib.h"
#include "qk/classes.h"
#include "qk/debug.h"
#include "qk/face_measures.h"
#include "qk/tokens.h"
#include "qk/topology.h"
#include "qmr.h"
#include "tests/core/report/parsed_report.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;

QMR_TOPOL_optimise_o_t Defaults() { return QMR_TOPOL_optimise_o_default(); }

// Hands the list over as a count and a pointer and returns the code unchecked. An empty list goes
// in as a count of zero, and options and results pass through untouched, so tests can give null
// for either.
int Optimise(std::vector<Tag> topols, const QMR_TOPOL_optimise_o_t* options,
             QMR_TOPOL_optimise_r_t* results) {
  return QMR_TOPOL_optimise(Count(topols), topols.data(), options, results);
}

// The entities come from a function and not a list of tags, because the cases are built before the
// blocks that they draw on exist; the test makes the blocks and then calls it.
struct Refusal {
  const char* name;
  std::function<std::vector<Tag>(Tag block, Tag other)> topols;
  int code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// message, where it would otherwise dump the bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class OptimiseRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(OptimiseRefuses, BadEntitiesAndLeavesTheBodyAlone) {
  const Tag block = MakeBlock(0.01), other = MakeBlock(0.01, {1, 0, 0});
  // The text of the body stands for its whole state: comparing it before and after shows a change
  // anywhere in the block without asking for faces, edges and geometry one by one.
  const std::string before = TextOf(block);
  QMR_TOPOL_optimise_r_t results{};
  const QMR_TOPOL_optimise_o_t options = Defaults();
  EXPECT_EQ(Optimise(GetParam().topols(block, other), &options, &results), GetParam().code);
  EXPECT_EQ(TextOf(block), before);
}

// The order of a mixed list decides the code: a face after a body is a bad value, while a body
// after a face is a wrong entity. Faces alone must belong to one body.
INSTANTIATE_TEST_SUITE_P(
    , OptimiseRefuses,
    testing::Values(
        Refusal{"nothing", [](Tag, Tag) { return std::vector<Tag>{}; }, QMR_ERROR_bad_value},
        Refusal{"body then face",
                [](Tag block, Tag) {
                  return std::vector<Tag>{block, FacesOf(block)[0]};
                },
                QMR_ERROR_bad_value},
        Refusal{"face then body",
                [](Tag block, Tag) {
                  return std::vector<Tag>{FacesOf(block)[0], block};
                },
                QMR_ERROR_wrong_entity},
        Refusal{"faces of two bodies",
                [](Tag block, Tag other) {
                  return std::vector<Tag>{FacesOf(block)[0], FacesOf(other)[0]};
                },
                QMR_ERROR_wrong_entity},
        Refusal{"an edge", [](Tag block, Tag) { return std::vector<Tag>{EdgesOf(block)[0]}; },
                QMR_ERROR_wrong_entity}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest does not take spaces in the name of a parameterised test, so "body then face"
      // becomes "body_then_face". Two cases must not end up with the same name.
      std::ranges::replace(name, ' ', '_');
      return name;
    });

// The entities are journalled with their parts, but only a body and the first entity bring their
// part's data: a face of a second body names it without it.
TEST(Optimise, JournalsThePartOfABodyOrOfTheFirstEntityOnly) {
  const Tag block = MakeBlock(0.01), other = MakeBlock(0.01, {1, 0, 0});
  QMR_TOPOL_optimise_r_t results{};
  const QMR_TOPOL_optimise_o_t options = Defaults();
  const Node faces = JournalOf([&] {
    // Two faces of different bodies are refused, as OptimiseRefuses shows, but the code is ignored
    // here: the journal has to name the entities of a refused call as well.
    Optimise({FacesOf(block)[0], FacesOf(other)[0]}, &options, &results);
  });
  const Node& topols = faces.First("QMR_TOPOL_optimise").First("topols");
  ASSERT_EQ(topols.All("File").size(), 2u);
  // Both faces name a part and the names differ, so the single block of part data counted next
  // cannot be explained by both faces lying in the same part.
  EXPECT_NE((*topols.All("File")[0])["partRef"], (*topols.All("File")[1])["partRef"]);
  EXPECT_EQ(topols.All("vrt:QXData").size(), 1u);
}

TEST(Optimise, RefusesANullResultOrAnUnknownLayoutBeforeAnyWork) {
  const Tag block = MakeBlock(0.01);
  QMR_TOPOL_optimise_o_t options = Defaults();
  // The body and the options are good here, so the missing result is the sole ground for refusal.
  EXPECT_EQ(Optimise({block}, &options, nullptr), QMR_ERROR_bad_value);
  QMR_TOPOL_optimise_r_t results{};
  // Neither number is a layout that the call knows. Layout 1 is known, as the test that reads
  // older layouts passes it, so 0 lies just below the valid range.
  for (int layout : {0, 8}) {
    options.o_t_version = layout;
    EXPECT_EQ(Optimise({block}, &options, &results), QMR_ERROR_bad_value) << layout;
  }
}

TEST(Optimise, TakesNoFaceVerdictOverFromAnEarlierCall) {
  const Tag block = MakeBlock(0.01), earlier = MakeBlock(0.01, {1, 0, 0});
  const Tag stale = FacesOf(earlier).at(0);
  // The cache outlives a call, so a verdict can be planted from outside. The face belongs to a
  // block that is not passed to the optimisation; the entry can therefore vanish only if the call
  // empties the cache, not because it judged the face anew.
  EdgeFaceCheckCache()[stale] = true;
  QMR_TOPOL_optimise_r_t results{};
  // Null options are accepted and stand for the defaults, unlike a null result, which is refused.
  ASSERT_EQ(Optimise({block}, nullptr, &results), QMR_ERROR_no_errors);
  QMR_TOPOL_optimise_r_f(&results);
  EXPECT_FALSE(EdgeFaceCheckCache().contains(stale));
}

// The settings that the operation takes from the caller's options.
OptimiseSettings SettingsFrom(Tag body, const QMR_TOPOL_optimise_o_t* options) {
  // Only the arguments are read and the operation is not run, so one block can serve for many sets
  // of options. The check of the code is an EXPECT because an ASSERT cannot be used in a function
  // that returns a value.
  QIM_TopolOptimise operation;
  const int code = operation.SetArguments(1, &body, options);
  EXPECT_EQ(code, QMR_ERROR_no_errors);
  return operation.settings();
}

TEST(Optimise, ReadsOlderLayoutsAndForcesOffWhatOlderReleasesDidNotKnow) {
  const Tag block = MakeBlock(0.01);
  const OptimiseSettings defaults = SettingsFrom(block, nullptr);
  EXPECT_TRUE(defaults.simplify_faces && defaults.improve_edge_accuracy &&
              defaults.merge_geometry && defaults.merge_topology);
  EXPECT_EQ(defaults.blend_mode, kBlendModeMerge);
  EXPECT_FALSE(defaults.surface_sharing || defaults.simplify_mesh ||
               defaults.reparameterise_surfaces);

  // The first layout has no behaviour version and stops after the blend treatment.
  struct {
    // These members must keep the order and types of the start of QMR_TOPOL_optimise_o_t, since
    // the struct is read through a pointer to that type. Putting one in between or changing its
    // type would shift what is read for those after it.
    int o_t_version, simplify_faces;
    double surface_fit_tolerance;
    int improve_edge_accuracy;
    double edge_tolerance;
    int merge_geoms_topols, blend_treatment;
  } first = {1,
             QMR_optimise_simplify_no,
             1e-4,
             QMR_optimise_edge_acc_yes,
             2e-4,
             QMR_optimise_merge_geoms,
             QMR_optimise_blend_preserve};
  // The object ends after blend_treatment. Reading a later option through this pointer would run
  // past its end, so the layout number has to be looked at before anything that came later.
  const OptimiseSettings older =
      SettingsFrom(block, reinterpret_cast<const QMR_TOPOL_optimise_o_t*>(&first));
  EXPECT_FALSE(older.simplify_faces);
  EXPECT_EQ(older.surface_fit_tolerance, 1e-4);
  EXPECT_EQ(older.edge_tolerance, 2e-4);
  // The setting for merging is one number that unfolds into two flags: merge_geoms turns on the
  // merge of geometry and leaves that of topology off.
  EXPECT_TRUE(older.merge_geometry);
  EXPECT_FALSE(older.merge_topology);
  EXPECT_EQ(older.blend_mode, kBlendModeKeep);
  // The first layout has no such member, so this value cannot have come from the caller; it is
  // what the settings hold when the options are silent.
  EXPECT_EQ(older.mesh_fit_tolerance, 1e-5);

  QMR_TOPOL_optimise_o_t options = Defaults();
  options.surface_sharing = QMR_GEOM_share_yes;
  options.reparam_surfaces = QMR_SURF_reparam_yes;
  options.simplify_mesh = QMR_mesh_simplify_yes;
  // An unknown number for the merge is not refused, as SettingsFrom expects success; it switches
  // both merges off.
  options.merge_geoms_topols = QMR_optimise_merge_both + 1;  // no merge that it knows
  EXPECT_TRUE(SettingsFrom(block, &options).surface_sharing);
  const OptimiseSettings neither = SettingsFrom(block, &options);
  EXPECT_FALSE(neither.merge_geometry || neither.merge_topology);
  // The options still ask for sharing, reparameterisation and mesh simplification; from here on
  // just the version changes. At 16.1 the three are forced off, and at 33.0 the first two are
  // honoured while mesh simplification still is not.
  options.qmr_version = Release(16, 1);
  const OptimiseSettings at_16 = SettingsFrom(block, &options);
  EXPECT_FALSE(at_16.surface_sharing || at_16.reparameterise_surfaces || at_16.simplify_mesh);
  options.qmr_version = Release(33, 0);
  const OptimiseSettings at_33 = SettingsFrom(block, &options);
  EXPECT_TRUE(at_33.surface_sharing && at_33.reparameterise_surfaces);
  EXPECT_FALSE(at_33.simplify_mesh);
}

TEST(Optimise, ReleasesTheResultAndNullsItsArrays) {
  // A result with no entities and null arrays is a valid thing to release, whereas a null pointer
  // to the result is an error. That the pointers of a filled result are nulled is checked after
  // the bush is optimised.
  QMR_TOPOL_optimise_r_t empty{0, nullptr, nullptr, nullptr};
  EXPECT_EQ(QMR_TOPOL_optimise_r_f(&empty), QMR_ERROR_no_errors);
  EXPECT_EQ(QMR_TOPOL_optimise_r_f(nullptr), QMR_ERROR_bad_value);
}

// ---- What it makes of bodies ----

struct Shape {
  // These counts measure how simple a body is, lower being simpler. A bush of two planes and a
  // cylinder with exact edges gives 3, 0 and 0.
  int faces = 0, free_form_faces = 0, tolerant_edges = 0;
};

Shape ShapeOf(Tag body) {
  Shape shape;
  for (Tag face : FacesOf(body)) {
    ++shape.faces;
    Tag surf = kNullTag;
    EXPECT_EQ(ToQKApi::Face::AskSurf(face, surf), 0);
    const QK_CLASS_t surf_class = ClassOf(surf);
    // The test by range relies on the analytic surface classes lying together from plane to torus.
    // A surface with a class outside that range counts as free-form, whatever its kind.
    if (surf_class < QK_CLASS_plane || surf_class > QK_CLASS_torus) ++shape.free_form_faces;
  }
  for (Tag edge : EdgesOf(body)) {
    // The flag is set afresh for each edge, so an inquiry that fails without writing it leaves the
    // edge counted as exact and does not carry over the answer for the edge before.
    bool tolerant = false;
    ToQKApi::Edge::IsTolerant(edge, tolerant);
    if (tolerant) ++shape.tolerant_edges;
  }
  return shape;
}

// Whether some edge or face of the body still carries one of the optimisation's working records.
bool HasWorkingAttributes(Tag body, const char* name) {
  Tag definition = kNullTag;
  QK_ATTDEF_find(name, &definition);
  // An attribute needs its definition, so when none of this name is found no entity can carry one,
  // and there is no need to walk the body.
  if (definition == kNullTag) return false;
  for (const Tags& entities : {EdgesOf(body), FacesOf(body)}) {
    for (Tag entity : entities) {
      std::vector<Tag> attribs;
      ToQKApi::AskAttribs(entity, definition, attribs);
      if (!attribs.empty()) return true;
    }
  }
  return false;
}

std::vector<QK_CLASS_t> SurfaceClassesOf(Tag body) {
  // One entry per face, repeats kept, so that a matcher can ask for exactly two planes and one
  // cylinder and notice a face too many.
  std::vector<QK_CLASS_t> classes;
  for (Tag face : FacesOf(body)) {
    Tag surf = kNullTag;
    EXPECT_EQ(ToQKApi::Face::AskSurf(face, surf), 0);
    classes.push_back(ClassOf(surf));
  }
  return classes;
}

TEST(Optimise, TurnsASplineBushIntoPlanesAndACylinderWithExactEdges) {
  SKIP_UNLESS_MODELS_IN("splines");
  for (int version : {kLatestVersion, Release(28, 0)}) {
    SCOPED_TRACE(version);
    // The model is received again for each version, because the optimisation changes the body in
    // place and the second run would otherwise start from a body already made simple.
    const Tag body = ReceiveModel("splines/bush.qx");
    const double volume = VolumeOf(body);
    QMR_TOPOL_optimise_o_t options = Defaults();
    options.qmr_version = version;
    QMR_TOPOL_optimise_r_t results{};
    ASSERT_EQ(QMR_TOPOL_optimise(1, &body, &options, &results), QMR_ERROR_no_errors);

    EXPECT_THAT(SurfaceClassesOf(body),
                testing::UnorderedElementsAre(QK_CLASS_plane, QK_CLASS_plane, QK_CLASS_cyl));
    EXPECT_EQ(ShapeOf(body).tolerant_edges, 0);
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    EXPECT_NEAR(VolumeOf(body), volume, 1e-6 * volume);
    // Every face that is left is new, and reported once.
    const std::vector<QK_ENTITY_t> entities(
        results.optimised_entities, results.optimised_entities + results.n_optimised_entities);
    // The result's arrays run parallel: entry i of each is about the same entity, and all have
    // n_optimised_entities entries. They are copied into vectors because the checks go through
    // them several times.
    const std::vector<QK_CLASS_t> classes(results.entity_classes,
                                          results.entity_classes + results.n_optimised_entities);
    std::vector<QK_ENTITY_t> faces;
    for (size_t i = 0; i < entities.size(); ++i) {
      EXPECT_EQ(results.optimisation_statuses[i], QMR_optimise_status_ok);
      EXPECT_EQ(classes[i], ClassOf(entities[i]));
      if (classes[i] == QK_CLASS_face) faces.push_back(entities[i]);
    }
    EXPECT_THAT(faces, testing::UnorderedElementsAreArray(FacesOf(body)));
    // The entries are grouped by class in rising order, so a caller can take the faces, or the
    // edges, as one unbroken run.
    EXPECT_TRUE(std::ranges::is_sorted(classes));
    // The release comes after the last use of the arrays. The struct itself belongs to the test,
    // so its pointer can still be looked at afterwards.
    EXPECT_EQ(QMR_TOPOL_optimise_r_f(&results), QMR_ERROR_no_errors);
    EXPECT_EQ(results.optimised_entities, nullptr);
    // Older releases left the solver's records on the edges.
    EXPECT_EQ(HasWorkingAttributes(body, kSolverEdgeAttribName), version != kLatestVersion);
    EXPECT_FALSE(HasWorkingAttributes(body, kSolverFaceSurfaceAttribName));
  }
}

// The records of a kind that the last call wrote to the library's report.
FeatureGroupRecords ReportedRecords(int track_type) {
  int report = 0;
  EXPECT_EQ(QMR_REPORT_identify(&report), QMR_ERROR_no_errors);
  FeatureGroupRecords records;
  EXPECT_TRUE(ReadRepairReportRecordsOfType(report, track_type, records));
  return records;
}

// A block whose top is two faces on planes a little apart.
Tag BlockWithSplitTop(double gap) {
  // The block spans 0 to 0.01 in x, y and z. Its top is cut at the middle of its u range and the
  // new half is put on a plane higher by the gap, while the old half keeps its surface. Six faces
  // become seven.
  const Tag block = MakeBlock(0.01);
  const Tag top = FaceAt(block, {0.005, 0.005, 0.01});
  Tag surf = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskSurf(top, surf), 0);
  QK_UVBOX_t box{};
  EXPECT_OK(QK_FACE_find_uvbox(top, &box));
  const Tags halves = SplitFace(top, QK_direction_u, (box.u_low + box.u_high) / 2);
  // SplitFace gives back the new faces alone, and the face that was split lives on as the other
  // half. One new face is therefore what a single cut should yield.
  EXPECT_EQ(halves.size(), 1u);
  SwapSurface(halves.at(0), MakePlane(FrameAt({0, 0, 0.01 + gap})), true);
  return block;
}

TEST(Optimise, MergesTwoFacesOfATopWithinTheToleranceOrOnlySharesTheirPlane) {
  const Tag merged = BlockWithSplitTop(2e-6);
  // Without this check a split that did nothing would leave six faces from the start, and the
  // count after the merge would prove nothing.
  ASSERT_EQ(FacesOf(merged).size(), 7u);
  QMR_TOPOL_optimise_r_t results{};
  ASSERT_EQ(QMR_TOPOL_optimise(1, &merged, nullptr, &results), QMR_ERROR_no_errors);
  QMR_TOPOL_optimise_r_f(&results);
  EXPECT_EQ(FacesOf(merged).size(), 6u);
  EXPECT_THAT(FaultsOf(merged), IsEmpty());
  // The raised half lifts 5e-5 of area by 2e-6 and so adds 1e-10 to the volume of 1e-6. A top
  // moved wholly to the raised plane would add 2e-10 and fall outside the bound.
  EXPECT_NEAR(VolumeOf(merged), 1e-6, 1e-10);
  // The report has the merge of the top, and new surfaces only on faces that are still there.
  const FeatureGroupRecords merges = ReportedRecords(QMR_track_merged);
  EXPECT_TRUE(std::ranges::any_of(merges, [&](const FeatureGroupRecord& merge) {
    return merge.originals.size() == 2 && merge.products.size() == 1 &&
           merge.products[0] == FaceAt(merged, {0.005, 0.005, 0.01});
  }));
  // A face that got a new surface and was then merged away must not be left in the report as a
  // dead tag.
  for (const FeatureGroupRecord& record : ReportedRecords(QMR_track_new_geometry))
    EXPECT_TRUE(IsAlive(record.products.at(0)));

  const Tag shared = BlockWithSplitTop(2e-6);
  QMR_TOPOL_optimise_o_t options = Defaults();
  // With geometry merged and topology not, the two halves must end on one surface and still be two
  // faces.
  options.merge_geoms_topols = QMR_optimise_merge_geoms;
  ASSERT_EQ(QMR_TOPOL_optimise(1, &shared, &options, &results), QMR_ERROR_no_errors);
  QMR_TOPOL_optimise_r_f(&results);
  EXPECT_EQ(FacesOf(shared).size(), 7u);
  // Opposite corners of the top lie on different halves.
  const Tag near = FaceAt(shared, {0.002, 0.002, 0.01}), far = FaceAt(shared, {0.008, 0.008, 0.01});
  // If both points fell on one face, the comparison of surfaces below would hold without showing
  // that anything is shared.
  ASSERT_NE(near, far);
  Tag near_surf = kNullTag, far_surf = kNullTag;
  ToQKApi::Face::AskSurf(near, near_surf);
  ToQKApi::Face::AskSurf(far, far_surf);
  EXPECT_EQ(near_surf, far_surf);
}

TEST(Optimise, GoesOnWhenTheKernelRefusesAMergeAndStopsOnAnyOtherError) {
  // The injected code decides the outcome: a bad option from the merge is passed over and the call
  // succeeds, while a plain failure ends it as an internal error.
  for (auto [code, expected] : {std::pair{QK_ERROR_bad_option, QMR_ERROR_no_errors},
                                std::pair{QK_ERROR_failed, QMR_ERROR_internal_error}}) {
    const Tag body = BlockWithSplitTop(2e-6);
    FailCalls("QK_TOPOL_delete_redundant_2", code);
    // The count of -1 marks the result as untouched, as a run that succeeds writes a count of zero
    // or more.
    QMR_TOPOL_optimise_r_t results{-1, nullptr, nullptr, nullptr};
    EXPECT_EQ(QMR_TOPOL_optimise(1, &body, nullptr, &results), expected) << code;
    // The fault has to be lifted before anything else calls the kernel, or it would reach into the
    // next pass and later tests.
    QK_DEBUG_inject_fault(nullptr);
    // A run that fails leaves the result as it was given.
    if (expected != QMR_ERROR_no_errors) {
      EXPECT_EQ(results.n_optimised_entities, -1);
    }
    QMR_TOPOL_optimise_r_f(&results);
  }
}

// The code that the application was last told of.
int LastRaisedCode() {
  // Answers no_errors when nothing has been raised, so callers can compare codes without treating
  // that case apart.
  QK_LOGICAL_t was_error = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  QK_THREAD_ask_last_error(&was_error, &error);
  return was_error ? error.code : QMR_ERROR_no_errors;
}

// What the kernel cannot answer about the entities refuses the call before any work: a body whose
// kind cannot be asked is a wrong entity, raised to the application; faces or a box that cannot be
// had are a bad value, only returned.
TEST(Optimise, RefusesWhenTheKernelCannotAnswerForTheEntities) {
  struct {
    const char* function;
    int code;
    bool raised;
  } const rows[] = {{"QK_BODY_ask_config", QMR_ERROR_wrong_entity, true},
                    {"QK_BODY_ask_faces", QMR_ERROR_bad_value, false},
                    {"QK_TOPOL_find_box", QMR_ERROR_bad_value, false}};
  for (const auto& [function, expected, raised] : rows) {
    // A fresh body per row keeps the rows apart, so that work done wrongly in one could not hide
    // in the next one's starting text.
    const Tag body = BlockWithSplitTop(2e-6);
    const std::string before = TextOf(body);
    FailCalls(function);
    QMR_TOPOL_optimise_r_t results{-1, nullptr, nullptr, nullptr};
    EXPECT_EQ(QMR_TOPOL_optimise(1, &body, nullptr, &results), expected) << function;
    QK_DEBUG_inject_fault(nullptr);
    // The codes are compared, and not merely whether there was an error, because an error with
    // another code may stand from elsewhere. This comes before TextOf, whose own kernel calls
    // might replace the last error.
    EXPECT_EQ(LastRaisedCode() == expected, raised) << function;
    EXPECT_EQ(results.n_optimised_entities, -1) << function;
    EXPECT_EQ(TextOf(body), before) << function;
  }
}

// A sheet on a flat B-surface, which the optimisation gives a plane: its face and edges are reported.
Tag FlatSplineSheet() {
  // Two by two poles at the corners of a 10 mm square give a surface that is exactly flat, so a
  // plane can replace it without any loss of fit.
  return SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}}, {{0.01, 0, 0}, {0.01, 0.01, 0}}}));
}

// Result arrays that cannot all be had give an empty result, and those had are given back; the work
// stands and is a success. The arrays are the last three blocks that the call allocates.
TEST(Optimise, GivesAnEmptyResultWhenItsArraysCannotBeHad) {
  QK_DEBUG_fault_t counting = QK_DEBUG_fault_default();
  counting.function = "QK_MEMORY_alloc";
  counting.n_times = -1;
  QK_DEBUG_inject_fault(&counting);
  QMR_TOPOL_optimise_r_t counted{};
  const Tag sheet = FlatSplineSheet();
  ASSERT_EQ(QMR_TOPOL_optimise(1, &sheet, nullptr, &counted), QMR_ERROR_no_errors);
  QK_DEBUG_counts_t counts{};
  // The hits are asked for while the fault is still in place, before the next line takes it away.
  QK_DEBUG_ask_counts(&counts);
  QK_DEBUG_inject_fault(nullptr);
  ASSERT_GT(counted.n_optimised_entities, 0);
  QMR_TOPOL_optimise_r_f(&counted);
  // The loop below goes back three from this count, so a smaller one would make the number of
  // calls to let through negative.
  ASSERT_GE(counts.n_hits, 3);

  for (int array = 0; array < 3; ++array) {
    const Tag body = FlatSplineSheet();
    QK_DEBUG_counts_t before{}, after{};
    QK_DEBUG_ask_counts(&before);
    // Each pass lets one more allocation through. With 20 hits, for example, the calls after 17,
    // 18 and 19 are made to fail in turn, so that none, one or two arrays have been had when the
    // failure comes.
    FailCallAfter("QK_MEMORY_alloc", counts.n_hits - 3 + array);
    // Starting from -1 tells an empty result that was written, with a count of 0, from one that
    // was never touched.
    QMR_TOPOL_optimise_r_t results{-1, nullptr, nullptr, nullptr};
    EXPECT_EQ(QMR_TOPOL_optimise(1, &body, nullptr, &results), QMR_ERROR_no_errors) << array;
    QK_DEBUG_inject_fault(nullptr);
    QK_DEBUG_ask_counts(&after);
    // The plane shows that the optimisation itself was carried out, although its result could not
    // be reported.
    EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, FacesOf(body).at(0))), QK_CLASS_plane) << array;
    EXPECT_EQ(results.n_optimised_entities, 0) << array;
    EXPECT_TRUE(!results.optimised_entities && !results.entity_classes &&
                !results.optimisation_statuses)
        << array;
    // The body was built before the first count of blocks, so it does not weigh in the difference.
    // A higher number afterwards would mean that an array already had was not given back.
    EXPECT_EQ(after.n_blocks, before.n_blocks) << array;
  }
}

TEST(Optimise, ReparameterisesSplineFacesWithoutChangingTheirShape) {
  SKIP_UNLESS_MODELS_IN("splines");
  const Tag body = ReceiveModel("splines/pin.qx");
  const double volume = VolumeOf(body), area = AreaOf(body);
  QMR_TOPOL_optimise_o_t options = Defaults();
  // Simplifying, edge improvement and merging are switched off, so that what is reported and found
  // in the report below comes from reparameterising alone.
  options.simplify_faces = QMR_optimise_simplify_no;
  options.improve_edge_accuracy = QMR_optimise_edge_acc_no;
  options.merge_geoms_topols = QMR_optimise_merge_no;
  options.reparam_surfaces = QMR_SURF_reparam_yes;
  QMR_TOPOL_optimise_r_t results{};
  ASSERT_EQ(QMR_TOPOL_optimise(1, &body, &options, &results), QMR_ERROR_no_errors);
  EXPECT_GT(results.n_optimised_entities, 0);
  QMR_TOPOL_optimise_r_f(&results);
  EXPECT_THAT(ReportedRecords(QMR_track_new_geometry), testing::Not(IsEmpty()));
  // The bound is tight because a change of parameters moves no point. A refit of the surface
  // within some tolerance would be likely to show here or in the area.
  EXPECT_NEAR(VolumeOf(body), volume, 1e-9 * volume);
  EXPECT_NEAR(AreaOf(body), area, 1e-9 * area);
  EXPECT_THAT(FaultsOf(body), IsEmpty());
}

// A planar sheet bounded by three arcs of one circle of radius 5 mm, each a rational B-curve.
Tag SheetInBCurveArcs() {
  constexpr double kRadius = 0.005;
  std::vector<QK_VECTOR_t> corners;
  // The corners are 120 degrees apart, so each side of the triangle is the chord of a third of the
  // circle.
  for (double degrees : {90.0, 210.0, 330.0}) {
    const double angle = degrees * std::numbers::pi / 180;
    corners.push_back({kRadius * std::cos(angle), kRadius * std::sin(angle), 0});
  }
  const Tag sheet = MakePolygon(corners);
  for (Tag edge : EdgesOf(sheet)) {
    const QK_VECTOR_t from = PositionOf(VerticesOf(edge)[0]), to = PositionOf(VerticesOf(edge)[1]);
    const double start = std::atan2(from.y, from.x);
    // The remainder brings the turn into the range from -pi to pi, the short way round. From the
    // corner at 330 degrees, which atan2 gives as -30, to the one at 90 it is 120 degrees; from 90
    // to 210, given as -150, the raw -240 becomes 120 as well.
    const double turn = std::remainder(std::atan2(to.y, to.x) - start, 2 * std::numbers::pi);
    // For a turn of 120 degrees the weight is cos 60 = 0.5 and the tangents meet at 0.005 / 0.5 =
    // 0.01 from the centre. The poles are homogeneous, so the middle one is stored multiplied by
    // its weight, at 0.005.
    const double middle = start + turn / 2, weight = std::cos(turn / 2);
    const double reach = kRadius / weight;  // where the tangents at the ends meet
    SwapCurve(edge,
              MakeBezierCurve(4,
                              {from.x, from.y, 0, 1, reach * std::cos(middle) * weight,
                               reach * std::sin(middle) * weight, 0, weight, to.x, to.y, 0, 1},
                              true));
  }
  return sheet;
}

TEST(Optimise, GivesAPlanarSheetBoundedByArcsOfOneCircleACircularBoundary) {
  const Tag sheet = SheetInBCurveArcs();
  const double area = AreaOf(sheet);
  // The triangle alone has an area of about 3.2e-5, the disc about 7.9e-5. The check therefore
  // shows that the arcs are in place and bulge outwards before the optimisation is judged by them.
  ASSERT_NEAR(area, std::numbers::pi * 0.005 * 0.005, 1e-9);
  QMR_TOPOL_optimise_r_t results{};
  ASSERT_EQ(QMR_TOPOL_optimise(1, &sheet, nullptr, &results), QMR_ERROR_no_errors);
  QMR_TOPOL_optimise_r_f(&results);
  // A set of curves holds one entry whether the three edges share a circle or have been merged
  // into one edge, and both count as success.
  std::set<Tag> curves;
  for (Tag edge : EdgesOf(sheet)) {
    Tag curve = kNullTag;
    EXPECT_OK(QK_EDGE_ask_curve(edge, &curve));
    EXPECT_EQ(ClassOf(curve), QK_CLASS_circle);
    curves.insert(curve);
  }
  EXPECT_EQ(curves.size(), 1u);
  EXPECT_EQ(ShapeOf(sheet).tolerant_edges, 0);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-6 * area);
}

// Optimises the body as the options say, at that behaviour version, and releases the result.
void OptimiseAt(Tag body, int version, QMR_TOPOL_optimise_o_t options) {
  options.qmr_version = version;
  QMR_TOPOL_optimise_r_t results{};
  ASSERT_EQ(QMR_TOPOL_optimise(1, &body, &options, &results), QMR_ERROR_no_errors);
  QMR_TOPOL_optimise_r_f(&results);
}

// A 10 mm square sheet whose bottom side is three edges, each on a straight B-curve of its own.
Tag SheetWithBottomInThreeBCurves() {
  // The two extra corners, at 4 and 7 mm, lie on the straight bottom side. They give the sheet six
  // edges where its shape needs four.
  const Tag sheet = MakePolygon(
      {{0, 0, 0}, {0.004, 0, 0}, {0.007, 0, 0}, {0.01, 0, 0}, {0.01, 0.01, 0}, {0, 0.01, 0}});
  for (Tag edge : EdgesOf(sheet)) {
    const QK_VECTOR_t from = PositionOf(VerticesOf(edge)[0]), to = PositionOf(VerticesOf(edge)[1]);
    // The exact comparison with zero works because the corners were given as zero. It picks the
    // three bottom edges, the only ones with both ends on that side.
    if (from.y != 0 || to.y != 0) continue;
    SwapCurve(edge, MakeBezierCurve(3, {from.x, from.y, 0, to.x, to.y, 0}));
  }
  return sheet;
}

TEST(Optimise, MergesAChainOfBoundaryEdgesOffLinesFromRelease271) {
  // Without face simplification the edges keep their B-curves, and so their vertices are free.
  for (auto [version, edges] : {std::pair{kLatestVersion, 4u}, std::pair{Release(27, 0), 6u}}) {
    SCOPED_TRACE(version);
    const Tag sheet = SheetWithBottomInThreeBCurves();
    ASSERT_EQ(EdgesOf(sheet).size(), 6u);
    const double area = AreaOf(sheet);
    QMR_TOPOL_optimise_o_t options = Defaults();
    options.simplify_faces = QMR_optimise_simplify_no;
    OptimiseAt(sheet, version, options);
    EXPECT_EQ(EdgesOf(sheet).size(), edges);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    EXPECT_NEAR(AreaOf(sheet), area, 1e-9 * area);
  }
}

TEST(Optimise, PutsAnEdgeBetweenTwoFacesOfOnePlaneOnALineWhenTheyStayApart) {
  // From 34.0 such edges are simplified when faces are not merged; before, they kept their curves.
  for (auto [version, curve_class] :
       {std::pair{kLatestVersion, QK_CLASS_line}, std::pair{Release(33, 1), QK_CLASS_bcurve}}) {
    SCOPED_TRACE(version);
    const Tag sheet = MakePolygon({{0, 0, 0}, {0.01, 0, 0}, {0.01, 0.01, 0}, {0, 0.01, 0}});
    const Tag face = FacesOf(sheet).at(0);
    QK_UVBOX_t box{};
    ASSERT_OK(QK_FACE_find_uvbox(face, &box));
    SplitFace(face, QK_direction_u, (box.u_low + box.u_high) / 2);
    ASSERT_EQ(FacesOf(sheet).size(), 2u);
    Tag middle = kNullTag;
    for (Tag edge : EdgesOf(sheet))
      if (FacesOf(edge).size() == 2) middle = edge;
    ASSERT_NE(middle, kNullTag);
    const QK_VECTOR_t from = PositionOf(VerticesOf(middle)[0]);
    const QK_VECTOR_t to = PositionOf(VerticesOf(middle)[1]);
    SwapCurve(middle, MakeBezierCurve(3, {from.x, from.y, from.z, to.x, to.y, to.z}));

    QMR_TOPOL_optimise_o_t options = Defaults();
    // Merging of topology is left out so that the faces stay apart. Were they merged, the edge
    // between them would go, and there would be no curve to look at.
    options.merge_geoms_topols = QMR_optimise_merge_geoms;
    OptimiseAt(sheet, version, options);
    ASSERT_EQ(FacesOf(sheet).size(), 2u);
    Tag curve = kNullTag;
    ASSERT_OK(QK_EDGE_ask_curve(middle, &curve));
    EXPECT_EQ(ClassOf(curve), curve_class);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  }
}

// ---- Real parts ----

TEST(Optimise, GivesSplinePartsBackSoundAndNoLargerThanTheirAnalyticTwins) {
  const std::vector<std::string> models = ModelsIn("splines");
  SKIP_UNLESS_MODELS_IN("splines");
  const double kFitTolerance = Defaults().surface_fit_tolerance;
  int as_simple = 0, within_volume = 0;
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::vector<int> faults_before = FaultsOf(body);
    const double volume = VolumeOf(body);
    QMR_TOPOL_optimise_r_t results{};
    ASSERT_EQ(QMR_TOPOL_optimise(1, &body, nullptr, &results), QMR_ERROR_no_errors);
    EXPECT_EQ(QMR_TOPOL_optimise_r_f(&results), QMR_ERROR_no_errors);
    // The comparison is by kind: a fault counts as new when its state did not occur before, and
    // not when there are more of a state that did.
    for (int fault : FaultsOf(body))
      EXPECT_THAT(faults_before, testing::Contains(fault)) << "new fault " << fault;
    // Faces may move by up to the fit tolerance; on the smallest parts that is more than 1e-4 of
    // the volume.
    const double change = std::abs(VolumeOf(body) - volume);
    // The larger bound applies. For a cube of 1 mm, 1e-4 of the volume is 1e-13 and the area is
    // 6e-6, so a fit tolerance above about 1.7e-8 already takes over.
    EXPECT_LE(change, std::max(1e-4 * volume, kFitTolerance * AreaOf(body)));
    within_volume += change <= 1e-4 * volume;

    const Shape got = ShapeOf(body);
    // The twin has the same file name in another folder: "splines/bush.qx" is compared with
    // "solids/bush.qx".
    const std::string twin = "solids/" + model.substr(model.find('/') + 1);
    const Shape want = ShapeOf(ReceiveModel(twin));
    const bool simple = got.faces <= want.faces && got.free_form_faces <= want.free_form_faces &&
                        got.tolerant_edges <= want.tolerant_edges;
    // The comparison with the twin is a tally for the printout. What fails the test is a new
    // fault, too large a change of volume or an error from the call.
    as_simple += simple;
    std::printf("%-24s faces %3d/%3d  free-form %3d/%3d  tolerant %3d/%3d\n", model.c_str(),
                got.faces, want.faces, got.free_form_faces, want.free_form_faces,
                got.tolerant_edges, want.tolerant_edges);
  }
  std::printf("%d of %zu parts no larger than their twins, %d within 1e-4 of their volume\n",
              as_simple, models.size(), within_volume);
}

// Parts on which surfaces once moved into their neighbours, rebuilt edges left faults, and faces
// merged into faces that no loop bounded.
TEST(Optimise, LeavesNoNewFaultOnPartsWhereItsMovesOnceMadeFacesClash) {
  const std::vector<std::string> models = {
      "kicad/solids/Oscillator_SMD_Abracon_ASV-4Pin_7.0x5.1mm.qx",
      "kicad/solids/LED_D5.0mm_Horizontal_O1.27mm_Z9.0mm.qx", "kicad/suspect/CP_Elec_5x4.4.qx",
      "faces/bearing.qx"};
  SKIP_UNLESS_MODELS(models);
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    std::vector<Tag> bodies = ReceiveBodies(model);
    // Faces, and faces on free-form surfaces.
    int work_before = 0, work_after = 0;
    const auto work = [](Tag body) {
      const Shape shape = ShapeOf(body);
      // A free-form face weighs double: ten faces of which three are free-form make 13. The sum
      // falls when faces are merged and also when a surface becomes analytic while its face stays.
      return shape.faces + shape.free_form_faces;
    };
    for (const Tag body : bodies) {
      std::vector<int> before = FaultsOf(body);
      work_before += work(body);
      QMR_TOPOL_optimise_r_t results{};
      ASSERT_EQ(QMR_TOPOL_optimise(1, &body, nullptr, &results), QMR_ERROR_no_errors);
      EXPECT_EQ(QMR_TOPOL_optimise_r_f(&results), QMR_ERROR_no_errors);
      work_after += work(body);
      for (const int fault : FaultsOf(body)) {
        const auto known = std::ranges::find(before, fault);
        EXPECT_NE(known, before.end()) << "new fault " << fault;
        // A known fault is struck off once it is matched, so each one before excuses one after. A
        // body with one fault of a state that comes back with two fails on the second.
        if (known != before.end()) before.erase(known);
      }
    }
    // The rest of the work is still done.
    EXPECT_LT(work_after, work_before);
  }
}

}  // namespace
}  // namespace qmr
