// Faces over seams and poles, tiny ones and faulty ones, through everything that rests on a domain.
#include <gmock/gmock.h>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/query/area_bound.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/face_parameters.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/query/samples.h"
#include "qk/face_measures.h"
#include "tests/qdkernel/query/facet_support.h"
#include "tests/qdkernel/query/sheets.h"

namespace qk {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Path = std::vector<Vec2>;

constexpr int kOuter = QK_LOOP_type_outer, kInner = QK_LOOP_type_inner;
// A winding loop goes right round a period and leaves the face open unless another closes it. One
// of type outer_pole bounds a face alone, since the surface closes at a pole or tip.
constexpr int kWinding = QK_LOOP_type_winding, kAtPole = QK_LOOP_type_outer_pole;
constexpr double kR = 0.02, kTube = 0.005;
// Tilted and away from the origin, so that results which hold just along the coordinate axes do
// not pass.
const Frame kFrame = Frame::About({0.3, -0.1, 0.2}, Normalised(Vec3{1, 2, 3}));

SurfacePtr APlane() { return std::make_shared<Plane>(kFrame); }
SurfacePtr ACylinder() { return std::make_shared<Cylinder>(kFrame, kR); }
// With a half angle of 45 degrees from a tip at v = 0, the radius equals the height v. Up to v =
// 0.01 the area is pi * 0.01 * 0.01 * sqrt(2).
SurfacePtr ACone() { return std::make_shared<Cone>(kFrame, 0, kPi / 4); }
SurfacePtr ASphere() { return std::make_shared<Sphere>(kFrame, kR); }
SurfacePtr ATorus() { return std::make_shared<Torus>(kFrame, kR, kTube); }
// A sphere whose poles end its first parameter, and whose second goes round.
SurfacePtr ASpunBall() {
  // The profile starts on the axis of spin at parameter 0 and is back on it at pi. The first
  // parameter is thus the angle from a pole, where ASphere has a latitude as its second.
  const auto profile = std::make_shared<Circle>(Frame{{}, {0, 1, 0}, {0, 0, 1}}, kR);
  return std::make_shared<Spun>(profile, Vec3{}, Vec3{0, 0, 1}, Interval{0, kPi});
}

// A flat patch of quadratics, whose density of area is the same everywhere.
constexpr Vec3 kAlongU{0.02, 0, 0}, kAlongV{0, 0.01, 0.005};
SurfacePtr ASplinePatch() {
  BSurfaceData data{{KnotVector::Bezier(2), KnotVector::Bezier(2)}, {}};
  for (int i = 0; i <= 2; ++i) {
    for (int j = 0; j <= 2; ++j) {
      // Evenly spaced control points make the quadratic linear in u and v, which is what lets
      // OnPatch multiply by a constant.
      data.vertices.push_back(
          Vec4::Weighted(kFrame.location + kAlongU * (i / 2.0) + kAlongV * (j / 2.0)));
    }
  }
  return std::make_shared<BSurface>(std::move(data));
}
// A frustum spun from a quadratic B-curve along a straight line, out from radius kR / 2 to kR.
SurfacePtr ASplineFrustum() {
  BCurveData data{KnotVector::Bezier(2), {}};
  for (const double t : {0.0, 0.5, 1.0}) {
    // These points are evenly spaced too, so the radius at u is kR / 2 * (1 + u).
    data.vertices.push_back(Vec4::Weighted({kR / 2 * (1 + t), 0, kR / 2 * t}));
  }
  return std::make_shared<Spun>(std::make_shared<BCurve>(std::move(data)), Vec3{}, Vec3{0, 0, 1});
}
double OnPatch(double uv_area) { return uv_area * Norm(Cross(kAlongU, kAlongV)); }
// Between u = u0 and u1 of the frustum, turning by `turn`.
double OnFrustum(double turn, Interval u) {
  // The area is the turn times the slant times the integral of the radius. For a turn of 2 and u
  // from 0.2 to 0.8 the bracket is 0.6 + 0.3, giving about 2.55e-4.
  const double slant = kR / 2 * std::sqrt(2.0);
  return turn * slant * kR / 2 * (u.length() + (u.high * u.high - u.low * u.low) / 2);
}

// Runs anticlockwise in (u, v) with the face on its left, and repeats the first corner to close
// the path.
Path Rectangle(Interval u, Interval v) {
  return {{u.low, v.low}, {u.high, v.low}, {u.high, v.high}, {u.low, v.high}, {u.low, v.low}};
}
// Handing over u with its ends exchanged turns the rectangle clockwise, so the face lies outside
// it. The interval has low above high on purpose here.
Path Hole(Interval u, Interval v) { return Rectangle({u.high, u.low}, v); }
// With the face on the left, a rising line bounds it from below and a falling one from above.
// Rising(0) with Falling(0.03) encloses the band between.
Path Rising(double v) { return {{0, v}, {kTwoPi, v}}; }
Path Falling(double v) { return {{kTwoPi, v}, {0, v}}; }

// The area between two latitudes; a full turn from 0 to a quarter turn gives the half sphere, 2 pi
// kR squared.
double OnSphere(double turn, Interval v) {
  return turn * kR * kR * (std::sin(v.high) - std::sin(v.low));
}
// Integrates the distance from the axis, kR + kTube * cos(v), round the tube. For the whole torus
// the sines cancel and 4 pi squared * kR * kTube is left.
double OnTorus(double turn, Interval v) {
  return turn * kTube * (kR * v.length() + kTube * (std::sin(v.high) - std::sin(v.low)));
}

// Loops are paths in (u, v), and types lists what each should be found to be, in the same order.
// Parameters may run past a period, as in u from 5 to 7, and the expected box then stays in one
// piece over the seam. The probes are parameters as well, but are tried as points in space, so any
// equivalent turn will do.
struct Shape {
  const char* name;
  SurfacePtr (*surface)();
  std::vector<Path> loops;
  std::vector<int> types;
  double area;
  UvBox box;
  Path inside, outside;
  bool fills_box = false;
  // Whether the lower bound of its area says much: within a tenth of it.
  bool bounded = false;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

// The torus box runs from -pi to pi, so the inner side of the tube lies on its ends. A band from 2
// to 2 pi - 2 crosses that seam.
constexpr Interval kMeridian{-kHalfPi, kHalfPi}, kRoundTube{-kPi, kPi};

// clang-format off
const Shape kShapes[] = {
  {"PatchOverSeam", ACylinder, {Rectangle({5, 7}, {0, 0.01})}, {kOuter},
   2 * kR * 0.01, {{5, 7}, {0, 0.01}}, {{0, 0.005}, {6, 5e-8}}, {{1, 0.005}, {6, -5e-8}}, true},
  {"OpenedTube", ACylinder, {Rectangle(kFullTurn, {0, 0.01})}, {kOuter},
   kTwoPi * kR * 0.01, {kFullTurn, {0, 0.01}}, {{1e-5, 0.005}, {-1e-5, 0.005}}, {{1, 0.02}}, true},
  {"BandWithHoleOverSeam", ACylinder, {Falling(0.03), Hole({-1, 1}, {0.01, 0.02}), Rising(0)},
   {kWinding, kInner, kWinding}, kR * (kTwoPi * 0.03 - 0.02), {kFullTurn, {0, 0.03}},
   {{0, 0.005}, {3, 0.015}}, {{0, 0.015}, {6, 0.015}, {0, 0.04}}},
  {"SliverBand", ACylinder, {{{0, 0}, {3, 0.01}, {kTwoPi, 0}}, {{kTwoPi, 1e-6}, {3, 0.010001}, {0, 1e-6}}},
   {kWinding, kWinding}, kTwoPi * kR * 1e-6, {kFullTurn, {0, 0.010001}}, {{1.5, 0.0050005}}, {{1.5, 0.006}}},
  {"HelicalSliver", ACylinder, {{{0, 0}, {9, 0.09}, {9, 0.090001}, {0, 1e-6}, {0, 0}}}, {kOuter},
   9 * kR * 1e-6, {{0, 9}, {0, 0.090001}}, {{1, 0.0100005}, {8, 0.0800005}}, {{1, 0.010002}}},
  {"Speck", ASphere, {Rectangle({1, 1 + 5e-5}, {0, 5e-5})}, {kOuter},
   OnSphere(5e-5, {0, 5e-5}), {{1, 1 + 5e-5}, {0, 5e-5}}, {{1.00002, 2e-5}}, {{1.00006, 2e-5}}, true},
  {"ConeTip", ACone, {Falling(0.01)}, {kAtPole},
   kPi * 1e-4 * std::sqrt(2), {kFullTurn, {0, 0.01}}, {{0, 0}, {2, 0.005}}, {{2, 0.02}}, true},
  {"ConeSector", ACone, {Rectangle({4, 9}, {0, 0.01})}, {kOuter},
   2.5e-4 * std::sqrt(2), {{4, 9}, {0, 0.01}}, {{0, 1e-4}}, {{3, 1e-4}}, true},
  {"OpenedCone", ACone, {Rectangle(kFullTurn, {0, 0.01})}, {kOuter},
   kPi * 1e-4 * std::sqrt(2), {kFullTurn, {0, 0.01}}, {{3, 1e-4}}, {{3, 0.02}}, true},
  {"WholeSphere", ASphere, {}, {}, OnSphere(kTwoPi, kMeridian), {kFullTurn, kMeridian},
   {{0, 0}, {1, kHalfPi}, {kTwoPi, -kHalfPi}}, {}, true},
  {"SphereWithHole", ASphere, {Hole({-1, 1}, {0, 1})}, {kInner},
   OnSphere(kTwoPi, kMeridian) - OnSphere(2, {0, 1}), {kFullTurn, kMeridian}, {{0, 1.2}, {3, 0.5}}, {{0, 0.5}}},
  {"SphereWithHoleAtPole", ASphere, {Hole({1, 2}, {1, kHalfPi})}, {kAtPole},
   OnSphere(kTwoPi, kMeridian) - OnSphere(1, {1, kHalfPi}), {kFullTurn, kMeridian}, {{3, 1.5}, {1.5, 0}}, {{1.5, 1.5}}},
  {"WideLune", ASphere, {Rectangle({1, 6}, kMeridian)}, {kOuter},
   OnSphere(5, kMeridian), {{1, 6}, kMeridian}, {{3, 1.57}}, {{0, 0}}, true},
  {"ThinLune", ASphere, {Rectangle({1, 1.0001}, kMeridian)}, {kOuter},
   OnSphere(1e-4, kMeridian), {{1, 1.0001}, kMeridian}, {{1.00005, 0}}, {{3, 0}}, true},
  {"OpenedSphere", ASphere, {Rectangle(kFullTurn, kMeridian)}, {kOuter},
   OnSphere(kTwoPi, kMeridian), {kFullTurn, kMeridian}, {{3, 0}}, {}, true},
  {"SpunCap", ASpunBall, {{{1, 0}, {1, kTwoPi}}}, {kAtPole},
   OnSphere(kTwoPi, {kHalfPi - 1, kHalfPi}), {{0, 1}, kFullTurn}, {{0, 0}, {0.5, 3}}, {{2, 3}}, true},
  {"SpunSector", ASpunBall, {Rectangle({0, 1}, {3, 8})}, {kOuter},
   OnSphere(5, {kHalfPi - 1, kHalfPi}), {{0, 1}, {3, 8}}, {{0.5, 1}}, {{0.5, 2}}, true},
  {"TorusWithHole", ATorus, {Hole({-1, 1}, {2, 4})}, {kInner},
   OnTorus(kTwoPi, kRoundTube) - OnTorus(2, {2, 4}), {kFullTurn, kRoundTube}, {{0, 0}, {3, kPi}}, {{0, kPi}}},
  {"BandOverInnerSeam", ATorus, {Rising(2), Falling(-2)}, {kWinding, kWinding},
   OnTorus(kTwoPi, {2, kTwoPi - 2}), {kFullTurn, {2, kTwoPi - 2}}, {{0, kPi}}, {{0, 0}}, true},
  {"Elbow", ATorus, {{{5, kPi}, {5, -kPi}}, {{1, -kPi}, {1, kPi}}}, {kWinding, kWinding},
   OnTorus(kTwoPi - 4, kRoundTube), {{5, kTwoPi + 1}, kRoundTube}, {{0, 0}}, {{3, 0}}, true},
  {"SlantedBand", ATorus, {{{0, 0}, {kTwoPi, kTwoPi}}, {{kTwoPi, kTwoPi + 1}, {0, 1}}}, {kWinding, kWinding},
   kTwoPi * kR * kTube, {kFullTurn, kRoundTube}, {{1, 1.5}, {5, 5.5}}, {{1, 0.5}, {5, 0}}},
  {"SplinePatchWithHole", ASplinePatch, {Rectangle({0.1, 0.9}, {0.1, 0.9}), Hole({0.3, 0.5}, {0.3, 0.5})},
   {kOuter, kInner}, OnPatch(0.64 - 0.04), {{0.1, 0.9}, {0.1, 0.9}}, {{0.2, 0.2}, {0.7, 0.4}},
   {{0.4, 0.4}, {0.95, 0.5}}, false, true},
  {"SplineFrustumSector", ASplineFrustum, {Rectangle({0.2, 0.8}, {1, 3})}, {kOuter},
   OnFrustum(2, {0.2, 0.8}), {{0.2, 0.8}, {1, 3}}, {{0.5, 2}}, {{0.5, 4}, {0.9, 2}}, true, true},
};
// clang-format on

// The edges are SP-curves either on the face's own surface, or on a twin, and so to be projected.
class ShapedFace : public testing::TestWithParam<std::tuple<Shape, bool, bool>> {
 protected:
  ShapedFace() {
    const auto [ignored, projected, sense] = GetParam();
    const SurfacePtr surface = shape_.surface();
    std::vector<std::vector<Leg>> loops;
    for (const Path& path : shape_.loops) {
      // When projected is set, each path gets a surface object of its own, equal to that of the
      // face but not the same one.
      loops.push_back(UvPath(projected ? shape_.surface() : surface, path));
    }
    // Sense and direction of the loops are reversed together, so the same region stays covered and
    // one set of expected values serves both senses.
    face_ = MakeFace(surface, loops, sense, /*backwards=*/!sense);
  }

