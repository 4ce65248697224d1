#include "qdkernel/geom/curve.h"

#include <bit>
#include <unordered_map>

#include "qdkernel/geom/cell.h"

namespace qk {
namespace {

// A curve that would cover less than this over its whole range at its present speed may be at rest.
constexpr double kCrawl = 10 * kLinearResolution;

// The direction of travel where the first derivative may be no more than rounding error.
Vec3 LimitTangent(const Curve& curve, double t, Side side) {
  constexpr double kNegligibleStep = 1e-9;
  const Interval range = curve.interval();
  const bool from_below = side == Side::kBelow || (side == Side::kAny && t >= range.high);
  const double sign = from_below && (t > range.low || curve.periodic()) ? -1 : 1;
  const double step = kNegligibleStep * std::abs(range.length());
  const CurveJet jet = curve.Evaluate(t, 3, side);
  const double first = Norm(jet.d1), second = Norm(jet.d2) * step;
  const double third = Norm(jet.d3) * Square(step) / kNegligibleStep * 1e-3;
  const bool moves = std::max({first, second, third}) > 0;
  if (moves && first >= std::max(second, third)) return Normalised(jet.d1);
  if (moves && second >= third) return Normalised(jet.d2) * sign;
  if (Norm(jet.d3) * std::pow(range.length(), 3) > kCrawl) return Normalised(jet.d3);
  for (double fraction : {1e-4, 1e-2, 1.0}) {
    const Vec3 chord = curve.Position(range.Clamp(t + sign * fraction * range.length())) - jet.p;
    if (Norm(chord) > 100 * Noise(jet.p)) return Normalised(chord) * sign;
  }
  return {};
}

// Grows `outer` to hold the curve, splitting wherever its net sticks out of `inner`, the box of the
// curve's points seen so far.
void GrowBounds(const Curve& curve, Interval part, int depth, Box3& inner, Box3& outer) {
  constexpr double kSlack = 0.005;
  inner.Include(curve.Position(part.mid()));
  const Box3 box = curve.Enclose(part).Bounds();
  const double slack = kSlack * inner.diagonal();
  if (depth == 0 || (inner.Contains(box.min, slack) && inner.Contains(box.max, slack))) {
    outer.Include(box);
    return;
  }
  GrowBounds(curve, {part.low, part.mid()}, depth - 1, inner, outer);
  GrowBounds(curve, {part.mid(), part.high}, depth - 1, inner, outer);
}

}  // namespace

// A sample that Enclose takes: the position and the first derivative there.
struct NetSample {
  Vec3 p, d1;
};

// Those samples by the bits of their parameter, one table for each side. Over many pieces, every
// level of cells encloses each piece again, at the very same parameters; the jet is a function of
// the parameter and the side alone, so a sample kept is the one that would be taken again.
using NetSamples = std::array<std::unordered_map<uint64_t, NetSample>, 3>;

struct Curve::Derived {
  std::optional<std::vector<double>> breaks;
  std::unique_ptr<CurveCell> root_cell;
  // Only the classes that are enclosed by sampling make them.
  std::unique_ptr<NetSamples> net_samples;
};

Curve::Curve(const ParameterRange& range) : range_(range) {}
Curve::Curve(const Curve& other) : Geometry(other), range_(other.range_) {}
Curve::~Curve() = default;

Curve::Derived& Curve::derived() const {
  if (!derived_) derived_ = std::make_unique<Derived>();
  return *derived_;
}

Vec3 Curve::Tangent(double t, Side side) const {
  const Vec3 velocity = Jet(t, 1, side).d1;
  const double speed = Norm(velocity);
  return speed * interval().length() > kCrawl ? velocity / speed : LimitTangent(*this, t, side);
}

const std::vector<double>& Curve::breaks() const {
  std::optional<std::vector<double>>& breaks = derived().breaks;
  if (!breaks) breaks = FindBreaks();
  return *breaks;
}

std::vector<double> Curve::Pieces(Interval part) const {
  return PiecesBetween(breaks(), range_, part);
}

// The Bezier polygons of cubics that match the curve's positions and derivatives. The margin is
// their error at twice the step, so some sixteen times what is needed.
Net Curve::Enclose(Interval part) const {
  // Enough for the cells of a curve of a few hundred pieces; past it the samples start afresh.
  constexpr size_t kMostKeptSamples = 4096;
  const std::vector<double> pieces = Pieces(part);
  const int pairs = pieces.size() == 2 ? 2 : 1;
  std::unique_ptr<NetSamples>& samples = derived().net_samples;
  if (!samples) samples = std::make_unique<NetSamples>();
  NetSamples& kept = *samples;
  Net net;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const Interval piece{pieces[i - 1], pieces[i]};
    const double step = piece.length() / (2 * pairs);
    const auto sample = [&](int k) {
      const double t = piece.At(0.5 * k / pairs);
      const Side side = SideWithin(piece, t);
      std::unordered_map<uint64_t, NetSample>& by_bits = kept[static_cast<int>(side)];
      const uint64_t bits = std::bit_cast<uint64_t>(t);
      if (const auto found = by_bits.find(bits); found != by_bits.end()) return found->second;
      if (by_bits.size() >= kMostKeptSamples) by_bits.clear();
      const CurveJet jet = Jet(t, 1, side);
      return by_bits.emplace(bits, NetSample{jet.p, jet.d1}).first->second;
    };
    const auto add = [&](const NetSample& from, const NetSample& to) {
      net.points.insert(net.points.end(),
                        {from.p + from.d1 * (step / 3), to.p - to.d1 * (step / 3), to.p});
    };
    NetSample start = sample(0);
    net.points.push_back(start.p);
    for (int k = 0; k < pairs; ++k) {
      const NetSample middle = sample(2 * k + 1), end = sample(2 * k + 2);
      const Vec3 position = Midpoint(start.p, end.p) + (start.d1 - end.d1) * (step / 4);
      const Vec3 stride = (end.p - start.p) * 0.75 - (start.d1 + end.d1) * (step / 4);
      net.margin = std::max(net.margin,
                            Distance(position, middle.p) + Distance(stride, middle.d1 * step) / 4);
      add(start, middle);
      add(middle, end);
      start = end;
    }
  }
  return net;
}

