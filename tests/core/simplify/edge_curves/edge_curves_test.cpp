/*
 * Builds loops of edge pieces, has SurfEdgeCurveSimplifier replace them on a given surface, and
 * checks which come back as lines, circles or null. A piece goes through Simplify, which loads it
 * into the simplifier's arrays, runs it and, under the latest version, measures each non-null
 * result against its piece with ExpectRunsAlong. Tests then compare classes, and also tags,
 * because equal tags mean that neighbours share one curve. The later tests check how angles are
 * handled across a seam, and how many edges of real spline models are replaced.
 */
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/simplify/edge_curves/arc_sweep.h"
#include "core/simplify/edge_curves/curve_simplificator.h"
#include "core/simplify/edge_curves/edge_curve_simplifier.h"
#include "core/simplify/surf_fit/face/face_fit.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using support::ClassOf;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// This is a thousandth of kMm, so offsets written in millimetres compare with 1e-3: 5e-4 is half
// the tolerance and 2e-3 is twice it.
constexpr double kTolerance = 1e-6;
constexpr double kMm = 1e-3;

// One edge as the loop meets it. The range follows the curve's own parameter, and a false sense
// means that the loop runs from the range's high end to its low end.
struct Piece {
  Tag curve;
  Interval range{0, 1};
  bool sense = true;
};

// Flips the sense and leaves curve and range alone, so the curve must be built backwards to keep
// the loop connected: Reversed(Straight({7, 0}, {6, 0})) runs from 6 to 7.
Piece Reversed(Piece piece) { return {piece.curve, piece.range, !piece.sense}; }

// The new curve holds the piece, and runs with it.
void ExpectRunsAlong(Tag curve, const Piece& piece, double tolerance) {
  // Both ends are sampled as well as the inside, so a curve that fits the middle but drifts at a
  // vertex is caught.
  for (double fraction : {0.0, 0.3, 0.7, 1.0}) {
    Vector3 position, tangent, new_tangent;
    QKRangeResult nearest;
    ASSERT_OK(
        ToQKApi::Curve::EvalWithTangent(piece.curve, piece.range.At(fraction), position, tangent));
    ASSERT_OK(ToQKApi::Geom::RangeVector(curve, position, &nearest));
    ASSERT_OK(ToQKApi::Curve::EvalTangent(curve, nearest.parameters.u, new_tangent));
    EXPECT_LT(nearest.distance, tolerance);
    // Distance alone would accept a curve that lies in place but runs backwards; the sign of this
    // product tells the two apart. The piece's tangent is negated first when the loop runs against
    // it.
    EXPECT_GT(VectorDot(piece.sense ? tangent : -tangent, new_tangent), 0.9);
  }
}

// Empty when the simplifier fails.
std::vector<Tag> Simplify(Tag surface, const std::vector<Piece>& pieces, bool refine = false,
                          int version = kLatestVersion) {
  SurfEdgeCurveSimplifier simplifier({}, {}, {}, surface, version);
  // The three arrays are parallel: index i in each describes the same piece, and result i belongs
  // to it too.
  for (const auto& [curve, range, sense] : pieces) {
    simplifier.curves.push_back(curve);
    simplifier.ranges.push_back(range);
    simplifier.senses.push_back(sense);
  }
  simplifier.refine_results = refine;
  std::vector<Tag> curves;
  const bool ran = simplifier.SimplifyEdgeCurvesOnSurf(curves, 25, kTolerance);
  // A run that succeeds gives one entry per piece, with a null tag where nothing was found, so
  // indexes stay aligned. A failed run must leave the list empty.
  EXPECT_EQ(curves.size(), ran ? pieces.size() : 0);
  // Older versions are left out because they may give one curve to two pieces that run in opposite
  // directions, and that curve could not run along both.
  for (size_t i = 0; i < curves.size() && version == kLatestVersion; ++i) {
    if (curves[i] != kNullTag) ExpectRunsAlong(curves[i], pieces[i], 2 * kTolerance);
  }
  return curves;
}

std::vector<QK_CLASS_t> ClassesOf(const std::vector<Tag>& curves) {
  std::vector<QK_CLASS_t> classes;
  // A null tag has no class to ask for, so it is mapped to QK_CLASS_null here and can be matched
  // like the others.
  for (Tag curve : curves) classes.push_back(curve ? ClassOf(curve) : QK_CLASS_null);
  return classes;
}

