// Following a curve over the chart of a surface.
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/numeric/roots.h"
#include "qdkernel/query/domain/uv_arc.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

// Lengths below this, in model space, are noise.
constexpr double kNoise = 0.1 * kLinearResolution;
// How far the middle of a step may be from the middle of its chord, as a fraction of the chord:
// about an eighth of a turn. Below the second value the middle is not worth keeping.
constexpr double kMaxBulge = 0.11;
constexpr double kSlightBulge = 0.02;
constexpr double kMinTangentCosine = 0.9;
constexpr double kMaxPeriodFraction = 0.126;
constexpr double kMaxSpeedRatio = 2.5;
constexpr double kLevelStep = 1e-9;
constexpr size_t kMaxHalvings = 36;
// A curve whose projection is erratic everywhere must still come to an end.
constexpr int kMaxHalvingsPerPiece = 600;
// How many times its precision a curve may be off the surface before a projection is doubted, and
// off a pole while still passing through it.
constexpr double kSlackFactor = 4;
// Fractions of a stretch's length: where its first projection is made; the least and most that is
// drawn straight beside a pole.
constexpr double kSeedFraction = 0.01;
constexpr Interval kPoleApproach{1e-4, 0.1};

struct Probe : UvJet {
  Vec3 tangent;
  Vec2 metric;  // the lengths of the surface's partial derivatives
  double miss = 0;
};

// A directed part of the curve, with the precision at each end.
struct Stretch {
  std::array<double, 2> t, precision;

  double At(double fraction) const { return t[0] + (t[1] - t[0]) * fraction; }
};

double Scaled(Vec2 step, Vec2 metric) { return Norm(Vec2{step.u * metric.u, step.v * metric.v}); }

class Tracer {
 public:
  Tracer(const Chart& chart, const CurvePtr& curve, double precision)
      : chart_(chart), curve_(curve), precision_(precision) {
    const auto* sp_curve = Untrimmed(*curve).As<SpCurve>();
    if (sp_curve && sp_curve->surface().get() == &chart.surface()) {
      plan_ = sp_curve->uv_curve().get();
    }
    may_near_pole_ = !plan_ && !chart.surface().poles().empty();
  }

  std::vector<UvArc> Trace(const Stretch& whole, std::optional<Vec2> hint) {
    rising_ = whole.t[0] <= whole.t[1];
    std::vector<UvArc> arcs;
    Stretch rest = whole;
    for (const double t : PolePassages(whole)) {
      arcs.push_back(TraceArc({{rest.t[0], t}, {rest.precision[0], precision_}}, hint));
      rest = {{t, rest.t[1]}, {precision_, rest.precision[1]}};
    }
    arcs.push_back(TraceArc(rest, hint));
    return arcs;
  }

 private:
  Side Ahead() const { return rising_ ? Side::kAbove : Side::kBelow; }
  Side Behind() const { return rising_ ? Side::kBelow : Side::kAbove; }

  // The parameters, in order, at which a projected curve passes through a pole between its ends.
  std::vector<double> PolePassages(const Stretch& stretch) const {
    std::vector<double> passages;
    if (!may_near_pole_) return passages;
    const Interval part = Interval::Spanning(stretch.t[0], stretch.t[1]);
    const Box3 box = curve_->Bounds(part);
    const double reach = kSlackFactor * precision_;
    for (const Pole& pole : chart_.surface().poles()) {
      if (!box.Contains(pole.position, reach)) continue;
      for (const CurvePoint& nearest : LocalNearest(*curve_, pole.position, part)) {
        const auto is_at_end = [&](int end) {
          const Vec3 between = curve_->Position(0.5 * (nearest.t + stretch.t[end]));
          return 2 * Distance(between, pole.position) <= kSlackFactor * stretch.precision[end];
        };
        if (nearest.distance <= reach && !is_at_end(0) && !is_at_end(1)) {
          passages.push_back(nearest.t);
        }
      }
    }
    std::ranges::sort(passages);
    if (!rising_) std::ranges::reverse(passages);
    return passages;
  }

  struct PoleEnd {
    const Pole* pole = nullptr;
    double approach = 0;  // the fraction of the stretch that is drawn straight
  };

  PoleEnd FindPoleAt(const Stretch& stretch, int end) const {
    for (const Pole& pole : chart_.surface().poles()) {
      const Vec3 position = curve_->Position(stretch.t[end]);
      const double miss = Distance(position, pole.position);
      if (miss > kSlackFactor * stretch.precision[end]) continue;
      // A curve that is small beside its distance from the pole only goes round it.
      double size = 0;
      for (const double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        size = std::max(size, Distance(position, curve_->Position(stretch.At(fraction))));
      }
      if (miss >= kPoleApproach.high * size) continue;
      return {&pole, plan_ ? 0 : kPoleApproach.Clamp(std::sqrt(miss / size))};
    }
    return {};
  }