  // A reference into the test parameter. Member initialisers run before the constructor's body, so
  // shape_ can be used there.
  const Shape& shape_ = std::get<0>(GetParam());
  Face face_;
};

std::vector<int> TypesOf(Face face) {
  std::vector<int> types;
  for (const Loop loop : face.loops()) types.push_back(LoopType(loop));
  return types;
}

TEST_P(ShapedFace, IsMeasuredAndFaceted) {
  EXPECT_THAT(TypesOf(face_), ElementsAreArray(shape_.types));
  // Dividing makes the tolerance relative, so that Speck, with an area near 1e-12, is held to as
  // many figures as a whole sphere.
  EXPECT_NEAR(Area(face_) / shape_.area, 1, 1e-8);
  EXPECT_EQ(FillsUvBox(face_), shape_.fills_box);
  for (const int direction : {kU, kV}) {
    EXPECT_NEAR(DomainOf(face_)->box()[direction].low, shape_.box[direction].low, 1e-9);
    EXPECT_NEAR(DomainOf(face_)->box()[direction].high, shape_.box[direction].high, 1e-9);
  }

  const Surface& surface = SurfaceOf(face_);
  // The result must be the face itself and not one of its edges. PatchOverSeam probes 5e-8 to
  // either side of its lower edge, so even that near the boundary the answer has to be definite.
  for (const Vec2 uv : shape_.inside)
    EXPECT_EQ(LocateOnFace(face_, surface.Position(uv)), face_) << uv.u;
  for (const Vec2 uv : shape_.outside)
    EXPECT_FALSE(LocateOnFace(face_, surface.Position(uv))) << uv.u;
  // The point is used without a check, so each shape must yield one, and it must lie clear of the
  // boundary.
  EXPECT_EQ(LocateOnFace(face_, InteriorPoint(face_)->position), face_);
  EXPECT_LE(AreaAtLeast(face_), Area(face_));
  if (shape_.bounded) {
    EXPECT_GE(AreaAtLeast(face_), 0.9 * Area(face_));
  }

  // The area of facets across a sliver is all in their twist.
  if (shape_.area < 1e-6) return;
  // A chord with a sag of 1e-5 on radius 0.02 is shorter than its arc by about one part in 6000,
  // well within 3e-3.
  EXPECT_NEAR(MeasureFacets({face_.tag()}, 1e-5).area / shape_.area, 1, 3e-3);
}

// Each shape runs four times: with and without projection, in either sense.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapedFace,
                         testing::Combine(testing::ValuesIn(kShapes), testing::Bool(),
                                          testing::Bool()));

TEST(Domain, FollowsARingThroughAndPastThePoles) {
  for (const double opening : {0.4, kHalfPi, 2.5}) {
    for (const double miss : {0.0, 1e-9, -1e-6, 1e-4, -1e-2, 0.3}) {
      SCOPED_TRACE(testing::Message() << opening << " " << miss);
      // The ring lies at the angle opening from its own axis, and the axis at tilt from the pole,
      // so the ring passes the pole at the angle miss. At 0 it goes through the pole, above 0 the
      // pole is outside the cap, and below 0 inside.
      const double tilt = opening + miss;
      const Vec3 axis = kFrame.axis * std::cos(tilt) + kFrame.Radial(0.1) * std::sin(tilt);
      // The plane of the rim lies kR * cos(opening) along the axis from the centre. For an opening
      // of 2.5 that is negative, and the cap is more than half the sphere.
      const Frame rim = Frame::About(kFrame.location + axis * (kR * std::cos(opening)), axis);
      const Face cap = MakeFace(ASphere(), {{Arc(rim, kR * std::sin(opening))}});
      // The area does not depend on miss: however the ring passes the pole, the same cap must come
      // out.
      const double area = kTwoPi * kR * kR * (1 - std::cos(opening));
      EXPECT_NEAR(Area(cap) / area, 1, 1e-7);
      EXPECT_NEAR(MeasureFacets({cap.tag()}, 1e-5).area / area, 1, 3e-3);
      for (const double angle : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
        // Gives the point of the sphere at an angle from the axis of the cap, in the direction
        // angle round it.
        const auto probe = [&](double from_axis) {
          return kFrame.location +
                 (axis * std::cos(from_axis) + rim.Radial(angle) * std::sin(from_axis)) * kR;
        };
        // Dividing by kR turns a length into an angle, so the probes lie 5e-8 inside the rim, on
        // it and 5e-8 outside.
        EXPECT_EQ(LocateOnFace(cap, probe(opening - 5e-8 / kR)), cap);
        EXPECT_EQ(LocateOnFace(cap, probe(opening)), cap.edges()[0]);
        EXPECT_FALSE(LocateOnFace(cap, probe(opening + 5e-8 / kR)));
      }
    }
  }
}

TEST(Domain, IgnoresHowCurvesSwingInsideAVertexAtAPole) {
  constexpr double kTop = kHalfPi - 5e-5, kBelowTop = kHalfPi - 1e-4;  // a micron or two off
  for (const double swing : {-2.5, -1.2, 1.2, 2.5}) {
    const SurfacePtr sphere = ASphere();
    // Both curves follow their meridian almost to the pole and then swing aside in u. For a swing
    // of 1.2 they end at u = 0.8 and 2.2, having crossed over.
    const auto through = [&](const std::vector<Vec3>& places) {
      const auto plan =
          std::make_shared<BCurve>(BCurveData::Polygon(places, std::array{0.0, 1.0, 2.0}, 2));
      return Leg{std::make_shared<SpCurve>(sphere, plan), {0, 2}};
    };
    const Face sector = MakeFace(sphere, {{UvPath(sphere, {{1, 0}, {2, 0}})[0],
                                           through({{2, 0}, {2, kBelowTop}, {2 - swing, kTop}}),
                                           through({{1 + swing, kTop}, {1, kBelowTop}, {1, 0}})}});
    // The last points lie 1e-6 and 2e-6 from the pole, so a precision of 5e-6 swallows the swing.
    // What remains is the sector between u = 1 and 2.
    Built([&] { return sector.fins()[1].end().set_precision(5e-6), true; });
    EXPECT_THAT(TypesOf(sector), ElementsAre(kOuter)) << swing;
    EXPECT_NEAR(Area(sector) / OnSphere(1, {0, kHalfPi}), 1, 1e-6) << swing;
  }
}

TEST(Domain, JudgesEachLoopOfAFaultyFaceByItself) {
  const SurfacePtr plane = APlane();
  const Face lone_hole = MakeFace(plane, {UvPath(plane, Hole({0, 1}, {0, 2}))});
  EXPECT_THAT(TypesOf(lone_hole), ElementsAre(kInner));
  EXPECT_FALSE(OuterLoop(lone_hole));
  // A clockwise loop counts its area as negative: 1 by 2 gives -2, though the plane round it has
  // no end.
  EXPECT_NEAR(Area(lone_hole), -2, 1e-12);
  // The box is that of the loop, and does not bound the face: the next check finds (3, 3) on it.
  EXPECT_EQ(DomainOf(lone_hole)->box(), (UvBox{{0, 1}, {0, 2}}));
  EXPECT_EQ(LocateOnFace(lone_hole, Vec2{3, 3}), lone_hole);

  const SurfacePtr other = APlane();
  const Face twins = MakeFace(
      other, {UvPath(other, Rectangle({0, 1}, {0, 1})), UvPath(other, Rectangle({2, 4}, {0, 1}))});
  EXPECT_THAT(TypesOf(twins), ElementsAre(kOuter, kOuter));
  // Both loops are outer; the one given has area 2 against 1.
  EXPECT_EQ(OuterLoop(twins), twins.loops()[1]);

  const SurfacePtr cylinder = ACylinder();
  // One rising line bounds the cylinder from below and nothing bounds it above, so there is no
  // finite region to facet.
  const Face endless = MakeFace(cylinder, {UvPath(cylinder, Rising(0))});
  EXPECT_EQ(DomainOf(endless)->closure(), FaceDomain::Closure::kInfinite);
  QK_TOPOL_facet_r_t facets{};
  const Tag tag = endless.tag();
  EXPECT_EQ(QK_TOPOL_facet(1, &tag, nullptr, nullptr, &facets), QK_ERROR_cannot_facet);
}

TEST(Domain, IsRenewedWhenTheFaceChanges) {
  const Face disc = MakeFace(APlane(), {{Arc(kFrame, kR)}});
  // Asking before the change gets a domain made for the old sense, so the second question shows
  // whether it is renewed. Turning the sense alone puts the face on the other side of its loop.
  EXPECT_THAT(TypesOf(disc), ElementsAre(kOuter));
  Built([&] { return disc.set_sense(false), true; });
  EXPECT_THAT(TypesOf(disc), ElementsAre(kInner));
}

// A loop through the edge is traced again from the fins that it changes on, and a loop that misses
// it is kept; either way the domain must be the one that a fresh trace gives, to the last bit.
TEST(Domain, RetracedAfterAChangeToOneEdgeIsTheFreshOne) {
  const Frame hole_frame = Frame::About(kFrame.location + kFrame.ref * (kR / 2), kFrame.axis);
  const Vec3 from = kFrame.location + kFrame.ref * kR, to = kFrame.location - kFrame.ref * kR;
  for (const SurfacePtr& surface : {APlane(), ASphere()}) {
    const Face face = MakeFace(surface, {{Arc(kFrame, kR, {0, kPi}), Segment(to, from)},
                                         {Arc(hole_frame, kR / 8)}});
    // The first loop contains this edge and the second does not, so both the retraced and the kept
    // case occur in one face.
    const Edge arc = face.loops()[0].fins()[0].edge();
    // Must be fetched before the change, as the retrace starts from it.
    const std::shared_ptr<const FaceDomain> before = DomainOf(face);
    // The curve stays and its sense is turned, so the edge's parameters are related to it
    // differently afterwards.
    Built([&] { return arc.set_curve(arc.curve(), !arc.curve_sense()), true; });
    const std::shared_ptr<const FaceDomain> changed = DomainOf(face, *before, arc);
    const FaceDomain fresh(face);

    // Flattens the boundary into plain numbers, so that one comparison covers the count, order and
    // values of the samples. It is exact, with no tolerance.
    const auto samples = [](const FaceDomain& domain) {
      std::vector<std::array<double, 3>> all;
      for (const UvArc& path : domain.boundary()) {
        for (const UvSample& sample : path.samples) all.push_back({sample.t, sample.uv.u, sample.uv.v});
      }
      return all;
    };
    EXPECT_EQ(samples(*changed), samples(fresh));
    EXPECT_EQ(TypesOf(face), (std::vector<int>{fresh.loops()[0].type, fresh.loops()[1].type}));
    EXPECT_EQ(changed->box(), fresh.box());
  }
}

TEST(FinParameters, KeepEachFinOfASeamOnItsOwnSide) {
  const Face tube = MakeFace(ACylinder(), {UvPath(ACylinder(), Rectangle(kFullTurn, {0, 0.01}))});
  const std::vector<Fin> fins = tube.fins();
  QK_UVBOX_t box;
  // Fins 1 and 3 lie on the same line in space, the first going up at u = 2 pi and the other down
  // at u = 0. The point alone cannot tell them apart.
  for (const auto& [fin, u] : {std::pair(fins[1], kTwoPi), std::pair(fins[3], 0.0)}) {
    ASSERT_EQ(QK_FIN_find_uvbox(fin.tag(), &box), QK_ERROR_none);
    EXPECT_NEAR(box.u_low, u, 1e-12);
    EXPECT_NEAR(box.u_high, u, 1e-12);
  }
  QK_UV_t uv;
  // Fin 0 makes the full turn while t goes from 0 to 1. Its end must give 2 pi and not the
  // equivalent 0, and t = 1.1 is past the end.
  for (const double t : {0.0, 0.6, 1.0}) {
    ASSERT_EQ(QK_FIN_find_surf_parameters(fins[0].tag(), t, QK_LOGICAL_false, {}, &uv),
              QK_ERROR_none);
    EXPECT_NEAR(uv.u, t * kTwoPi, 1e-12);
  }
  EXPECT_EQ(QK_FIN_find_surf_parameters(fins[0].tag(), 1.1, QK_LOGICAL_false, {}, &uv),
            QK_ERROR_bad_parameter);
}

}  // namespace
}  // namespace qk
