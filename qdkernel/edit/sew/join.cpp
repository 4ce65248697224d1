#include "qdkernel/edit/sew/join.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "qdkernel/check/edge_contact.h"
#include "qdkernel/edit/nesting.h"
#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/edit/precision/gaps.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/split_edge.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/ownership.h"

namespace qk {
namespace {

// The share of the gap that fitting the fins' curves may add to it.
constexpr double kFitShare = 0.1;
// A loop needs more fins than this to lose one.
constexpr std::size_t kLeastFins = 2;
// A ball that fusing grew shrinks only if that makes it this much smaller.
constexpr double kWorthShrinking = 0.9;

// A circle whose centre and axis are this close to a spun surface's axis, as a share of its
// radius, counts as about it, with the difference in the bound.
constexpr double kAboutTheAxis = 1e-9;

// Whether every point of the course lies within `reach` of the surface, where the profile of a
// spun surface tells it for a circle about the axis: turned into the half-plane that the profile
// keeps to, each point lies as far from the surface as from the profile, but for twice the
// profile's slack, and the points of such a circle all fall on one. Turning leaves no two points
// farther apart than they were, so a circle off the axis by `drift` falls within twice that of the
// point that the course's start turns to.
bool CircleAboutAxisLiesWithin(const Course& course, const Surface& surface, double reach) {
  const Circle* circle = course.curve->As<Circle>();
  const Spun* spun = surface.As<Spun>();
  if (!circle || !spun) return false;
  const Frame& frame = circle->frame();
  const Vec3& axis = spun->axis();
  const double drift = Norm(Rejection(frame.location - spun->location(), axis)) +
                       2 * circle->radius() * Norm(Cross(frame.axis, axis));
  if (!(drift <= kAboutTheAxis * circle->radius())) return false;
  const std::optional<ProfilePlane> plane = ProfilePlaneOf(*spun);
  if (!plane) return false;
  const Vec3 point = course.start();
  const Vec3 arm = point - spun->location();
  const Vec3 along = axis * Dot(arm, axis);
  const Vec3 turned = spun->location() + along + plane->outward * Norm(arm - along);
  const double distance = Nearest(*spun->profile(), turned, spun->uv_box().u).distance;
  const double doubt = 2 * plane->slack + plane->noise + 64 * Noise(point) + 2 * drift;
  return distance + doubt <= reach;
}

bool SuitsBothFaces(const EdgeMatch& match) {
  const auto course = OwnCourse(match.survivor);
  if (!course || match.survivor.is_tolerant() || match.doomed.is_tolerant()) return false;
  if (match.curve_gap.value_or(match.gap) > kLinearResolution) return false;
  const SurfaceEntity surface = match.doomed.first_fin().face().surface();
  return !surface || CircleAboutAxisLiesWithin(*course, surface.value(), kLinearResolution) ||
         Stray(*course, surface.value(),
               {.concern = kLinearResolution, .enough = kLinearResolution}) <= kLinearResolution;
}

// Moves the edge's geometry onto its fin, where it outlives the edge.
bool HandCurveToFin(Edge edge, double tolerance) {
  if (!CourseOf(edge) || !edge.first_fin().face().surface()) return true;
  if (!GiveFinsCurves(edge, tolerance)) return false;
  DiscardCurve(edge);
  return true;
}

// A ring can only be joined to an edge with a vertex once it has one too.
void GiveRingVertex(Edge ring, Edge other) {
  if (ring.is_ring() && !other.is_ring()) SplitEdgeNear(ring, other.start().position());
}

// Whether the two run over the very same stretch of the very same curve, the same way.
bool IsSameStretch(const Course& a, const Course& b) {
  return a.entity == b.entity && a.curve == b.curve && a.interval == b.interval &&
         a.sense == b.sense && a.backwards == b.backwards;
}

// Holds the exact edges at a vertex to their stretches of curve while the vertex moves. The bounds
// follow the vertex, and at a seam or past the other end they would jump to another stretch.
class CourseKeeper {
 public:
  explicit CourseKeeper(Vertex vertex) {
    for (const Edge edge : vertex.edges()) {
      if (const auto course = OwnCourse(edge)) courses_.emplace_back(edge, *course);
    }
  }