  UvSample SampleAtPole(const Pole& pole, double t, Vec2 beside) const {
    beside[pole.direction] = pole.parameter;
    return {t, beside, curve_->Position(t)};
  }

  UvArc TraceArc(const Stretch& stretch, std::optional<Vec2> hint) {
    const PoleEnd start = FindPoleAt(stretch, 0), end = FindPoleAt(stretch, 1);
    const double from = stretch.At(start.approach);
    const double to = end.approach > 0 ? stretch.At(1 - end.approach) : stretch.t[1];
    std::vector<double> stops = (plan_ ? *plan_ : *curve_).Pieces(Interval::Spanning(from, to));
    if (stops.size() < 2) stops = {std::min(from, to), std::max(from, to)};
    if (!rising_) std::ranges::reverse(stops);

    // The very end may lie on a side where the surface meets itself, so start a little way in.
    Probe current = Seed(from + (stops[1] - from) * kSeedFraction, hint);
    current = ProbeAt(from, Ahead(), current);
    samples_.clear();
    if (start.approach > 0) samples_.push_back(SampleAtPole(*start.pole, stretch.t[0], current.uv));
    samples_.push_back(current);
    for (size_t i = 1; i < stops.size(); ++i) {
      if (i > 1) current = ProbeAt(current.t, Ahead(), current);
      current = March(current, stops[i]);
    }
    if (end.approach > 0) samples_.push_back(SampleAtPole(*end.pole, stretch.t[1], current.uv));
    return {.kind = UvArc::Kind::kFin,
            .curve = curve_,
            .plan = plan_,
            .samples = samples_,
            .start_pole = start.pole,
            .end_pole = end.pole};
  }

  Probe Seed(double t, std::optional<Vec2> hint) const {
    Probe seed;
    if (plan_) {
      seed.uv = InPlane(plan_->Position(t));
      return seed;
    }
    seed.uv = hint ? *hint : Nearest(chart_.surface(), curve_->Position(t)).uv;
    return ProbeAt(t, Side::kAny, seed);
  }

  Probe ProbeAt(double t, Side side, const Probe& near) const {
    if (plan_) {
      const CurveJet flat = plan_->Evaluate(t, 1, side);
      const Vec2 uv = InPlane(flat.p), rate = InPlane(flat.d1);
      const SurfaceJet jet = chart_.surface().Evaluate(uv, 1);
      return {{{t, uv, jet.p}, rate}, jet.Push(rate), {Norm(jet.du), Norm(jet.dv)}};
    }
    const CurveJet along = curve_->Evaluate(t, 1, side);
    SurfacePoint foot = chart_.Project(along.p, near.uv);
    if (foot.distance > std::max(kSlackFactor * precision_, 2 * near.miss)) {
      const auto better = NearestWithin(chart_.surface(), along.p, 0.5 * foot.distance);
      if (better) foot = {chart_.Near(better->uv, near.uv), better->position, better->distance};
    }
    const SurfaceJet jet = chart_.Evaluate(foot.uv, 1);
    return {{{t, foot.uv, along.p}, jet.Pull(along.d1)},
            along.d1,
            {Norm(jet.du), Norm(jet.dv)},
            foot.distance};
  }

  // Samples one smooth piece, from `current` on to `to`.
  Probe March(Probe current, double to) {
    std::vector<double> goals{to};
    for (int halvings = 0; !goals.empty();) {
      const Probe middle = ProbeAt(0.5 * (current.t + goals.back()), Side::kAny, current);
      const Probe end = ProbeAt(goals.back(), Behind(), middle);
      const bool may_halve = goals.size() < kMaxHalvings && halvings < kMaxHalvingsPerPiece;
      if (may_halve && !IsGentle(current, middle, end)) {
        goals.push_back(middle.t);
        ++halvings;
        continue;
      }
      if (BulgesLessThan(kSlightBulge, current, middle, end) && IsShort(current, end) &&
          TurnsLittle(current, end)) {
        Advance(current, end);
      } else {
        Advance(current, middle);
        Advance(middle, end);
      }
      current = end;
      goals.pop_back();
    }
    return current;
  }

  static bool BulgesLessThan(double limit, const Probe& a, const Probe& middle, const Probe& b) {
    const double bulge = Scaled(middle.uv - Lerp(a.uv, b.uv, 0.5), middle.metric);
    return bulge <= limit * Scaled(b.uv - a.uv, middle.metric) + kNoise;
  }