Box3 Curve::Bounds(Interval part) const {
  constexpr int kMaxDepth = 7;
  constexpr int kSeeds = 4;
  Box3 inner, outer;
  for (int i = 0; i <= kSeeds; ++i) inner.Include(Position(part.At(1.0 * i / kSeeds)));
  GrowBounds(*this, part, kMaxDepth, inner, outer);
  return outer;
}

const CurveCell& Curve::root_cell() const {
  std::unique_ptr<CurveCell>& root_cell = derived().root_cell;
  if (!root_cell) {
    root_cell =
        std::make_unique<CurveCell>(*this, Interval::Spanning(interval().low, interval().high));
  }
  return *root_cell;
}

std::optional<double> Curve::Invert(const Vec3&) const { return std::nullopt; }

std::vector<double> PiecesBetween(std::span<const double> breaks, const ParameterRange& range,
                                  Interval part) {
  constexpr int kMaxPeriods = 1000;
  // Most parts have no break inside, and are only their two ends.
  constexpr std::size_t kUsualPieces = 2;
  std::vector<double> pieces;
  pieces.reserve(kUsualPieces);
  pieces.push_back(part.low);
  // A break that cannot be told from an end must not leave a sliver beside it.
  const Interval inner = part.Grown(-std::max(SideSlack(part), kParameterResolution));
  const auto add_inner = [&](double shift) {
    auto next = std::upper_bound(breaks.begin(), breaks.end(), inner.low - shift);
    for (; next != breaks.end() && *next + shift < inner.high; ++next) {
      pieces.push_back(*next + shift);
    }
  };
  const Interval base = range.interval;
  if (!range.periodic || (base.Contains(part.low) && base.Contains(part.high))) {
    add_inner(0);
  } else {
    const double first = std::floor((part.low - base.low) / range.period());
    for (int i = 0; i < kMaxPeriods; ++i) {
      const double shift = (first + i) * range.period();
      if (base.low + shift >= inner.high) break;
      if (base.low + shift > inner.low) pieces.push_back(base.low + shift);
      add_inner(shift);
    }
  }
  pieces.push_back(part.high);
  return pieces;
}

}  // namespace qk
