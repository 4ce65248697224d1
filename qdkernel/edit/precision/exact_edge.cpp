/*
 * Replaces whatever curves an edge has by one curve that lies on the surfaces of its faces, at the
 * exact precision. Candidates come from the curves already along the edge, from the chord between
 * its vertices, or from a search of the whole intersection. Each ends in AdoptAs, the one place
 * where the edge is altered for good, and its transaction keeps a candidate only after the edge
 * has passed the tests there. A failed candidate thus leaves the edge as it was for the next, and
 * a failed MakeEdgeExact changes nothing.
 */
#include "qdkernel/edit/precision/exact_edge.h"

#include "qdkernel/check/checker.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/intersect/meeting.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

// An edge that is exact in name only has no precision to go by.
constexpr double kReachOfFaultyEdge = 1e-5;

// The distinct surfaces of an edge's faces.
using Surfaces = std::vector<const Surface*>;

// Surfaces are told apart by address, so two faces on one shared surface yield a single entry. One
// face without a surface voids the whole answer, whereas an edge without faces gets an empty list.
std::optional<Surfaces> SurfacesOf(Edge edge) {
  Surfaces surfaces;
  for (const Face face : edge.faces()) {
    if (!face.surface()) return std::nullopt;
    const Surface* surface = &face.surface().value();
    if (std::ranges::find(surfaces, surface) == surfaces.end()) surfaces.push_back(surface);
  }
  return surfaces;
}

// True for an empty list, so an edge without faces accepts any course here.
bool LiesOnAll(const Course& course, std::span<const Surface* const> surfaces) {
  return std::ranges::all_of(surfaces, [&](const Surface* surface) {
    return LiesOn(*course.curve, course.interval, *surface, kOnSurface);
  });
}

bool HasPoints(Edge edge) { return !edge.is_ring() && edge.start().point() && edge.end().point(); }

// Makes `course`, which may have no entity yet, the edge's only curve.
bool AdoptAs(Edge edge, const Course& course, std::optional<Interval> bounds, double reach) {
  // Leaving without Keep undoes the curve, the discarded slots, the precision and any growth of
  // the vertices together.
  Transaction adoption;
  AttachCurve(edge, course.entity ? course.entity : CurveEntity::Create(course.curve), course.sense,
              bounds);
  for (const CurveSlot slot : SlotsOf(edge)) {
    if (slot.role() != Role::kEdgeCurve) DiscardCurve(slot);
  }
  // Must come before GrowVerticesOf, which reads the edge's precision to decide how large the
  // vertices have to be.
  edge.set_precision(kExactPrecision);

  const Course attached = *OwnCourse(edge);
  // With no bounds stored, the vertices pick the stretch, and on a closed curve that may be the
  // other arc, so the midpoints are compared. On a half circle of radius 1 the slack is the chord
  // over 45 degrees, about 0.77, while the midpoint of the wrong half lies 2 away and is refused.
  const double slack = Distance(course.Position(0), course.Position(0.25));
  const bool same_stretch =
      edge.is_ring() ||
      (!attached.backwards && Distance(attached.Position(0.5), course.Position(0.5)) <= slack);
  if (!same_stretch || !GrowVerticesOf(edge, 2 * reach) || !CoversItsGap(edge)) return false;
  adoption.Keep();
  return true;
}

// Bounds are stored only if the vertices would choose another stretch, or one that runs off a face.
bool Adopt(Edge edge, const Course& course, double reach) {
  // A ring has no vertices to close it, so its course must itself end where it starts.
  if (edge.is_ring() && Distance(course.start(), course.end()) > kLinearResolution) return false;
  return AdoptAs(edge, course, std::nullopt, reach) ||
         AdoptAs(edge, course, course.interval, reach);
}

bool AdoptSpaceCurve(Edge edge, const Surfaces& surfaces, double reach) {
  // For an exact edge the own curve is passed over in favour of the nominal one, since its own is
  // the curve in doubt.
  const std::optional<Course> course =
      edge.is_tolerant() && edge.curve() ? OwnCourse(edge) : OwnCourse(CurveSlot::Nominal(edge));
  return course && LiesOnAll(*course, surfaces) &&
         Adopt(edge, TrueToVertices(edge, *course), reach);
}