  void Restore() const {
    for (const auto& [edge, before] : courses_) {
      if (!edge.alive()) continue;
      const Course now = *OwnCourse(edge);
      // Most edges keep their stretch as it was; only one that changed can have jumped.
      if (IsSameStretch(now, before)) continue;
      const double change = std::abs(now.interval.length() - before.interval.length());
      if (now.backwards != before.backwards || change > before.interval.length() / 2 ||
          Dot(now.Tangent(now.At(0.5)), before.Tangent(before.At(0.5))) < 0) {
        AttachCurve(edge, before.entity, before.sense, before.interval);
      }
    }
  }

 private:
  std::vector<std::pair<Edge, Course>> courses_;
};

// The sine of the angle between two lines, or between a line and the plane of a conic; none for
// other curves.
std::optional<double> SineBetween(const Curve& a, const Curve& b) {
  const auto along = [](const Curve& curve) -> std::optional<Vec3> {
    if (curve.kind() != Line::kKind) return std::nullopt;
    return Normalised(static_cast<const Line&>(curve).direction());
  };
  const auto across = [](const Curve& curve) -> std::optional<Vec3> {
    const Conic* conic = AsConic(curve);
    if (!conic) return std::nullopt;
    return Normalised(Cross(conic->frame().ref, conic->frame().y()));
  };
  if (const auto line_a = along(a), line_b = along(b); line_a && line_b) {
    return Norm(Cross(*line_a, *line_b));
  }
  for (const auto& [line, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    const auto direction = along(*line), normal = across(*other);
    if (direction && normal) return std::abs(Dot(*direction, *normal));
  }
  return std::nullopt;
}

// How far from the origin the course reaches, for a line or a conic.
double FarthestFromOrigin(const Course& course) {
  if (const Conic* conic = AsConic(*course.curve)) {
    return Norm(conic->frame().location) + conic->major_radius() + conic->minor_radius();
  }
  return std::max(Norm(course.start()), Norm(course.end()));
}

// How far the points of either course, and the distances between them, may be out by rounding.
double RoundingSlack(const Course& a, const Course& b) {
  return kRoundingShare * (1 + std::max(FarthestFromOrigin(a), FarthestFromOrigin(b)));
}

// Circles this close, as a share of the radius, count as one, with their difference in the bounds.
constexpr double kSameCircle = 1e-9;

// The angle of a point about the circle, from its reference direction.
double AngleAbout(const Circle& circle, const Vec3& point) {
  const Vec3 local = circle.frame().ToLocal(point);
  return std::atan2(local.y, local.x);
}

// Whether the arcs of the two courses lie on one circle on its two sides of their ends, such as the
// halves of a circle split at two vertices, so that IntersectCurves finds no overlap between them,
// the first taken along. Each point that it notes as near lies on the first arc within the
// tolerance of the second, up to rounding, and so within the angle `reach` of an end of the first
// arc: near each end, the points are within radius * reach of each other, less than an overlap
// must span. Sorted along the first arc, they come in two clusters, and the search groups them into
// one only if the point of the arc midway between the last of one and the first of the other lies
// within the tolerance of the second arc; but that point is at least `from_middle` round the circle
// from every point of it.
bool ArcsPartBetweenTheirEnds(const Course& a, const Course& b, double tolerance) {
  const Circle* circle = a.curve->As<Circle>();
  const Circle* other = b.curve->As<Circle>();
  if (!circle || !other) return false;
  const double slack = RoundingSlack(a, b);
  const Frame& frame = circle->frame();
  const double radius = circle->radius();
  // How far a point of the second circle may lie from the first.
  const double drift = Distance(frame.location, other->frame().location) +
                       std::abs(radius - other->radius()) +
                       2 * other->radius() * Norm(Cross(frame.axis, other->frame().axis));
  if (!(drift <= kSameCircle * radius)) return false;
  const Interval arc = a.interval;
  // The second arc's angles about the first circle, shifted by whole turns to start as near the
  // first arc's end as they can; the circles' difference turns them by no more than `wobble`.
  const double sweep = b.interval.length();
  const double start = AngleAbout(*circle, other->Position(b.interval.low));
  double low = Dot(frame.axis, other->frame().axis) > 0 ? start : start - sweep;
  low += kTwoPi * std::round((arc.high - low) / kTwoPi);
  const double wobble = (8 * drift + 4 * slack) / radius + 1e-12;
  const double overrun =
      std::max({0.0, arc.high - low, low + sweep - (arc.low + kTwoPi)}) + wobble;
  // A point within `near` of the first circle's point at an angle is within `off_end` of it.
  const double near = tolerance + drift + 4 * slack;
  if (!(near < radius)) return false;
  const double off_end = 2 * std::asin(near / (2 * radius)) * (1 + 1e-9);
  const double reach = overrun + off_end;
  const double from_middle = arc.length() / 2 - reach / 2 - overrun;
  return arc.length() > 2 * reach &&
         radius * reach + 4 * slack <= kLeastOverlapInTolerances * tolerance && from_middle > 0 &&
         2 * radius * std::sin(from_middle / 2) - drift - 4 * slack > tolerance;
}

// The most distances to a circle that telling whether a conic's arc can cling to it may take, a
// fraction of what searching for an overlap costs.
constexpr int kMostSiftings = 128;

// Whether IntersectCurves, taken along the arc of a conic, can find no overlap with an arc of a
// circle, told from the distance to the whole circle. That changes by no more than `speed` for
// each unit of the conic's parameter, so a stretch whose middle lies farther than that allows
// holds no point that the search notes as near; those that are left, in clusters, each too short
// for an overlap to span, hold them all. Sorted along the conic, the points are grouped into one
// only where the point midway between two that follow each other is near the other arc too, and
// those midway between two clusters lie in stretches that are shown to keep away.
class ConicAgainstCircle {
 public:
  ConicAgainstCircle(const Conic& conic, Interval arc, const Circle& circle, double tolerance,
                     double slack)
      : conic_(conic.frame()),
        circle_(circle.frame()),
        major_(conic.major_radius()),
        minor_(conic.minor_radius()),
        radius_(circle.radius()),
        arc_(arc),
        speed_(std::max(major_, minor_)),
        tolerance_(tolerance),
        slack_(slack) {}

  bool Parts() {
    if (!LeavesAtAnAngle(arc_.low) || !LeavesAtAnAngle(arc_.high)) return false;
    std::vector<Interval> clusters;
    if (!Sift(arc_, clusters)) return false;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
      for (std::size_t j = i + 1; j < clusters.size(); ++j) {
        const Interval midway{(clusters[i].low + clusters[j].low) / 2,
                              (clusters[i].high + clusters[j].high) / 2};
        if (!KeepsAway(midway.Grown(kRoundingShare * (1 + std::abs(midway.mid()))))) return false;
      }
    }
    return true;
  }

 private:
  enum class Sifted { kAway, kNear, kOpen };

  // The sine of the least angle at which the curves may cross for the clusters to be short.
  static constexpr double kLeastSine = 0.25;

  Vec3 PointAt(double t) const {
    return conic_.location + conic_.ref * (major_ * std::cos(t)) +
           conic_.y() * (minor_ * std::sin(t));
  }

  // How far the conic's point at `t` lies from the whole of the circle.
  double DistanceAt(double t) const {
    const Vec3 arm = PointAt(t) - circle_.location;
    const double height = Dot(arm, circle_.axis);
    const double out = Norm(arm - circle_.axis * height) - radius_;
    return std::sqrt(height * height + out * out);
  }

  // Whether the conic, if it meets the circle at `end`, leaves it at an angle. Nearly tangent, it
  // stays near for longer than an overlap must span, and sifting would only spend the budget.
  bool LeavesAtAnAngle(double end) const {
    if (DistanceAt(end) > kLeastOverlapInTolerances * tolerance_) return true;
    const Vec3 along =
        conic_.y() * (minor_ * std::cos(end)) - conic_.ref * (major_ * std::sin(end));
    const Vec3 round = Cross(circle_.axis, PointAt(end) - circle_.location);
    return Norm(Cross(along, round)) >= kLeastSine * Norm(along) * Norm(round);
  }

  // Whether no point of the stretch may lie within the tolerance of the circle, up to rounding
  // (away), or the stretch is shorter than a quarter of the tolerance (near); open otherwise, or
  // once the budget is spent.
  Sifted Look(Interval part) {
    if (--budget_ < 0) return Sifted::kOpen;
    const double reach = speed_ * part.length() / 2;
    if (DistanceAt(part.mid()) - reach > tolerance_ + 4 * slack_) return Sifted::kAway;
    return 2 * reach <= tolerance_ / 4 ? Sifted::kNear : Sifted::kOpen;
  }

  // Gathers the stretches that may come near into clusters of touching ones, ascending; false if
  // a cluster grows as long as an overlap must span, or the budget runs out.
  bool Sift(Interval part, std::vector<Interval>& clusters) {
    switch (Look(part)) {
      case Sifted::kAway:
        return true;
      case Sifted::kNear:
        if (!clusters.empty() && clusters.back().high == part.low) {
          clusters.back().high = part.high;
        } else {
          clusters.push_back(part);
        }
        return speed_ * clusters.back().length() + 4 * slack_ <
               kLeastOverlapInTolerances * tolerance_;
      case Sifted::kOpen:
        return budget_ >= 0 && Sift({part.low, part.mid()}, clusters) &&
               Sift({part.mid(), part.high}, clusters);
    }
    return false;
  }

  bool KeepsAway(Interval part) {
    switch (Look(part)) {
      case Sifted::kAway:
        return true;
      case Sifted::kNear:
        return false;
      case Sifted::kOpen:
        return budget_ >= 0 && KeepsAway({part.low, part.mid()}) &&
               KeepsAway({part.mid(), part.high});
    }
    return false;
  }

  const Frame& conic_;
  const Frame& circle_;
  double major_, minor_, radius_;
  Interval arc_;
  double speed_, tolerance_, slack_;
  int budget_ = kMostSiftings;
};

// Whether the curves of the two strands can have no overlap within `tolerance`. A line meets
// another line, or the plane of a conic, at an angle: a point within d of both curves lies within
// d / sine of where the line passes nearest the other line, or crosses the conic's plane. Each
// point that IntersectCurves notes as near lies on one curve and within the tolerance of the
// other, up to rounding, so all of them lie within 2 (tolerance + slack) / sine of each other,
// wherever it looks; when that is shorter than an overlap must span, it finds none. A line and a
// circle in one plane, which meet at no angle, are left to the bounds that the search itself keeps;
// two arcs of one circle part between their ends.
bool CannotOverlap(const Strand& a, const Strand& b, double tolerance) {
  const std::optional<double> sine = SineBetween(*a.course().curve, *b.course().curve);
  if (!sine) {
    if (ArcsPartBetweenTheirEnds(a.course(), b.course(), tolerance)) return true;
    const Conic* conic = AsConic(*a.course().curve);
    const Circle* circle = b.course().curve->As<Circle>();
    return conic && circle &&
           ConicAgainstCircle(*conic, a.course().interval, *circle, tolerance,
                              RoundingSlack(a.course(), b.course()))
               .Parts();
  }
  const double slack = RoundingSlack(a.course(), b.course());
  const double span = 2 * (tolerance + 4 * slack) / *sine + 4 * slack;
  return span < kLeastOverlapInTolerances * tolerance ||
         OverlapRuledOut(a.cell(), b.cell(), tolerance);
}

// The strands of the fins at the vertices that are being settled, which come in ascending order.
// Unless settling has moved an end of its edge, a fin runs over the same stretch at the edge's
// other vertex, and its strand serves there again with the part of its box hierarchy that is built.
//
// Two edges that share both their vertices are tried against each other at each. Where the second
// finds both strands as the first left them, they run on the very same stretches of the very same
// curves, whose cells answer as they did: IntersectCurves depends on nothing else. So what it found
// at the first vertex serves again, for the same tolerance and in the same order.
class StrandKeeper {
 public:
  // The ends of the stretches over which one curve lies along another.
  using Overlaps = std::vector<std::pair<Vec3, Vec3>>;

