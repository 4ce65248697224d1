// loosen IN.qx OUT.qx FRACTION: writes the bodies of a part file with every edge tolerant at
// FRACTION of its body's size (the diagonal of its box), as a careless exporter might leave them.
// The kernel takes such a precision only where the grown vertices swallow none of their edges; on
// every other edge it is stored as it comes, with the fin curves of the largest precision that the
// kernel does take, and the vertices raised to match. Prints how many edges took which way.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qdkernel.h"

namespace {

using Tags = std::vector<QK_ENTITY_t>;

void Check(QK_ERROR_code_t code, const char* what) {
  if (code == QK_ERROR_none) return;
  std::fprintf(stderr, "loosen: %s failed with error %d\n", what, code);
  std::exit(EXIT_FAILURE);
}

template <class Ask>
Tags AskAll(Ask ask, QK_ENTITY_t owner, const char* what) {
  int count = 0;
  QK_ENTITY_t* array = nullptr;
  Check(ask(owner, &count, &array), what);
  Tags items(array, array + count);
  if (array) QK_MEMORY_free(array);
  return items;
}

double SizeOf(QK_BODY_t body) {
  QK_BOX_t box{};
  if (QK_TOPOL_find_box(body, &box) != QK_ERROR_none) return 0;
  return std::hypot(box.max_x - box.min_x, box.max_y - box.min_y, box.max_z - box.min_z);
}

// A refused precision is halved until the kernel takes one, this many times at most; past that the
// edge keeps the curves it has.
constexpr int kHalvings = 40;

bool SetPrecision(QK_EDGE_t edge, double precision) {
  int n_new = 0;
  QK_EDGE_t* new_edges = nullptr;
  const bool done = QK_EDGE_set_precision(edge, precision, &n_new, &new_edges) == QK_ERROR_none;
  if (new_edges) QK_MEMORY_free(new_edges);
  return done;
}

struct Counts {
  int taken = 0, forced = 0;
};

void Loosen(QK_EDGE_t edge, double precision, Counts& counts) {
  if (SetPrecision(edge, precision)) {
    ++counts.taken;
    return;
  }
  double lower = precision;
  for (int i = 0; i < kHalvings; ++i) {
    if (SetPrecision(edge, lower /= 2)) break;
  }
  Check(QK_TOPOL_force_precision(edge, precision), "storing an edge's precision");
  QK_VERTEX_t vertices[2] = {QK_ENTITY_null, QK_ENTITY_null};
  Check(QK_EDGE_ask_vertices(edge, vertices), "asking an edge's vertices");
  for (const QK_VERTEX_t vertex : vertices) {
    double present = 0;
    if (!vertex || (QK_VERTEX_ask_precision(vertex, &present), present >= precision)) continue;
    Check(QK_TOPOL_force_precision(vertex, precision), "storing a vertex's precision");
  }
  ++counts.forced;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const double fraction = argc == 4 ? std::strtod(argv[3], &end) : 0;
  if (argc != 4 || *end != '\0' || !(fraction > 0) || !std::isfinite(fraction)) {
    std::fputs("usage: loosen IN.qx OUT.qx FRACTION\n", stderr);
    return 2;
  }
  Check(QK_SESSION_start(nullptr), "starting the session");
  int n_parts = 0;
  QK_PART_t* parts = nullptr;
  Check(QK_PART_receive(argv[1], &n_parts, &parts), "reading the part file");
  const Tags bodies(parts, parts + n_parts);
  if (parts) QK_MEMORY_free(parts);
  Counts counts;
  for (const QK_BODY_t body : bodies) {
    const double precision = fraction * SizeOf(body);
    if (!(precision > 0)) continue;
    for (const QK_EDGE_t edge : AskAll(QK_BODY_ask_edges, body, "asking a body's edges"))
      Loosen(edge, precision, counts);
  }
  Check(QK_PART_transmit(n_parts, bodies.data(), argv[2], nullptr), "writing the bodies");
  std::printf("%d edges taken by the kernel, %d stored as they came\n", counts.taken,
              counts.forced);
  QK_SESSION_stop();
  return EXIT_SUCCESS;
}
