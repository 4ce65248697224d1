/*
 * Drives exported calls and the frame beneath them: version requests, the raising of errors,
 * results handed to the caller, behaviour matched to a release, and the report. Most tests with
 * the fixture run a call and then read what it left in raised, in the kernel's comments or in
 * LibraryReport. Where a call changes session settings, the test first sets values of its own and
 * checks through SessionState that they come back. Tests of the versioned options open a
 * ScopedOperation at a release instead, since the setters take the version from the operation that
 * is running.
 */
#include "core/frame/feature_groups.h"
#include "core/frame/report_writers.h"
#include "core/frame/session_state.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/memory.h"
#include "qk/boolean.h"
#include "qk/geom_faults.h"
#include "tests/core/frame/session_fixture.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::FieldsAre;
using testing::IsEmpty;
using Session = Application;

std::string Comments() {
  const char* comments = nullptr;
  QK_DEBUG_ask_comments(&comments);
  return comments;
}

// Reads the report as the last call left it. The object is itself the kernel's result structure,
// so it is passed as the output and its fields are read directly.
struct LibraryReport : KernelResult<QK_REPORT_r_t, QK_REPORT_r_f> {
  LibraryReport() {
    int handle = QK_REPORT_null;
    EXPECT_OK(QMR_REPORT_identify(&handle));
    EXPECT_OK(QK_REPORT_ask(handle, this));
  }

  // Neither the index nor the type is checked here: compare n_records first, and name the type
  // that was written at that place.
  template <class Data>
  const Data& At(int index) const {
    return *static_cast<const Data*>(records[index].data);
  }
};

TEST_F(Session, AnswersItsVersionAndMatchesRequestsToReleases) {
  QMR_SESSION_version_t version;
  ASSERT_OK(QMR_SESSION_ask_version(&version));
  EXPECT_THAT(version, FieldsAre(34, 0, 132, 2021, 12, 6));

  // Each row holds the version asked for, the release it is matched to, and the code. 0 stands for
  // the newest release, and 160105 is matched to 160100. 170000 and 259999 fall in a gap between
  // accepted versions, and 340100 lies past the newest; these are unsupported, while 9999 and -1
  // are no versions at all.
  const std::tuple<int, int, int> requests[] = {{0, 340005, 0},
                                                {160105, 160100, 0},
                                                {340099, 340005, 0},
                                                {260001, 260001, 0},
                                                {130000, 130000, 0},
                                                {129999, 0, QMR_ERROR_unsupported_version},
                                                {170000, 0, QMR_ERROR_unsupported_version},
                                                {259999, 0, QMR_ERROR_unsupported_version},
                                                {340100, 0, QMR_ERROR_unsupported_version},
                                                {9999, 0, QMR_ERROR_invalid_version},
                                                {-1, 0, QMR_ERROR_invalid_version}};
  for (const auto& [requested, release, code] : requests) {
    raised.clear();
    // Starts at -1 to show that a refused request writes 0 and does not leave the output alone.
    int update = -1;
    EXPECT_EQ(QMR_SESSION_ask_update_version(requested, &update), code) << requested;
    EXPECT_EQ(update, release);
    if (code) {
      EXPECT_THAT(raised,
                  ElementsAre(IsError("QMR_SESSION_ask_update_version", code, QMR_ERROR_mild)));
    }
  }
}

TEST_F(Session, ResolvesBindingsAndRefusesNullOutputs) {
  int binding = 0;
  EXPECT_OK(QMR_SESSION_ask_binding(QMR_binding_default, &binding));
  EXPECT_EQ(binding, QMR_binding_c);
  // The managed binding is refused as not implemented, whereas 1, in the list below, is a bad
  // value.
  EXPECT_EQ(QMR_SESSION_ask_binding(QMR_binding_managed, &binding), QMR_ERROR_not_implemented);
  EXPECT_THAT(
      (std::vector{QMR_SESSION_ask_binding(1, &binding),
                   QMR_SESSION_ask_binding(QMR_binding_c, nullptr),
                   QMR_SESSION_ask_version(nullptr), QMR_SESSION_ask_update_version(0, nullptr),
                   QMR_ERROR_ask_exception_policy(nullptr), QMR_REPORT_identify(nullptr),
                   QMR_ENTITY_track_r_f(nullptr)}),
      testing::Each(QMR_ERROR_bad_value));
}

