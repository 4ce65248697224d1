// fin_curves [--faults] [--defaults] [--tolerance T] IN.qx...: preprocesses the solids of each part
// file as an exporter that takes no seams or exact edges would, with parameter-space loops at T
// (1e-6 by default), and prints for each file its fins, how many of them then have a curve in their
// face's parameters, and the checker's faults before and after; then the totals and the share of
// fins served. With --faults it also lists each fault that the body did not have before; with
// --defaults it preprocesses with the library's defaults instead, which ask for no such curves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/tools/kernel_calls.h"

namespace {

using tools::Take;

void Check(QK_ERROR_code_t code, const char* what) { tools::Check(code, "fin_curves", what); }

std::vector<QK_check_fault_t> FaultsOf(QK_BODY_t body) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  options.max_faults = std::numeric_limits<int>::max();
  int count = 0;
  QK_check_fault_t* faults = nullptr;
  Check(QK_BODY_check(body, &options, &count, &faults), "checking a body");
  std::vector<QK_check_fault_t> list(faults, faults + count);
  if (faults) QK_MEMORY_free(faults);
  return list;
}

auto KeyOf(const QK_check_fault_t& fault) {
  return std::tuple(fault.state, fault.entity_1, fault.entity_2);
}

// Fins whose curve is an SP-curve, and all fins.
std::pair<int, int> CountFinCurves(QK_BODY_t body) {
  int n_fins = 0;
  QK_FIN_t* fins = nullptr;
  Check(QK_BODY_ask_fins(body, &n_fins, &fins), "asking a body's fins");
  int served = 0;
  for (const QK_FIN_t fin : Take(n_fins, fins)) {
    QK_CURVE_t curve = QK_ENTITY_null;
    QK_CLASS_t curve_class = 0;
    if (QK_FIN_ask_curve(fin, &curve) == QK_ERROR_none && curve != QK_ENTITY_null &&
        QK_ENTITY_ask_class(curve, &curve_class) == QK_ERROR_none &&
        curve_class == QK_CLASS_spcurve)
      ++served;
  }
  return {served, n_fins};
}

// For a fin, its edge and that edge's precision.
void PrintEdgeOf(QK_ENTITY_t entity) {
  QK_CLASS_t entity_class = 0;
  QK_EDGE_t edge = QK_ENTITY_null;
  double precision = 0;
  if (QK_ENTITY_ask_class(entity, &entity_class) != QK_ERROR_none || entity_class != QK_CLASS_fin ||
      QK_FIN_ask_edge(entity, &edge) != QK_ERROR_none ||
      QK_EDGE_ask_precision(edge, &precision) != QK_ERROR_none)
    return;
  std::printf(" [edge %d, precision %g]", edge, precision);
}

}  // namespace

int main(int argc, char** argv) {
  bool list_faults = false, defaults = false;
  double tolerance = 1e-6;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--faults") == 0) {
      list_faults = true;
    } else if (std::strcmp(argv[i], "--defaults") == 0) {
      defaults = true;
    } else if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc) {
      tolerance = std::strtod(argv[++i], nullptr);
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fputs("usage: fin_curves [--faults] [--defaults] [--tolerance T] IN.qx...\n", stderr);
    return 2;
  }
  const QK_SESSION_start_o_t session = QK_SESSION_start_o_default();
  Check(QK_SESSION_start(&session), "starting the session");
  long total_fins = 0, total_served = 0, total_before = 0, total_after = 0;
  std::printf("%-60s %8s %8s %7s %7s\n", "file", "fins", "served", "before", "after");
  for (const std::string& file : files) {
    int n_parts = 0;
    QK_PART_t* parts = nullptr;
    if (QK_PART_receive(file.c_str(), &n_parts, &parts) != QK_ERROR_none) {
      std::printf("%-60s refused\n", file.c_str());
      continue;
    }
    int fins = 0, served = 0, before = 0, after = 0;
    for (const QK_BODY_t body : Take(n_parts, parts)) {
      int type = 0;
      Check(QK_BODY_ask_type(body, &type), "asking a body's type");
      if (type != QK_BODY_type_solid) continue;
      const std::vector<QK_check_fault_t> old_faults = FaultsOf(body);
      QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
      if (!defaults) options.ensure_pspace_loops = QK_LOGICAL_true;
      options.pspace_curve_tolerance = tolerance;
      QMR_BODY_output_preprocess(body, &options);
      const std::vector<QK_check_fault_t> new_faults = FaultsOf(body);
      const auto [body_served, body_fins] = CountFinCurves(body);
      fins += body_fins;
      served += body_served;
      before += static_cast<int>(old_faults.size());
      after += static_cast<int>(new_faults.size());
      if (!list_faults) continue;
      for (const QK_check_fault_t& fault : new_faults) {
        bool known = false;
        for (const QK_check_fault_t& old : old_faults) known = known || KeyOf(old) == KeyOf(fault);
        if (known) continue;
        std::printf("  new fault %d: %d, %d at (%.9g, %.9g, %.9g)", fault.state, fault.entity_1,
                    fault.entity_2, fault.position.x, fault.position.y, fault.position.z);
        PrintEdgeOf(fault.entity_1);
        PrintEdgeOf(fault.entity_2);
        std::printf("\n");
      }
    }
    std::printf("%-60s %8d %8d %7d %7d\n", file.c_str(), fins, served, before, after);
    total_fins += fins;
    total_served += served;
    total_before += before;
    total_after += after;
  }
  std::printf("%-60s %8ld %8ld %7ld %7ld\n", "total", total_fins, total_served, total_before,
              total_after);
  std::printf("share of fins with a parameter-space curve: %.4f\n",
              total_fins ? static_cast<double>(total_served) / total_fins : 0.0);
  QK_SESSION_stop();
  return EXIT_SUCCESS;
}
