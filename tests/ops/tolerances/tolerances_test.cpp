// Every exported operation that takes a tolerance, given one that is not a finite number in each of
// its places: it must refuse the call as QMR_ERROR_bad_tolerance, say so in the last error, and
// leave the session as it was.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"

namespace support {
namespace {

using namespace testing;

// Builds a table of places where a tolerance can be given and runs two parameterised tests over
// it. A row holds a maker for the model, a call that puts one value into one place and leaves the
// rest at usable settings, and the function name that the last error and the journal should carry.
// Places() fills the table, mostly through AddFields and AddStage, while GoogleTest registers the
// tests, so rows hold functions and a model is made only inside a test body. The first test checks
// the returned code, the last error and the entity count; the second reads the journal written
// around a refused call.
struct Place {
  std::string name;      // of the test: the operation and the field
  const char* function;  // that the last error names
  std::function<Tag()> make;
  std::function<QK_ERROR_code_t(Tag, double)> call;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Place.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

// One place for each field, in options that are otherwise the defaults.
template <class Options>
void AddFields(std::vector<Place>& places, const std::string& operation, const char* function,
               std::function<Tag()> make, Options (*defaults)(),
               std::vector<std::pair<std::string, double Options::*>> fields,
               std::function<QK_ERROR_code_t(Tag, const Options*)> call) {
  // One row comes from each pair, named operation_field: "Clean" with "min_length" gives
  // Clean_min_length.
  for (const auto& [field, member] : fields) {
    // The lambda outlives this function, since it is kept in the table, so it captures by copy. A
    // capture by reference would leave member, defaults and call dangling.
    places.push_back({operation + "_" + field, function, make, [=](Tag model, double value) {
                        // Options are made anew on each call, so a value set by an earlier call
                        // cannot carry over and the field under test is the only one changed.
                        Options options = defaults();
                        options.*member = value;
                        return call(model, &options);
                      }});
  }
}

// The makers are plain functions without arguments, so that a row can store one and a test can
// call it as often as it needs a new model.
Tag Block() { return MakeBlock(0.01); }
Tag Sheet() { return MakeRectangle(0.01, 0.01); }
// Nine coordinates make three points in line along x, at 0, 0.005 and 0.01.
Tag Curve() { return MakeBezierCurve(3, {0, 0, 0, 0.005, 0, 0, 0.01, 0, 0}); }
Tag Plane() { return MakePlane(FrameAt({0, 0, 0})); }

using Clean = QMR_BODY_clean_o_t;
using CleanSheet = QMR_BODY_clean_sheet_o_t;
using Sew = QMR_BODY_heal_and_sew_o_t;
using HealEdges = QMR_BODY_heal_edges_o_t;
using Optimise = QMR_TOPOL_optimise_o_t;
using Preprocess = QMR_BODY_output_preprocess_o_t;
using GeomHeal = QMR_GEOM_heal_o_t;
using TrimHeal = QMR_SURF_heal_trim_data_o_t;
using GeomSimplify = QMR_GEOM_simplify_o_t;
using BodySimplify = QMR_BODY_simplify_geom_o_t;
using SmallEdges = QMR_BODY_find_small_edges_o_t;
using SmallFaces = QMR_BODY_find_small_faces_o_t;
using Slivers = QMR_BODY_find_sliver_faces_o_t;
using Spikes = QMR_BODY_find_spikes_o_t;
using Gashes = QMR_BODY_find_gashes_o_t;
using Remove = QMR_BODY_remove_small_entity_o_t;
using SmallEnts = QMR_TOPOL_find_small_ents_o_t;
using BodyFidelity = QMR_BODY_check_fidelity_o_t;
using TopolFidelity = QMR_TOPOL_check_fidelity_o_t;

// One place in a stage of output preprocessing, which the options point at.
template <class Stage>
void AddStage(std::vector<Place>& places, const std::string& name, Stage (*defaults)(),
              double Stage::*field, const Stage* Preprocess::*slot) {
  // The function and the model are fixed here, as a stage is reached only through output
  // preprocessing. The row is named after the stage and not the field that is set.
  places.push_back(
      {"Preprocess_" + name, "QMR_BODY_output_preprocess", Block, [=](Tag body, double value) {
         // The options hold only a pointer to the stage, so it is declared in the same scope as
         // the call and lives until the call has returned.
         Stage stage = defaults();
         stage.*field = value;
         Preprocess options = QMR_BODY_output_preprocess_o_default();
         // slot is a pointer to a member that is itself a pointer: this line aims that one stage
         // at the local above and leaves the other members at their defaults.
         options.*slot = &stage;
         return QMR_BODY_output_preprocess(body, &options);
       }});
}

// Where the call writes what it makes; a refused call makes nothing.
struct Outputs {
  // The starting values stand for no result. The lambdas below make a new Outputs for each call,
  // so nothing passes from one call to the next.
  int n = 0;
  Tag tag = QK_ENTITY_null;
  Tag* tags = nullptr;
  double* values = nullptr;
  QK_LOGICAL_t sense = QK_LOGICAL_false;
  QK_TOPOL_track_r_t tracking{};
};

// Names must be unique and hold only letters, digits and underscores, because they become test
// names; GoogleTest stops at registration on a duplicate or another character. A new row is picked
// up by both tests without further change.
std::vector<Place> Places() {
  std::vector<Place> places;
  // The options type is written out because a lambda does not deduce to the std::function
  // parameter. With it given, the lambda and the braced list of fields simply convert.
  AddFields<Clean>(places, "Clean", "QMR_BODY_clean", Block, QMR_BODY_clean_o_default,
                   {{"min_length", &Clean::min_length},
                    {"tolerance", &Clean::tolerance},
                    {"repair_tolerance", &Clean::repair_tolerance},
                    {"angular_tolerance", &Clean::angular_tolerance}},
                   [](Tag body, const Clean* options) {
                     Outputs out;
                     return QMR_BODY_clean(body, options, &out.tag, &out.tracking);
                   });
  // Those of the simplification that cleaning may run are judged before it starts.
  places.push_back(
      {"Clean_simplify_tolerance", "QMR_BODY_clean", Block, [](Tag body, double value) {
         QMR_BODY_simplify_geom_o_t simplify = QMR_BODY_simplify_geom_o_default();
         simplify.tolerance = value;
         Clean options = QMR_BODY_clean_o_default();
         // The tolerance sits in a nested structure that cleaning reaches by pointer, so no member
         // pointer of Clean can name it and the row is written by hand. The local simplify has to
         // outlive the call.
         options.simplify_geometry_options = &simplify;
         Outputs out;
         return QMR_BODY_clean(body, &options, &out.tag, &out.tracking);
       }});
  AddFields<CleanSheet>(places, "CleanSheet", "QMR_BODY_clean_sheet", Sheet,
                        QMR_BODY_clean_sheet_o_default,
                        {{"min_length", &CleanSheet::min_length},
                         {"spike_tolerance", &CleanSheet::spike_tolerance},
                         {"tolerance", &CleanSheet::tolerance},
                         {"repair_tolerance", &CleanSheet::repair_tolerance},
                         {"angular_tolerance", &CleanSheet::angular_tolerance}},
                        [](Tag sheet, const CleanSheet* options) {
                          Outputs out;
                          return QMR_BODY_clean_sheet(sheet, options, &out.tag);
                        });
  // Shared by the rows for the tolerance passed as an argument and for the one in the options, so
  // both make the same call on a single sheet.
  const auto sew = [](Tag sheet, double tolerance, const Sew* options) {
    Outputs out;
    QMR_BODY_fault_list_r_t* faults = nullptr;
    return QMR_BODY_heal_and_sew(1, &sheet, tolerance, options, &out.n, &out.tags, &faults);
  };
  // This tolerance is an argument and not a field, so AddFields cannot reach it. The options stay
  // at their defaults to leave the argument as the only bad value.
  places.push_back(
      {"HealAndSew_tolerance", "QMR_BODY_heal_and_sew", Sheet, [=](Tag sheet, double value) {
         const Sew options = QMR_BODY_heal_and_sew_o_default();
         return sew(sheet, value, &options);
       }});
  // The argument is a finite 1e-5 here, so a refusal can only be due to the angular tolerance.
  AddFields<Sew>(places, "HealAndSew", "QMR_BODY_heal_and_sew", Sheet,
                 QMR_BODY_heal_and_sew_o_default, {{"angular_tolerance", &Sew::angular_tolerance}},
                 [=](Tag sheet, const Sew* options) { return sew(sheet, 1e-5, options); });
  AddFields<HealEdges>(places, "HealEdges", "QMR_BODY_heal_edges", Block,
                       QMR_BODY_heal_edges_o_default, {{"tolerance", &HealEdges::tolerance}},
                       [](Tag body, const HealEdges* options) {
                         Outputs out;
                         QMR_BODY_heal_edges_r_t results{};
                         return QMR_BODY_heal_edges(body, options, &results, &out.tracking);
                       });
  AddFields<Optimise>(places, "Optimise", "QMR_TOPOL_optimise", Block, QMR_TOPOL_optimise_o_default,
                      {{"surface_fit_tolerance", &Optimise::surface_fit_tolerance},
                       {"edge_tolerance", &Optimise::edge_tolerance},
                       {"mesh_fit_tolerance", &Optimise::mesh_fit_tolerance}},
                      [](Tag body, const Optimise* options) {
                        QMR_TOPOL_optimise_r_t results{};
                        return QMR_TOPOL_optimise(1, &body, options, &results);
                      });
  const auto preprocess = [](Tag body, const Preprocess* options) {
    return QMR_BODY_output_preprocess(body, options);
  };
  AddFields<Preprocess>(places, "Preprocess", "QMR_BODY_output_preprocess", Block,
                        QMR_BODY_output_preprocess_o_default,
                        {{"min_length", &Preprocess::min_length},
                         {"singular_tolerance", &Preprocess::singular_tolerance},
                         {"pspace_curve_tolerance", &Preprocess::pspace_curve_tolerance},
                         {"fallback_tolerance", &Preprocess::fallback_tolerance}},
                        preprocess);
  // The stages have tolerances of their own.
  AddStage(places, "spline_conversion", QMR_GEOM_convert_to_bspline_o_default,
           &QMR_GEOM_convert_to_bspline_o_t::tolerance, &Preprocess::spline_conversion);
  // The field has a name of its own here: the row is Preprocess_constraints_in_2d, while the value
  // goes into gap_limit_in_2_space.
  AddStage(places, "constraints_in_2d", QMR_LOOP_2d_constraints_o_default,
           &QMR_LOOP_2d_constraints_o_t::gap_limit_in_2_space, &Preprocess::constraints_in_2d);
  AddStage(places, "facet_conversion", QMR_GEOM_convert_to_facet_o_default,
           &QMR_GEOM_convert_to_facet_o_t::distance_tolerance, &Preprocess::facet_conversion);
  AddFields<GeomHeal>(
      places, "GeomHeal", "QMR_GEOM_heal", Curve, QMR_GEOM_heal_o_default,
      {{"tolerance", &GeomHeal::tolerance}, {"angular_tolerance", &GeomHeal::angular_tolerance}},
      [](Tag curve, const GeomHeal* options) {
        Outputs out;
        return QMR_GEOM_heal(curve, options, &out.n, &out.tags);
      });
  // Serves the argument row and the options row, as sew does above. The trim data passed in is
  // zeroed, so the tolerance is the only input that differs between calls.
  const auto heal_trim = [](Tag plane, double tolerance, const TrimHeal* options) {
    const QK_SURF_trim_data_t none{};
    QK_SURF_trim_data_t healed{};
    return QMR_SURF_heal_trim_data(plane, &none, tolerance, options, &healed);
  };
  places.push_back(
      {"HealTrimData_tolerance", "QMR_SURF_heal_trim_data", Plane, [=](Tag plane, double value) {
         const TrimHeal options = QMR_SURF_heal_trim_data_o_default();
         return heal_trim(plane, value, &options);
       }});
  // Again a finite 1e-5 is passed as the argument, which leaves min_length as the only bad value.
  AddFields<TrimHeal>(
      places, "HealTrimData", "QMR_SURF_heal_trim_data", Plane, QMR_SURF_heal_trim_data_o_default,
      {{"min_length", &TrimHeal::min_length}},
      [=](Tag plane, const TrimHeal* options) { return heal_trim(plane, 1e-5, options); });
  AddFields<GeomSimplify>(places, "GeomSimplify", "QMR_GEOM_simplify", Curve,
                          QMR_GEOM_simplify_o_default, {{"tolerance", &GeomSimplify::tolerance}},
                          [](Tag curve, const GeomSimplify* options) {
                            Outputs out;
                            return QMR_GEOM_simplify(curve, options, &out.tag, &out.sense);
                          });
  AddFields<BodySimplify>(places, "BodySimplify", "QMR_BODY_simplify_geom", Block,
                          QMR_BODY_simplify_geom_o_default,
                          {{"tolerance", &BodySimplify::tolerance},
                           {"normal_tolerance", &BodySimplify::normal_tolerance}},
                          [](Tag body, const BodySimplify* options) {
                            Outputs out;
                            return QMR_BODY_simplify_geom(body, options, &out.n, &out.tags);
                          });
  AddFields<SmallEdges>(places, "FindSmallEdges", "QMR_BODY_find_small_edges", Block,
                        QMR_BODY_find_small_edges_o_default,
                        {{"tolerance", &SmallEdges::tolerance}},
                        [](Tag body, const SmallEdges* options) {
                          int n = 0;
                          QMR_BODY_edge_chain_r_t* chains = nullptr;
                          return QMR_BODY_find_small_edges(body, options, &n, &chains);
                        });
  AddFields<SmallFaces>(
      places, "FindSmallFaces", "QMR_BODY_find_small_faces", Block,
      QMR_BODY_find_small_faces_o_default, {{"face_size", &SmallFaces::face_size}},
      [](Tag body, const SmallFaces* options) {
        Outputs out;
        return QMR_BODY_find_small_faces(body, options, &out.n, &out.tags, &out.values);
      });
  AddFields<Slivers>(places, "FindSliverFaces", "QMR_BODY_find_sliver_faces", Block,
                     QMR_BODY_find_sliver_faces_o_default, {{"tolerance", &Slivers::tolerance}},
                     [](Tag body, const Slivers* options) {
                       Outputs out;
                       return QMR_BODY_find_sliver_faces(body, options, &out.n, &out.tags,
                                                         &out.values);
                     });
  AddFields<Spikes>(places, "FindSpikes", "QMR_BODY_find_spikes", Block,
                    QMR_BODY_find_spikes_o_default, {{"tolerance", &Spikes::tolerance}},
                    [](Tag body, const Spikes* options) {
                      int n = 0;
                      QMR_BODY_spikes_r_t* spikes = nullptr;
                      return QMR_BODY_find_spikes(body, options, &n, &spikes);
                    });
  AddFields<Gashes>(places, "FindGashes", "QMR_BODY_find_gashes", Block,
                    QMR_BODY_find_gashes_o_default,
                    {{"gash_width_bound", &Gashes::gash_width_bound},
                     {"gash_aspect_bound", &Gashes::gash_aspect_bound}},
                    [](Tag body, const Gashes* options) {
                      int n = 0;
                      QMR_BODY_gashes_r_t* gashes = nullptr;
                      return QMR_BODY_find_gashes(body, options, &n, &gashes);
                    });
  // Eight fields give eight rows, and so sixteen tests, since both test bodies run on each row.
  // One field is bad at a time; with two, a missing check on one would be hidden by the check on
  // the other.
  AddFields<Remove>(places, "RemoveSmallEntity", "QMR_BODY_remove_small_entity", Block,
                    QMR_BODY_remove_small_entity_o_default,
                    {{"spike_tolerance", &Remove::spike_tolerance},
                     {"min_length", &Remove::min_length},
                     {"face_size", &Remove::face_size},
                     {"sliver_tolerance", &Remove::sliver_tolerance},
                     {"edge_pinch_tolerance", &Remove::edge_pinch_tolerance},
                     {"gash_width_bound", &Remove::gash_width_bound},
                     {"gash_aspect_bound", &Remove::gash_aspect_bound},
                     {"fitting_tolerance", &Remove::fitting_tolerance}},
                    [](Tag body, const Remove* options) {
                      Outputs out;
                      QMR_BODY_remove_small_entity_r_t results{};
                      return QMR_BODY_remove_small_entity(body, options, &out.tracking, &results);
                    });
  AddFields<SmallEnts>(places, "FindSmallEnts", "QMR_TOPOL_find_small_ents", Block,
                       QMR_TOPOL_find_small_ents_o_default, {{"tolerance", &SmallEnts::tolerance}},
                       [](Tag body, const SmallEnts* options) {
                         QMR_TOPOL_find_small_ents_r_t results{};
                         return QMR_TOPOL_find_small_ents(1, &body, options, &results);
                       });
  AddFields<BodyFidelity>(places, "BodyCheckFidelity", "QMR_BODY_check_fidelity", Block,
                          QMR_BODY_check_fidelity_o_default,
                          {{"tolerance", &BodyFidelity::tolerance}},
                          [](Tag body, const BodyFidelity* options) {
                            int n = 0;
                            QMR_BODY_check_fidelity_r_t* found = nullptr;
                            return QMR_BODY_check_fidelity(body, options, &n, &found);
                          });
  AddFields<TopolFidelity>(places, "TopolCheckFidelity", "QMR_TOPOL_check_fidelity", Block,
                           QMR_TOPOL_check_fidelity_o_default,
                           {{"tolerance", &TopolFidelity::tolerance}},
                           [](Tag body, const TopolFidelity* options) {
                             int n = 0;
                             QMR_BODY_check_fidelity_r_t* found = nullptr;
                             // The call is given a face and not the body. The maker still returns
                             // the block, and its first face is looked up at the time of the call.
                             return QMR_TOPOL_check_fidelity(FacesOf(body)[0], options, &n, &found);
                           });
  return places;
}

// Counts entities over the whole session and not in one model, so something left behind outside
// the model under test shows as well.
int CountEntities() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  return counts.n_entities;
}

class NonFiniteTolerance : public TestWithParam<Place> {};

// The three values get past different checks. NaN makes every ordered comparison false, so a test
// such as "tolerance <= 0" lets it through; positive infinity passes that test too, and negative
// infinity passes one that only sets an upper bound.
TEST_P(NonFiniteTolerance, IsRefusedAndChangesNothing) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const double value : {std::numeric_limits<double>::quiet_NaN(), kInfinity, -kInfinity}) {
    SCOPED_TRACE(value);
    const Tag model = GetParam().make();
    // Taken after the model is made and before the call. Counted any earlier, the model's own
    // entities would look like something the refused call had left.
    const int n_entities = CountEntities();
    // The checks in this loop are EXPECT and not ASSERT, so a failure with one value does not keep
    // the others from being tried; the trace above tells which value failed.
    EXPECT_EQ(GetParam().call(model, value), QMR_ERROR_bad_tolerance);
    QK_LOGICAL_t was_error = QK_LOGICAL_false;
    QK_ERROR_sf_t error{};
    // Asked straight after the call under test, before CountEntities makes another kernel call.
    QK_THREAD_ask_last_error(&was_error, &error);
    EXPECT_EQ(error.code, QMR_ERROR_bad_tolerance);
    // The strings are compared by content, as comparing the pointers would say nothing about the
    // text.
    EXPECT_STREQ(error.code_token, "QMR_ERROR_bad_tolerance");
    EXPECT_STREQ(error.function, GetParam().function);
    // Equal counts show that no entity was added or lost on balance, such as a copy begun before
    // the tolerance was judged.
    EXPECT_EQ(CountEntities(), n_entities);
  }
}