TEST_F(Session, ThePolicyDecidesWhetherAHandlersExceptionComesOut) {
  QK_THREAD_register_error_cbs([](QK_ERROR_sf_t*) -> int { throw std::runtime_error("refused"); });
  // 1 is no policy, so this call itself raises an error, and the handler's exception comes out of
  // it.
  EXPECT_THROW(QMR_ERROR_set_exception_policy(1), std::runtime_error);
  ASSERT_OK(QMR_ERROR_set_exception_policy(QMR_ERROR_policy_swallow));
  // The same bad call as before: now the exception is swallowed and the code comes back in its
  // place.
  EXPECT_EQ(QMR_ERROR_set_exception_policy(1), QMR_ERROR_bad_value);
  EXPECT_EQ(CallExported({.refusal = QMR_ERROR_wrong_entity}), QMR_ERROR_wrong_entity);
  int policy = 0;
  QMR_ERROR_ask_exception_policy(&policy);
  EXPECT_EQ(policy, QMR_ERROR_policy_swallow);

  QK_THREAD_register_error_cbs([](QK_ERROR_sf_t*) -> int { throw CClientEndogenousException(); });
  // This exception type passes through even while the policy is to swallow.
  EXPECT_THROW(QMR_ERROR_set_exception_policy(1), CClientEndogenousException);
  // Leaves rethrow in force, so that swallowing does not carry on past this test.
  QMR_ERROR_set_exception_policy(QMR_ERROR_policy_rethrow);
}

TEST_F(Session, OnlyRecordedFailuresAreRaisedAndCommented) {
  // The code is returned to the caller, yet nothing is raised and the comment speaks of no errors.
  EXPECT_EQ(CallExported({.version = 170000}), QMR_ERROR_unsupported_version);
  EXPECT_THAT(Comments(), EndsWith("QMR_TEST_call\nreturned QMR_ERROR_no_errors\n"));
  // The exception is made and dropped, and run returns 0. Making one is not enough to have it
  // raised.
  EXPECT_OK(
      CallExported({.run = [] { return CQDSeriousErrorException(QMR_ERROR_internal_error), 0; }}));
  EXPECT_THAT(raised, IsEmpty());

  // Here its code is what run returns, so it is raised as serious. The bare code in the next call
  // is raised as mild.
  CallExported({.run = [] { return CQDSeriousErrorException(QMR_ERROR_internal_error).Code(); }});
  CallExported({.run = [] { return QMR_ERROR_cant_simplify; }});
  EXPECT_THAT(raised,
              ElementsAre(IsError("QMR_TEST_call", QMR_ERROR_internal_error, QMR_ERROR_serious),
                          IsError("QMR_TEST_call", QMR_ERROR_cant_simplify, QMR_ERROR_mild)));
  EXPECT_THAT(Comments(), EndsWith("returned QMR_ERROR_cant_simplify\n"));
}

// The record keeps the kernel's layout: names are cut to fit, and a code that the table does not
// name has no token.
TEST_F(Session, TheRaisedRecordCutsTheNameAndNamesOnlyCodesOfTheTable) {
  const char* const kLongName = "QMR_TEST_call_with_a_name_longer_than_the_field";
  for (const int code : {QMR_ERROR_internal_error, QK_ERROR_aborted, QK_ERROR_unrecoverable}) {
    ExportedCall(kLongName, [&] { return CQDSeriousErrorException(code).Code(); });
  }
  ASSERT_EQ(raised.size(), 3);
  // The name is cut to 31 characters.
  EXPECT_EQ(std::string(raised[0].function), std::string(kLongName).substr(0, 31));
  EXPECT_THAT((std::vector<std::string>{raised[0].code_token, raised[1].code_token,
                                        raised[2].code_token}),
              ElementsAre("QMR_ERROR_internal_error", "QK_ERROR_aborted", ""));
  EXPECT_EQ(raised[0].severity, QMR_ERROR_serious);
  // The last code of the loop is the one without a token, so nothing follows the word in the
  // comment.
  EXPECT_THAT(Comments(), EndsWith("returned \n"));
}

