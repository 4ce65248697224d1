/*
 * Tests the debug report, the XML journal that runs from QMR_DEBUG_report_start to
 * QMR_DEBUG_report_stop. Calls go through CallExported, whose callbacks set what a call receives,
 * runs and returns. The resulting file is parsed into a Node tree, or searched as raw text where
 * escaping and layout matter. Parts found in the journal are decoded and received back into the
 * kernel to show that they can be used. The fixture owns the file's path, and Record keeps the
 * order of start, calls, stop and only then reading. A second start is refused while a report
 * runs, so a test must not leave one running.
 */
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/frame/versioned_options.h"
#include "core/kernel/group.h"
#include "core/report/argument_list.h"
#include "tests/core/frame/session_fixture.h"
#include "tests/core/report/parsed_report.h"
#include "tests/support/failing_calls.h"

namespace qmr {
namespace {

using support::Tags;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

// The fields are the layout version, the release to behave as and whether parts are written in
// binary. A release of 0 is accepted and journalled as 0.
constexpr QMR_DEBUG_report_start_o_t kStart{2, 0, QK_LOGICAL_false};
constexpr QMR_DEBUG_report_stop_o_t kStop{2, 0};

// Gives each test a report file of its own and short ways to record calls and look at what was
// journalled.
class DebugReport : public Application {
 protected:
  // The empty frustrum replaces callbacks that a test may have registered, which would otherwise
  // go on receiving the files of later tests in the process. Removing a file that does not exist
  // is no error, so tests that never create one can end here too.
  ~DebugReport() override {
    const QK_SESSION_frustrum_t none{};
    QK_SESSION_register_frustrum(&none);
    std::filesystem::remove(path);
  }

  // Reads the whole file afresh on each call, so it shows the latest report at this path. A
  // missing or empty file gives an empty string.
  std::string Text() const { return (std::stringstream() << std::ifstream(path).rdbuf()).str(); }

  // The stop has to come before the parse, as the closing tag of the root is needed for
  // well-formed XML. The expectations do not abort, so a refused start still runs the calls and
  // shows up as a failure here. Options are taken by reference and passed on by address without a
  // copy, which the test with the shorter layout depends on.
  Node Record(const std::function<void()>& calls,
              const QMR_DEBUG_report_start_o_t& options = kStart) const {
    EXPECT_OK(QMR_DEBUG_report_start(path.c_str(), &options));
    calls();
    EXPECT_OK(QMR_DEBUG_report_stop(&kStop));
    return ParseXml(Text());
  }

  // The elements that a call which receives these arguments is journalled with.
  Node Received(const std::function<void(ArgumentList&)>& arguments) const {
    // First throws when the element is absent, so a call that was not journalled fails the test.
    // The result is copied out before the temporary report is destroyed.
    return Record([&] { CallExported({.received = arguments}); })
        .First("QMR_TEST_call")
        .First("ReceivedArguments");
  }

  // The same body is journalled on the way in and on the way out, with Dent run in between. The
  // comma drops the result of Dent and makes the call return 0.
  int CallWithBlock() const {
    return CallExported({.run = [&] { return Dent(), 0; },
                         .received = [&](ArgumentList& in) { in.Body("body", block); },
                         .returned = [&](ArgumentList& out) { out.Body("cleaned_body", block); }});
  }

  // Takes the first part below the given node and returns the first entity received from it. It
  // throws if there is no such part or nothing is received.
  static Tag Receive(const Node& file) {
    return support::ReceiveText(DecodeBase64(file.First("vrt:QXData").text)).at(0);
  }

