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

struct Command {
  const Operation* operation = nullptr;
  std::string input, output, report;
  std::optional<double> tolerance;
};

std::optional<Command> Parse(const std::vector<std::string>& words) {
  Command command;
  std::vector<std::string> plain;
  for (auto word = words.begin(); word != words.end(); ++word) {
    if (!word->starts_with("--")) {
      plain.push_back(*word);
      continue;
    }
    if (word + 1 == words.end()) return std::nullopt;  // An option without its value.
    if (*word == "--report") {
      command.report = *++word;
    } else if (*word == "--tolerance") {
      char* end = nullptr;
      command.tolerance = std::strtod((++word)->c_str(), &end);
      // A tolerance is a distance. strtod also reads "nan" and "inf", which are none.
      const double tolerance = *command.tolerance;
      if (word->empty() || *end != '\0' || !std::isfinite(tolerance) || tolerance <= 0)
        return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (plain.size() < 2 || plain.size() > 3) return std::nullopt;
  for (const Operation& operation : Operations()) {
    if (plain[0] == operation.name) command.operation = &operation;
  }
  command.input = plain[1];
  if (plain.size() == 3) command.output = plain[2];
  return command.operation ? std::optional(command) : std::nullopt;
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
    Check(QMR_DEBUG_report_start(path.c_str(), &options));
  }
  DebugReport(const DebugReport&) = delete;
  DebugReport& operator=(const DebugReport&) = delete;
  ~DebugReport() {
    const QMR_DEBUG_report_stop_o_t options = QMR_DEBUG_report_stop_o_default();
    QMR_DEBUG_report_stop(&options);
  }
};

void Run(const Command& command) {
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
  const std::optional<repair::Command> command = repair::Parse({argv + 1, argv + argc});
  if (!command) {
    repair::PrintUsage();
    return repair::kBadUsage;
  }
  try {
    repair::Run(*command);
    return EXIT_SUCCESS;
  } catch (const repair::Error& error) {
    std::fprintf(stderr, "repair: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