// A small operation with the three steps that ExportedOperation needs: SetArguments takes the
// inputs, Run does the work, and ReturnResults fills the outputs.
class CountUpTo : public QIM_API {
 public:
  CountUpTo() : QIM_API(false, false) {}

  int SetArguments(int last) {
    // A negative count would turn into a huge size, so it is raised to 0 before the resize and
    // refused in the next line.
    numbers_.resize(std::max(last, 0));
    return last < 0 ? QMR_ERROR_bad_tolerance : QMR_ERROR_no_errors;
  }
  int Run() override { return std::iota(numbers_.begin(), numbers_.end(), 1), QMR_ERROR_no_errors; }
  // The caller gets a block of memory that it has to release, as the test does with FreeAndClear.
  void ReturnResults(int* n, int** numbers) { HandToCaller(numbers_, *n, *numbers); }

 private:
  std::vector<int> numbers_;
};

TEST_F(Session, OutputsAreRequiredAndWrittenOnlyOnSuccess) {
  int n = -1;
  int* numbers = nullptr;
  const auto call = [&](int last, int* count) {
    return ExportedOperation<CountUpTo>("QMR_TEST_count", std::tuple(last),
                                        std::tuple(count, &numbers));
  };
  // The other output is given, but one null pointer is enough for a refusal.
  EXPECT_EQ(call(2, nullptr), QMR_ERROR_bad_value);
  EXPECT_EQ(call(-1, &n), QMR_ERROR_bad_tolerance);
  // Neither refused call touched the count.
  EXPECT_EQ(n, -1);
  ASSERT_OK(call(2, &n));
  EXPECT_THAT(std::vector(numbers, numbers + n), ElementsAre(1, 2));
  EXPECT_OK(ExportedRelease("QMR_TEST_count_r_f", &numbers, FreeAndClear<int>));
}

TEST_F(Session, TheOutermostVersionGovernsTheGatesAndTheKernel) {
  int status = 0;
  // A behaviour and an option of the caller's own, so that putting back mere defaults would show
  // in SessionState.
  QK_SESSION_set_behaviour({QK_SESSION_behaviour_as_of, Release(30, 0)}, nullptr, nullptr, nullptr,
                           &status);
  QK_SESSION_set_software_option(4750, 7);
  const auto session = SessionState();
  const auto as_old_release = [] {
    QK_SESSION_behaviour_t behaviour{};
    QK_SESSION_ask_behaviour(nullptr, &behaviour);
    // For an old release the kernel keeps its latest behaviour, and the differences are made by
    // software options such as 4850.
    EXPECT_EQ(behaviour.type, QK_SESSION_behaviour_latest);
    EXPECT_EQ(support::Ask(QK_SESSION_ask_software_option, 4800), 0);
    EXPECT_EQ(support::Ask(QK_SESSION_ask_software_option, 4850), 1);
    // The nested call asks for 33.0 but the outer one for 160105, so work inside runs as 16.1, the
    // release that 160105 is matched to.
    EXPECT_EQ(BehaviourVersion(), Release(16, 1));
    EXPECT_EQ(VersionedUpdateToken(), 24339);
    return QMR_ERROR_no_errors;
  };
  EXPECT_OK(CallExported(
      {.run = [&] { return CallNested({.run = as_old_release, .version = Release(33, 0)}); },
       .version = 160105}));
  EXPECT_EQ(SessionState(), session);

  const LibraryReport report;
  ASSERT_EQ(report.n_records, 1);
  const auto& record = report.At<QK_REPORT_general_t>(0);
  EXPECT_EQ(record.kind, QMR_report_version_matched);
  // The record pairs the version asked for with the release it was matched to.
  EXPECT_THAT(std::vector(record.int_lists[0].values, record.int_lists[0].values + 2),
              ElementsAre(160105, 160100));
}

