#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/intersect/contact_scan.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

// Two simple cells that cannot be parallel meet once at most. Others may weave.
constexpr int kStepsAcross = 1;
constexpr int kStepsAlongside = 8;

// The offset along the other curve below which a projection counts as square.
constexpr double kSquareOffset = 1e-11;

using CurveProbe = Probe<double>;

// The greatest distance between a point of one box and a point of the other.
double FarthestApart(const Box3& a, const Box3& b) {
  const Vec3 one_way = a.max - b.min, other_way = b.max - a.min;
  return Norm(Vec3{std::max(one_way.x, other_way.x), std::max(one_way.y, other_way.y),
                   std::max(one_way.z, other_way.z)});
}

// One curve's stretch, and the simple cell of it that is being looked at.
struct Piece {
  const CurveCell& whole;
  const CurveCell& cell;

  const Curve& curve() const { return cell.curve(); }
  bool IsJointAt(double t) const { return IsJoint(curve(), whole.part(), t); }
};

CurveProbe ProbeFrom(const CurveCell& from, double t, const CurveCell& onto) {
  const CurveJet jet = from.curve().Evaluate(t, 1, SideWithin(from.part(), t));
  const OrientedBox& chord = onto.tight_box();
  const double along =
      chord.half.x > 0 ? Dot(jet.p - chord.centre, chord.axes[0]) / chord.half.x : 0;
  const double guess = onto.part().At(std::clamp((along + 1) / 2, 0.0, 1.0));
  const CurvePoint foot = NearestFrom(onto.curve(), jet.p, guess, onto.part());
  const Vec3 tangent = onto.curve().Tangent(foot.t, SideWithin(onto.part(), foot.t));
  const Vec3 offset = jet.p - foot.position;
  const bool inside = foot.t > onto.part().low && foot.t < onto.part().high;
  return {.touch = {t, foot.t, jet.p, foot.distance},
          .offset = offset,
          .velocity = jet.d1,
          .drift = Rejection(jet.d1, tangent),
          .square = inside || std::abs(Dot(offset, tangent)) < kSquareOffset};
}

class CurvePairScan {
 public:
  explicit CurvePairScan(double tolerance) : tolerance_(tolerance) {}

  // Walks along the shorter piece, and drops the ends of the longer one onto it.
  void Scan(const Piece& a, const Piece& b) {
    const bool walk_a = a.cell.box().diagonal() <= b.cell.box().diagonal();
    const Piece& shorter = walk_a ? a : b;
    const Piece& longer = walk_a ? b : a;
    Walk(shorter, longer, walk_a);
    for (const double end : {longer.cell.part().low, longer.cell.part().high}) {
      const Vec3 position = longer.curve().Position(end);
      if (shorter.cell.tight_box().DistanceSquaredTo(position) > Square(tolerance_)) continue;
      Note(ProbeFrom(longer.cell, end, shorter.cell), longer, shorter, !walk_a);
    }
  }

  // Notes the whole of `a` as near `b`, every point of the one lying within the tolerance of every
  // point of the other.
  void Cover(const Piece& a, const Piece& b) {
    for (const double t : {a.cell.part().low, a.cell.part().high}) {
      const Vec3 point = a.curve().Position(t);
      const CurvePoint foot = NearestFrom(b.curve(), point, b.cell.part().mid(), b.cell.part());
      sightings.push_back({.touch = {t, foot.t, point, foot.distance},
                           .at_joint = a.IsJointAt(t) || b.IsJointAt(foot.t),
                           .inside_overlap = true});
    }
  }

  std::vector<Sighting<double>> sightings;

 private:
  void Walk(const Piece& from, const Piece& onto, bool from_a) {
    const auto probe_at = [&](double t) { return ProbeFrom(from.cell, t, onto.cell); };
    const auto note = [&](const CurveProbe& probe) { return Note(probe, from, onto, from_a); };
    const int steps =
        from.cell.tangents().MayBeParallelTo(onto.cell.tangents()) ? kStepsAlongside : kStepsAcross;

    CurveProbe low = probe_at(from.cell.part().low);
    const size_t first = sightings.size();
    bool all_near = note(low);
    for (int i = 1; i <= steps; ++i) {
      const CurveProbe high = probe_at(from.cell.part().At(static_cast<double>(i) / steps));
      const double length = 2 * Distance(low.touch.point, high.touch.point);  // an upper bound
      if (low.touch.distance + high.touch.distance <= length + 2 * tolerance_) {
        FindMinimaBetween(low, high, probe_at, note);
      }
      all_near = note(high) && all_near;
      low = high;
    }
    if (!all_near) return;
    for (size_t i = first; i < sightings.size(); ++i) sightings[i].inside_overlap = true;
  }