  // What was found of a strand against a later one, kept for a vertex that they share.
  struct Found {
    int later;  // that strand's serial
    double tolerance;
    Overlaps overlaps;
  };

  // A strand as it is handed out, with the serial that no other strand of the keeper has.
  struct Kept {
    Strand strand;
    int serial;
    std::vector<Found> found;
  };

  // A strand, what was found of it, and the later vertex that it is kept for, if any.
  struct Held {
    Kept* kept;
    Vertex kept_for;
  };

  explicit StrandKeeper(std::span<const Vertex> settling) : settling_(settling) {}

  // The strand of the fin, which runs on `course` now; it lasts until Release.
  Held At(Vertex vertex, Fin fin, const Course& course) {
    std::unique_ptr<Kept> held;
    if (const auto kept = kept_.find(fin); kept != kept_.end()) {
      held = std::move(kept->second);
      kept_.erase(kept);
      const Course now = fin.positive() ? course : course.Reversed();
      if (held->strand.edge() != fin.edge() || !IsSameStretch(held->strand.course(), now)) {
        held.reset();
      }
    }
    if (!held) held = std::make_unique<Kept>(Strand(fin, course), serials_++);
    const Vertex other = fin.edge().OtherVertex(vertex);
    if (other > vertex && std::ranges::binary_search(settling_, other)) {
      return {(kept_[fin] = std::move(held)).get(), other};
    }
    return {in_use_.emplace_back(std::move(held)).get(), Vertex()};
  }

