#include "qdkernel/geom/fault/curve_repair.h"

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/fit/curve_fit.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/join.h"
#include "qdkernel/geom/spline/knots.h"

namespace qk {
namespace {

// Fits are tried at these shares of the tolerance: a loose one smooths more, a tight one leaves
// room for what was cut away.
constexpr std::array kFitShares{0.5, 0.9, 0.1};

// Works on the spline that defines a curve: its 2-D curve if it is an SP-curve, else itself.
class Mender {
 public:
  Mender(const Curve& curve, double tolerance)
      : curve_(curve),
        sp_curve_(Untrimmed(curve).As<SpCurve>()),
        spline_(sp_curve_ ? *sp_curve_->uv_curve() : Untrimmed(curve)),
        tolerance_(tolerance),
        spline_tolerance_(tolerance / GreatestStretch()) {}

  // A regular fit over `part`.
  CurvePtr Refit(Interval part) const { return Smoothed(spline_, part, part); }

  // The exact piece over `part` if that is sound, else a fit.
  CurvePtr Piece(Interval part) const {
    const BCurve* spline = spline_.As<BCurve>();
    const CurvePtr cut = spline ? Accepted(Cut(spline->data(), part), part) : nullptr;
    return cut ? cut : Refit(part);
  }

  // The curve with the loops cut out and the corners that they leave rounded.
  CurvePtr Bypass(std::span<const Interval> loops) const {
    const BCurve* spline = spline_.As<BCurve>();
    if (!spline) return nullptr;
    std::vector<BCurveData> kept;
    double from = curve_.interval().low;
    const auto keep_up_to = [&](double to) {
      if (Length(curve_, {from, to}) > kLinearResolution)
        kept.push_back(Cut(spline->data(), {from, to}));
    };
    for (Interval loop : loops) {
      // A loop that starts inside the last one has gone with it, or crosses what has gone.
      if (loop.low < from) continue;
      keep_up_to(loop.low);
      from = loop.high;
    }
    keep_up_to(curve_.interval().high);
    if (kept.empty()) return nullptr;
    const auto joined = std::make_shared<BCurve>(Join(kept).data);
    return Smoothed(*joined, joined->interval(), curve_.interval());
  }

  // Pieces parted at the `places` that are clear of the ends and of each other.
  std::vector<CurvePtr> Pieces(std::vector<double> places) const {
    std::ranges::sort(places);
    const Interval whole = curve_.interval();
    std::vector<double> ends{whole.low};
    for (double t : places) {
      const bool clear = Length(curve_, {ends.back(), t}) > tolerance_ &&
                         Length(curve_, {t, whole.high}) > tolerance_;
      if (clear) ends.push_back(t);
    }
    ends.push_back(whole.high);
    std::vector<CurvePtr> pieces;
    for (size_t i = 1; i < ends.size(); ++i) {
      if (!pieces.emplace_back(Piece({ends[i - 1], ends[i]}))) return {};
    }
    return pieces;
  }

 private:
  // How much the surface magnifies parameter space along the curve.
  double GreatestStretch() const {
    if (!sp_curve_) return 1;
    double stretch = kLinearResolution;
    for (double t : ProbeParameters(spline_, curve_.interval(), 2)) {
      const SurfaceJet jet = sp_curve_->surface()->Evaluate(sp_curve_->Uv(t), 1);
      stretch = std::max({stretch, Norm(jet.du), Norm(jet.dv)});
    }
    return stretch;
  }

  CurvePtr Smoothed(const Curve& source, Interval source_part, Interval part) const {
    for (double share : kFitShares) {
      const CurveFit fit = FitRegularCurve(source, source_part, share * spline_tolerance_);
      if (!fit.data.IsWellFormed()) continue;
      if (CurvePtr accepted = Accepted(fit.data, part)) return accepted;
    }
    return nullptr;
  }

  // The curve that `data` defines, if it is sound and can stand in for `part`.
  CurvePtr Accepted(BCurveData data, Interval part) const {
    const auto spline = std::make_shared<BCurve>(std::move(data));
    CurvePtr result = spline;
    if (sp_curve_) result = std::make_shared<SpCurve>(sp_curve_->surface(), spline);
    const bool good = FaultsAndKinksOf(*result, Scrutiny::kShape).empty() &&
                      LiesOn(curve_, part, *result, tolerance_) &&
                      LiesOn(*result, result->interval(), curve_, tolerance_);
    return good ? result : nullptr;
  }

  const Curve& curve_;
  const SpCurve* sp_curve_;
  const Curve& spline_;
  double tolerance_, spline_tolerance_;
};

}  // namespace

std::vector<CurvePtr> WithoutDegeneracies(const Curve& curve, std::span<const double> places,
                                          double tolerance) {
  if (Length(curve, curve.interval()) <= kLinearResolution) return {};
  const Mender mender(curve, tolerance);
  if (CurvePtr whole = mender.Refit(curve.interval())) return {whole};
  return mender.Pieces({places.begin(), places.end()});
}

std::vector<CurvePtr> WithoutLoops(const Curve& curve, std::span<const Interval> unsorted,
                                   double tolerance, bool may_split) {
  std::vector<Interval> loops(unsorted.begin(), unsorted.end());
  std::ranges::sort(loops, {}, &Interval::low);
  const Mender mender(curve, tolerance);
  if (CurvePtr whole = mender.Bypass(loops)) return {whole};
  if (CurvePtr whole = mender.Refit(curve.interval())) return {whole};
  if (!may_split) return {};

  // One cut serves all the loops that hold it, so each is made in the innermost.
  std::ranges::sort(loops, {}, &Interval::length);
  std::vector<double> cuts;
  for (Interval loop : loops) {
    const auto inside = [&](double t) { return loop.Contains(t); };
    if (std::ranges::none_of(cuts, inside)) cuts.push_back(loop.mid());
  }
  return mender.Pieces(cuts);
}

}  // namespace qk