// The newest release asks the kernel for its own behaviour as of that release, with every switch of
// the older kernels off, and reports no matching.
TEST_F(Session, TheNewestReleaseHasTheKernelBehaveAsOfItself) {
  // A value other than 0, so that the 0 read inside the call shows that the call switched it off.
  QK_SESSION_set_software_option(4750, 7);
  const auto as_newest_release = [] {
    QK_SESSION_behaviour_t behaviour{};
    QK_SESSION_ask_behaviour(nullptr, &behaviour);
    EXPECT_EQ(std::pair(behaviour.type, behaviour.version),
              std::pair(QK_SESSION_behaviour_as_of, kNewestRelease));
    for (int option : {4750, 4850, 5200, 5250})
      EXPECT_EQ(support::Ask(QK_SESSION_ask_software_option, option), 0) << option;
    return QMR_ERROR_no_errors;
  };
  // Taken after the option is set, so the 7 has to be back when the call returns.
  const auto session = SessionState();
  EXPECT_OK(CallExported({.run = as_newest_release, .version = kLatestVersion}));
  EXPECT_EQ(SessionState(), session);
  EXPECT_EQ(LibraryReport().n_records, 0);
}

TEST(VersionedOptions, TakeTheTokenOfTheFirstGenerationThatIsNotOlder) {
  // The pairs lie around the boundaries: 30.1 still takes 23664, while 30.1.2 is past it and takes
  // 23665. The latest version keeps that last token.
  const std::pair<int, int> generations[] = {{Release(13, 1), 23662},
                                             {Release(26, 0, 1), 23663},
                                             {Release(30, 1), 23664},
                                             {Release(30, 1, 2), 23665},
                                             {kLatestVersion, 23665}};
  for (const auto& [version, token] : generations) {
    const support::ScopedOperation operation(version);
    QK_FACE_check_o_t options = QK_FACE_check_o_default();
    SetVersionedFaceCheckOptions(options);
    EXPECT_EQ(options.generation, token) << version;
  }
}

TEST(VersionedOptions, TheGeometryCheckAsksForDetailFrom29) {
  for (const auto& [version, states] : {std::pair(Release(28, 1), 7),
                                        std::pair(Release(29, 0), QK_check_states_detailed),
                                        std::pair(kLatestVersion, QK_check_states_detailed)}) {
    const support::ScopedOperation operation(version);
    QK_GEOM_check_o_t options = QK_GEOM_check_o_default();
    // Stands for a caller's own choice: it survives at 28.1 and is replaced from 29.0 on.
    options.states = 7;
    SetVersionedGeomCheckOptions(options);
    EXPECT_EQ(options.states, states) << version;
  }
}

TEST(VersionedOptions, ABooleanGivesItsMatchedRegionTheTokenOfItsGeneration) {
  const support::ScopedOperation operation(Release(26, 0));
  QK_boolean_match_o_t matched{.o_t_version = 1, .update = 0};
  QK_BODY_boolean_o_t options = QK_BODY_boolean_o_default();
  // The setter follows this pointer and writes through it, so the structure has to outlive the
  // call.
  options.matched_region = &matched;
  SetVersionedBooleanOptions(options);
  EXPECT_EQ(options.update, 24946);
  EXPECT_EQ(matched.update, QK_update_boolean_match);
}