  // Calls `visit(first, last)` with the ends of each stretch over which the curves of the two
  // strands, in that order, lie along each other within `tolerance`, as IntersectCurves finds them.
  template <class Visit>
  void ForEachOverlap(const Held& a, const Held& b, double tolerance, const Visit& visit) {
    const auto intersect = [&] {
      return IntersectCurves(a.kept->strand.cell(), b.kept->strand.cell(), tolerance);
    };
    const bool keep = a.kept_for && a.kept_for == b.kept_for;
    std::vector<Found>& found = a.kept->found;
    if (!keep && found.empty()) {
      for (const CurveContact& contact : intersect()) {
        if (contact.kind == ContactKind::kOverlap) visit(contact.first.point, contact.last.point);
      }
      return;
    }
    if (const auto earlier = std::ranges::find(found, b.kept->serial, &Found::later);
        earlier != found.end()) {
      const Found same = std::move(*earlier);
      found.erase(earlier);
      if (std::bit_cast<std::uint64_t>(same.tolerance) == std::bit_cast<std::uint64_t>(tolerance)) {
        for (const auto& [first, last] : same.overlaps) visit(first, last);
        return;
      }
    }
    Overlaps overlaps;
    for (const CurveContact& contact : intersect()) {
      if (contact.kind != ContactKind::kOverlap) continue;
      visit(contact.first.point, contact.last.point);
      overlaps.emplace_back(contact.first.point, contact.last.point);
    }
    if (keep) found.push_back({b.kept->serial, tolerance, std::move(overlaps)});
  }

