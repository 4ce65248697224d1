#include "qdkernel/geom/cell.h"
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

}  // namespace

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