TEST(VersionedValueTable, HoldsFromOrUpToEachEntry) {
  // Each row holds a version, the value of the last entry not after it, and the value of the first
  // entry not before it. At 28.0.5 these are A, from 22.0, and B, from 28.1. 21.0 has no entry
  // before it and 28.1.1 none after, so the default D fills in.
  const std::tuple<int, char, char> cases[] = {
      {Release(21, 0), 'D', 'A'}, {Release(22, 0), 'A', 'A'},    {Release(28, 0, 5), 'A', 'B'},
      {Release(28, 1), 'B', 'B'}, {Release(28, 1, 1), 'B', 'D'}, {kLatestVersion, 'B', 'D'}};
  for (const auto& [requested, from, up_to] : cases) {
    VersionedValueTable<int> table(requested, 'D');
    // Added newest first, so the selection must not depend on the order of the calls.
    EXPECT_TRUE(table.Add('B', 28, 1, 0) && table.Add('A', 22, 0, 0));
    // Refused are a second entry for 22.0, a minor number of 100, and 9999, which is no version.
    // Since a refusal is false, each of the three is tried.
    EXPECT_FALSE(table.Add('X', 22, 0, 0) || table.Add('X', 34, 100, 0) ||
                 table.AddVersionChecked('X', 9999));
    EXPECT_EQ(table.SelectAtOrBefore().value, from) << requested;
    EXPECT_EQ(table.SelectAtOrAfter().value, up_to) << requested;
  }
}

TEST_F(Session, TheReportHoldsWhatTheLastOperationWrote) {
  const auto run = [&] {
    FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
    // No flags are set yet, so a created record is not wanted and is turned away.
    EXPECT_FALSE(collector.Add({.kind = kKindCreated}));
    collector.SetFlags(FeatureGroupCollector::kTopologyChanges);
    // Has to come before the sheet is made, since the face records are taken against this mark. It
    // is not kept, so the sheet is gone once run ends.
    ScopedMark mark;
    const Tag sheet = support::MakeRectangle(1, 1);
    collector.AddFaceRecords(mark.tag());
    collector.Add(
        FeatureGroupRecord::OneToOne(QK_track_unsolved_faces, block, QK_CLASS_body, sheet));
    WriteFeatureGroupsToReport(collector.records());
    // Given as 9 and 4 but expected with 4 first, so the report must not depend on the order here.
    PreprocessEntityCategories() = {{PreprocessFailure::kFittedCurve, {9, 4}}};
    WriteOutputPreprocessReport();
    return QMR_ERROR_no_errors;
  };
  ASSERT_OK(CallExported({.run = run}));
  // Run twice on purpose: the report has to hold the three records of the second call, not six.
  ASSERT_OK(CallExported({.run = run}));

  const LibraryReport report;
  ASSERT_EQ(report.n_records, 3);
  EXPECT_STREQ(report.function, "QMR_TEST_call");
  EXPECT_EQ(report.At<QKTrackRecord>(0).track, QMR_track_created);
  // The record went in as unsolved faces and is written to the report under the kernel's
  // unclassified track.
  EXPECT_EQ(report.At<QKTrackRecord>(1).track, QK_track_unclassified);
  const QK_REPORT_ints_t* lists = report.At<QK_REPORT_tag_lists_t>(2).lists;
  EXPECT_THAT((std::vector{lists[0].count, lists[1].count, lists[2].count, lists[1].values[0]}),
              ElementsAre(0, 2, 0, 4));
}

TEST_F(Session, ReleasesTrackingOnceAndOnlyWithRollbackOn) {
  const auto block_of = []<class T>(T item) { return CopyForCaller<T>(std::array{item}); };
  // Each array is a block of its own, because the release frees them one by one.
  QK_TOPOL_track_r_t tracking{1, block_of(QKTrackRecord{}), block_of(0), block_of(0), block_of(0)};
  // The first call has to clear the pointers and the count, or the second would free the same
  // memory again.
  for (int call = 0; call < 2; ++call) EXPECT_OK(QMR_ENTITY_track_r_f(&tracking));
  EXPECT_THAT(tracking, FieldsAre(0, nullptr, nullptr, nullptr, nullptr));

  const QK_SESSION_start_o_t no_rollback{1, QK_LOGICAL_false};
  // Stopping the session ends the fixture's block and corner as well, so nothing after this may
  // use them.
  QK_SESSION_stop();
  QK_SESSION_start(&no_rollback);
  EXPECT_EQ(QMR_ENTITY_track_r_f(&tracking), QMR_ERROR_rollback_not_started);
}

}  // namespace
}  // namespace qmr
