#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/intersect/contact_scan.h"
#include "qdkernel/geom/intersect/foot.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// A stretch is searched directly once the surface under it turns less than about 0.2 radians.
constexpr double kSteadyNormalCosine = 0.98;

// Every cell of the curve is halved at least this often, and for the surface's breaks at most that.
constexpr int kLeastHalvings = 1;
constexpr int kMaxHalvingsForBreaks = 10;
constexpr int kMaxHalvings = 48;

// Along a crease the normal never steadies, so a cell may only go deeper than that so many times.
constexpr int kMaxDeepDivisions = 2000;

// How much longer than its chord a part of a simple cell can be.
constexpr double kLengthOverChord = 1.1;

struct SurfaceProbe : Probe<Vec2> {
  Vec3 normal;
};

class CurveSurfaceScan {
 public:
  CurveSurfaceScan(const Curve& curve, Interval part, const Surface& surface, double tolerance)
      : curve_(curve),
        part_(part),
        surface_(surface),
        tolerance_(tolerance),
        feature_size_(FeatureSize(surface)) {}

  bool MayTouch(const CurveCell& cell) const {
    return NearestWithin(surface_, cell.box().centre(), cell.box().diagonal() / 2 + tolerance_)
        .has_value();
  }

  void Scan(const CurveCell& cell) {
    PollAbort();
    piece_ = cell.part();
    const size_t first = sightings.size();
    all_near_ = true;
    deep_divisions_ = 0;
    const SurfaceProbe low = Sample(piece_.low), high = Sample(piece_.high);
    Divide(low, high, 0);
    if (!all_near_) return;
    for (size_t i = first; i < sightings.size(); ++i) sightings[i].inside_overlap = true;
  }

  std::vector<Sighting<Vec2>> sightings;

 private:
  SurfaceProbe ProbeAt(double t, std::optional<Vec2> hint) const {
    const CurveJet jet = curve_.Evaluate(t, 1, SideWithin(piece_, t));
    const SurfaceFoot foot = FootOn(surface_, jet.p, hint);
    return {{.touch = {t, surface_.Wrap(foot.uv), jet.p, foot.distance},
             .offset = jet.p - foot.position,
             .velocity = jet.d1,
             .drift = foot.normal * Dot(jet.d1, foot.normal),
             .square = foot.square()},
            foot.normal};
  }

  bool Note(const Probe<Vec2>& probe, bool at_joint) {
    if (!(probe.touch.distance <= tolerance_)) return false;
    sightings.push_back({probe.touch, probe.tangent(), at_joint});
    return true;
  }

  SurfaceProbe Sample(double t) {
    const SurfaceProbe probe = ProbeAt(t, std::nullopt);
    all_near_ = Note(probe, IsJoint(curve_, part_, t)) && all_near_;
    return probe;
  }

  // The most that the distance can change along the way between two probes.
  double Travel(const SurfaceProbe& low, const SurfaceProbe& high) const {
    const Vec3 chord = high.touch.point - low.touch.point;
    const Cylinder* cylinder = surface_.As<Cylinder>();
    // A line may run for ever along a cylinder's axis, where the normal never settles.
    if (cylinder && Norm(Cross(low.velocity, high.velocity)) == 0) {
      return Norm(Rejection(chord, cylinder->frame().axis));
    }
    return kLengthOverChord * Norm(chord);
  }

  bool IsSteady(const SurfaceProbe& low, const SurfaceProbe& high, int halvings) const {
    return Dot(low.normal, high.normal) >= kSteadyNormalCosine &&
           Distance(low.touch.point, high.touch.point) <= feature_size_ &&
           (halvings >= kMaxHalvingsForBreaks ||
            BreaksBetween(surface_, low.touch.other, high.touch.other) <= 1);
  }

  void Divide(const SurfaceProbe& low, const SurfaceProbe& high, int halvings) {
    const double travel = Travel(low, high);
    if (!(low.touch.distance + high.touch.distance <= travel + 2 * tolerance_)) return;
    const SurfaceProbe mid = Sample((low.touch.t + high.touch.t) / 2);
    if (halvings >= kMaxHalvingsForBreaks) ++deep_divisions_;
    const bool exhausted = halvings >= kMaxHalvings || (halvings >= kMaxHalvingsForBreaks &&
                                                        deep_divisions_ > kMaxDeepDivisions);
    const bool settled = exhausted || travel <= tolerance_ ||
                         (halvings >= kLeastHalvings && IsSteady(low, mid, halvings) &&
                          IsSteady(mid, high, halvings));
    if (settled) {
      Search(low, mid);
      Search(mid, high);
    } else {
      Divide(low, mid, halvings + 1);
      Divide(mid, high, halvings + 1);
    }
  }

  void Search(const Probe<Vec2>& low, const Probe<Vec2>& high) {
    const Vec2 hint = (low.touch.distance < high.touch.distance ? low : high).touch.other;
    FindMinimaBetween(
        low, high, [&](double t) -> Probe<Vec2> { return ProbeAt(t, hint); },
        [&](const Probe<Vec2>& probe) { Note(probe, false); });
    FindExit(low, high);
    FindExit(high, low);
  }

  // Notes where a curve that lies in the surface runs off its side.
  void FindExit(Probe<Vec2> inside, Probe<Vec2> outside) {
    if (inside.touch.distance > tolerance_ || !inside.square) return;
    if (outside.touch.distance <= tolerance_ || outside.square) return;
    for (int i = 0; i < kMaxHalvings; ++i) {
      const Probe<Vec2> mid = ProbeAt((inside.touch.t + outside.touch.t) / 2, inside.touch.other);
      (mid.square ? inside : outside) = mid;
    }
    Note(inside, true);
  }

  const Curve& curve_;
  Interval part_;
  const Surface& surface_;
  double tolerance_;
  double feature_size_;
  int deep_divisions_ = 0;
  Interval piece_;         // of the cell being scanned
  bool all_near_ = false;  // whether all its samples were within the tolerance
};

}  // namespace

std::vector<SurfaceContact> IntersectCurveSurface(const Curve& curve, Interval on_curve,
                                                  const Surface& surface, double tolerance) {
  CurveSurfaceScan scan(curve, on_curve, surface, tolerance);
  ForEachSimpleCell(
      CurveCell(curve, on_curve), [&](const CurveCell& cell) { return scan.MayTouch(cell); },
      [&](const CurveCell& cell) { scan.Scan(cell); });

  const auto stays_near = [&](const Touch<Vec2>& from, const Touch<Vec2>& to) {
    return FootOn(surface, curve.Position((from.t + to.t) / 2), from.other).distance <= tolerance;
  };
  std::vector<SurfaceContact> contacts =
      GroupIntoContacts(std::move(scan.sightings), tolerance, stays_near);
  DropSeamTwin(contacts, curve, on_curve, tolerance);
  return contacts;
}

}  // namespace qk
