// The centre of an arc that touches a neighbour lies on a locus: a parallel to a line, or a circle
// about the centre of another arc. It is moved to where the loci of its two neighbours cross.
#include <array>

#include "core/kernel/forms.h"
#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"
#include "core/math/sorting.h"
#include "core/simplify/edge_curves/edge_curve_fits.h"
#include "core/solver/relations/analytic_surface.h"
#include "qk/errors.h"

namespace qmr {
namespace {

using Centre = std::optional<Vector3>;

// A point of the locus beside a line; none when the arc's centre is on neither side of it.
Centre OffsetTowards(const FittedLine& line, const FittedCircle& arc) {
  // For a line along the x axis and an arc of radius 2 centred at (3, 2.1), the foot is (3, 0) and
  // the result (3, 2). The locus runs through that point in the line's direction.
  const Vector3 foot = ProjectPointToLine(arc.centre, line.point, line.direction);
  if (PointsCoincide(arc.centre, foot)) return std::nullopt;
  return foot + arc.radius * VectorUnit(arc.centre - foot);
}

// The radii of the loci about a circle that is touched from outside, and from inside.
std::array<double, 2> TouchingDistances(const FittedCircle& circle, const FittedCircle& arc) {
  // An arc of radius 2 touches a circle of radius 5 from outside when the centres are 7 apart, and
  // from inside when they are 3 apart.
  return {arc.radius + circle.radius, std::abs(arc.radius - circle.radius)};
}

// Where two loci cross.
struct Crossings {
  Centre NearestWithin(const Vector3& centre, double tolerance) const {
    // The count is tested first because a point beyond it holds no crossing. On a tie the second
    // is taken.
    const bool takes_second =
        count > 1 && VectorDistance(second, centre) <= VectorDistance(first, centre);
    const Vector3& nearest = takes_second ? second : first;
    return count > 0 && VectorDistance(nearest, centre) < tolerance ? Centre(nearest)
                                                                    : std::nullopt;
  }

  Vector3 first, second;
  int count = 0;
};

// The normal comes from the kernel on each call; a failed query gives none, and the arc then stays
// where it is.
std::optional<Vector3> NormalOf(Tag plane) {
  Vector3 location, normal;
  return ToQKApi::AskPlane(plane, location, normal) == QK_ERROR_none ? std::optional(normal)
                                                                     : std::nullopt;
}

Centre RecentreArcBetweenLines(const SurfEdgeCurveSimplifier& simplifier, const FittedCircle& arc,
                               const FittedLine& a, const FittedLine& b) {
  const Centre beside_a = OffsetTowards(a, arc), beside_b = OffsetTowards(b, arc);
  Vector3 crossing;
  bool parallel = false;
  // Lines that are almost parallel are ruled out first, as their loci cross far away or not at
  // all. The tests for the two points must stay ahead of the intersection that dereferences them.
  // With the x and y axes as lines and radius 2, a centre at (2.001, 1.999) moves to (2, 2).
  if (SineMatchesVectorAngle(a.direction, b.direction, 0, kAngularResolution) || !beside_a ||
      !beside_b ||
      !LineLineIntersect(*beside_a, a.direction, *beside_b, b.direction, crossing, parallel) ||
      parallel || VectorDistance(crossing, arc.centre) > simplifier.tolerance) {
    return std::nullopt;
  }
  return crossing;
}

Centre RecentreArcBetweenLineAndCircle(const SurfEdgeCurveSimplifier& simplifier,
                                       const FittedCircle& arc, const FittedLine& line,
                                       const FittedCircle& circle) {
  const std::optional<Vector3> normal = NormalOf(simplifier.surface);
  const Centre beside = OffsetTowards(line, arc);
  if (!normal || !beside) return std::nullopt;
  // Touching from outside is tried first, and the first crossing within the tolerance is taken
  // even if the other distance has a nearer one.
  for (double distance : TouchingDistances(circle, arc)) {
    // Made anew for each distance, so that no count is left over from the last try.
    Crossings at;
    LineCircleIntersect(*beside, line.direction, circle.centre, *normal, distance, at.first,
                        at.second, at.count);
    if (const Centre centre = at.NearestWithin(arc.centre, simplifier.tolerance)) return centre;
  }
  return std::nullopt;
}

Centre RecentreArcBetweenCircles(const SurfEdgeCurveSimplifier& simplifier, const FittedCircle& arc,
                                 const FittedCircle& a, const FittedCircle& b) {
  const std::optional<Vector3> normal = NormalOf(simplifier.surface);
  if (!normal) return std::nullopt;
  // Two distances for each neighbour make four pairs of loci, tried in turn until one crosses
  // close enough to the old centre.
  for (double from_a : TouchingDistances(a, arc)) {
    for (double from_b : TouchingDistances(b, arc)) {
      Crossings at;
      CircleCircleIntersect(a.centre, *normal, from_a, b.centre, *normal, from_b, at.first,
                            at.second, at.count);
      if (const Centre centre = at.NearestWithin(arc.centre, simplifier.tolerance)) return centre;
    }
  }
  return std::nullopt;
}

Centre RecentreBetween(const SurfEdgeCurveSimplifier& simplifier, const FittedCircle& arc,
                       const EdgeCurveFit& before, const EdgeCurveFit& after) {
  if (before.IsLine() && after.IsLine())
    return RecentreArcBetweenLines(simplifier, arc, before.line, after.line);
  if (before.IsCircle() && after.IsCircle())
    return RecentreArcBetweenCircles(simplifier, arc, before.arc, after.arc);
  if (before.IsLine() && after.IsCircle())
    return RecentreArcBetweenLineAndCircle(simplifier, arc, before.line, after.arc);
  // The line is passed first whichever side it is on, since touching does not depend on the order
  // along the loop.
  if (before.IsCircle() && after.IsLine())
    return RecentreArcBetweenLineAndCircle(simplifier, arc, after.line, before.arc);
  return std::nullopt;
}

}  // namespace

void RecentreArcsOnPlane(const SurfEdgeCurveSimplifier& simplifier, EdgeCurveFitList& list) {
  // Holds the fits that were not absorbed, in loop order, so that entries next to each other are
  // neighbours after merging. The pointers stay valid because list.fits is not resized here.
  std::vector<EdgeCurveFit*> live;
  std::vector<int> new_arcs;
  std::vector<double> lengths;
  for (int i = 0; i < std::ssize(list.fits); ++i) {
    EdgeCurveFit& fit = list.fits[i];
    if (list.absorbed_into.contains(i)) continue;
    if (fit.IsCircle() && !fit.reuse_curve_as_circle) {
      // The place is an index into live, not into list.fits. If fit 2 of 0 to 3 was absorbed, fit
      // 3 has place 2.
      new_arcs.push_back(live.size());
      lengths.push_back(fit.arc.length);
    }
    live.push_back(&fit);
  }
  SortValuesWithTags(lengths, new_arcs);

  for (int place : new_arcs) {
    // This also keeps the two lookups beside the arc within live.
    if (place == 0 || place + 1 == std::ssize(live)) continue;
    ArcFit& arc = live[place]->arc;
    // Only the centre moves; the radius, axis and length stay as fitted. The change is made in the
    // list itself, so a longer arc handled later sees its neighbour in the new position. Without a
    // suitable crossing the old centre is kept.
    arc.centre =
        RecentreBetween(simplifier, arc, *live[place - 1], *live[place + 1]).value_or(arc.centre);
  }
}

}  // namespace qmr