  // The name holds the characters that XML must escape, as well as spaces, so each report also
  // tests the escaping of its own path. The process id keeps tests that run side by side from
  // sharing a file.
  const std::string path =
      testing::TempDir() + "report <&\"'> " + std::to_string(getpid()) + ".xml";
};

TEST_F(DebugReport, HoldsTheStartTheSettingsAndEachCallAndLeavesTheSessionAsItWas) {
  // Taken before the start and compared after the stop, so that any session setting the report
  // changes for its own use must have been put back.
  const auto session = SessionState();
  const Node report = Record([&] { CallWithBlock(); });
  EXPECT_EQ(SessionState(), session);

  const auto calls = report.All("Function");
  // Entry 0 is the start, 1 to 19 are the settings, 20 is the test call and 21 is the stop.
  ASSERT_THAT(calls, SizeIs(1 + 19 + 1 + 1));
  // The parser has undone the escaping, and Node::text drops white space, hence no space after
  // "report" here although the path has one.
  EXPECT_THAT(calls[0]->First("key").text, HasSubstr("report<&\"'>"));
  EXPECT_THAT(
      calls[0]->First("options").Outline(),
      ElementsAre("int o_t_version=2", "LOGICAL output_binary_parts=F", "int qmr_version=0"));
  EXPECT_EQ((*calls[20])["name"], "QMR_TEST_call");
  EXPECT_EQ(std::stoi((*calls[21])["funcIndex"]), std::stoi((*calls[0])["funcIndex"]) + 21);
  // Line breaks and indentation are lost in the parsed tree, so the layout is checked on the raw
  // text.
  EXPECT_THAT(Text(), AllOf(StartsWith("\n<MendrakeFaultReport version=\"1.0\" "),
                            EndsWith("\n</MendrakeFaultReport>"),
                            HasSubstr("\n  <Description/>\n  <MendrakeVersion>\n    "
                                      "<MajorRevision>34\n    </MajorRevision>"),
                            HasSubstr("\n    <ReturnedArguments/>\n  </Function>")));
}

TEST_F(DebugReport, APartIsTransmittedOnceAsItWasReceivedAndCanBeReadBack) {
  for (QK_LOGICAL_t binary : {QK_LOGICAL_false, QK_LOGICAL_true}) {
    // Taken anew on each pass, since the calls of the pass before have run Dent on the block. The
    // part must match this state, from before the first call of the report.
    const std::string before = TextOf(block);
    const Node report = Record([&] { CallWithBlock(), CallWithBlock(); }, {2, 0, binary});
    // Two calls with one body received and one returned give four references, all to the single
    // part that is written.
    ASSERT_THAT(report.All("File"), SizeIs(4));
    for (const Node* file : report.All("File")) EXPECT_EQ((*file)["partRef"], "Rep1");
    ASSERT_THAT(report.All("vrt:QXData"), SizeIs(1));
    // Only a text part decodes to the very text of the body. A binary one differs in its bytes,
    // yet the next check receives it as the same body.
    EXPECT_EQ(DecodeBase64(report.First("vrt:QXData").text) == before, !binary);
    EXPECT_EQ(TextOf(Receive(report)), before);
  }

  // The file on disk is now that of the last pass, with a binary part. The data begins right
  // behind the opening tag, so the first line read is already a full line of 72 characters.
  std::istringstream data(Text().substr(Text().find("<vrt:QXData>") + std::strlen("<vrt:QXData>")));
  std::string line;
  for (int number = 1; number <= 15; ++number)
    EXPECT_THAT((std::getline(data, line), line), SizeIs(number == 14 ? 96 : 72));
}

TEST_F(DebugReport, OrphanGeometryTravelsInAScratchBodyThatDoesNotStay) {
  const Tag line = support::MakeLine({}, {1, 0, 0});
  // The count is compared after the call: a scratch body left in the session would raise it.
  const int n_entities = Counts().n_entities;
  const Node file =
      Received([&](ArgumentList& in) { in.Geom("GEOM", "geom", line); }).First("File");
  EXPECT_EQ(Counts().n_entities, n_entities);
  // The class and the flag are joined, so "QK_CLASS_line1" means class QK_CLASS_line with
  // orphanGeom "1".
  EXPECT_EQ(file["class"] + file["orphanGeom"], "QK_CLASS_line1");

  Tag copy = kNullTag;
  // The nodeId identifies the line within the part that was written, not in the session, so it is
  // looked up in the received copy.
  QK_PART_find_entity_by_ident(Receive(file), QK_CLASS_line, std::stoi(file["nodeId"]), &copy);
  EXPECT_NE(copy, kNullTag);
}

TEST_F(DebugReport, TheCurvesOfTrimDataShareOnePart) {
  Tags curves = {support::MakeLine({}, {1, 0, 0}), support::MakeLine({}, {0, 1, 0})};
  QK_INTERVAL_t intervals[] = {{0, 1}, {0, 0.5}};
  int zeros[2] = {};
  const int n_entities = Counts().n_entities;
  // The record only points at the local arrays. That is enough, because the callback is run before
  // Received returns.
  const Node data = Received([&](ArgumentList& in) {
                      in.Record(QK_SURF_trim_data_t{2, curves.data(), intervals, zeros, zeros});
                    }).First("trim_data");
  EXPECT_EQ(Counts().n_entities, n_entities);
  EXPECT_THAT(data.Outline(),
              ElementsAre("int n_spcurves=2", "CURVE[] spcurves", "INTERVAL[] intervals",
                          "int[] trim_loop", "int[] trim_set"));
  // Receive reads just the first part below the record, so finding two construction curves in it
  // shows that both travelled together.
  EXPECT_THAT(support::Ask(QK_PART_ask_construction_curves, Receive(data)), SizeIs(2));
}

TEST_F(DebugReport, ReturnedTrimDataNamesItsCurvesAsSpCurvesWithoutAPart) {
  Tags curves = {support::MakeLine({}, {1, 0, 0})};
  QK_INTERVAL_t interval{0, 1};
  int zero = 0;
  const int n_entities = Counts().n_entities;
  const Node report = Record([&] {
    CallExported({.returned = [&](ArgumentList& out) {
      out.Record(QK_SURF_trim_data_t{1, curves.data(), &interval, &zero, &zero});
    }});
  });
  EXPECT_EQ(Counts().n_entities, n_entities);
  EXPECT_THAT(report.All("vrt:QXData"), IsEmpty());
  // The curve is a plain line, but as a member of returned trim data it is named with class
  // QK_CLASS_spcurve. The empty partRef goes with there being no part in the report.
  const Node& file = report.First("trim_data").First("File");
  EXPECT_EQ(file["partRef"], "");
  EXPECT_EQ(file["class"] + file["orphanGeom"], "QK_CLASS_spcurve1");
}

TEST_F(DebugReport, EveryWayOfFailingClosesTheCallsEntry) {
  // Makes the named kernel function fail with QK_ERROR_failed at the given severity.
  const auto fail_in = [](const char* function, int severity) {
    const QK_DEBUG_fault_t fault{function, 0, 1, nullptr, nullptr, 0, QK_ERROR_failed, severity};
    QK_DEBUG_inject_fault(&fault);
  };
  // A second body, listed behind the block, shows whether journalling goes on after the block's
  // part could not be transmitted.
  const Tag other = support::MakeBlock(1);
  const Node report = Record([&] {
    CallExported({.refusal = QMR_ERROR_wrong_entity});
    CallExported({.version = 170000});
    // The inner call fails and the outer one passes its code on. Only the outer call gets an
    // entry, which is why five entries are expected below and not six.
    CallExported(
        {.run = [] { return CallNested({.run = [] { return QMR_ERROR_cant_simplify; }}); }});
    CallExported({.run = [] { return raise(SIGSEGV); }});
    // The fault hits the transmission of a part for the journal, not the work of the call, so the
    // call itself must still succeed.
    fail_in("QK_PART_transmit_b", QK_ERROR_fatal);
    EXPECT_OK(CallExported({.received = [&](ArgumentList& in) {
      in.Bodies("bodies", Tags{block, other});
    }}));
  });

  std::vector<std::string> errors;
  for (const Node* error : report.All("Error"))
    errors.push_back((*error)["type"] + " " + (*error)["code"]);
  // Four errors for five calls: the failed transmission leaves no Error element.
  EXPECT_THAT(errors, ElementsAre("QMR_ERROR_mild QMR_ERROR_wrong_entity",
                                  "QMR_ERROR_mild QMR_ERROR_unsupported_version",
                                  "QMR_ERROR_mild QMR_ERROR_cant_simplify",
                                  "QMR_ERROR_mild QMR_ERROR_run_time_error"));
  EXPECT_THAT(report.All("QMR_TEST_call"), SizeIs(5));
  EXPECT_THAT(raised, SizeIs(3))
      << "the application's handler hears of errors as it does without a report";

  const auto files = report.All("File");
  // The block keeps its File element but with empty part data. The other body still becomes Rep2
  // and can be read back, so the failed part has used up a number.
  EXPECT_THAT(files[0]->First("vrt:QXData").text, IsEmpty());
  EXPECT_EQ((*files[1])["partRef"], "Rep2");
  EXPECT_EQ(TextOf(Receive(*files[1])), TextOf(other));
}

TEST_F(DebugReport, AnUnexpectedExceptionEndsTheReport) {
  const auto session = SessionState();
  ASSERT_OK(QMR_DEBUG_report_start(path.c_str(), &kStart));
  // The exception does not reach the caller but comes back as a code. It also ends the report,
  // which is why the stop that follows is refused while the file already parses as complete XML.
  EXPECT_EQ(CallExported({.run = []() -> int { throw std::bad_alloc(); }}), QMR_ERROR_fatal_error);
  EXPECT_EQ(QMR_DEBUG_report_stop(&kStop), QMR_ERROR_dbg_rprt_not_started);
  EXPECT_EQ(ParseXml(Text()).First("Error")["type"], "QMR_ERROR_fatal");
  EXPECT_EQ(SessionState(), session);
}

// A library error that leaves a call closes the call's entry with it; only a fatal one ends the
// report, after which the next report numbers its parts from 1 again.
TEST_F(DebugReport, ALibraryErrorThatLeavesACallClosesItsEntryAndAFatalOneEndsTheReport) {
  for (int severity : {QMR_ERROR_serious, QMR_ERROR_fatal}) {
    ASSERT_OK(QMR_DEBUG_report_start(path.c_str(), &kStart));
    EXPECT_EQ(CallExported({.received = [&](ArgumentList& in) { in.Body("body", block); },
                            .returned =
                                [&](ArgumentList&) {
                                  // Thrown while the results are being journalled, after the
                                  // arguments were received. The entry must therefore hold an
                                  // empty ReturnedArguments element followed by the error.
                                  throw CQDErrorException(QMR_ERROR_cant_simplify, severity);
                                }}),
              QMR_ERROR_cant_simplify);
    const bool ended = severity == QMR_ERROR_fatal;
    // After a serious error the report still runs and is stopped here. After a fatal one it has
    // already ended, so there is nothing to stop, and either way the file must end with the root's
    // closing tag.
    EXPECT_EQ(QMR_DEBUG_report_stop(&kStop),
              ended ? QMR_ERROR_dbg_rprt_not_started : QMR_ERROR_no_errors);
    EXPECT_THAT(Text(), HasSubstr("\n    <ReturnedArguments/>\n    <Error type=\"" +
                                  std::string(ended ? "QMR_ERROR_fatal" : "QMR_ERROR_serious") +
                                  "\" code=\"QMR_ERROR_cant_simplify\"/>\n  </Function>"));
    EXPECT_THAT(Text(), EndsWith("\n</MendrakeFaultReport>"));
  }
  const Node next = Record([&] { CallWithBlock(); });
  // The block was already journalled in the two reports above, so a fresh Rep1 with its data shows
  // that no record of transmitted parts is carried over.
  EXPECT_EQ(next.First("File")["partRef"], "Rep1");
  EXPECT_THAT(next.All("vrt:QXData"), SizeIs(1));
}

// The exception goes on to the application, and the report ends with the call's code, which has
// no token. Nothing is left on record for the next call to raise as its own.
TEST_F(DebugReport, AnApplicationsExceptionEndsTheReportWithItsCode) {
  struct Cancelled : CClientEndogenousException {};
  ASSERT_OK(QMR_DEBUG_report_start(path.c_str(), &kStart));
  EXPECT_THROW(CallExported({.run = []() -> int { throw Cancelled(); }}), Cancelled);
  EXPECT_EQ(TakeLastError().code, QMR_ERROR_no_errors);

  EXPECT_EQ(QMR_DEBUG_report_stop(&kStop), QMR_ERROR_dbg_rprt_not_started);
  const Node report = ParseXml(Text());
  EXPECT_EQ(report.First("Error")["type"], "QMR_ERROR_serious");
  // Node gives an empty string both for an empty attribute and for an absent one, so this holds in
  // either case.
  EXPECT_EQ(report.First("Error")["code"], "");
}

// While a report runs, every call behaves as the release that its start asked for, whatever it asks
// for itself, and leaves the kernel session as the start set it. Without a report, or after a start
// that was refused, a call follows its own request.
TEST_F(DebugReport, CallsBehaveAsTheReleaseThatTheStartAskedFor) {
  std::vector<int> seen;
  // Runs inside a call and notes what is in force there: the release, the face check generation,
  // the kernel's behaviour type and a software option. Each run overwrites what the last one saw.
  const auto observe = [&] {
    QK_FACE_check_o_t face_check = QK_FACE_check_o_default();
    SetVersionedFaceCheckOptions(face_check);
    QK_SESSION_behaviour_t behaviour{};
    QK_SESSION_ask_behaviour(nullptr, &behaviour);
    seen = {BehaviourVersion(), face_check.generation, behaviour.type,
            support::Ask(QK_SESSION_ask_software_option, 4850)};
    return QMR_ERROR_no_errors;
  };
  // The two expected lists differ in all four places, so a setting that is not switched, or not
  // switched back, cannot go unnoticed.
  const std::vector<int> as_old_release = {Release(16, 1), 23663, QK_SESSION_behaviour_latest, 1};
  const std::vector<int> as_newest = {kNewestRelease, 23665, QK_SESSION_behaviour_as_of, 0};
  const QMR_DEBUG_report_start_o_t old_release{2, Release(16, 1), QK_LOGICAL_false};

  // This refused start asks for the old release. The call after it must see the newest one, so the
  // request may not stick when the file cannot be opened.
  EXPECT_EQ(QMR_DEBUG_report_start("/no/such/folder/report.xml", &old_release),
            QMR_ERROR_cant_open_file);
  EXPECT_OK(CallExported({.run = observe, .version = kLatestVersion}));
  EXPECT_EQ(seen, as_newest);

  // The call asks for the latest version but has to see the old release while the report runs.
  Record([&] { EXPECT_OK(CallExported({.run = observe, .version = kLatestVersion})); },
         old_release);
  EXPECT_EQ(seen, as_old_release);

  EXPECT_OK(CallExported({.run = observe, .version = kLatestVersion}));
  EXPECT_EQ(seen, as_newest);
}

TEST_F(DebugReport, RefusesBadStartsAndStops) {
  EXPECT_EQ(QMR_DEBUG_report_stop(&kStop), QMR_ERROR_dbg_rprt_not_started);
  // The cast gives both list items the type const char*, without which the loop's list has no
  // common type.
  for (const char* name : {static_cast<const char*>(nullptr), ""})
    EXPECT_EQ(QMR_DEBUG_report_start(name, &kStart), QMR_ERROR_bad_filename);
  // A null or empty name is refused by its code alone, without the application's handler hearing
  // of it.
  EXPECT_THAT(raised, IsEmpty());
  // Refused are a leading space, a tab and a name of 256 characters, one more than the longest
  // that is accepted. Each of them does reach the handler, hence three errors raised.
  for (const std::string& name : {std::string(" a"), std::string("a\tb"), std::string(256, 'a')}) {
    EXPECT_EQ(QMR_DEBUG_report_start(name.c_str(), &kStart), QMR_ERROR_bad_filename);
  }
  EXPECT_THAT(raised, SizeIs(3));
  EXPECT_EQ(QMR_DEBUG_report_start(path.c_str(), nullptr), QMR_ERROR_bad_value);
  const QMR_DEBUG_report_start_o_t unsupported{2, 170000, QK_LOGICAL_false};
  const QMR_DEBUG_report_start_o_t invalid{2, 9999, QK_LOGICAL_false};
  EXPECT_EQ(QMR_DEBUG_report_start(path.c_str(), &unsupported), QMR_ERROR_unsupported_version);
  EXPECT_EQ(QMR_DEBUG_report_start(path.c_str(), &invalid), QMR_ERROR_invalid_version);
  // The options were at fault in the starts on this path, and none of them may have created the
  // file before being refused.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(QMR_DEBUG_report_start("/no/such/folder/report.xml", &kStart),
            QMR_ERROR_cant_open_file);

