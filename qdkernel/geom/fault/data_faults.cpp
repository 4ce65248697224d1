/*
 * Checks the data that defines a curve or surface for contradictions, before anything relies on
 * its shape. An Examiner tries the subject against the kinds it knows and runs the checks of the
 * one that fits, gathering flags, details and close knots in a single verdict. Geometry built on
 * other geometry has that examined first. Once the verdict is shapeless, the checks that would
 * evaluate the shape are skipped.
 */
#include "qdkernel/geom/fault/data_faults.h"

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/numeric/minimise.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qk/tokens.h"

namespace qk {
namespace {

constexpr int kProbesPerPiece = 4;

// Positive weights keep the denominator of a rational shape from vanishing. A NaN weight fails
// too, since the comparison is then false.
bool HasPositiveWeights(std::span<const Vec4> vertices) {
  return std::ranges::all_of(vertices, [](const Vec4& vertex) { return vertex.w > 0; });
}

// Clamped data has no knots beyond its seam to repeat.
bool SpacingRepeats(const KnotVector& knots) {
  const Interval range = knots.interval();
  if (knots.Multiplicity(range.low) >= knots.degree &&
      knots.Multiplicity(range.high) >= knots.degree) {
    return true;
  }
  const std::vector<double>& values = knots.values;
  // Counts the stored knots from the first at the low end to the first at the high end. For -2,
  // -1, 0, 1, 2, 3, 4, 5 with a range of 0 to 3 that is 3, and each knot must lie 3 below the one
  // three places on: 1 - (-2) - 3 = 0.
  const size_t per_period =
      std::ranges::find(values, range.high) - std::ranges::find(values, range.low);
  for (size_t i = 0; i + per_period < values.size(); ++i) {
    const double excess = values[i + per_period] - values[i] - range.length();
    if (std::abs(excess) > kParameterResolution + Roundoff(range)) return false;
  }
  return true;
}

// Looks at the first break alone and compares it exactly, so it relies on ascending breaks that
// repeat the knot value unrounded.
bool StartsAtSeam(const std::vector<double>& breaks, const KnotVector& knots) {
  return !breaks.empty() && breaks.front() == knots.interval().low;
}

// The parameters at which `size`, which is never negative, falls to `zero`.
template <class Size>
std::vector<double> Zeros(const Curve& curve, Interval part, double zero, const Size& size) {
  const std::vector<double> probes = ProbeParameters(curve, part, kProbesPerPiece);
  // A length has a kink where it reaches zero, while its square is smooth there, which suits a
  // minimiser.
  const auto squared = [&](double t) { return Square(size(t)); };
  std::vector<double> zeros;
  for (size_t i = 0; i < probes.size(); ++i) {
    const Interval around{probes[i == 0 ? i : i - 1], probes[std::min(i + 1, probes.size() - 1)]};
    const Minimum here{probes[i], squared(probes[i])};
    // A probe is refined if neither neighbour is lower: of sizes 3, 1, 2 just the middle one is.
    // Equal neighbours both pass, so one zero can be listed twice. The first and last probes are
    // their own missing neighbour.
    if (here.value > squared(around.low) || here.value > squared(around.high)) continue;
    const Minimum least = Minimise(squared, around, here, 0);
    if (least.value <= Square(zero)) zeros.push_back(least.at);
  }
  return zeros;
}

class Examiner {
 public:
  explicit Examiner(const Geometry& subject) : subject_(subject) {}

  DataVerdict Run() {
    // The chain stops at the first kind that fits. A kind that is not listed gets an empty
    // verdict, with no fault.
    const bool examined = Try<BCurve>() || Try<SpCurve>() || Try<TrimmedCurve>() ||
                          Try<BSurface>() || Try<Swept>() || Try<Spun>() || Try<Offset>();
    return examined ? verdict_ : DataVerdict{};
  }

 private:
  template <class T>
  bool Try() {
    const T* value = subject_.As<T>();
    if (value) Examine(*value);
    return value;
  }

  // A detail always makes the data invalid but not shapeless; callers add Shapeless() where the
  // shape is lost as well. `x` is the parameter of the fault and stays 0 where there is none to
  // give.
  void Detail(int state, double x = 0) {
    verdict_.invalid = true;
    verdict_.details.push_back({state, &subject_, {x, 0, 0}});
  }

  void Shapeless() { verdict_.invalid = verdict_.shapeless = true; }

  // The flags and close knots of the dependent are taken over, but not its details. The close
  // knots replace the list, so this has to come before any check that adds to it.
  void Inherit(const Geometry& dependent) {
    const DataVerdict inner = ExamineData(dependent);
    verdict_.invalid |= inner.invalid;
    verdict_.shapeless |= inner.shapeless;
    verdict_.close_knots = inner.close_knots;
  }

  void ExamineKnots(const KnotVector& knots, int close_knots_state) {
    verdict_.invalid |= knots.periodic && !SpacingRepeats(knots);
    for (int i = knots.degree; i < knots.vertex_count(); ++i) {
      const double gap = knots.values[i + 1] - knots.values[i];
      // A gap of exactly zero is a repeated knot, which is legitimate. A smaller gap than the
      // resolution is reported at its lower knot, without making the data invalid.
      if (gap == 0 || gap >= kParameterResolution) continue;
      verdict_.close_knots.push_back({close_knots_state, &subject_, {knots.values[i], 0, 0}});
    }
  }

  void Examine(const BCurve& curve) {
    ExamineKnots(curve.knots(), QK_check_close_knots);
    if (!HasPositiveWeights(curve.data().vertices)) return Shapeless();
    if (!curve.closed()) return;
    const Interval range = curve.interval();
    // The ends of a closed curve must coincide, and a periodic one must also pass its seam without
    // a corner. The second test is reached just when the first finds no gap.
    verdict_.invalid |=
        Distance(curve.Position(range.low), curve.Position(range.high)) > kLinearResolution ||
        (curve.periodic() &&
         StartsAtSeam(FindDiscontinuities(curve, Continuity::kG1), curve.knots()));
  }

