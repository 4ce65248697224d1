/*
 * Builds the named curves and surfaces that geometry tests run over, together with the spline data
 * behind them. EvenKnots supplies knots, SplineThrough joins them to control vertices, and
 * Revolved turns a profile curve into a surface; Curves and Surfaces wrap such data in shared
 * objects. Some specimens hold others: the trimmed curve refers to the periodic loop listed beside
 * it, and the offsets refer to the listed sheet and ball. The lists are built afresh on each call.
 */
#include "tests/qdkernel/geom/specimens.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/blend.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"

namespace qk::specimens {
namespace {

using std::make_shared;

const Frame kTilted = Frame::About({0.01, -0.02, 0.03}, Normalised(Vec3{1, 2, 3}));
// The cosine of 45 degrees, which is the weight of the middle vertex when a quadratic spans a
// quarter circle. HalfCircle and Revolved both rely on it.
const double kRootHalf = std::sqrt(0.5);

BCurveData Wiggle() {
  return SplineThrough(3, {{0, 0, 0},
                           {0.02, 0.04, 0},
                           {0.04, -0.03, 0.01},
                           {0.05, 0.05, 0.02},
                           {0.08, 0.04, -0.01},
                           {0.09, -0.02, 0},
                           {0.12, 0, 0.03}});
}

// Multiplies whole homogeneous vertices by 1, 1.7 and 2.4 in turn, so the weights vary while the
// control points stay where they are. The curve between them changes shape.
BCurveData Weighted(BCurveData data) {
  data.rational = true;
  for (size_t i = 0; i < data.vertices.size(); ++i)
    data.vertices[i] = data.vertices[i] * (1 + i % 3 * 0.7);
  return data;
}

BCurveData PeriodicLoop() {
  BCurveData data;
  // The period is 6: the knots -3, -2.5, -1 and 0 come again as 3, 3.5, 5 and 6. The curve's own
  // range runs from the fourth knot, 0, to the tenth, 6.
  data.knots = {3, {-3, -2.5, -1, 0, 1, 1.5, 3, 3.5, 5, 6, 7, 7.5, 9}, true, true};
  for (int i = 0; i < data.knots.vertex_count(); ++i) {
    // Thirteen knots at degree 3 carry nine vertices, and i % 6 makes the last three repeat the
    // first three, as a periodic spline needs. The height i % 2 repeats too, because 6 is even.
    const double angle = kTwoPi * (i % 6) / 6;
    data.vertices.push_back(
        Vec4::Weighted({0.05 * std::cos(angle), 0.03 * std::sin(angle), 0.01 * (i % 2)}));
  }
  return data;
}

// Two quadratic quarter arcs in the plane y = 0, from (0, -radius) through (radius, 0) to (0,
// radius) in x and z. Both ends lie on the z axis, so revolving the curve gives a ball with two
// poles.
BCurveData HalfCircle(double radius) {
  BCurveData data{KnotVector::Clamped(2, std::array{0.0, 1.0, 2.0}, 2), {}, true};
  for (Vec2 corner : {Vec2{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}}) {
    // Vertices on the circle have a zero coordinate and weight 1. The corners (1, -1) and (1, 1)
    // of the surrounding square have none and take the smaller weight.
    const double weight = corner.u * corner.v == 0 ? 1 : kRootHalf;
    data.vertices.push_back(Vec4::Weighted(Vec3{corner.u, 0, corner.v} * radius, weight));
  }
  return data;
}

// A ball of radius 0.01 rolling round the foot of the post keeps its centre at height 0.01 and at
// 0.05 + 0.01 = 0.06 from the axis, which is the circle given as the spine.
SurfacePtr Fillet() {
  const auto floor = make_shared<Plane>(Frame{});
  const auto post = make_shared<Cylinder>(Frame{}, 0.05);
  return make_shared<Blend>(std::array<SurfacePtr, 2>{floor, post}, std::array{0.01, 0.01},
                            make_shared<Circle>(Frame{{0, 0, 0.01}}, 0.06));
}

}  // namespace

// The vertex count must exceed the degree, since their difference is the number of spans. Seven
// vertices at degree 3 give four spans, with breaks at 0, 0.25, 0.5, 0.75 and 1.
KnotVector EvenKnots(int degree, int vertex_count) {
  std::vector<double> breaks;
  for (int i = 0; i <= vertex_count - degree; ++i)
    breaks.push_back(1.0 * i / (vertex_count - degree));
  return KnotVector::Clamped(degree, breaks);
}

// The points are control vertices: the curve starts at the first and ends at the last but in
// general misses those between. With dimension 2 they hold u and v, and their z is left at 0.
BCurveData SplineThrough(int degree, const std::vector<Vec3>& vertices, int dimension) {
  BCurveData data{EvenKnots(degree, static_cast<int>(vertices.size())), {}, false, dimension};
  for (const Vec3& vertex : vertices) data.vertices.push_back(Vec4::Weighted(vertex));
  return data;
}

BCurvePtr MakeSpline(int degree, const std::vector<Vec3>& vertices, int dimension) {
  return make_shared<BCurve>(SplineThrough(degree, vertices, dimension));
}

BSurfaceData WavySheet(int count) {
  BSurfaceData data{{EvenKnots(3, count), EvenKnots(3, count)}};
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      // Control vertices placed at the Greville abscissae make x and y exactly linear in u and v,
      // so the waves show in the height alone. The final factor of 0.1 scales all three
      // coordinates.
      const double x = data.knots[kU].Greville(i), y = data.knots[kV].Greville(j);
      data.vertices.push_back(
          Vec4::Weighted(Vec3{x, y, 0.1 * std::sin(7 * x) * std::cos(5 * y)} * 0.1));
    }
  }
  return data;
}