  // Keeps the probe, as seen from the first curve, if it is near enough.
  bool Note(const CurveProbe& probe, const Piece& from, const Piece& onto, bool from_a) {
    Touch<double> touch = probe.touch;
    if (!(touch.distance <= tolerance_)) return false;
    const bool at_joint = from.IsJointAt(touch.t) || onto.IsJointAt(touch.other);
    if (!from_a) touch = {touch.other, touch.t, touch.point - probe.offset, touch.distance};
    sightings.push_back({touch, probe.tangent(), at_joint});
    return true;
  }

  double tolerance_;
};

// The scan calls a contact an overlap only where it noted two points farther apart than an overlap
// must span, one of them at a joint and the other at a joint too or inside a whole cell that it
// found near at every probe; or where it found two cells wholly within the tolerance of each other.
// For a line and a circle both can be ruled out from their ends and the circle's simple cells, with
// every distance a lower bound on the true one, to the whole of the other curve.
class LineAndCircle {
 public:
  LineAndCircle(const CurveCell& line, const CurveCell& circle, double tolerance)
      : line_(static_cast<const Line&>(line.curve())),
        circle_(static_cast<const Circle&>(circle.curve())),
        line_ends_{line.curve().Position(line.part().low), line.curve().Position(line.part().high)},
        circle_ends_{circle.curve().Position(circle.part().low),
                     circle.curve().Position(circle.part().high)} {
    const Frame& frame = circle_.frame();
    const double reach = std::max(
        {Norm(frame.location) + circle_.radius(), Norm(line_ends_[0]), Norm(line_ends_[1])});
    slack_ = kRoundingShare * (1 + reach);
    near_ = tolerance + 4 * slack_;
    // A point of the circle lies at least as far from the line as it does across it within the
    // circle's plane, which follows the cosine of its angle.
    const Vec3 across = Cross(frame.axis, line_.direction());
    if (Norm(across) > 0.5) {
      const Vec3 unit = Normalised(across);
      offset_ = Dot(frame.location - line_.location(), unit);
      cos_part_ = circle_.radius() * Dot(frame.ref, unit);
      sin_part_ = circle_.radius() * Dot(frame.y(), unit);
    }
  }

  // Whether the line's stretch, the one simple cell of a line, is neither near the circle at both
  // its ends, as a walk along it that finds it near all the way would be, nor so short that its box
  // could lie within the tolerance of a cell of the circle.
  bool LineParts() const {
    return Distance(line_ends_[0], line_ends_[1]) > 2 * near_ &&
           !(NearCircle(line_ends_[0]) && NearCircle(line_ends_[1]));
  }

  // How far apart the points that the scan may note at joints can lie, seen on the line or the
  // circle. Those are the stretch's own ends that lie near the other curve, and points near the
  // other stretch's ends that do.
  double SpreadOfJoints(bool on_line) const {
    std::vector<Vec3> ends, balls;  // the balls have a radius of the tolerance
    for (const Vec3& end : line_ends_) {
      if (NearCircle(end)) (on_line ? ends : balls).push_back(end);
    }
    for (const Vec3& end : circle_ends_) {
      if (NearLine(end)) (on_line ? balls : ends).push_back(end);
    }
    double spread = balls.empty() ? 0 : 2 * near_;
    const auto widen = [&](const Vec3& a, const Vec3& b, double radii) {
      spread = std::max(spread, Distance(a, b) + radii);
    };
    for (std::size_t i = 0; i < ends.size(); ++i) {
      for (std::size_t j = i + 1; j < ends.size(); ++j) widen(ends[i], ends[j], 0);
      for (const Vec3& ball : balls) widen(ends[i], ball, near_);
    }
    for (std::size_t i = 0; i < balls.size(); ++i) {
      for (std::size_t j = i + 1; j < balls.size(); ++j) widen(balls[i], balls[j], 2 * near_);
    }
    return spread + 4 * slack_;
  }

  // Whether every simple cell under `cell`, of the circle, has an end away from the line, where a
  // walk along it stops being near all the way. A child that cannot come near is not made.
  bool CircleCellsPart(const CurveCell& cell) const {
    if (cos_part_ == 0 && sin_part_ == 0) return false;
    if (cell.simple()) return !NearLine(cell.part().low) || !NearLine(cell.part().high);
    return std::ranges::all_of(std::array{0, 1}, [&](int index) {
      return !MayComeNear(cell.child_part(index)) || CircleCellsPart(cell.child(index));
    });
  }