  // A refused stop leaves the report running, for the stop that follows.
  Record([&] {
    // Layout 3 is not known for a stop, while the other stop has a known layout but an invalid
    // version, so they fail with different codes.
    const QMR_DEBUG_report_stop_o_t unknown{3, 0};
    const QMR_DEBUG_report_stop_o_t invalid_stop{2, 9999};
    // A start while a report runs is refused even for the same path. Record parses the file
    // afterwards, so the refused calls must not have damaged it.
    EXPECT_EQ(QMR_DEBUG_report_start(path.c_str(), &kStart), QMR_ERROR_dbg_rprt_not_stopped);
    EXPECT_EQ(QMR_DEBUG_report_stop(&unknown), QMR_ERROR_bad_value);
    EXPECT_EQ(QMR_DEBUG_report_stop(&invalid_stop), QMR_ERROR_invalid_version);
  });
  EXPECT_THAT(raised, SizeIs(3)) << "only a name that is there but refused is on record";
}

// Only the current layout is journalled, and only a value of exactly 1 asks for binary parts,
// although any other value that is not 0 reads as true.
TEST_F(DebugReport, TheStartIsJournalledInTheCurrentLayoutAndOnlyOneAsksForBinaryParts) {
  // The older options end after the flag and have no release field. The flag therefore sits in
  // second place here and in third place in the current layout.
  struct LayoutOne {
    int o_t_version;
    QK_LOGICAL_t output_binary_parts;
  };
  const LayoutOne first_layout{1, QK_LOGICAL_true};
  const QMR_DEBUG_report_start_o_t two{2, 0, 2};
  // The cast lets the shorter struct pass as the current type. Its o_t_version of 1 tells that
  // there is no third field, and it must only be handed on by address, since a copy would read
  // past its end.
  const struct {
    const QMR_DEBUG_report_start_o_t* options;
    bool binary;
  } cases[] = {{reinterpret_cast<const QMR_DEBUG_report_start_o_t*>(&first_layout), true},
               {&two, false}};
  for (const auto& [options, binary] : cases) {
    const std::string before = TextOf(block);
    const Node report = Record([&] { CallWithBlock(); }, *options);
    // Both cases give the same entry: layout 1 is journalled as version 2 with a release of 0, and
    // the flag value 2 as T.
    EXPECT_THAT(
        report.First("Function").First("options").Outline(),
        ElementsAre("int o_t_version=2", "LOGICAL output_binary_parts=T", "int qmr_version=0"));
    EXPECT_EQ(DecodeBase64(report.First("vrt:QXData").text) == before, !binary);
  }
}

// A setting that the kernel will not tell is journalled as what it would be in a fresh session.
TEST_F(DebugReport, ASettingThatCannotBeAskedIsJournalledAsItsPreset) {
  const Node report = Record([&] {
    // Set after the start, so the failure meets the first call's question. That call is journalled
    // with the preset F, and the second, whose question is answered, with the session's real T.
    support::FailNextCall("QK_SESSION_is_rollback_on");
    EXPECT_OK(CallExported({}));
    EXPECT_OK(CallExported({}));
  });
  std::vector<std::string> journalled;
  for (const Node* setting : report.All("rollback_on")) journalled.push_back(setting->text);
  EXPECT_THAT(journalled, ElementsAre("F", "T"));
}

// The calls of all the reports of a process are numbered in one sequence. A name may be as long
// as 255 characters.
TEST_F(DebugReport, ASecondReportGoesOnNumberingTheCalls) {
  const Node first = Record([] {});
  // Padded to exactly 255 characters. This needs a path no longer than that, as the unsigned
  // subtraction would wrap round otherwise.
  const std::string long_path = path + std::string(255 - path.size(), 'a');
  ASSERT_OK(QMR_DEBUG_report_start(long_path.c_str(), &kStart));
  ASSERT_OK(QMR_DEBUG_report_stop(&kStop));
  // Text and the destructor know only the usual path, so this file is read and removed by hand.
  const Node second = ParseXml((std::stringstream() << std::ifstream(long_path).rdbuf()).str());
  std::filesystem::remove(long_path);
  // The last entry of the first report is its stop and the first of the second is its start, so
  // their numbers must follow each other directly.
  EXPECT_EQ(std::stoi(second.First("Function")["funcIndex"]),
            std::stoi((*first.All("Function").back())["funcIndex"]) + 1);
}

TEST_F(DebugReport, GoesThroughTheApplicationsFileCallbacks) {
  constexpr int kKey = 42;
  // Static, because the callbacks are plain function pointers and their lambdas cannot capture
  // locals. The constant key needs no capture.
  static std::string written;
  static std::vector<int> close_actions;
  // Opening hands out the key 42, and the other callbacks check it: under any other key a write
  // adds no bytes and a close is noted as 0.
  const QK_SESSION_frustrum_t frustrum{
      .open_write = [](const int*, const int*, const char*, const int*, const char*, const int*,
                       int* key, int*) { *key = kKey; },
      .close = [](const int*, const int* key, const int* action,
                  int*) { close_actions.push_back(*key == kKey ? *action : 0); },
      .write = [](const int*, const int* key, const int* n, const char* bytes,
                  int*) { written.append(bytes, *key == kKey ? *n : 0); }};
  QK_SESSION_register_frustrum(&frustrum);
  ASSERT_OK(QMR_DEBUG_report_start(path.c_str(), &kStart));
  CallWithBlock();
  ASSERT_OK(QMR_DEBUG_report_stop(&kStop));
  // Nothing may appear on disk, as the callbacks have taken over all the writing. The text they
  // collected holds the same 22 entries that a file would.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_THAT(ParseXml(written).All("Function"), SizeIs(22));
  // One close in all, with the normal action and the right key.
  EXPECT_THAT(close_actions, ElementsAre(QK_FILE_close_normal));
}

TEST_F(DebugReport, OptionsAreWrittenFieldByFieldWithWhatTheyPointAt) {
  const QMR_BODY_simplify_geom_o_t simplify = QMR_BODY_simplify_geom_o_default();
  const QMR_GEOM_rep_constraints_o_t constraints = QMR_GEOM_rep_constraints_o_default();
  QMR_BODY_output_preprocess_o_t preprocess = QMR_BODY_output_preprocess_o_default();
  // The nested options are reached through pointers, and the journal is expected to write out
  // their fields and not an address.
  preprocess.simplify_spline_geometry = &simplify;
  preprocess.representation_constraints = &constraints;
  const Node options = Received([&](ArgumentList& in) { in.Record(preprocess); }).First("options");
  EXPECT_THAT(options.Outline(),
              AllOf(SizeIs(25),
                    testing::IsSupersetOf({"int o_t_version=12", "double min_length=1e-06",
                                           "LOGICAL split_ring_edges=T",
                                           "QMR_periodic_split_type_t split_ring_edge_method=10181",
                                           "QMR_GEOM_convert_to_facet_o_t facet_conversion"})));
  // A structure shows as an entry with children, an array as an entry whose items repeat its name,
  // as the two bounds 1 and 32 do.
  EXPECT_THAT(options.First("simplify_spline_geometry").children, SizeIs(15));
  EXPECT_THAT(options.First("degree_bounds").Outline(),
              ElementsAre("int degree_bounds=1", "int degree_bounds=32"));

  Tags edges = support::EdgesOf(block);
  const QMR_BODY_spikes_r_t spike{2, edges.data(), 0.5};
  QMR_BODY_remove_small_entity_o_t removal = QMR_BODY_remove_small_entity_o_default();
  // Both counts are 1 but only the spikes get an array, so the sliver faces test a count with
  // nothing behind it.
  removal.n_spikes = removal.n_sliver_faces = 1;
  removal.spikes = &spike;
  const Node lists = Received([&](ArgumentList& in) { in.Record(removal); });
  EXPECT_THAT(lists.First("returned_spikes").Outline(),
              ElementsAre("int n_edges=2", "EDGE[] edges", "double width=0.5"));
  EXPECT_THAT(lists.First("sliver_faces").children, IsEmpty())
      << "a count without an array is not followed";
}

TEST_F(DebugReport, BodyOptionsNestTheirSimplificationAndListTheirEntities) {
  QMR_BODY_clean_o_t clean = QMR_BODY_clean_o_default();
  clean.simplify_geometry_options = nullptr;
  QMR_BODY_simplify_geom_o_t simplify = QMR_BODY_simplify_geom_o_default();
  // A null pointer one level down, to show that the nested options are written in full and that
  // their own missing part is just an empty entry.
  simplify.spcurve_simplification = nullptr;
  QMR_BODY_clean_sheet_o_t sheet = QMR_BODY_clean_sheet_o_default();
  sheet.simplify_geometry_options = &simplify;
  Tags edges = support::EdgesOf(block);
  QMR_BODY_inspect_o_t inspect = QMR_BODY_inspect_o_default();
  inspect.n_edges = 2;
  inspect.edges = edges.data();
  const Node report = Record([&] {
    CallExported(
        {.received = [&](ArgumentList& in) { in.Record(clean).Record(sheet).Record(inspect); }});
  });
  // A reference into the report, which therefore has to be a named variable that outlives it.
  const auto& in = report.First("QMR_TEST_call").First("ReceivedArguments").children;
  ASSERT_THAT(in, SizeIs(3));

  const auto cleaning = in[0].Outline();
  EXPECT_EQ(in[0]["type"], "QMR_BODY_clean_o_t");
  ASSERT_THAT(cleaning, SizeIs(22));
  EXPECT_EQ(cleaning[0], "int o_t_version=13");
  EXPECT_EQ(cleaning[1], "int qmr_version=0");
  EXPECT_EQ(cleaning[15], "QMR_BODY_simplify_geom_o_t simplify_geometry_options");
  EXPECT_EQ(cleaning[21], "QK_PMARK_t shared_pmark=0");
  // A null pointer still gives an entry, without children, so the position of the later fields
  // stays the same.
  EXPECT_THAT(in[0].First("simplify_geometry_options").children, IsEmpty());

  EXPECT_EQ(in[1]["type"], "QMR_BODY_clean_sheet_o_t");
  const Node& nested = in[1].First("simplify_geometry_options");
  EXPECT_THAT(nested.Outline(), SizeIs(15));
  EXPECT_EQ(nested.Outline()[0], "int o_t_version=7");
  EXPECT_EQ(nested.Outline()[1], "int qmr_version=0");
  EXPECT_THAT(nested.First("spcurve_simplification").children, IsEmpty());

  EXPECT_THAT(in[2].Outline(), testing::IsSupersetOf({"int n_edges=2", "EDGE[] edges",
                                                      "int n_faces=0", "FACE[] faces"}));
  // The empty list keeps its entry as well, next to a count of 0.
  EXPECT_THAT(in[2].First("faces").children, IsEmpty());
  const auto files = in[2].First("edges").All("File");
  ASSERT_THAT(files, SizeIs(2));
  // Both edges belong to the block, so they name one part, and its data is written once.
  for (const Node* file : files)
    EXPECT_EQ((*file)["partRef"] + (*file)["class"], "Rep1QK_CLASS_edge");
  EXPECT_THAT(report.All("vrt:QXData"), SizeIs(1));
}

TEST_F(DebugReport, EdgeAndFaceListsNameTheBodyThatTheKernelGivesForAnEdgeOrAFace) {
  // The same face and edge are passed as both lists, so each list holds one entity of the right
  // class and one of the wrong class.
  Tags mixed = {support::FacesOf(block)[0], support::EdgesOf(block)[0]};
  QMR_BODY_inspect_o_t inspect = QMR_BODY_inspect_o_default();
  inspect.n_edges = inspect.n_faces = 2;
  inspect.edges = inspect.faces = mixed.data();
  const Node in = Received([&](ArgumentList& in) { in.Record(inspect); });
  const auto parts_of = [&](const std::string& name) {
    std::vector<std::string> parts;
    for (const Node* file : in.First(name).All("File")) parts.push_back((*file)["partRef"]);
    return parts;
  };
  // The face in the edge list and the edge in the face list get an empty partRef, and they are
  // still listed in their places.
  EXPECT_THAT(parts_of("edges"), ElementsAre("", "Rep1"));
  EXPECT_THAT(parts_of("faces"), ElementsAre("Rep1", ""));
}

TEST_F(DebugReport, FidelityRecordsListTheirPointsAndOnlyTheirCountOfParameters) {
  QK_VECTOR_t points[] = {{1, 2, 3}, {4, 5, 6}};
  // Four values against a count of 2: only 0.25 and 0.5 may be journalled, and the rest must be
  // left out.
  double parameters[] = {0.25, 0.5, 0.75, 1};
  QMR_GEOM_simplify_o_t simplify = QMR_GEOM_simplify_o_default();
  simplify.spcurve_simplification = nullptr;
  const Node in = Received([&](ArgumentList& in) {
    in.Record(QMR_TOPOL_fidelity_info_t{7, 2, points, parameters})
        .Record(QMR_TOPOL_fidelity_info_t{8, 2, points, nullptr})
        .Record(simplify);
  });
  ASSERT_THAT(in.children, SizeIs(3));
  EXPECT_EQ(in.children[0]["type"] + " " + in.children[0]["name"],
            "QMR_TOPOL_fidelity_info_t fidelity_info");
  EXPECT_THAT(in.children[0].Outline(),
              ElementsAre("int application_entity_id=7", "int n_test_points=2",
                          "VECTOR[] test_points", "double[] test_parameters"));
  EXPECT_THAT(in.children[0].First("test_points").Outline(),
              ElementsAre("VECTOR test_point", "VECTOR test_point"));
  EXPECT_THAT(in.children[0].First("test_points").children[1].Outline(),
              ElementsAre("double coord=4", "double coord=5", "double coord=6"));
  EXPECT_THAT(in.children[0].First("test_parameters").Outline(),
              ElementsAre("double test_parameters=0.25", "double test_parameters=0.5"));
  EXPECT_THAT(in.children[1].First("test_parameters").children, IsEmpty());
  // The version and the tolerance are matched by their beginning only, so new defaults do not
  // break this test.
  EXPECT_THAT(in.children[2].Outline(),
              ElementsAre(StartsWith("int o_t_version="), "int qmr_version=0",
                          "QMR_SPCURVE_simplify_o_t spcurve_simplification",
                          StartsWith("double tolerance=")));
}

TEST_F(DebugReport, TextIsWrittenEscapedAndWithoutItsNul) {
  const Node in = Received([&](ArgumentList& in) {
    // The length of 4 is given so that the view includes the NUL, which a view built from the
    // literal alone would stop at. XML cannot hold that character. The flag value 2 is written as
    // T.
    in.Text("comment", std::string_view("a<b\0", 4)).Value("flag", QK_LOGICAL_t{2});
  });
  EXPECT_THAT(in.Outline(), ElementsAre("string comment=a<b", "LOGICAL flag=T"));
  // The parsed text shows "<" again, so only the raw file proves that it was escaped.
  EXPECT_THAT(Text(), HasSubstr("name=\"comment\">a&lt;b\n"));
}

TEST_F(DebugReport, ResultsReferToEntitiesOfAnyClass) {
  Tags entities = {support::FacesOf(block)[0], support::MakeLine({}, {1, 0, 0}), kNullTag};
  // Fills the null third place with a group. It has to happen before the call, as the fault below
  // points into this array.
  EXPECT_OK(ToQKApi::Group::CreateFromEntities(block, Tags{entities[0]}, entities[2]));
  QMR_BODY_fault_r_t fault{QMR_BODY_fault_overlapping, 3, entities.data(), {}, 0};
  int classes[] = {QK_CLASS_face};
  // One deleted face with no products, so the product array is null beside its count of 0. The
  // single class value also serves as the other arrays of length 1.
  QK_TOPOL_track_record_r_t track{QK_track_deleted, 1, entities.data(), classes, 0, nullptr};
  const Node report = Record([&] {
    CallExported({.returned = [&](ArgumentList& out) {
      out.Record(QMR_BODY_fault_list_r_t{1, &fault})
          .Record(QK_TOPOL_track_r_t{1, &track, classes, classes, classes});
    }});
  });

  EXPECT_THAT(report.First("fault").Outline(),
              ElementsAre("QMR_BODY_fault_type_t type=10063", "int n_entities=3",
                          "QK_ENTITY_t[] entities", "BOX location", "double value=0"));
  // Only the face is tied to a part, with its tag as nodeId. The line and the group have no part
  // and a nodeId of 0, and only the line is marked as orphan geometry.
  EXPECT_THAT(
      Text(),
      AllOf(HasSubstr("<File partRef=\"Rep1\" nodeId=\"" + std::to_string(entities[0]) +
                      "\" class=\"QK_CLASS_face\" orphanGeom=\"0\"/>"),
            HasSubstr("<File partRef=\"\" nodeId=\"0\" class=\"QK_CLASS_line\" orphanGeom=\"1\"/>"),
            HasSubstr(
                "<File partRef=\"\" nodeId=\"0\" class=\"QK_CLASS_group\" orphanGeom=\"0\"/>")));
  // The empty product list is still written, but no entry for product classes follows it.
  EXPECT_THAT(report.First("track_record").Outline(),
              ElementsAre("QK_TOPOL_track_t track=21500", "int n_original_topols=1",
                          "TOPOL[] original_topols", "QK_CLASS_t[] original_classes",
                          "int n_product_topols=0", "TOPOL[] product_topols"));
}

}  // namespace
}  // namespace qmr
