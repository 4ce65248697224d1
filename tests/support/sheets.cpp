/*
 * Splits a body into loose sheets, shifts bodies apart and counts the edges left with a single
 * fin. The seeds fix the shuffle and the shifts, so a run can be repeated.
 */
#include "tests/support/sheets.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "qk/regions.h"
#include "qk/topology_edit.h"
#include "qk/unchecked.h"

namespace support {

Tags TakeApart(Tag body, unsigned seed) {
  Tags faces = FacesOf(body);
  std::ranges::shuffle(faces, std::mt19937(seed));
  Tags sheets;
  for (const Tag face : faces) {
    EXPECT_OK(QK_FACE_make_sheet_body(1, &face, &sheets.emplace_back()));
    // Counts in shuffled order: of seven sheets, the third and the sixth are turned over.
    if (sheets.size() % 3 != 0) continue;
    EXPECT_OK(QK_BODY_reverse_orientation(sheets.back()));
  }
  return sheets;
}

void Scatter(const Tags& bodies, double distance, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution normal;
  for (const Tag body : bodies) {
    const QK_VECTOR_t way{normal(random), normal(random), normal(random)};
    // Scaling by the length of the draw makes every shift exactly `distance` long, whichever way
    // it points.
    const double scale = distance / std::hypot(way.x, way.y, way.z);
    EXPECT_OK(QK_BODY_force_shift(body, {way.x * scale, way.y * scale, way.z * scale}));
  }
}

int FreeEdgesOf(const Tags& bodies) {
  int free_edges = 0;
  for (const Tag body : bodies) {
    for (const Tag edge : EdgesOf(body)) free_edges += FinsOf(edge).size() == 1;
  }
  return free_edges;
}

}  // namespace support
