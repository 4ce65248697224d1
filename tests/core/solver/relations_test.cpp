/*
 * Puts surfaces into arrangements whose geometry is known by hand, asks how one relates to its
 * neighbours, and checks both the code and the frame that comes with it. Where the code is
 * kCorrected, the frame is applied to the nudged surface, or compared with the expected motion,
 * since a right code alone would not show that the surface lands in place. Some tests go through
 * the dispatch functions on tags, others call PositionRelations or the comparers directly on forms
 * and vectors. Solver tolerances are shared state, so a test that judges relations sets them
 * first.
 */
#include <gmock/gmock.h>

#include "core/math/solver_tolerances.h"
#include "core/solver/relations/position/position_relations.h"
#include "core/solver/relations/surface_relation.h"
#include "qdkernel.h"

namespace qmr {
namespace {

// Nudges are fractions of this, so that they are too large to pass as exact and small enough to be
// corrected.
constexpr double kTolerance = 1e-4;
constexpr Vector3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Each kernel form starts with its frame, so the sizes can follow in the order in which the form
// declares them. The axis is made unit here, which lets callers write directions such as {1, 0,
// -1}.
template <class Form, class... Sizes>
Tag Make(QK_ERROR_code_t (*create)(const Form*, Tag*), const Vector3& at, const Vector3& axis,
         Sizes... sizes) {
  const Form form{{at, VectorUnit(axis), VectorPerpendicular(axis)}, sizes...};
  Tag surface = kNullTag;
  EXPECT_EQ(create(&form, &surface), 0);
  return surface;
}
Tag Plane(const Vector3& at, const Vector3& normal) { return Make(QK_PLANE_create, at, normal); }
Tag Cyl(const Vector3& at, const Vector3& axis, double r) {
  return Make(QK_CYL_create, at, axis, r);
}
// The radius at the location is zero, which makes the location the apex itself.
Tag Cone(const Vector3& apex, const Vector3& axis, double angle) {
  return Make(QK_CONE_create, apex, axis, 0.0, angle);
}
Tag Sphere(const Vector3& at, double r) { return Make(QK_SPHERE_create, at, kZ, r); }
Tag Torus(const Vector3& at, const Vector3& axis, double major, double minor) {
  return Make(QK_TORUS_create, at, axis, major, minor);
}

// Makes a new surface and leaves the given one alone, which matters because the same base is
// nudged again for each kind of nudge.
Tag Image(const SurfaceFrame& frame, Tag surface) {
  Tag image = kNullTag;
  EXPECT_TRUE(CreateAnalyticSurface(frame, surface, image));
  return image;
}

// The values are separate bits, so an arrangement can hold several of them in one int.
enum Nudge { kShift = 1, kTilt = 2, kScale = 4 };

// One row of the table: the base is the surface that gets nudged and corrected, while the others
// stay where they are. With nudges at 0 the row is tested only as it stands and after a shift that
// is far too large.
struct Arrangement {
  const char* name;
  Tag base;
  std::vector<Tag> others;
  int nudges;  // those that the relation undoes
};

// In each, the base surface is exactly related to the others.
std::vector<Arrangement> Arrangements() {
  // The roots place tubes and balls exactly. A tube of radius 1 around a circle of radius 3
  // touches the 45 degree cone when (z - 3) / root2 = 1, so z = 3 + root2. Two such tubes around
  // circles of radii 3 and 4 touch at height root3, because 1 + 3 is the square of 2.
  const double root2 = std::sqrt(2.0), root3 = std::sqrt(3.0), quarter = kPi / 4;
  const Tag floor = Plane({}, kZ), wall = Plane({}, kX);
  const Tag post = Cyl({}, kZ, 2), ring = Torus({}, kZ, 3, 1), funnel = Cone({}, kZ, quarter);
  const Tag pipe_x = Cyl({}, kX, 1), pipe_y = Cyl({}, kY, 1);
  // A row must hold to within the resolution before any nudge, so work out the contact when adding
  // one. The fillet has radius 1 and its axis at x = 1, z = 1, which touches both the floor and
  // the wall. In the bundle the centres {0, 0}, {4, 0} and {2, 2 * root3} are each 4 apart, twice
  // the radius 2.
  return {
      {"coplanar", Plane({}, -kZ), {floor}, kShift | kTilt},
      {"plane on cylinder", Plane({2, 0, 0}, kX), {post}, kShift | kTilt},
      {"cylinder on plane", Cyl({0, 0, 1}, kX, 1), {floor}, kShift | kTilt},
      {"plane on cone", Plane({}, {1, 0, -1}), {funnel}, kShift | kTilt},
      {"plane on torus", Plane({0, 0, 1}, kZ), {ring}, kShift | kTilt},
      {"cylinders side by side", Cyl({4, 0, 0}, kZ, 2), {post}, kShift | kScale},
      {"cylinder in torus", Cyl({}, kZ, 2), {ring}, kShift | kTilt | kScale},
      {"pipe into elbow", Cyl({3, 0, 0}, kY, 1), {ring}, kShift | kScale},
      {"cone on cylinder's axis", Cone({}, kZ, 0.5), {post}, kShift},
      {"cone with its apex on another, whose apex is on its axis",
       Cone({}, kZ, kPi / 3),
       {Cone({0, 0, 1}, {root3 / 2, 0, -0.5}, kPi / 3)},
       0},
      {"torus in cone", Torus({0, 0, 3 + root2}, kZ, 3, 1), {funnel}, kShift | kTilt},
      {"ball in cylinder", Sphere({}, 2), {post}, kShift | kScale},
      {"ball in cone", Sphere({0, 0, root2}, 1), {funnel}, kShift},
      {"ball in elbow", Sphere({3, 0, 0}, 1), {ring}, kShift | kScale},
      {"stacked tori", Torus({0, 0, root3}, kZ, 4, 1), {ring}, kShift},
      {"fillet", Cyl({1, 0, 1}, kY, 1), {floor, wall}, kShift | kTilt},
      {"cone in a corner", Cone({}, {1, root2, 1}, kPi / 6), {floor, wall}, kShift | kTilt},
      {"torus round a corner", Torus({}, kY, 3, 1), {floor, wall}, kShift | kTilt},
      {"bundle", Cyl({2, 2 * root3, 0}, kZ, 2), {post, Cyl({4, 0, 0}, kZ, 2)}, kShift | kTilt},
      {"roller", Cyl({0, 2, 1}, kX, 1), {floor, Cyl({0, 0, 1}, kX, 1)}, kShift | kTilt},
      {"plane over two rollers",
       Plane({2, 0, 0}, kX),
       {post, Cyl({1, 5, 0}, kZ, 1)},
       kShift | kTilt},
      {"ball joint", Sphere({}, 1), {pipe_x, pipe_y}, kShift | kScale},
      {"ball between pipe and elbow", Sphere({3, 0, 0}, 1), {pipe_x, ring}, kShift},
      {"ball between elbows", Sphere({3, 0, 0}, 1), {ring, Torus({6, 0, 0}, kZ, 3, 1)}, kShift},
      {"elbow", Torus({3, 3, 0}, kZ, 3, 1), {pipe_x, pipe_y}, kShift},
      {"elbow round a post", Torus({}, kZ, 3, 1), {post, Cyl({3, 0, 0}, kY, 1)}, kShift},
      {"blend of post and floor", Torus({0, 0, 1}, kZ, 3, 1), {post, floor}, kShift | kTilt},
      {"blend of cone and plane",
       Torus({0, 0, 3}, kZ, 3 + root2, 1),
       {funnel, Plane({0, 0, 4}, kZ)},
       kShift | kTilt},
      {"elbow through two balls",
       Torus({}, kZ, 3, 1),
       {Sphere({3, 0, 0}, 1), Sphere({0, 3, 0}, 1)},
       kShift},
      {"three rings",
       Torus({3, 3 * root3, 0}, kZ, 3, 1),
       {ring, Torus({6, 0, 0}, kZ, 3, 1)},
       kShift},
      {"s-bend", Torus({0, 3, 0}, kZ, 3, 1), {pipe_x, Torus({0, 9, 0}, kZ, 3, 1)}, kShift},
      {"elbow on a floor",
       Torus({3, 3, 0}, kZ, 3, 1),
       {pipe_x, Plane({0, 0, -1}, kZ), pipe_y},
       kShift},
      {"torus between two funnels",
       Torus({0, 0, 3 + root2}, kZ, 3, 1),
       {funnel, Cone({0, 0, 6 + 2 * root2}, -kZ, quarter)},
       kShift},
      {"torus in cone round a ball",
       Torus({0, 0, 3 + root2}, kZ, 3, 1),
       {funnel, Sphere({3, 0, 3 + root2}, 1)},
       kShift},
      {"elbow from a ball in a pipe",
       Torus({3, 3, 0}, kZ, 3, 1),
       {pipe_x, Sphere({3, 0, 0}, 1)},
       kShift},
      {"torus in cone under a ring",
       Torus({0, 0, 3 + root2}, kZ, 3, 1),
       {funnel, Torus({0, 0, 3 + root2 + root3}, kZ, 4, 1)},
       kShift},
      {"ring stacked on a ring on a floor",
       Torus({0, 0, root3}, kZ, 4, 1),
       {Plane({0, 0, -1}, kZ), ring},
       kShift},
      {"elbows meeting in a ball",
       Torus({6, 0, 0}, kZ, 3, 1),
       {Sphere({3, 0, 0}, 1), ring},
       kShift},
      {"s-bend on a floor",
       Torus({0, 3, 0}, kZ, 3, 1),
       {Plane({0, 0, -1}, kZ), pipe_x, Torus({0, 9, 0}, kZ, 3, 1)},
       kShift},
      {"pipe between elbows",
       Cyl({0, 3, 0}, kX, 1),
       {Plane({0, 0, -1}, kZ), ring, Torus({9, 0, 0}, kZ, 3, 1)},
       kShift},
  };
}

// The skew direction has no zero component, so a shift leaves every coordinate plane and axis. The
// tilt and the scaling work about the origin and take a tenth of the amount, because their effect
// grows with distance: at an amount of 5e-5, a point 4 away moves by no more than 2e-5.
SurfaceFrame FrameOf(Nudge nudge, double amount) {
  if (nudge == kShift) return SurfaceFrame::Translation(Vector3{0.5, 0.6, 0.3} * amount);
  if (nudge == kTilt) return SurfaceFrame::Rotation({}, VectorUnit({0.5, 0.6, 0.3}), amount / 10);
  return SurfaceFrame::Scaling(1 + amount / 10, {});
}

// The order of the neighbours is passed on unchanged, and it can decide the result.
RelationCode Relate(Tag base, const std::vector<Tag>& others, SurfaceFrame& frame,
                    int version = 0) {
  return DispatchSurfacePairRelation({base, others, version}, frame);
}

TEST(SurfaceRelations, BringANudgedSurfaceBackOntoItsRelation) {
  SetSolverTolerances(kTolerance, 0);
  for (const auto& [name, base, others, nudges] : Arrangements()) {
    SCOPED_TRACE(name);
    SurfaceFrame frame;
    EXPECT_EQ(Relate(base, others, frame), RelationCode::kExact);
    for (const Nudge nudge : {kShift, kTilt, kScale}) {
      if (!(nudges & nudge)) continue;
      SCOPED_TRACE(nudge);
      // Half the tolerance, or a twentieth for tilt and scale, has to come back as corrected,
      // neither exact nor violated.
      const Tag nudged = Image(FrameOf(nudge, kTolerance / 2), base);
      EXPECT_EQ(Relate(nudged, others, frame), RelationCode::kCorrected);
      // The frame applies to the nudged surface, not to the base. Asking again about the result
      // proves that the frame restores the relation.
      const Tag corrected = Image(frame, nudged);
      EXPECT_EQ(Relate(corrected, others, frame), RelationCode::kExact);
    }
    // This shift is about 0.084 long, hundreds of times the tolerance. Violated and undefined are
    // both accepted, as arrangements may differ in how they fail.
    EXPECT_NE(Relate(Image(FrameOf(kShift, 0.1), base), others, frame), RelationCode::kCorrected);
  }
}

// The size that two neighbours demand together: a cylinder that fills a slot or the gap between two
// pipes, a ball that fits the bore of two elbows. The frame scales the radius to exactly that size.
TEST(SurfaceRelations, ScaleASurfaceToTheSizeThatTwoNeighboursDemand) {
  SetSolverTolerances(kTolerance, 0);
  // A relative error of 5e-6, well inside the tolerance but far above the resolution.
  const double under = 1 - kTolerance / 20;
  // The wanted radius follows from the neighbours alone. In the gap, the pipes end at x = 2 and x
  // = 10 - 3 = 7, so a cylinder between them has radius 2.5 and its centre at 4.5. In the slot the
  // radius starts slightly too large, in the other two cases slightly too small, so both shrinking
  // and growing are covered.
  const struct {
    const char* name;
    Tag working;
    std::vector<Tag> others;
    double radius, wanted;
  } cases[] = {
      {"cylinder in a slot",
       Cyl({}, kX, 1 / under),
       {Plane({0, 0, 1}, kZ), Plane({0, 0, -1}, kZ)},
       1 / under,
       1},
      {"cylinder across a gap",
       Cyl({4.5, 0, 0}, kZ, 2.5 * under),
       {Cyl({}, kZ, 2), Cyl({10, 0, 0}, kZ, 3)},
       2.5 * under,
       2.5},
      {"ball in two elbows",
       Sphere({3, 0, 0}, under),
       {Torus({}, kZ, 3, 1), Torus({6, 0, 0}, kZ, 3, 1)},
       under,
       1},
  };
  for (const auto& [name, working, others, radius, wanted] : cases) {
    SCOPED_TRACE(name);
    SurfaceFrame frame;
    ASSERT_EQ(Relate(working, others, frame), RelationCode::kCorrected);
    EXPECT_NEAR(frame.scale() * radius, wanted, 1e-12);
  }
}

TEST(SurfaceRelations, EveryReleasePlacesAFilletAnElbowAndABundle) {
  SetSolverTolerances(kTolerance, 0);
  for (const auto& [name, base, others, nudges] : Arrangements()) {
    // Rows are picked by name, so renaming one of these in the table would drop it from this test
    // without a failure.
    if (!testing::Value(name, testing::AnyOf(testing::StrEq("fillet"), testing::StrEq("elbow"),
                                             testing::StrEq("bundle"), testing::StrEq("roller")))) {
      continue;
    }
    const Vector3 home = AnalyticSurface::Ask(base)->location;
    for (const int version : {150000, 150100, 160000, 0}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(version));
      const Vector3 axis = AnalyticSurface::Ask(base)->axis;
      // The shift is square to the axis because a cylinder slid along its own axis is still the
      // same surface. Such a shift could not be detected, and the check on the way home would
      // fail.
      const Vector3 across = VectorUnit(VectorCross(axis, {1, 2, 3})) * (kTolerance / 4);
      const Tag nudged = Image(SurfaceFrame::Translation(across), base);
      SurfaceFrame frame;
      EXPECT_EQ(Relate(nudged, others, frame, version), RelationCode::kCorrected);
      // The nudged location is home + across, so a correct frame must carry that point back to
      // home.
      EXPECT_LT(VectorDistance(frame.TransformPoint(home + across), home), 1e-8);
    }
  }
}

TEST(SurfaceRelations, TheTwoDispatchesDiffer) {
  SetSolverTolerances(kTolerance, 0);
  const Tag five = Cyl({}, kZ, 5), six = Cyl({11, 0, 0}, kZ, 6), floor = Plane({}, kZ);
  SurfaceFrame frame;
  // The cylinders touch, since 5 + 6 = 11 is the distance between their axes, yet only the
  // dispatch by priority accepts them. Side by side cylinders of equal radius do pass the other
  // one, as the table of arrangements shows.
  EXPECT_EQ(Relate(five, {six}, frame), RelationCode::kViolated);
  EXPECT_EQ(DispatchSurfaceRelationByPriority({five, {six}, 0}, frame), RelationCode::kExact);
  // Undefined means that no relation is known for these classes, as opposed to one that is known
  // and does not hold.
  EXPECT_EQ(Relate(Sphere({}, 1), {floor}, frame), RelationCode::kUndefined);
  // With four neighbours the release decides: the same call is exact at 0 and violated at 150000.
  EXPECT_EQ(Relate(floor, {floor, floor, floor, five}, frame), RelationCode::kExact);
  EXPECT_EQ(Relate(floor, {floor, floor, floor, five}, frame, 150000), RelationCode::kViolated);
  EXPECT_EQ(Relate(floor, {kNullTag}, frame), RelationCode::kViolated);

  // The frame starts with a shift along x to show that the dispatch by priority adds its
  // correction to what the frame already holds.
  frame = SurfaceFrame::Translation(kX);
  const Tag roller = Cyl({0, 0, 1 + kTolerance / 2}, kX, 1);
  EXPECT_EQ(DispatchSurfaceRelationByPriority({roller, {floor}, 0}, frame),
            RelationCode::kCorrected);
  // The roller floats half a tolerance above the floor, so it drops by that much while the earlier
  // 1 along x remains.
  EXPECT_LT(VectorDistance(frame.translation(), {1, 0, -kTolerance / 2}), 1e-12);

  // A neighbour that the kernel cannot tell fails only the tries that it is in: before the floor
  // the floor still places the roller, but as the last try it fails the size pass.
  EXPECT_EQ(Relate(roller, {kNullTag, floor}, frame), RelationCode::kCorrected);
  // The x component is gone: this dispatch replaces the frame that it is given, where the one by
  // priority built on it.
  EXPECT_LT(VectorDistance(frame.translation(), {0, 0, -kTolerance / 2}), 1e-12);
  EXPECT_EQ(Relate(roller, {floor, kNullTag}, frame), RelationCode::kViolated);
}

// An elbow from a pipe that holds a ball of its bore: the ball's centre may lie off the pipe's axis
// by the resolution itself (a squared distance of exactly 1e-16 here), and not by a hair more.
TEST(PositionRelations, TakeABallThatLiesOnThePipeAxisToTheResolution) {
  SetSolverTolerances(kTolerance, 0);
  const double y = 5.9999999999983464e-09, z = 8.00000000000124e-09;
  // The literals lie next to 6e-9 and 8e-9, the short sides of a triangle with hypotenuse 1e-8,
  // and their rounded squares sum to the constant exactly. If that equality were lost, the loop
  // would no longer test the limit, hence the assertion.
  ASSERT_EQ(y * y + z * z, kLinearResolutionSquared);
  const AnalyticSurface elbow = *AnalyticSurface::Ask(Torus({3, 3, 0}, kZ, 3, 1));
  const AnalyticSurface pipe = *AnalyticSurface::Ask(Cyl({}, kX, 1));
  const PositionRelations family(0);
  // The second value is the very next double, the smallest step past the limit.
  for (const double off : {z, std::nextafter(z, 1.0)}) {
    const std::vector<AnalyticSurface> others{pipe, *AnalyticSurface::Ask(Sphere({3, y, off}, 1))};
    EXPECT_EQ(family.RelateTriple(elbow, Neighbours(others)).code,
              off == z ? RelationCode::kExact : RelationCode::kViolated);
  }
}

// Which position construction, if any, the classes of the surfaces, their order, the release and
// the way of dispatching choose. Each arrangement holds exactly for the construction meant, and
// fails or means nothing for the others that could be chosen.
TEST(PositionRelations, ChooseByClassOrderReleaseAndPriority) {
  SetSolverTolerances(kTolerance, 0);
  const double root2 = std::sqrt(2.0), root3 = std::sqrt(3.0), quarter = kPi / 4;
  const Tag floor = Plane({}, kZ), far_wall = Plane({5, 0, 0}, kX);
  const Tag ring = Torus({}, kZ, 3, 1), funnel = Cone({}, kZ, quarter);
  // The far funnel has its apex on the far wall at x = 5 and the other funnel does not, so
  // swapping them shows which neighbour was used.
  const Tag far_funnel = Cone({5, 0, 0}, kZ, quarter), post = Cyl({}, kZ, 2);
  const Tag pipe_x = Cyl({}, kX, 1), ball = Sphere({3, 0, 0}, 1);
  // The first torus has its centre and axis in the floor but is 5 away from the far wall. By
  // priority the first plane alone decides, so the order turns exact into violated; the exhaustive
  // way wants both planes and fails.
  const Tag torus_on_y = Torus({}, kY, 3, 1), torus_in_funnel = Torus({0, 0, 3 + root2}, kZ, 3, 1);
  const Tag pipe_floor = Plane({0, 0, -1}, kZ), far_ring = Torus({9, 0, 0}, kZ, 3, 1);
  // The pipe runs at y = 3, where it meets the ring at x = 0 and the far ring at x = 9, and it
  // rests on the pipe floor at z = -1.
  const Tag pipe = Cyl({0, 3, 0}, kX, 1), stacked = Torus({0, 0, root3}, kZ, 4, 1);
  // Bores that each agree with the pipe's, though not with each other.
  const double hair = 0.6e-8;
  // The bores are 1, 1 + 6e-9 and 1 + 1.2e-8. Each step is below the resolution of 1e-8 but the
  // whole span is above it, so comparing the two rings directly would fail. The floor is lowered
  // by the same hair to keep touching the wider pipe.
  const Tag wider_pipe = Cyl({0, 3, 0}, kX, 1 + hair);
  const Tag wider_floor = Plane({0, 0, -1 - hair}, kZ);
  const Tag widest_ring = Torus({9, 0, 0}, kZ, 3, 1 + 2 * hair);
  constexpr bool kPriority = true, kExhaustive = false;
  using enum RelationCode;
  // A release is written as major * 10000 + minor * 100 + patch, so 16.1 is 160100 and 32.0.7 is
  // 320007. Pairs of rows sit on either side of such a limit, and 0 gives the behaviour past the
  // limits, as for the torus in the cone.
  const struct {
    const char* name;
    bool priority;
    int version;
    Tag working;
    std::vector<Tag> others;
    RelationCode expected;
  } cases[] = {
      {"ball in elbow, before 16.1", kExhaustive, 160000, ball, {ring}, kUndefined},
      {"ball in elbow", kExhaustive, 160100, ball, {ring}, kExact},
      {"ball in elbow", kPriority, 0, ball, {ring}, kUndefined},
      {"elbow round a ball, every release", kExhaustive, 150000, ring, {ball}, kExact},
      {"torus in cone, before 16.1", kExhaustive, 160000, torus_in_funnel, {funnel}, kUndefined},
      {"torus in cone", kExhaustive, 0, torus_in_funnel, {funnel}, kExact},
      {"torus in cone", kPriority, 0, torus_in_funnel, {funnel}, kUndefined},
      {"torus with a cone and a cylinder", kExhaustive, 0, ring, {funnel, post}, kUndefined},
      {"torus with a cone and a cylinder", kPriority, 0, ring, {funnel, post}, kUndefined},
      {"torus off a corner, before 32.0.7", kExhaustive, 320006, torus_on_y, {floor, far_wall},
       kUndefined},
      {"torus off a corner", kExhaustive, 320007, torus_on_y, {floor, far_wall}, kViolated},
      {"torus on the first plane", kPriority, 0, torus_on_y, {floor, far_wall}, kExact},
      {"torus off the first plane", kPriority, 0, torus_on_y, {far_wall, floor}, kViolated},
      {"plane through the first apex", kPriority, 0, far_wall, {far_funnel, funnel, funnel},
       kExact},
      {"plane off the first apex", kPriority, 0, far_wall, {funnel, far_funnel, far_funnel},
       kViolated},
      {"ball between elbow and pipe, before 27.0", kExhaustive, 260000, ball, {ring, pipe_x},
       kUndefined},
      {"ball between elbow and pipe", kExhaustive, 270000, ball, {ring, pipe_x}, kExact},
      {"ball between elbow and pipe, every release", kPriority, 260000, ball, {ring, pipe_x},
       kExact},
      {"ring on a floor, before 16.0", kExhaustive, 150100, stacked, {pipe_floor, ring},
       kUndefined},
      {"ring on a floor", kExhaustive, 160000, stacked, {pipe_floor, ring}, kExact},
      {"pipe between elbows", kExhaustive, 0, pipe, {pipe_floor, ring, far_ring}, kExact},
      {"pipe between elbows, floor second", kExhaustive, 0, pipe, {ring, pipe_floor, far_ring},
       kUndefined},
      {"pipe between elbows of bores on either side of its own", kExhaustive, 0, wider_pipe,
       {wider_floor, ring, widest_ring}, kExact},
      {"elbow round a ball beside a surface of no known class", kPriority, 0, ring,
       {ball, kNullTag}, kUndefined},
      {"elbow round a ball beside a floor", kPriority, 0, ring, {ball, floor}, kExact},
  };
  for (const auto& [name, priority, version, working_tag, other_tags, expected] : cases) {
    SCOPED_TRACE(std::string(name) + (priority ? ", by priority" : ""));
    const AnalyticSurface working = *AnalyticSurface::Ask(working_tag);
    std::vector<AnalyticSurface> others;
    // As the priority dispatch reads a surface that the kernel cannot tell.
    for (const Tag other : other_tags)
      others.push_back(AnalyticSurface::Ask(other).value_or(AnalyticSurface{}));
    const PositionRelations family(version);
    const Neighbours neighbours(others);
    Relation found;
    // The names count differently: Triple and Quadruple include the working surface, while Two and
    // Three by priority count only the neighbours. Two neighbours therefore go to RelateTriple or
    // RelateTwoByPriority.
    switch (others.size()) {
      case 1:
        found = priority ? family.RelatePairByPriority(working, others[0])
                         : family.RelatePair(working, others[0]);
        break;
      case 2:
        found = priority ? family.RelateTwoByPriority(working, neighbours)
                         : family.RelateTriple(working, neighbours);
        break;
      default:
        found = priority ? family.RelateThreeByPriority(working, neighbours)
                         : family.RelateQuadruple(working, neighbours);
    }
    EXPECT_EQ(found.code, expected);
  }
}

TEST(SolverTolerances, SetTheAngleThatTheToleranceMakesAtTheSize) {
  struct Case {
    double tolerance, size, linear, angular;
  };
  // The angle is tolerance / size, as in 1e-5 / 100 = 1e-7, within bounds. A tiny or zero size
  // leaves the tolerance itself as the angle, and 1e-12 / 1e5 is raised to 1e-11. The linear value
  // does not go below 1e-8, though the angle in the first row still uses the 1e-9 that was given.
  for (const Case& c : {Case{1e-9, 0, 1e-8, 1e-9}, Case{1e-5, 100, 1e-5, 1e-7},
                        Case{1e-5, 1e-9, 1e-5, 1e-5}, Case{1e-12, 1e5, 1e-8, 1e-11}}) {
    SCOPED_TRACE(testing::Message() << c.tolerance << " at " << c.size);
    SetSolverTolerances(c.tolerance, c.size);
    EXPECT_DOUBLE_EQ(SolverTolerances().linear, c.linear);
    EXPECT_DOUBLE_EQ(SolverTolerances().radius, c.linear);
    EXPECT_DOUBLE_EQ(SolverTolerances().angular, c.angular);
  }
}

TEST(SolverTolerances, JudgeAnglesRadiiAndDistancesExactNearOrApart) {
  using namespace RelationComparer;
  SetSolverTolerances(kTolerance, 0);
  // A unit vector in the xy plane at the given angle from kX.
  const auto at = [](double angle) { return Vector3{std::cos(angle), std::sin(angle), 0}; };
  struct Angle {
    Vector3 a, b;
    double target;
    RelationCode code;
  };
  int row = 0;
  // Angles are compared as between undirected lines, so a target may be any equivalent one: 3 *
  // kHalfPi equals a right angle, and lines pi - 2.5 apart are also 2.5 apart. Corrections are
  // tried at both 0 and a right angle.
  for (const Angle& c : {
           Angle{kX, -kX, 0, RelationCode::kExact},  // lines, not senses
           Angle{kX, kY, 3 * kHalfPi, RelationCode::kExact},
           Angle{kX, at(kPi - 2.5), 2.5, RelationCode::kExact},
           Angle{kX, at(1e-12), 0, RelationCode::kExact},
           Angle{kX, at(kTolerance / 2), 0, RelationCode::kCorrected},
           Angle{kX, at(kHalfPi + kTolerance / 2), kHalfPi, RelationCode::kCorrected},
           Angle{kX, at(2 * kTolerance), 0, RelationCode::kViolated},
       }) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    EXPECT_EQ(AngleWithin(c.a, c.b, c.target), c.code);
    const Relation turn = MatchAngle(c.a, c.b, c.target, {1, 2, 3});
    EXPECT_EQ(turn.code, c.code);
    // The turn makes the angle exact, about a line through the point.
    if (turn.corrected()) {
      EXPECT_EQ(AngleWithin(turn.frame.TransformVector(c.a), c.b, c.target), RelationCode::kExact);
      EXPECT_LT(VectorDistance(turn.frame.TransformPoint({1, 2, 3}), {1, 2, 3}), 1e-12);
    }
  }

