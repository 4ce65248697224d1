/*
 * The sample curves and surfaces here are deliberately irregular, and the measures tell how far a
 * copy strays from its source. Drift compares points at equal parameters, so it also notices a
 * changed parameterisation, while Apart looks for nearest points and judges shape alone. Both
 * sample, so they can miss a deviation that falls between samples.
 */
#include "tests/qdkernel/spline/shapes.h"

#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

std::vector<double> Steps(Interval range, int count) {
  return Subdivided(std::array{range.low, range.high}, count);
}

double GreatestDistance(const Curve& from, Interval part, const Curve& to, Interval to_part,
                        int per_span) {
  double greatest = 0;
  for (const double t : Subdivided(from.Pieces(part), per_span)) {
    // The guess assumes that both curves run in proportion: t = 2 in [1, 4] is a third of the way,
    // which is 2 in [0, 6]. The part must have some length, as it is divided by.
    const double guess = to_part.At((t - part.low) / part.length());
    double distance = NearestFrom(to, from.Position(t), guess, to_part).distance;
    // A local search can end at a foot that is not the nearest, but never reports less than the
    // true distance. The full search is therefore needed only when the local one would raise the
    // maximum.
    if (distance > greatest) distance = Nearest(to, from.Position(t), to_part).distance;
    greatest = std::max(greatest, distance);
  }
  return greatest;
}

}  // namespace

Frame SkewFrame() {
  // The two directions are perpendicular, since 2 + 2 - 4 = 0.
  return {{0.3, -0.2, 0.1}, Normalised(Vec3{1, 2, 2}), Normalised(Vec3{2, 1, -2})};
}

BCurveData WavyCurve() {
  // Fourteen knots at degree 4 leave 14 - 4 - 1 = 9 vertices, and the curve runs from the fifth
  // knot, 1, to the tenth, 4. The weights stay between 0.7 and 1.3, so none reaches zero.
  BCurveData curve{{4, {0, 0.2, 0.5, 0.7, 1, 1.6, 2.5, 2.5, 3, 4, 4.3, 4.5, 5, 5.2}}, {}, true};
  for (int i = 0; i < curve.knots.vertex_count(); ++i) {
    curve.vertices.push_back(Vec4::Weighted(
        Vec3{0.02 * i, 0.02 * std::sin(i), 0.01 * std::cos(2 * i)}, 1 + 0.3 * std::sin(3 * i)));
  }
  return curve;
}

BCurveData RingCurve() {
  std::vector<Vec3> vertices;
  // Five spans closed at degree 3 need 5 + 3 vertices, of which the last three repeat the first
  // three.
  for (int i = 0; i < 8; ++i) {
    const double angle = kTwoPi * (i % 5) / 5;
    vertices.push_back(Vec3{std::cos(angle), std::sin(angle), 0.2 * std::cos(2 * angle)} * 0.1);
  }
  return PlainCurve(SmoothKnots(3, std::array{0.0, 0.8, 2.0, 3.1, 4.0, 5.0}, true), vertices);
}

BCurveData KinkedCurve() {
  return BCurveData::Polygon(
      std::array{Vec3{}, Vec3{0.1, 0, 0}, Vec3{0.1, 0.03, 0}, Vec3{0.1, 0.03, 0.2}},
      std::array{0.0, 1.0, 2.0, 3.0});
}

BSurfaceData WavySurface() {
  BSurfaceData surface{{KnotVector::Clamped(3, std::array{0.0, 0.3, 0.5, 1.0}),
                        KnotVector::Clamped(4, std::array{0.0, 1.2, 2.0})},
                       {},
                       true};
  // The vertices are stored with v running fastest, so the loop over u has to be the outer one.
  for (int i = 0; i < surface.count(kU); ++i) {
    for (int j = 0; j < surface.count(kV); ++j) {
      const Vec3 point{0.02 * i + 0.002 * j * j, 0.02 * j, 0.008 * std::sin(1.3 * i) * std::cos(j)};
      surface.vertices.push_back(Vec4::Weighted(point, 1 + 0.1 * std::sin(i + 2 * j)));
    }
  }
  return surface;
}

Tag Adopt(const GeometryPtr& value) {
  Tag tag = kNullTag;
  EXPECT_OK(Entry(__func__, [&] { tag = ShapeEntity::Create(value).tag(); }));
  return tag;
}

double Drift(const Curve& a, const Curve& b, Interval part) {
  double drift = 0;
  for (const double t : Steps(part, 301))
    drift = std::max(drift, Distance(a.Position(t), b.Position(t)));
  return drift;
}

double Drift(const Surface& a, const Surface& b, const UvBox& part) {
  double drift = 0;
  for (const double u : Steps(part.u, 37)) {
    for (const double v : Steps(part.v, 41)) {
      drift = std::max(drift, Distance(a.Position({u, v}), b.Position({u, v})));
    }
  }
  return drift;
}

double Apart(const Curve& source, Interval part, const Curve& copy, int per_span) {
  // One direction alone would miss a copy that stops halfway: every point of it lies on the
  // source, but not the other way round.
  return std::max(GreatestDistance(source, part, copy, copy.interval(), per_span),
                  GreatestDistance(copy, copy.interval(), source, part, per_span));
}

double Apart(const Surface& source, const Surface& copy) {
  double greatest = 0;
  for (const double u : Steps(copy.range(kU).interval, 101)) {
    for (const double v : Steps(copy.range(kV).interval, 103)) {
      const Vec3 point = copy.Position({u, v});
      // The cheap search starts at the same parameters, confined to the source's range. Only copy
      // points are tested, so a copy that covers just part of the source still scores 0.
      if (NearestFrom(source, point, source.Confine({u, v})).distance <= greatest) continue;
      greatest = std::max(greatest, Nearest(source, point).distance);
    }
  }
  return greatest;
}

}  // namespace qk