// Each profile vertex becomes a ring of nine, with v running fastest. The ring is four quadratic
// quarter turns, one per unit of v, and its last vertex repeats the first. A vertex's x serves as
// its radius and its y is ignored.
BSurfaceData Revolved(const BCurveData& profile) {
  BSurfaceData data{
      {profile.knots, KnotVector::Clamped(2, std::array{0.0, 1.0, 2.0, 3.0, 4.0}, 2)}, {}, true};
  for (const Vec4& vertex : profile.vertices) {
    for (Vec2 turn :
         {Vec2{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}}) {
      const Vec4 turned{{vertex.xyz.x * turn.u, vertex.xyz.x * turn.v, vertex.xyz.z}, vertex.w};
      // Diagonal turns are corners of the square round the circle and get the extra weight. It
      // multiplies the weight the profile already has, so a rational profile such as HalfCircle
      // stays exact.
      data.vertices.push_back(turned * (turn.u * turn.v == 0 ? 1 : kRootHalf));
    }
  }
  data.DeriveClosure();
  return data;
}

std::vector<CurveSpecimen> Curves() {
  const auto loop = make_shared<BCurve>(PeriodicLoop());
  const auto on_sheet =
      MakeSpline(2, {{0.1, 0.1, 0}, {0.9, 0.2, 0}, {0.3, 0.7, 0}, {0.9, 0.9, 0}}, 2);
  const std::vector<Vec3> corners{{0, 0, 0}, {0.05, 0, 0}, {0.06, 0.04, 0.01}, {0.01, 0.03, 0}};
  std::vector<Vec3> high_degree;
  // Twelve vertices at degree 11 leave a single span.
  for (int i = 0; i < 12; ++i)
    high_degree.push_back({0.01 * i, 0.04 * std::sin(i), 0.02 * (i % 2)});
  // The trimmed curve runs from 4 to 8 on a loop of period 6, so it crosses the seam at 6. The
  // helix covers 16 pi in u, which is eight turns, while it climbs 0.1.
  return {
      {"Line", make_shared<Line>(kTilted.location, kTilted.axis)},
      {"Circle", make_shared<Circle>(kTilted, 0.05)},
      {"Ellipse", make_shared<Ellipse>(kTilted, 0.08, 0.01)},
      {"Spline", make_shared<BCurve>(Wiggle())},
      {"RationalSpline", make_shared<BCurve>(Weighted(Wiggle()))},
      {"HighDegreeSpline", MakeSpline(11, high_degree)},
      {"PeriodicSpline", loop},
      {"TrimmedAcrossSeam", make_shared<TrimmedCurve>(loop, Interval{4, 8})},
      {"Helix", make_shared<SpCurve>(make_shared<Cylinder>(kTilted, 0.02),
                                     MakeUvSegment({0, 0}, {16 * kPi, 0.1}))},
      {"OnSplineSurface", make_shared<SpCurve>(make_shared<BSurface>(WavySheet(9)), on_sheet)},
      {"OpenPolyline", make_shared<Polyline>(corners, false)},
      {"ClosedPolyline", make_shared<Polyline>(corners, true, 1)},
  };
}

std::vector<SurfaceSpecimen> Surfaces() {
  const auto sheet = make_shared<BSurface>(WavySheet(8));
  const auto ball = make_shared<BSurface>(Revolved(HalfCircle(0.04)));
  const auto vase =
      MakeSpline(3, {{0, 0, 0}, {0.04, 0, 0}, {0.06, 0, 0.04}, {0.01, 0, 0.06}, {0.03, 0, 0.1}});
  // At degree 1 the profile has a corner at both inner vertices, and each becomes a crease running
  // round the surface. The last vertex lies on the axis and makes a pole.
  const auto creased =
      MakeSpline(1, {{0.02, 0, 0}, {0.05, 0, 0.03}, {0.03, 0, 0.06}, {0, 0, 0.07}});
  return {
      {"Plane", make_shared<Plane>(kTilted)},
      {"Cylinder", make_shared<Cylinder>(kTilted, 0.03)},
      {"Cone", make_shared<Cone>(kTilted, 0.02, 0.4)},
      {"Sphere", make_shared<Sphere>(kTilted, 0.05)},
      {"Torus", make_shared<Torus>(kTilted, 0.05, 0.02)},
      {"AppleTorus", make_shared<Torus>(kTilted, 0.02, 0.04)},
      {"LemonTorus", make_shared<Torus>(kTilted, -0.02, 0.06)},
      {"Spline", sheet},
      {"SplineBall", ball},
      {"CreasedSpline", make_shared<BSurface>(Revolved(creased->data()))},
      {"Swept",
       make_shared<Swept>(make_shared<BCurve>(PeriodicLoop()), Normalised(Vec3{0.2, 0.1, 1}))},
      {"Spun", make_shared<Spun>(vase, Vec3{}, Vec3{0, 0, 1})},
      {"Offset", make_shared<Offset>(sheet, 0.004)},
      {"OffsetWithPoles", make_shared<Offset>(ball, 0.01)},
      {"Blend", Fillet()},
  };
}

// The high bound decides whether the range counts as unbounded. The intersection still respects a
// finite low end that falls between -0.1 and 0.1.
Interval Usable(const ParameterRange& range) {
  return range.high == Bound::kUnbounded ? range.interval.Intersection({-0.1, 0.1})
                                         : range.interval;
}

UvBox Usable(const Surface& surface) {
  return {Usable(surface.range(kU)), Usable(surface.range(kV))};
}

}  // namespace qk::specimens