  // The sign of a radius is ignored.
  EXPECT_EQ(RadiusRatioWithin(2, -2), RelationCode::kExact);
  EXPECT_EQ(RadiusRatioWithin(0, 1), RelationCode::kViolated);
  EXPECT_EQ(RadiusRatioWithin(1, 1 + 1e-9), RelationCode::kExact);
  // The same pair passes as a ratio, 5e-5 off, and fails as a length, where the difference of 0.05
  // is far beyond the tolerance.
  EXPECT_EQ(RadiusRatioWithin(1000, 1000 * (1 + kTolerance / 2)), RelationCode::kCorrected);
  EXPECT_EQ(RadiusWithin(1000, 1000 * (1 + kTolerance / 2)), RelationCode::kViolated);
  const Relation grown = MatchRadius(2, 2 + kTolerance / 10, {1, 1, 1});
  ASSERT_EQ(grown.code, RelationCode::kCorrected);
  // The point is 2 from the centre of scaling, so it moves out by exactly the growth in radius,
  // 1e-5.
  EXPECT_LT(VectorDistance(grown.frame.TransformPoint({3, 1, 1}), {3 + kTolerance / 10, 1, 1}),
            1e-14);

  // A negative target is not read as its magnitude: the points are 1 apart and still fail.
  EXPECT_EQ(DistanceWithin({}, kX, -1), RelationCode::kViolated);
  EXPECT_EQ(DistanceWithin({}, {1 + 1e-9, 0, 0}, 1), RelationCode::kExact);
  const Vector3 near{0, kTolerance / 2, 0};
  const Relation moved = MoveToDistance({}, near, 0);
  ASSERT_EQ(moved.code, RelationCode::kCorrected);
  // The first point is the one that moves, and a target of 0 puts it on the second.
  EXPECT_LT(VectorDistance(moved.frame.TransformPoint({}), near), 1e-15);
}

TEST(SurfaceFrame, ComposesAndInverts) {
  const SurfaceFrame turn = SurfaceFrame::Rotation(kX, kZ, kHalfPi),
                     grow = SurfaceFrame::Scaling(2, {1, 1, 1});
  const SurfaceFrame both = ComposeFrames(grow, turn);
  // The second argument acts first. The quarter turn about {1, 0, 0} takes {2, 0, 0} to {1, 1, 0},
  // and doubling about {1, 1, 1} then gives {1, 1, -1}. The other order would end at {2, 2, -1}.
  EXPECT_LT(VectorDistance(both.TransformPoint({2, 0, 0}), {1, 1, -1}), 1e-14);
  EXPECT_LT(VectorDistance(both.Inverse().TransformPoint({1, 1, -1}), {2, 0, 0}), 1e-14);
  const Tag sphere = Sphere({2, 0, 0}, 1);
  // The entity is changed in place, so the same tag is asked for its new location afterwards.
  ASSERT_TRUE(both.ApplyToEntity(sphere));
  EXPECT_LT(VectorDistance(AnalyticSurface::Ask(sphere)->location, {1, 1, -1}), 1e-14);
}

}  // namespace
}  // namespace qmr
