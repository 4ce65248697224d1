/*
 * Evaluates a path over a surface's chart between its stored samples. Arcs without a curve are
 * interpolated linearly; the others take their point from the curve or its 2-D plan. The chord
 * between two samples still matters there, as the guess that keeps the result beside the stored
 * samples.
 */
#include "qdkernel/query/domain/uv_arc.h"

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/numeric/roots.h"

namespace qk {

UvArc UvArc::Straight(Kind kind, const Chart& chart, Vec2 from, Vec2 to) {
  return {.kind = kind, .samples = {{0, from, chart.Position(from)}, {1, to, chart.Position(to)}}};
}

UvBox UvArc::Box() const {
  UvBox box;
  for (const UvSample& sample : samples) box.Include(sample.uv);
  return box;
}

UvJet UvArc::At(const Chart& chart, int segment, double t) const {
  const UvSample &a = samples[segment], &b = samples[segment + 1];
  // Equal parameters would divide by zero below, so the first sample stands, with a zero rate.
  if (a.t == b.t) return {a, {}};
  const Vec2 guess = Lerp(a.uv, b.uv, (t - a.t) / (b.t - a.t));
  const Vec2 slope = (b.uv - a.uv) / (b.t - a.t);
  if (!curve) return {{t, guess, chart.Position(guess)}, slope};
  if (plan) {
    const CurveJet jet = plan->Evaluate(t, 1);
    const Vec2 uv = InPlane(jet.p);
    return {{t, chart.Near(uv, guess), chart.surface().Position(uv)}, InPlane(jet.d1)};
  }
  const CurveJet jet = curve->Evaluate(t, 1);
  // Right beside a pole a projection says nothing about the way round it.
  if ((start_pole && segment == 0) || (end_pole && segment == segment_count() - 1)) {
    return {{t, guess, jet.p}, slope};
  }
  const Vec2 uv = chart.Project(jet.p, guess).uv;
  return {{t, uv, jet.p}, chart.Evaluate(uv, 1).Pull(jet.d1)};
}

int UvArc::SegmentAt(double t) const {
  const bool rising = front().t <= back().t;
  // Leaving out both end samples keeps the result a valid segment even for t beyond the arc. With
  // t at 0, 1, 2, a search for 1 gives segment 0 and for 5 gives segment 1.
  const auto end = std::partition_point(samples.begin() + 1, samples.end() - 1,
                                        [&](const auto& s) { return rising ? s.t < t : s.t > t; });
  return static_cast<int>(end - samples.begin()) - 1;
}

UvSample UvArc::Crossing(const Chart& chart, int segment, int direction, double value) const {
  constexpr double kAccuracy = 1e-12;
  const UvSample *low = &samples[segment], *high = &samples[segment + 1];
  if (high->t < low->t) std::swap(low, high);
  const auto excess = [&](double t) { return At(chart, segment, t).uv[direction] - value; };
  const double t = FindRoot(excess, {low->t, high->t}, low->uv[direction] - value,
                            high->uv[direction] - value, kAccuracy * (high->t - low->t));
  UvSample crossing = t == low->t ? *low : t == high->t ? *high : At(chart, segment, t);
  // The root is approximate, so the coordinate is set to exactly the value asked for.
  crossing.uv[direction] = value;
  return crossing;
}

// Later calls to At follow the shift, because their guess comes from the moved samples.
void UvArc::Shift(Vec2 by) {
  for (UvSample& sample : samples) sample.uv += by;
}

}  // namespace qk