// B-curves in z = 0, in millimetres.
Piece Straight(const Vector2& from, const Vector2& to) {
  return {support::MakeBezierCurve(3, {from.u * kMm, from.v * kMm, 0, to.u * kMm, to.v * kMm, 0})};
}
// Makes a rational quadratic arc. The middle weight is the cosine of half the sweep: 90 degrees
// gives about 0.707, 120 degrees gives 0.5. At 180 degrees it would reach zero, so sweeps must
// stay below that. An end angle smaller than the start gives a clockwise arc.
Piece Arc(const Vector2& centre, double radius, double from_degrees, double to_degrees) {
  const double from = from_degrees * kPi / 180, to = to_degrees * kPi / 180;
  std::vector<double> vertices;
  for (const auto& [angle, weight] :
       {std::pair{from, 1.0}, {(from + to) / 2, std::cos((to - from) / 2)}, {to, 1.0}}) {
    // Vertices are in homogeneous form, already multiplied by their weight. Only the centre is
    // scaled here, because the middle vertex lies at radius / weight from it and the weight
    // cancels: for radius 3 over 90 degrees it lies 4.24 out.
    const Vector2 vertex =
        (weight * centre + radius * Vector2{std::cos(angle), std::sin(angle)}) * kMm;
    vertices.insert(vertices.end(), {vertex.u, vertex.v, 0, weight});
  }
  return {support::MakeBezierCurve(4, vertices, true)};
}

// The operation is declared before the plane, so it has begun by the time the plane is made and
// outlives the members declared after it.
class EdgeCurves : public testing::Test {
  support::ScopedOperation operation_;

 protected:
  const Tag plane_ = support::MakePlane(support::FrameAt({0.1, 0.2, 0}));
};

// The pieces form a closed loop. The 1e-4 mm step at (1, 1e-4) is a tenth of the tolerance, so it
// does not split the bottom line. The S-shaped cubic swings to both sides of x = 0 and fits
// neither a line nor a circle.
TEST_F(EdgeCurves, NeighboursThatContinueEachOtherShareACurve) {
  const std::vector<Tag> curves = Simplify(
      plane_,
      {Straight({1, 1e-4}, {6, 0}),
       Reversed(Straight({7, 0}, {6, 0})),
       Arc({7, 3}, 3, -90, -40),
       Reversed(Arc({7, 3}, 3, 0, -40)),
       Straight({10, 3}, {0, 9}),
       {support::MakeBezierCurve(3, {0, 9 * kMm, 0, -kMm, 6 * kMm, 0, kMm, 3 * kMm, 0, 0, 0, 0})},
       Straight({0, 0}, {1, 1e-4})});
  ASSERT_THAT(ClassesOf(curves),
              ElementsAre(QK_CLASS_line, QK_CLASS_line, QK_CLASS_circle, QK_CLASS_circle,
                          QK_CLASS_line, QK_CLASS_null, QK_CLASS_line));
  // Piece 6 is last in the list yet shares the curve of piece 0, so merging must also work across
  // the end of the list.
  EXPECT_THAT((std::vector{curves[1], curves[6]}), Each(curves[0]));
  EXPECT_EQ(curves[2], curves[3]);
  EXPECT_NE(curves[4], curves[0]);

  // Three arcs of 120 degrees close a full circle, once in each direction. Every piece has a
  // neighbour it continues at both ends, and still one circle must serve them.
  for (double turn : {120, -120}) {
    const std::vector<Tag> ring = Simplify(
        plane_, {Arc({}, 3, 0, turn), Arc({}, 3, turn, 2 * turn), Arc({}, 3, 2 * turn, 3 * turn)});
    ASSERT_THAT(ClassesOf(ring), ElementsAre(QK_CLASS_circle, QK_CLASS_circle, QK_CLASS_circle));
    EXPECT_THAT(ring, Each(ring[0]));
  }
}

// The second piece lies on the same line or circle as the first but runs back over it: 0 to 9 then
// 9 to 7, or 0 to 90 degrees then 90 to 70. One curve cannot run with both.
TEST_F(EdgeCurves, APieceThatDoublesBackIsMergedOnlyByOldVersions) {
  for (const std::vector<Piece>& spike :
       {std::vector{Straight({0, 0}, {9, 0}), Straight({9, 0}, {7, 0})},
        {Arc({}, 3, 0, 90), Arc({}, 3, 90, 70)}}) {
    const std::vector<Tag> latest = Simplify(plane_, spike),
                           old = Simplify(plane_, spike, false, Release(27, 0));
    EXPECT_NE(latest.at(0), latest.at(1));
    EXPECT_EQ(old.at(0), old.at(1));
  }
}

TEST_F(EdgeCurves, ExactCurvesServeAgainWhereTheyRunWithTheLoop) {
  const Piece line{support::MakeLine({0, 0, 0}, {1, 0, 0}), {-kMm, kMm}};
  const Piece arc{support::MakeCircle(support::FrameAt({}), kMm), {0, kPi}};
  // The tags themselves are compared: an exact line or circle that already runs with the loop is
  // handed back, not copied.
  EXPECT_THAT(Simplify(plane_, {line, arc}), ElementsAre(line.curve, arc.curve));
  // Against the loop the same curves cannot serve, since a result must run with its piece. New
  // ones of the same class take their place.
  const std::vector<Tag> reversed = Simplify(plane_, {Reversed(line), Reversed(arc)});
  EXPECT_THAT(ClassesOf(reversed), ElementsAre(QK_CLASS_line, QK_CLASS_circle));
  EXPECT_THAT(reversed, ElementsAre(testing::Ne(line.curve), testing::Ne(arc.curve)));
}