  // Lets go of the strands that no later vertex can ask for.
  void Release() { in_use_.clear(); }

 private:
  std::span<const Vertex> settling_;
  std::unordered_map<Fin, std::unique_ptr<Kept>> kept_;  // for their edges' other vertices
  std::vector<std::unique_ptr<Kept>> in_use_;            // at the present vertex only
  int serials_ = 0;
};

// How far from the vertex the curves of two of its edges stay within the sum of the edges'
// precisions, where they leave it nearly tangent to each other; 0 if nowhere beyond its ball. A
// face that tapers to the vertex would otherwise touch itself, and its neighbours would meet across
// it, as soon as its edges grow tolerant. Each fin may have its own curve, so each is tried.
double ReachOfClingingEdges(Vertex vertex, StrandKeeper& keeper) {
  const Ball ball = BallOf(vertex);
  std::vector<StrandKeeper::Held> strands;
  for (const Edge edge : vertex.edges()) {
    if (edge.is_closed()) continue;
    const std::size_t first_of_edge = strands.size();
    for (const Fin fin : edge.fins()) {
      const std::optional<Course> course = CourseOf(fin);
      if (!course) continue;
      // Fins that run on the very same stretch of the same curve would only find the same
      // contacts again.
      const auto repeated = [&](const StrandKeeper::Held& held) {
        const Course& kept = held.kept->strand.course();
        return kept.curve == course->curve && kept.interval == course->interval;
      };
      if (std::any_of(strands.begin() + first_of_edge, strands.end(), repeated)) continue;
      strands.push_back(keeper.At(vertex, fin, *course));
    }
  }
  double reach = 0;
  // An overlap that starts in the ball reaches as far as its farther end.
  const auto stretch_out = [&](const Vec3& low, const Vec3& high) {
    const double from = Distance(low, ball.centre), to = Distance(high, ball.centre);
    if (std::min(from, to) <= ball.radius) reach = std::max({reach, from, to});
  };
  for (std::size_t i = 0; i < strands.size(); ++i) {
    for (std::size_t j = i + 1; j < strands.size(); ++j) {
      const Edge first = strands[i].kept->strand.edge(), second = strands[j].kept->strand.edge();
      if (first == second) continue;
      const double precisions = first.precision() + second.precision();
      if (CannotOverlap(strands[i].kept->strand, strands[j].kept->strand, precisions)) continue;
      keeper.ForEachOverlap(strands[i], strands[j], precisions, stretch_out);
    }
  }
  keeper.Release();
  return reach > ball.radius ? reach : 0;
}

// The least ball that holds both.
Ball Around(const Ball& a, const Ball& b) {
  const double apart = Distance(a.centre, b.centre);
  if (apart + b.radius <= a.radius) return a;
  if (apart + a.radius <= b.radius) return b;
  const double radius = (apart + a.radius + b.radius) / 2;
  return {Lerp(a.centre, b.centre, (radius - a.radius) / apart), radius};
}

// The survivor takes a ball that holds the doomed vertex's too. Left where it was, its ball would
// have to grow by the whole distance between them, and the edges joined next would have their
// precisions raised to match; the ball would then reach neighbours that lie closer than that.
// Whether the ball is larger than either was.
bool CoverBoth(Vertex survivor, Vertex doomed) {
  if (!survivor.point() || !doomed.point() ||
      Distance(survivor.position(), doomed.position()) <= kLinearResolution) {
    survivor.set_precision(std::max(survivor.precision(), doomed.precision()));
    return false;
  }
  const Ball ball =
      Around({survivor.position(), survivor.precision()}, {doomed.position(), doomed.precision()});
  const bool grown = ball.radius > std::max(survivor.precision(), doomed.precision());
  if (ball.centre != survivor.position()) {
    const CourseKeeper keeper(survivor);
    PlaceVertex(survivor, ball.centre);
    keeper.Restore();
  }
  survivor.set_precision(ball.radius);
  return grown;
}

// A ball that grew round the balls of the vertices fused into it holds more than the curves need
// once their edges are joined: where several fused one by one, it may reach well past their ends.
// It shrinks to the least ball that holds them, unless that would swallow another edge.
void ShrinkFusedBall(Vertex vertex) {
  const Ball present{vertex.position(), vertex.precision()};
  const Ball least = SmallestBall(vertex, present.radius);
  if (!(least.radius < kWorthShrinking * present.radius) ||
      EdgesSwallowedBy(vertex, least).size() > EdgesSwallowedBy(vertex, present).size()) {
    return;
  }
  if (least.centre != present.centre) {
    const CourseKeeper keeper(vertex);
    PlaceVertex(vertex, least.centre);
    keeper.Restore();
  }
  vertex.set_precision(least.radius);
}

}  // namespace

bool RunTogether(const Course& first, const Course& second, const CurvePoint& across) {
  const auto middle_against = [](const Course& course, const Course& other,
                                 const CurvePoint& foot) {
    return Dot(course.Tangent(course.At(0.5)), other.Tangent(foot.t));
  };
  const CurvePoint back = Nearest(*first.curve, second.Position(0.5), first.interval);
  return middle_against(first, second, across) + middle_against(second, first, back) >= 0;
}

bool RunTogether(Edge a, Edge b) {
  const Course first = RequireCourse(a), second = RequireCourse(b);
  return RunTogether(first, second, Nearest(*second.curve, first.Position(0.5), second.interval));
}

bool Joiner::CanCollapse(Edge edge) const {
  return std::ranges::all_of(edge.fins(), [&](Fin fin) {
    const std::size_t fins = fin.loop().fins().size();
    // Out of a loop of three, the two edges left would run between the same two vertices; if both
    // are negligible, the balls of those vertices overlap, and nothing could merge them while the
    // face stands.
    return fins > kLeastFins && (fins > kLeastFins + 1 || !IsNegligible(fin.next().edge()) ||
                                 !IsNegligible(fin.next().next().edge()));
  });
}

bool Joiner::IsNegligible(Edge edge) const {
  const std::optional<Course> course = CourseOf(edge);
  return course && Distance(course->start(), course->end()) < negligible_ &&
         Length(*course->curve, course->interval) < negligible_;
}

bool Joiner::Fuse(Vertex survivor, Vertex doomed, const EdgeMatch& match, Tracking& tracking,
                  std::vector<Vertex>& grown) const {
  if (survivor == doomed) return true;
  tracking.Merged(survivor, doomed);
  if (CoverBoth(survivor, doomed)) grown.push_back(survivor);

  // An edge between the two would be left as a tiny closed one.
  std::vector<Edge> between = doomed.edges();
  std::erase_if(between, [&](Edge edge) {
    return edge.OtherVertex(doomed) != survivor || !IsNegligible(edge);
  });
  const CourseKeeper keeper(doomed);
  if (between.empty()) {
    FuseVertices(survivor, doomed);
    keeper.Restore();
    return true;
  }
  const Edge edge = between.front();
  if (between.size() > 1 || edge == match.survivor || edge == match.doomed || !CanCollapse(edge)) {
    return false;
  }
  tracking.Deleted(edge);
  MergeVertices(edge, doomed);
  keeper.Restore();
  return true;
}

bool Joiner::Join(const EdgeMatch& match) {
  const Edge survivor = match.survivor, doomed = match.doomed;
  Transaction attempt;
  Tracking tracking;
  std::vector<Vertex> grown;
  GiveRingVertex(survivor, doomed);
  GiveRingVertex(doomed, survivor);

  const bool exact = SuitsBothFaces(match);
  const double precision = std::max(survivor.precision(), doomed.precision());
  if (!exact) {
    const double fit = std::max(kFitShare * match.gap, kLinearResolution);
    if (!HandCurveToFin(survivor, fit) || !HandCurveToFin(doomed, fit)) return false;
    DiscardCurve(CurveSlot::Nominal(survivor));
  }
  DiscardCurve(CurveSlot::Nominal(doomed));

  for (const bool at_end : {false, true}) {
    if (!Fuse(survivor.vertex(at_end), doomed.vertex(at_end == match.same_direction), match,
              tracking, grown)) {
      return false;
    }
  }
  tracking.Merged(survivor, doomed);
  GlueEdges(survivor, doomed, match.same_direction);
  if (!exact) {
    // One of the two may have had no geometry at all.
    if (CourseOf(survivor)) GiveFinsCurves(survivor, std::max(precision, kLinearResolution));
    const double covering = PrecisionCovering(EdgeGap(survivor));
    survivor.set_precision(precision_ == JoinedPrecision::kCoverGap ? covering
                                                                    : std::max(precision, covering));
  }

  attempt.Keep();
  joined_.push_back(survivor);
  grown_.insert(grown_.end(), grown.begin(), grown.end());
  tracking_.Append(tracking);
  return true;
}

void Joiner::Settle(Vertex vertex) {
  while (vertex.point() && NeededPrecision(vertex) > vertex.precision()) {
    const Ball ball = SmallestBall(vertex);
    const std::vector<Edge> swallowed = EdgesSwallowedBy(vertex, ball);
    const auto collapsible = std::ranges::find_if(
        swallowed, [&](Edge edge) { return IsNegligible(edge) && CanCollapse(edge); });
    if (collapsible == swallowed.end()) {
      const CourseKeeper keeper(vertex);
      PlaceVertex(vertex, ball.centre);
      keeper.Restore();
      vertex.set_precision(ball.radius);
      return;
    }
    const Vertex far = collapsible->OtherVertex(vertex);
    tracking_.Merged(vertex, far);
    tracking_.Deleted(*collapsible);
    const CourseKeeper keeper(far);
    MergeVertices(*collapsible, far);
    keeper.Restore();
  }
}

void Joiner::SettleVertices() {
  std::vector<Vertex> vertices;
  for (const Edge edge : std::exchange(joined_, {})) {
    if (edge.alive() && !edge.is_ring())
      vertices.insert(vertices.end(), {edge.start(), edge.end()});
  }
  SortUnique(vertices);
  std::vector<Vertex> grown = std::exchange(grown_, {});
  SortUnique(grown);
  StrandKeeper strands(vertices);
  for (const Vertex vertex : vertices) {
    if (!vertex.alive()) continue;
    Settle(vertex);
    if (std::ranges::binary_search(grown, vertex)) ShrinkFusedBall(vertex);
    if (const double clinging = ReachOfClingingEdges(vertex, strands); clinging > 0) {
      SetVertexPrecision(vertex, PrecisionCovering(clinging));
    }
  }
}

void CloseUp(Body body) {
  ConeVolumes cones;
  CloseUp(body, cones);
}

void CloseUp(Body body, ConeVolumes& cones) {
  const bool closed = std::ranges::none_of(body.edges(), &Edge::is_laminar);
  RectifyIdentifiers(body);
  NestShells(body, closed, cones);
  if (closed) OrientShells(body);
}

}  // namespace qk
