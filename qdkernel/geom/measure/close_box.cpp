/*
 * Cuts the part into 8 by 8 tiles and boxes the points of the nets that enclose them, along axes
 * found from the tiles' midpoints on the surface. A mesh skips the tiles.
 */
#include "qdkernel/geom/measure/close_box.h"

#include "qk/classes.h"

namespace qk {

OrientedBox CloseBox(const Surface& surface, const UvBox& part) {
  if (surface.kind() == QK_CLASS_mesh) return OrientedBox::Principal(surface.Enclose(part).points);

  // The axes come from points of the surface, since a net's are spread unevenly.
  constexpr int kTiles = 8;
  std::vector<Vec3> samples, hull;
  double margin = 0;
  const auto tile = [&](int direction, int i) {
    return Interval{part[direction].At(1.0 * i / kTiles), part[direction].At((i + 1.0) / kTiles)};
  };
  for (int i = 0; i < kTiles; ++i) {
    for (int j = 0; j < kTiles; ++j) {
      const UvBox box{tile(kU, i), tile(kV, j)};
      const Net net = surface.Enclose(box);
      samples.push_back(surface.Position(box.mid()));
      hull.insert(hull.end(), net.points.begin(), net.points.end());
      // One margin serves the points of all the nets together, so it must be the largest.
      margin = std::max(margin, net.margin);
    }
  }
  return OrientedBox::Holding(hull, OrientedBox::Principal(samples).axes, margin);
}

}  // namespace qk
