// Makes a damaged part in code and repairs it step by step: sews its loose faces into a solid,
// cleans that, and gives it back its planes and cylinders. Prints the model before and after each.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel.h"
#include "operations.h"
#include "part.h"
#include "summary.h"

namespace {

constexpr double kTolerance = 1e-5;
constexpr std::string_view kSteps[] = {"sew", "clean", "simplify"};

const repair::Operation& Named(std::string_view name) {
  for (const repair::Operation& operation : repair::Operations()) {
    if (operation.name == name) return operation;
  }
  throw repair::Error("no operation " + std::string(name));
}

void Run() {
  const repair::Session session;
  repair::Tags bodies = demo::MakeLooseDrilledBlock();
  for (const std::string_view step : kSteps) {
    const repair::Operation& operation = Named(step);
    std::printf("\n%s: %s\n", operation.name, operation.purpose);
    const repair::Summary before = repair::Summarise(bodies);
    repair::Job job(kTolerance);
    bodies = operation.run(bodies, job);
    repair::PrintTable(before, repair::Summarise(bodies), job.milliseconds());
  }
}

}  // namespace

int main() {
  try {
    Run();
    return EXIT_SUCCESS;
  } catch (const repair::Error& error) {
    std::fprintf(stderr, "demo: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