 private:
  bool NearLine(const Vec3& point) const {
    return Norm(Rejection(point - line_.location(), line_.direction())) <= near_ + slack_;
  }
  bool NearCircle(const Vec3& point) const {
    const double off = std::abs(Distance(point, circle_.frame().location) - circle_.radius());
    return off <= near_ + slack_;
  }
  // How far the circle's point at `t` lies across the line, signed.
  double Across(double t) const {
    return offset_ + cos_part_ * std::cos(t) + sin_part_ * std::sin(t);
  }
  bool NearLine(double t) const { return std::abs(Across(t)) <= near_ + slack_; }
  // Whether some point of the circle over `part` may lie within the tolerance of the line.
  bool MayComeNear(Interval part) const {
    const double amplitude = std::hypot(cos_part_, sin_part_);
    const double phase = std::atan2(sin_part_, cos_part_);
    const auto passes = [&](double angle) {
      return angle + std::ceil((part.low - angle) / kTwoPi) * kTwoPi <= part.high;
    };
    const double at_low = Across(part.low), at_high = Across(part.high);
    const double least = passes(phase + kPi) ? offset_ - amplitude : std::min(at_low, at_high);
    const double most = passes(phase) ? offset_ + amplitude : std::max(at_low, at_high);
    const double reach = near_ + 2 * slack_;
    return least <= reach && most >= -reach;
  }

  const Line& line_;
  const Circle& circle_;
  std::array<Vec3, 2> line_ends_, circle_ends_;
  double slack_ = 0, near_ = 0;
  double offset_ = 0, cos_part_ = 0, sin_part_ = 0;
};

}  // namespace

bool OverlapRuledOut(const CurveCell& a, const CurveCell& b, double tolerance) {
  const QK_CLASS_t first = a.curve().kind();
  if (first != Line::kKind && first != Circle::kKind) return false;
  const bool line_first = first == Line::kKind;
  if (b.curve().kind() != (line_first ? Circle::kKind : Line::kKind)) return false;
  const CurveCell& line = line_first ? a : b;
  const CurveCell& circle = line_first ? b : a;
  // Without breaks, the joints are the stretches' ends.
  if (!line.simple() || !line.curve().breaks().empty() || !circle.curve().breaks().empty()) {
    return false;
  }
  const LineAndCircle pair(line, circle, tolerance);
  return pair.LineParts() &&
         pair.SpreadOfJoints(line_first) <= kLeastOverlapInTolerances * tolerance &&
         pair.CircleCellsPart(circle);
}

std::vector<CurveContact> IntersectCurves(const CurveCell& a, const CurveCell& b,
                                          double tolerance) {
  CurvePairScan scan(tolerance);
  const auto wanted = [&](const CurveCell& x, const CurveCell& y) {
    if (!MayComeWithin(x, y, tolerance)) return false;
    // However finely they are split, cells that lie wholly within the tolerance of each other
    // are one overlap. So a tolerance near the size of the curves, as a badly made tolerant edge
    // brings, ends the descent at once instead of trying every pair of simple cells.
    if (FarthestApart(x.box(), y.box()) > tolerance) return true;
    scan.Cover({a, x}, {b, y});
    return false;
  };
  ForEachSimplePair(a, b, wanted, [&](const CurveCell& x, const CurveCell& y) {
    scan.Scan({a, x}, {b, y});
  });

  const auto stays_near = [&](const Touch<double>& from, const Touch<double>& to) {
    const Vec3 between = a.curve().Position((from.t + to.t) / 2);
    return std::ranges::any_of(std::array{from.other, to.other}, [&](double guess) {
      return NearestFrom(b.curve(), between, guess, b.part()).distance <= tolerance;
    });
  };
  std::vector<CurveContact> contacts =
      GroupIntoContacts(std::move(scan.sightings), tolerance, stays_near);
  DropSeamTwin(contacts, a.curve(), a.part(), tolerance);
  return contacts;
}

std::vector<CurveContact> IntersectCurves(const Curve& a, Interval on_a, const Curve& b,
                                          Interval on_b, double tolerance) {
  return IntersectCurves(CurveCell(a, on_a), CurveCell(b, on_b), tolerance);
}

}  // namespace qk
