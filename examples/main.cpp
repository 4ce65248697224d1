// A small application of the repair library, to copy from. It owns the kernel's session, reads a
// part file, hands the bodies to one operation and writes what comes back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kernel.h"
#include "operations.h"
#include "qmr.h"
#include "summary.h"

namespace repair {
namespace {

constexpr int kBadUsage = 2;

// A command line that cannot be run: what is wrong with it, in one line.
struct BadUsage : Error {
  using Error::Error;
};

struct Command {
  const Operation* operation = nullptr;
  std::string input, output, report;
  std::optional<double> tolerance;
};

// A tolerance is a distance in metres: a whole word that is a number above 0. strtod also reads
// "nan" and "inf", which are none.
double ToleranceOf(const std::string& word) {
  char* end = nullptr;
  const double tolerance = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0') throw BadUsage("--tolerance " + word + ": not a number");
  if (!std::isfinite(tolerance)) throw BadUsage("--tolerance " + word + ": not a finite number");
  if (tolerance <= 0) throw BadUsage("--tolerance " + word + ": not above 0 metres");
  return tolerance;
}

const Operation& OperationNamed(const std::string& name) {
  for (const Operation& operation : Operations()) {
    if (name == operation.name) return operation;
  }
  throw BadUsage("unknown operation " + name + "; run repair alone for the list");
}

Command Parse(const std::vector<std::string>& words) {
  Command command;
  std::vector<std::string> plain;
  for (auto word = words.begin(); word != words.end(); ++word) {
    if (!word->starts_with("--")) {
      plain.push_back(*word);
      continue;
    }
    if (*word != "--report" && *word != "--tolerance") throw BadUsage("unknown option " + *word);
    if (word + 1 == words.end()) throw BadUsage(*word + " needs a value");
    if (*word == "--report") {
      command.report = *++word;
    } else {
      command.tolerance = ToleranceOf(*++word);
    }
  }
  if (plain.empty()) throw BadUsage("no operation given; run repair alone for the list");
  command.operation = &OperationNamed(plain[0]);
  if (plain.size() < 2) throw BadUsage("no input file given");
  if (plain.size() > 3) throw BadUsage("one input and one output file at most, not " + plain[3]);
  command.input = plain[1];
  if (plain.size() == 3) command.output = plain[2];
  return command;
}

void PrintUsage() {
  std::fputs(
      "usage: repair OPERATION IN.qx [OUT.qx] [--tolerance T] [--report FILE.xml]\n"
      "T is the operation's main tolerance, in metres and above 0. OPERATION is one of:\n",
      stderr);
  for (const Operation& operation : Operations()) {
    std::fprintf(stderr, "  %-14s %s\n", operation.name, operation.purpose);
  }
}

// Journals the library's calls for as long as it lives.
class DebugReport {
 public:
  explicit DebugReport(const std::string& path) {
    const QMR_DEBUG_report_start_o_t options = QMR_DEBUG_report_start_o_default();
    Check(QMR_DEBUG_report_start(path.c_str(), &options), "cannot write the report " + path);
  }
  DebugReport(const DebugReport&) = delete;
  DebugReport& operator=(const DebugReport&) = delete;
  ~DebugReport() {
    const QMR_DEBUG_report_stop_o_t options = QMR_DEBUG_report_stop_o_default();
    QMR_DEBUG_report_stop(&options);
  }
};

void Run(const Command& command) {
  if (!command.output.empty()) CheckCanWrite(command.output);
  const Session session;
  const Tags bodies = Receive(command.input);
  const Summary before = Summarise(bodies);

  std::optional<DebugReport> report;
  if (!command.report.empty()) report.emplace(command.report);
  Job job(command.tolerance);
  const Tags results = command.operation->run(bodies, job);
  report.reset();

  PrintTable(before, Summarise(results), job.milliseconds());
  if (!command.output.empty()) Transmit(results, command.output);
}

}  // namespace
}  // namespace repair

int main(int argc, char** argv) {
  if (argc < 2) {
    repair::PrintUsage();
    return repair::kBadUsage;
  }
  try {
    repair::Run(repair::Parse({argv + 1, argv + argc}));
    return EXIT_SUCCESS;
  } catch (const repair::BadUsage& error) {
    std::fprintf(stderr, "repair: %s\n", error.what());
    return repair::kBadUsage;
  } catch (const repair::Error& error) {
    std::fprintf(stderr, "repair: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
