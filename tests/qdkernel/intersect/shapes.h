// Short ways to write the geometry that the intersection tests meet.
#pragma once

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"

namespace qk::shapes {

inline constexpr Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

template <class T, class... Sizes>
std::shared_ptr<const T> Make(const Vec3& location, const Vec3& axis, Sizes... sizes) {
  return std::make_shared<T>(Frame::About(location, Normalised(axis)), sizes...);
}

inline CurvePtr LineAlong(const Vec3& location, const Vec3& direction) {
  return std::make_shared<Line>(location, Normalised(direction));
}

// A circle in z = 0 whose parameter starts at +x.
inline CurvePtr FlatCircle(const Vec3& centre, double radius) {
  return std::make_shared<Circle>(Frame{centre}, radius);
}

// Over [0, 1].
inline CurvePtr Bezier(const std::vector<Vec3>& points) {
  BCurveData data{KnotVector::Bezier(static_cast<int>(points.size()) - 1)};
  for (const Vec3& point : points) data.vertices.push_back(Vec4::Weighted(point));
  return std::make_shared<BCurve>(data);
}

// A bicubic sheet over the square from -1 to 1, whose vertices have the heights `height(x, y)`.
template <class Height>
SurfacePtr Landscape(int spans, const Height& height) {
  std::vector<double> breaks;
  for (int i = 0; i <= spans; ++i) breaks.push_back(Interval{-1, 1}.At(1.0 * i / spans));
  const KnotVector knots = KnotVector::Clamped(3, breaks);
  BSurfaceData data{{knots, knots}};
  for (int i = 0; i < knots.vertex_count(); ++i) {
    for (int j = 0; j < knots.vertex_count(); ++j) {
      const double x = knots.Greville(i), y = knots.Greville(j);
      data.vertices.push_back(Vec4::Weighted({x, y, height(x, y)}));
    }
  }
  return std::make_shared<BSurface>(data);
}

// Nine hills of height near 0.1, with the middle one over the origin, and hollows between them.
inline SurfacePtr Hills() {
  return Landscape(16, [](double x, double y) { return 0.05 * (cos(8 * x) + cos(8 * y)); });
}

}  // namespace qk::shapes