  static bool TurnsLittle(const Probe& a, const Probe& b) {
    return Dot(a.tangent, b.tangent) >= kMinTangentCosine * Norm(a.tangent) * Norm(b.tangent);
  }

  // A projection that passes near a pole swings round it ever faster, so steps must shorten with
  // the distance from it.
  bool IsShort(const Probe& a, const Probe& b) const {
    return std::ranges::all_of(std::array{kU, kV}, [&](int direction) {
      const double step = std::abs(b.uv[direction] - a.uv[direction]);
      const double period = chart_.periods()[direction];
      if (period > 0 && step > kMaxPeriodFraction * period) return false;
      const Interval speeds = Interval::Spanning(a.metric[direction], b.metric[direction]);
      return !may_near_pole_ || step < kLevelStep || speeds.high <= kMaxSpeedRatio * speeds.low;
    });
  }

  bool IsGentle(const Probe& a, const Probe& middle, const Probe& b) const {
    const bool is_short = IsShort(a, middle) && IsShort(middle, b);
    const double length =
        Distance(a.position, middle.position) + Distance(middle.position, b.position);
    if (length < kNoise) return is_short || !plan_;
    return is_short && TurnsLittle(a, middle) && TurnsLittle(middle, b) &&
           BulgesLessThan(kMaxBulge, a, middle, b);
  }

  // Adds `b` to the samples, after the places on the way to it where u or v turns back.
  void Advance(const Probe& a, const Probe& b) {
    const size_t first_new = samples_.size();
    for (const int direction : {kU, kV}) {
      if (const std::optional<double> t = FindBacktrack(a, b, direction)) {
        const Probe between = ProbeAt(*t, Side::kAny, a);
        AddTurn(a, between, direction);
        AddTurn(between, b, direction);
      } else {
        AddTurn(a, b, direction);
      }
    }
    std::sort(samples_.begin() + first_new, samples_.end(),
              [&](const auto& x, const auto& y) { return rising_ ? x.t < y.t : x.t > y.t; });
    samples_.push_back(b);
  }

  // Where the cubic through both probes runs against the way that the parameter goes at their ends.
  static std::optional<double> FindBacktrack(const Probe& a, const Probe& b, int direction) {
    const double step = b.t - a.t, rise = b.uv[direction] - a.uv[direction];
    const double first = a.rate[direction] * step, last = b.rate[direction] * step;
    const double bend = 3 * (first + last) - 6 * rise, lean = 6 * rise - 4 * first - 2 * last;
    const double fraction = -lean / (2 * bend);
    if (!(fraction > 0 && fraction < 1)) return std::nullopt;
    const double slope = first + 0.5 * lean * fraction;
    if (slope * (first + last) >= 0 || std::abs(slope) * a.metric[direction] < kLinearResolution) {
      return std::nullopt;
    }
    return a.t + fraction * step;
  }

  void AddTurn(const Probe& a, const Probe& b, int direction) {
    constexpr double kAccuracy = 1e-7;  // the parameter is stationary there, so this is squared
    const double first = a.rate[direction], last = b.rate[direction];
    if (first * last >= 0) return;
    const Interval bracket = Interval::Spanning(a.t, b.t);
    const double overshoot =
        0.5 * std::min(Square(first), Square(last)) / std::abs(last - first) * bracket.length();
    if (overshoot * std::max(a.metric[direction], b.metric[direction]) < kNoise) return;
    const auto rate = [&](double t) { return ProbeAt(t, Side::kAny, a).rate[direction]; };
    const double t = FindRoot(rate, bracket, rising_ ? first : last, rising_ ? last : first,
                              kAccuracy * bracket.length());
    if (t != a.t && t != b.t) samples_.push_back(ProbeAt(t, Side::kAny, a));
  }

  const Chart& chart_;
  CurvePtr curve_;
  const BCurve* plan_ = nullptr;
  double precision_;
  bool may_near_pole_;
  bool rising_ = true;
  std::vector<UvSample> samples_;
};

}  // namespace

std::vector<UvArc> TraceFin(const Chart& chart, Fin fin, std::optional<Vec2> hint) {
  const std::optional<Course> course = CourseOf(fin);
  if (!course) return {};
  const double precision = fin.edge().precision();
  const auto precision_at = [&](Vertex vertex) {
    return vertex ? std::max(vertex.precision(), precision) : precision;
  };
  const Stretch stretch{{course->Parameter(false), course->Parameter(true)},
                        {precision_at(fin.start()), precision_at(fin.end())}};
  std::vector<UvArc> arcs = Tracer(chart, course->curve, precision).Trace(stretch, hint);
  for (UvArc& arc : arcs) arc.fin = fin;
  return arcs;
}

}  // namespace qk