  void Examine(const SpCurve& curve) {
    Inherit(*curve.uv_curve());
    if (!verdict_.shapeless && LeavesSurface(curve)) Detail(QK_check_spcurve_outside);
  }

  // Curves along a side are routinely fitted with vertices beyond it, and stray a little
  // themselves. The surface continues there, so that does no harm.
  static bool LeavesSurface(const SpCurve& curve) {
    constexpr double kHarmless = 100 * kLinearResolution;
    const Surface& surface = *curve.surface();
    const BCurve& uv_curve = *curve.uv_curve();
    const auto outside = [&](const Vec4& vertex) {
      const Vec2 uv = InPlane(vertex.point());
      return Distance(surface.Confine(uv), uv) > kParameterResolution;
    };
    const auto strays = [&](double t) {
      return Distance(curve.Position(t), surface.Position(surface.Confine(curve.Uv(t)))) >
             kHarmless;
    };
    // The weights are known to be positive here, so the curve stays within the hull of its
    // vertices: if no vertex is outside, the curve is not either, and the probes are skipped.
    // Otherwise the curve itself is measured, in model space.
    return std::ranges::any_of(uv_curve.data().vertices, outside) &&
           std::ranges::any_of(ProbeParameters(uv_curve, uv_curve.interval(), kProbesPerPiece),
                               strays);
  }

  void Examine(const TrimmedCurve& curve) {
    const Curve& basis = *curve.basis();
    const Interval bounds = curve.interval();
    const auto on_basis = [&](double t) {
      return Distance(basis.Position(t), basis.Position(basis.range().Confine(t))) <=
             kLinearResolution;
    };
    // On a basis of period 4, bounds of 0 and 5 lap, unless both give the same point.
    const bool laps =
        basis.periodic() && bounds.length() > basis.period() + kParameterResolution &&
        Distance(basis.Position(bounds.low), basis.Position(bounds.high)) > kLinearResolution;
    // The negated comparison catches backward, empty and NaN bounds alike. A bound may overrun the
    // basis as long as its point stays within the resolution of the confined one.
    if (!(bounds.length() > 0) || laps || !on_basis(bounds.low) || !on_basis(bounds.high)) {
      Detail(QK_check_bad_trim);
    }
  }

  void Examine(const BSurface& surface) {
    ExamineKnots(surface.knots(kU), QK_check_close_knots_u);
    ExamineKnots(surface.knots(kV), QK_check_close_knots_v);
    if (!HasPositiveWeights(surface.data().vertices)) return Shapeless();
    for (int d : {kU, kV}) {
      const KnotVector& knots = surface.knots(d);
      // A gap hides any crease at the seam, so each direction reports one or the other.
      if ((knots.closed || knots.periodic) && surface.data().ClosureGap(d) > kLinearResolution) {
        Detail(d == kU ? QK_check_bad_closure_u : QK_check_bad_closure_v);
      } else if (knots.periodic &&
                 StartsAtSeam(FindDiscontinuities(surface, d, Continuity::kG1), knots)) {
        Detail(d == kU ? QK_check_rough_seam_u : QK_check_rough_seam_v);
      }
    }
  }

  void Examine(const Swept& surface) {
    constexpr double kLeastSine = 1e-8;
    const Curve& profile = *surface.profile();
    Inherit(profile);
    if (verdict_.shapeless) return;
    // For unit vectors the norm of the cross product is the sine of the angle between them, so a
    // profile that runs against the sweep counts as much as one that runs with it. The swept
    // surface has no normal there.
    const std::vector<double> along = Zeros(profile, profile.interval(), kLeastSine, [&](double t) {
      return Norm(Cross(profile.Tangent(t), surface.direction()));
    });
    if (along.empty()) return;
    Detail(QK_check_profile_along_sweep, along.front());
    Shapeless();
  }

  void Examine(const Spun& surface) {
    const Curve& profile = *surface.profile();
    Inherit(profile);
    if (verdict_.shapeless) return;
    // The rejection is what remains of the offset across the axis, so its length is the distance
    // from the axis. Only the part of the profile that the surface uses is searched.
    const std::vector<double> on_axis =
        Zeros(profile, surface.uv_box().u, kLinearResolution, [&](double t) {
          return Norm(Rejection(profile.Position(t) - surface.location(), surface.axis()));
        });
    const auto at_pole = [&](double t) {
      return std::ranges::any_of(surface.poles(), [&](const Pole& pole) {
        return Distance(profile.Position(t), pole.position) <= 10 * kLinearResolution;
      });
    };
    // Touching the axis is allowed at a pole. A profile that never touches it passes as well,
    // since the test holds for an empty list.
    if (std::ranges::all_of(on_axis, at_pole)) return;
    Detail(QK_check_profile_meets_axis);
    Shapeless();
  }

  void Examine(const Offset& surface) {
    if (std::abs(surface.distance()) <= 2 * kLinearResolution) Detail(QK_check_zero_offset);
    // A tiny distance is a detail and the checks go on, but an unsound or creased base ends them:
    // an offset follows the normals of its base, which a crease makes ambiguous.
    if (!IsSound(*surface.base())) return Shapeless();
    if (IsContinuous(*surface.base(), Continuity::kG1)) return;
    Detail(QK_check_offset_of_creased);
    Shapeless();
  }

  const Geometry& subject_;
  DataVerdict verdict_;
};

}  // namespace

DataVerdict ExamineData(const Geometry& geometry) { return Examiner(geometry).Run(); }

}  // namespace qk
