// sew_sweep FILE...: takes each sound solid of the part files apart face by face (shuffled, every
// third turned over) and sews the sheets back at each tolerance of the sweep that suits the part:
// at least its largest edge precision and at most a quarter of its shortest edge. Prints a line per
// part and tolerance, tab-separated: file, tolerance, "ok" or "fail", and what went wrong: not one
// solid, a checker fault the part lacked, more tolerant edges than it had, or a volume more than
// 1e-6 of it away. Parts with faults, and tolerances outside the part's range, print "skip".
// Exits 1 when any run failed. Run several at once, one file each, to sweep a folder quickly.
// sew_sweep --at TOLERANCE FILE... sews each sound solid at that tolerance alone, whatever its
// edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"
#include "tests/support/sheets.h"

namespace {

using support::Tag;
using support::Tags;

constexpr double kTolerances[] = {1e-7, 3e-7, 1e-6, 3e-6, 1e-5};
constexpr double kLargestShareOfShortestEdge = 0.25;
constexpr double kVolumeShare = 1e-6;

struct Shape {
  double volume = 0, largest_precision = 0, shortest_edge = 0;
  int tolerant_edges = 0;
};

bool IsTolerant(Tag edge) { return support::PrecisionOf(edge) > QK_EXACT_PRECISION; }

Shape ShapeOf(Tag solid) {
  Shape shape{support::VolumeOf(solid), 0, HUGE_VAL, 0};
  for (const Tag edge : support::EdgesOf(solid)) {
    shape.largest_precision = std::max(shape.largest_precision, support::PrecisionOf(edge));
    shape.shortest_edge = std::min(shape.shortest_edge, support::LengthOf(edge));
    shape.tolerant_edges += IsTolerant(edge);
  }
  for (const Tag vertex : support::VerticesOf(solid))
    shape.largest_precision = std::max(shape.largest_precision, support::PrecisionOf(vertex));
  return shape;
}

// What the sewn bodies lack of the part, or nothing.
std::string WhatWentWrong(const Tags& bodies, const std::vector<int>& faults_of_sewing,
                          const Shape& part) {
  if (bodies.size() != 1) return std::to_string(bodies.size()) + " bodies";
  const Tag body = bodies[0];
  if (support::BodyTypeOf(body) != QK_BODY_type_solid) return "not a solid";
  std::string wrong;
  const auto add = [&](const std::string& what) { wrong += (wrong.empty() ? "" : ", ") + what; };
  if (const size_t faults = support::FaultsOf(body).size()) {
    add(std::to_string(faults) + " check faults");
  }
  int tolerant = 0;
  for (const Tag edge : support::EdgesOf(body)) tolerant += IsTolerant(edge);
  if (tolerant > part.tolerant_edges) {
    add(std::to_string(tolerant) + " tolerant edges, not " + std::to_string(part.tolerant_edges));
  }
  if (const double change = std::abs(support::VolumeOf(body) - part.volume) / part.volume;
      change > kVolumeShare) {
    add("volume off by " + std::to_string(change) + " of it");
  }
  if (!faults_of_sewing.empty()) add(std::to_string(faults_of_sewing.size()) + " sewing faults");
  return wrong;
}

// Sews the sheets; the bodies and the sewing's faults, or false on an error code.
bool Sew(const Tags& sheets, double tolerance, Tags& bodies, std::vector<int>& faults,
         int& code) {
  const QMR_BODY_heal_and_sew_o_t options = QMR_BODY_heal_and_sew_o_default();
  int n = 0;
  Tag* sewn = nullptr;
  QMR_BODY_fault_list_r_t* lists = nullptr;
  code = QMR_BODY_heal_and_sew(static_cast<int>(sheets.size()), sheets.data(), tolerance, &options,
                               &n, &sewn, &lists);
  if (code != QMR_ERROR_no_errors) return false;
  bodies = support::Take(n, sewn);
  for (QMR_BODY_fault_list_r_t& list : support::Take(n, lists)) {
    for (int i = 0; i < list.n_faults; ++i) faults.push_back(list.faults[i].type);
    QMR_BODY_fault_list_r_f(&list);
  }
  return true;
}

// Sweeps one solid, at `only` alone when that is set; false when a run failed.
bool Sweep(const char* file, int index, Tag solid, double only) {
  const Shape part = ShapeOf(solid);
  const std::string name = std::string(file) + (index ? "#" + std::to_string(index) : "");
  if (!support::FaultsOf(solid).empty()) {
    std::printf("%s\t-\tskip\tfaulty\n", name.c_str());
    return true;
  }
  bool all_good = true;
  const std::vector<double> tolerances =
      only > 0 ? std::vector{only} : std::vector(std::begin(kTolerances), std::end(kTolerances));
  for (const double tolerance : tolerances) {
    if (only == 0 && (tolerance < part.largest_precision ||
                      tolerance > kLargestShareOfShortestEdge * part.shortest_edge)) {
      std::printf("%s\t%g\tskip\tout of range\n", name.c_str(), tolerance);
      continue;
    }
    const Tags sheets = support::TakeApart(solid);
    Tags bodies;
    std::vector<int> faults;
    int code = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool sewn = Sew(sheets, tolerance, bodies, faults, code);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                start).count();
    const std::string wrong =
        sewn ? WhatWentWrong(bodies, faults, part) : "code " + std::to_string(code);
    std::printf("%s\t%g\t%s\t%s\t%.0f ms\n", name.c_str(), tolerance, wrong.empty() ? "ok" : "fail",
                wrong.c_str(), ms);
    std::fflush(stdout);
    all_good &= wrong.empty();
  }
  return all_good;
}

}  // namespace

int main(int argc, char** argv) {
  double only = 0;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--at") {
    only = std::strtod(argv[2], nullptr);
    first = 3;
  }
  if (argc <= first || (first == 3 && !(only > 0))) {
    std::fputs("usage: sew_sweep [--at TOLERANCE] FILE...\n", stderr);
    return 2;
  }
  QK_SESSION_start(nullptr);
  bool all_good = true;
  for (int i = first; i < argc; ++i) {
    int n_parts = 0;
    QK_PART_t* parts = nullptr;
    if (QK_PART_receive(argv[i], &n_parts, &parts) != QK_ERROR_none) {
      std::printf("%s\t-\tskip\tnot read\n", argv[i]);
      continue;
    }
    int solids = 0;
    for (const Tag body : support::Take(n_parts, parts)) {
      if (support::BodyTypeOf(body) != QK_BODY_type_solid) continue;
      all_good &= Sweep(argv[i], solids++, body, only);
    }
  }
  QK_SESSION_stop();
  return all_good ? 0 : 1;
}