ResetOutcome AdoptBranchAlong(Edge edge, const Surfaces& surfaces, const Course& course,
                              double reach) {
  // Written as a negation so that a length that is not a number is turned away too.
  if (!(course.interval.length() > 0)) return ResetOutcome::kOutOfReach;
  const Guide guide{*course.curve, course.interval, reach, !edge.is_open()};
  const GuidedBranch found = edge.is_laminar()
                                 ? CurveInSurfaceAlong(*surfaces.front(), guide)
                                 : IntersectAlong(*surfaces.front(), *surfaces.back(), guide);
  if (found.outcome == GuidedBranch::Outcome::kTangent) return ResetOutcome::kTangent;
  if (!found) return ResetOutcome::kOutOfReach;
  const Course exact{{}, found.branch.curve, found.branch.interval, course.sense};
  // A branch comes from the first and last surfaces, so only a third or further one can still
  // disagree with it.
  const bool on_all = surfaces.size() <= 2 || LiesOnAll(exact, surfaces);
  return on_all && Adopt(edge, exact, reach) ? ResetOutcome::kDone : ResetOutcome::kOutOfReach;
}

// ---- An edge with no usable curve ----

// The ways along a branch from the edge's start to its end: two on a closed branch.
std::vector<Course> WaysAlong(Edge edge, const Branch& branch, double reach) {
  // A ring can run either way round a closed branch, so both senses are offered, and an open
  // branch offers none. Other edges need both vertices within `reach` of the branch.
  const Curve& curve = *branch.curve;
  if (edge.is_ring()) {
    if (!curve.periodic()) return {};
    return {{{}, branch.curve, branch.interval, true}, {{}, branch.curve, branch.interval, false}};
  }
  const CurvePoint start = Nearest(curve, edge.start().position(), branch.interval);
  const CurvePoint end = Nearest(curve, edge.end().position(), branch.interval);
  if (std::max(start.distance, end.distance) > reach) return {};
  if (!curve.periodic()) {
    if (start.t == end.t) return {};
    return {{{}, branch.curve, Interval::Spanning(start.t, end.t), start.t < end.t}};
  }
  // The end is moved on by one period when it does not lie beyond the start. With a period of
  // 6.28, a start at 5 and an end at 1, the ways are 5 to 7.28 forwards and 1 to 5 backwards,
  // which together make up the whole curve.
  const auto onwards = [&](double from, double to) {
    return Interval{from, to > from ? to : to + curve.period()};
  };
  return {{{}, branch.curve, onwards(start.t, end.t), true},
          {{}, branch.curve, onwards(end.t, start.t), false}};
}

// The number of faults that the boundaries of the edge's faces would have with it on that way.
size_t FaultsWith(Edge edge, const Course& way, double reach) {
  const CheckOptions boundaries_only{
      .geometry = GeometryStage::kOff, .continuity = false, .meshes = false};
  // Never kept, so the adoption is undone on return, once the faces have been checked with it in
  // place.
  const Transaction trial;
  // A way that cannot be adopted ranks behind any that can.
  if (!Adopt(edge, way, reach)) return std::numeric_limits<size_t>::max();
  size_t faults = 0;
  for (const Face face : edge.faces()) faults += Check(face, boundaries_only).size();
  return faults;
}

// The way that suits the faces best, and of those the shortest; nothing if that leaves a tie.
std::optional<Course> BestWay(Edge edge, std::span<const Course> ways, double reach) {
  // A lone way is returned unranked, because the caller's Adopt tests it anyway.
  if (ways.size() < 2) return ways.empty() ? std::nullopt : std::optional(ways.front());
  std::vector<std::tuple<size_t, double, size_t>> ranks;
  for (size_t i = 0; i < ways.size(); ++i) {
    ranks.emplace_back(FaultsWith(edge, ways[i], reach), Length(*ways[i].curve, ways[i].interval),
                       i);
  }
  std::ranges::sort(ranks);
  const auto [faults, length, index] = ranks[0];
  // Lengths within twice the reach count as equal. With a reach of 0.01 and equal faults, 3.00
  // against 3.01 is a tie, but 3.00 against 3.05 goes to the shorter. The two senses of a ring
  // have the same length, so only the faults can decide between them.
  const bool tie = std::get<0>(ranks[1]) == faults && std::get<1>(ranks[1]) <= length + 2 * reach;
  return tie ? std::nullopt : std::optional(ways[index]);
}