TEST_F(EdgeCurves, FailuresCostTheCurveOrTheCall) {
  const std::vector<Piece> pieces{Straight({0, 0}, {1, 0}), Straight({1, 0}, {2, 0}),
                                  Arc({2, 1}, 1, -90, 0)};
  // A curve's tag is passed where the surface belongs, which fails the whole call and gives an
  // empty list.
  EXPECT_THAT(Simplify(pieces[0].curve, pieces), IsEmpty());
  // Failing line creation costs the two straight pieces their curves, while the arc in the same
  // call still gets its circle.
  support::FailCalls("QK_LINE_create");
  EXPECT_THAT(ClassesOf(Simplify(plane_, pieces)),
              ElementsAre(QK_CLASS_null, QK_CLASS_null, QK_CLASS_circle));
}

// The lines meet at the origin at about 18 degrees, so they must stay separate. When an evaluation
// fails, missing samples must not be read as agreement with the neighbour.
TEST_F(EdgeCurves, ACurveThatCannotBeSampledIsNotSwallowedByItsNeighbour) {
  const Piece first{support::MakeLine({0, 0, 0}, {1, 0, 0}), {-kMm, 0}},
      second{support::MakeLine({0, 0, 0}, {3, 1, 0}), {0, kMm}};
  support::FailNextCall("QK_CURVE_eval");
  EXPECT_THAT(Simplify(plane_, {first, second}), ElementsAre(first.curve, second.curve));
}

// The neighbours are tangent to the circle of radius 3 about (7, 3) where they meet it, at (7, 0)
// and (10, 3). The middle arc is shifted along x by the miss.
TEST_F(EdgeCurves, RefinedArcsTouchTheirNeighbours) {
  const Piece line_before = Straight({0, 0}, {7, 0}), arc_before = Arc({7, -2}, 2, 170, 90);
  const Piece line_after = Straight({10, 3}, {10, 9}), arc_after = Arc({5, 3}, 5, 0, 60);
  const auto centre = [&](const Piece& before, double miss, const Piece& after, bool refine) {
    Vector3 location, axis;
    double radius = 0;
    EXPECT_OK(ToQKApi::AskCircle(
        Simplify(plane_, {before, Arc({7 + miss, 3}, 3, -90, 0), after}, refine).at(1), location,
        axis, radius));
    return location / kMm;
  };
  for (const Piece& before : {line_before, arc_before}) {
    for (const Piece& after : {line_after, arc_after}) {
      // Half a tolerance of miss is pulled back to x = 7 when refining and kept when not. Two
      // tolerances are too far to correct, so the centre stays at 7.002.
      EXPECT_THAT(centre(before, 5e-4, after, true), IsAt({7, 3, 0}, 1e-6));
      EXPECT_THAT(centre(before, 5e-4, after, false), IsAt({7 + 5e-4, 3, 0}, 1e-6));
      EXPECT_THAT(centre(before, 2e-3, after, true), IsAt({7 + 2e-3, 3, 0}, 1e-6));
    }
  }
}

// A B-curve near the image of a segment of the parameter plane.
Piece Trace(Tag surf, const Vector2& from, const Vector2& to) {
  std::vector<Tag> spcurves;
  Piece piece{kNullTag};
  EXPECT_OK(ToQKApi::EmbedUVSegmentInSurf(surf, from, to, spcurves, false));
  // The B-curve is made to a tenth of kTolerance, so its own error leaves most of the tolerance to
  // the fit under test.
  EXPECT_OK(ToQKApi::Curve::MakeBCurve2Whole(spcurves.at(0), 1e-7, true, piece.curve));
  EXPECT_OK(ToQKApi::Curve::AskInterval(piece.curve, piece.range));
  return piece;
}

