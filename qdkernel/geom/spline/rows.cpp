/*
 * Splits a B-surface's vertex net into B-curves along one direction, and joins such curves into a
 * surface again. Vertex `along` of row `across` keeps its place both ways, so the two undo each
 * other.
 */
#include "qdkernel/geom/spline/rows.h"

namespace qk {

std::vector<BCurveData> Rows(const BSurfaceData& surface, int direction) {
  std::vector<BCurveData> rows(surface.count(1 - direction),
                               {surface.knots[direction], {}, surface.rational});
  for (int across = 0; across < std::ssize(rows); ++across) {
    for (int along = 0; along < surface.count(direction); ++along) {
      rows[across].vertices.push_back(surface.at(direction, along, across));
    }
  }
  return rows;
}

BSurfaceData FromRows(std::span<const BCurveData> rows, int direction, const KnotVector& across) {
  BSurfaceData surface;
  // The knots go in before count() and at() are called, since those can read only the fields set
  // here. `rows` must not be empty.
  surface.knots[direction] = rows.front().knots;
  surface.knots[1 - direction] = across;
  surface.vertices.resize(rows.size() * rows.front().vertices.size());
  for (int row = 0; row < std::ssize(rows); ++row) {
    surface.rational |= rows[row].rational;
    for (int along = 0; along < surface.count(direction); ++along) {
      surface.at(direction, along, row) = rows[row].vertices[along];
    }
  }
  return surface;
}

}  // namespace qk