bool AdoptBranchBetweenVertices(Edge edge, const Surfaces& surfaces, double reach) {
  if (surfaces.size() != 2 || !(edge.is_ring() || HasPoints(edge))) return false;
  IntersectionLimits limits;
  // A usable branch has to pass within reach of the start vertex, so searching around that end is
  // enough; WaysAlong then tests the other end.
  if (!edge.is_ring()) limits.box = Box3::Around(edge.start().position(), reach);
  std::vector<Course> ways;
  for (const Branch& branch : IntersectSurfaces(*surfaces[0], *surfaces[1], limits).branches) {
    std::ranges::copy(WaysAlong(edge, branch, reach), std::back_inserter(ways));
  }
  // Nothing tells a ring which of several closed branches it was.
  if (edge.is_ring() && ways.size() > 2) return false;
  const std::optional<Course> way = BestWay(edge, ways, reach);
  return way && Adopt(edge, *way, reach);
}

// The straight line only guides the search: what is adopted is the branch found along it. A closed
// edge or one with coinciding ends has no chord to follow.
ResetOutcome AdoptChord(Edge edge, const Surfaces& surfaces, double reach) {
  if (!edge.is_open() || !HasPoints(edge)) return ResetOutcome::kOutOfReach;
  const Vec3 start = edge.start().position(), chord = edge.end().position() - start;
  if (Norm(chord) <= kLinearResolution) return ResetOutcome::kOutOfReach;
  const Course line{{}, std::make_shared<Line>(start, Normalised(chord)), {0, Norm(chord)}};
  return AdoptBranchAlong(edge, surfaces, line, reach);
}

}  // namespace

bool IsSoundExactEdge(Edge edge) {
  const std::vector<Course> courses = CoursesAlong(edge);
  // The test for a curve comes before `front()`, which needs a course to be there. Any second
  // course beside the edge's own makes it unsound.
  if (edge.is_tolerant() || !edge.curve() || courses.size() > 1 || courses.front().backwards) {
    return false;
  }
  const auto is_held = [&](bool at_end) {
    return edge.is_ring() || EndGap({edge, at_end}) <= ReachOf(edge.vertex(at_end).precision());
  };
  return is_held(false) && is_held(true) && CoversItsGap(edge);
}

// The larger vertex counts: precisions of 1e-8 and 3e-4 give 3e-4. Rings return earlier because
// they have no vertices to ask.
double DefaultResetReach(Edge edge) {
  if (edge.is_tolerant()) return edge.precision();
  if (edge.is_ring()) return kReachOfFaultyEdge;
  return std::max({kReachOfFaultyEdge, edge.start().precision(), edge.end().precision()});
}

ResetOutcome MakeEdgeExact(Edge edge, const ResetOptions& options) {
  const std::optional<Surfaces> surfaces = SurfacesOf(edge);
  if (!surfaces) return ResetOutcome::kNoSurface;
  const auto adopt_space_curve = [&] { return AdoptSpaceCurve(edge, *surfaces, options.reach); };
  if (options.prefer_nominal && adopt_space_curve()) return ResetOutcome::kDone;

  const auto is_mesh = [](const Surface* surface) { return surface->kind() == QK_CLASS_mesh; };
  // Also the answer for an edge without faces or beside a mesh, where no intersection is tried, if
  // no space curve serves either.
  ResetOutcome outcome = ResetOutcome::kTangent;
  if (!surfaces->empty() && std::ranges::none_of(*surfaces, is_mesh)) {
    const std::vector<Course> guides = CoursesAlong(edge);
    outcome = guides.empty()
                  ? AdoptChord(edge, *surfaces, options.reach)
                  : AdoptBranchAlong(edge, *surfaces, TrueToVertices(edge, guides.front()),
                                     options.reach);
    // The curves of a tolerant edge are trusted; that of a faulty exact one may be anywhere.
    const bool misguided = guides.empty() || (options.search && !edge.is_tolerant() &&
                                              outcome == ResetOutcome::kOutOfReach);
    if (outcome != ResetOutcome::kDone && misguided &&
        AdoptBranchBetweenVertices(edge, *surfaces, options.reach)) {
      return ResetOutcome::kDone;
    }
  }
  // The space curve is tried once per call, either before the intersection or, as here, as the
  // last resort.
  if (outcome != ResetOutcome::kDone && !options.prefer_nominal && adopt_space_curve()) {
    return ResetOutcome::kDone;
  }
  return outcome;
}

}  // namespace qk