// Curves of constant v are circles on all four surfaces. Curves of constant u are lines on the
// cylinder and cone, circles on the sphere and torus. The diagonal of the patch is neither and
// must give null.
TEST_F(EdgeCurves, CurvedSurfacesKeepTheirOwnLinesAndCircles) {
  for (const auto& [patch, meridian_class] : {std::pair{kCylinder, QK_CLASS_line},
                                              {kCone, QK_CLASS_line},
                                              {kSphere, QK_CLASS_circle},
                                              {kTorus, QK_CLASS_circle}}) {
    SCOPED_TRACE(patch.name);
    const Tag surf = patch.Create();
    const auto [low, high] = patch.box;
    const Piece parallel = Trace(surf, low, {high.u, low.v}),
                meridian = Trace(surf, {high.u, low.v}, high);
    // The ring closes on itself in a single piece, and the seam runs along u = 0, where angles
    // jump by a full turn.
    const Piece ring = Trace(surf, {0, high.v}, {kTwoPi, high.v}),
                seam = Trace(surf, {0, low.v}, {0, high.v});
    for (const auto& [piece, curve_class] :
         {std::pair<Piece, QK_CLASS_t>{parallel, QK_CLASS_circle},
          {meridian, meridian_class},
          {ring, QK_CLASS_circle},
          {seam, meridian_class},
          {Trace(surf, low, high), QK_CLASS_null}}) {
      for (const Piece& either_way : {piece, Reversed(piece)})
        EXPECT_THAT(ClassesOf(Simplify(surf, {either_way})), ElementsAre(curve_class));
    }
  }
}

TEST_F(EdgeCurves, ACylinderPutsAnglesWithinTheResolutionOfTheSeamOnIt) {
  Tag cylinder = kNullTag;
  ASSERT_OK(ToQKApi::CreateCylFromForm({support::FrameAt({0, 0, 0}), 1}, cylinder));
  const auto simplificator = CreateCurveSuSimplificator(cylinder, kTolerance);
  ASSERT_TRUE(simplificator);
  // This is the nearest double above minus the resolution. It must go to 0, while minus the
  // resolution itself already wraps to just under a full turn, which pins the limit to one step.
  const double just_below = std::nextafter(-kAngularResolution, 0.0);
  const std::vector<Vector3> samples{{1, just_below, 0}, {1, -kAngularResolution, 1}};
  const std::vector<Vector3> developed = simplificator->MapToPlane(samples);
  ASSERT_EQ(developed.size(), 2);
  EXPECT_EQ(developed[0].x, 0);
  EXPECT_DOUBLE_EQ(developed[1].x, kTwoPi - kAngularResolution);
  EXPECT_EQ(developed[1].y, 1);
}

// Start and end alone leave two possible arcs, so the middle decides. From 0.1 with a sweep of -6,
// the middle is equivalent to 3.38 and the end to 0.38: the short way of +0.28 would miss the
// middle.
TEST(ArcSweep, GoesThroughTheMiddleWhereverTheSeamIs) {
  const auto wrapped = [](double angle) { return PolarAngle(std::cos(angle), std::sin(angle)); };
  for (double start = 0.1; start < kTwoPi; start += 0.7) {
    for (double sweep : {0.3, 3.0, 6.0, -0.3, -3.0, -6.0}) {
      const ArcSweep found =
          ArcSweepFromAngles(start, wrapped(start + sweep / 2), wrapped(start + sweep));
      EXPECT_NEAR(found.counter_clockwise ? found.angle : -found.angle, sweep, 1e-12);
    }
  }
}

// The edges of the loop, if all have curves.
std::vector<Piece> PiecesOf(Tag loop) {
  std::vector<Piece> pieces;
  for (Tag fin : support::FinsOf(loop)) {
    Piece& piece = pieces.emplace_back();
    // One edge without a curve gives up the whole loop, because leaving out just that edge would
    // make its neighbours look adjacent.
    if (ToQKApi::Fin::AskGeometryWithInterval(fin, piece.curve, piece.range, piece.sense) !=
            QK_ERROR_none ||
        !piece.curve)
      return {};
  }
  return pieces;
}

TEST_F(EdgeCurves, RealSplineLoopsBecomeLinesAndCircles) {
  const auto models = support::ModelsIn("splines");
  SKIP_UNLESS_MODELS_IN("splines");
  int curves = 0, replaced = 0;
  for (const auto& model : models) {
    SCOPED_TRACE(model);
    for (Tag face : support::FacesOf(support::ReceiveBodies(model).front())) {
      Tag surf = kNullTag;
      bool sense = true, whole = true;
      // Only faces whose fitted surface is analytic are used; the others are skipped and their
      // edges do not count in the ratio.
      if (!FitFaceSurf({kTolerance, kLatestVersion}, face, false, {}, surf, sense, whole) ||
          !IsAnalyticClass(ClassOf(surf)))
        continue;
      for (Tag loop : support::LoopsOf(face)) {
        const std::vector<Piece> pieces = PiecesOf(loop);
        curves += pieces.size();
        for (Tag curve : Simplify(surf, pieces, true)) replaced += curve != kNullTag;
      }
    }
  }
  RecordProperty("curves", curves);
  RecordProperty("replaced", replaced);
  // The comparison is strict, so the test also fails if no edges were found at all: 0 is not
  // greater than 0.
  EXPECT_GT(replaced, 0.8 * curves);
}

}  // namespace
}  // namespace qmr
