/*
 * Measures a set of bodies and prints two such measurements side by side. Summarise feeds one body
 * after another through Add into a single Totals, then turns the sums into rows of name and text.
 * PrintTable matches the rows of two summaries by position alone, so both should come from
 * Summarise, whose rows keep the same number and order whatever the bodies hold.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

namespace repair {
namespace {

struct Totals {
  int solids = 0, faces = 0, edges = 0, tolerant_edges = 0, faults = 0;
  double largest_precision = 0, area = 0, volume = 0;
  std::map<QK_CLASS_t, int> surfaces;
};

// The volume of a solid or the area of a face; 0 where damage leaves it without one.
double AmountOf(QK_TOPOL_t topol) {
  double amount = 0;
  QK_TOPOL_eval_mass_props(1, &topol, 1.0, nullptr, &amount, nullptr, nullptr, nullptr, nullptr);
  return amount;
}

int CountFaults(QK_BODY_t body) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  // With a lower limit the check could stop early, and a badly damaged body would show the limit
  // instead of its number of faults.
  options.max_faults = std::numeric_limits<int>::max();
  int count = 0;
  Check(QK_BODY_check(body, &options, &count, nullptr));
  return count;
}

void Add(QK_BODY_t body, Totals& totals) {
  if (Ask(QK_BODY_ask_type, body) == QK_BODY_type_solid) {
    ++totals.solids;
    totals.volume += AmountOf(body);
  }
  for (const QK_FACE_t face : Ask(QK_BODY_ask_faces, body)) {
    ++totals.faces;
    totals.area += AmountOf(face);
    // A face without a surface still counts as a face, so the kinds of surface may add up to less
    // than the faces.
    if (const QK_SURF_t surface = Ask(QK_FACE_ask_surf, face)) {
      const QK_CLASS_t kind = Ask(QK_ENTITY_ask_class, surface);
      // This relies on the numbering of the classes: those up to the torus keep a count of their
      // own, and those above it share the entry that is printed as free-form.
      ++totals.surfaces[kind <= QK_CLASS_torus ? kind : QK_CLASS_surf];
    }
  }
  for (const QK_EDGE_t edge : Ask(QK_BODY_ask_edges, body)) {
    ++totals.edges;
    const double precision = Ask(QK_EDGE_ask_precision, edge);
    // An edge at or below the exact precision is counted as an edge only, so the largest precision
    // stays 0 when no edge is tolerant.
    if (precision <= QK_EXACT_PRECISION) continue;
    ++totals.tolerant_edges;
    totals.largest_precision = std::max(totals.largest_precision, precision);
  }
  totals.faults += CountFaults(body);
}

std::string Figure(double value, int digits) {
  char text[32];
  // The digits are significant ones, not decimals: 1234.5678 with 3 digits becomes 1.23e+03.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

void PrintRow(const std::string& name, const std::string& before, const std::string& after) {
  std::printf("%-18s %16s %16s\n", name.c_str(), before.c_str(), after.c_str());
}

}  // namespace

Summary Summarise(const Tags& bodies) {
  using std::to_string;
  Totals totals;
  for (const QK_BODY_t body : bodies) Add(body, totals);
  // Looking up a kind that no face had adds it to the map with a count of 0, so its row is still
  // there.
  return {{"bodies", to_string(bodies.size())},
          {"solids", to_string(totals.solids)},
          {"faces", to_string(totals.faces)},
          {"edges", to_string(totals.edges)},
          {"tolerant edges", to_string(totals.tolerant_edges)},
          {"largest precision", Figure(totals.largest_precision, 3)},
          {"faults", to_string(totals.faults)},
          {"area", Figure(totals.area, 9)},
          {"volume", Figure(totals.volume, 9)},
          {"planes", to_string(totals.surfaces[QK_CLASS_plane])},
          {"cylinders", to_string(totals.surfaces[QK_CLASS_cyl])},
          {"cones", to_string(totals.surfaces[QK_CLASS_cone])},
          {"spheres", to_string(totals.surfaces[QK_CLASS_sphere])},
          {"tori", to_string(totals.surfaces[QK_CLASS_torus])},
          {"free-form", to_string(totals.surfaces[QK_CLASS_surf])}};
}

void PrintTable(const Summary& before, const Summary& after, double milliseconds) {
  PrintRow("", "before", "after");
  // The names come from the first summary, and the second must have at least as many rows.
  for (std::size_t row = 0; row < before.size(); ++row) {
    PrintRow(before[row].first, before[row].second, after[row].second);
  }
  // The width 33 is two columns of 16 and the space between them, so the time ends under the last
  // column.
  std::printf("%-18s %33.1f\n", "milliseconds", milliseconds);
}

}  // namespace repair