// A refused call is journalled as any other, with its error.
TEST_P(NonFiniteTolerance, IsJournalledWhenRefused) {
  // The process id keeps test processes that run side by side from writing to the same file.
  // Within one process the tests run in turn and can share the name.
  const std::string path = testing::TempDir() + "refused " + std::to_string(getpid()) + ".xml";
  const QMR_DEBUG_report_start_o_t start = QMR_DEBUG_report_start_o_default();
  const QMR_DEBUG_report_stop_o_t stop = QMR_DEBUG_report_stop_o_default();
  // Made before the journal starts, so that the calls that build the model stay out of the report.
  const Tag model = GetParam().make();
  ASSERT_EQ(QMR_DEBUG_report_start(path.c_str(), &start), QMR_ERROR_no_errors);
  // An EXPECT, because an ASSERT that failed would return from the test at once and leave the
  // journal running for the tests that follow.
  EXPECT_EQ(GetParam().call(model, std::numeric_limits<double>::quiet_NaN()),
            QMR_ERROR_bad_tolerance);
  // The journal is stopped before the file is read, so that the report is complete.
  ASSERT_EQ(QMR_DEBUG_report_stop(&stop), QMR_ERROR_no_errors);
  const std::string report = (std::stringstream() << std::ifstream(path).rdbuf()).str();
  // Removed before the checks on its text, so a failure there leaves no file behind.
  std::filesystem::remove(path);
  // The call's element, up to its end.
  const std::size_t call =
      report.find("<Function name=\"" + std::string(GetParam().function) + '"');
  // Has to end the test on failure, as substr throws when its start is npos.
  ASSERT_NE(call, std::string::npos);
  // Cutting the text at the end of the element keeps an error logged by a later call from
  // satisfying the check. If no end tag is found, the length is larger than what remains and
  // substr takes the rest of the report.
  EXPECT_THAT(report.substr(call, report.find("</Function>", call) - call),
              HasSubstr("<Error type=\"QMR_ERROR_mild\" code=\"QMR_ERROR_bad_tolerance\"/>"));
}

// With an empty prefix the names start at the suite, as in
// NonFiniteTolerance.IsRefusedAndChangesNothing/Clean_min_length, so one operation or field can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(, NonFiniteTolerance, ValuesIn(Places()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace support
