/*
 * Tabulates the length travelled along a curve against its parameter, and converts between that
 * parameter and an even one over the same range. The constructor fills two parallel tables by
 * adaptive quadrature. A conversion finds its cell in one table and integrates from the cell's
 * lower end; the inverse also needs a root search.
 */
#include "qdkernel/geom/fit/arc_length.h"

#include "qdkernel/geom/numeric/quadrature.h"
#include "qdkernel/geom/numeric/roots.h"

namespace qk {
namespace {

constexpr double kSpeedJump = 1e-3;
constexpr double kNearlyAtRest = 0.02;  // of the greatest speed
constexpr int kGaussPoints = 5;
constexpr int kMaxDepth = 8;
constexpr double kLengthAccuracy = 1e-9;
// Of a cell. The parameter found need only vary smoothly, as every parameter is on the curve.
constexpr double kInverseAccuracy = 1e-10;

// The cell of the ascending `table` that holds `value`.
size_t CellOf(const std::vector<double>& table, double value) {
  // Leaving both end entries out of the search keeps the result between 0 and size - 2, even for a
  // value at or past an end. In {0, 1, 3}, both 1 and 3 give cell 1.
  return std::upper_bound(table.begin() + 1, table.end() - 1, value) - table.begin() - 1;
}

}  // namespace

bool IsSteady(const SpeedFunction& speed, std::span<const double> probes) {
  Interval speeds = Interval::Empty();
  for (const double t : probes) {
    const double below = speed(t, t == probes.front() ? Side::kAbove : Side::kBelow);
    const double above = speed(t, t == probes.back() ? Side::kBelow : Side::kAbove);
    if (std::abs(above - below) > kSpeedJump * above) return false;
    speeds.Include(above);
  }
  return speeds.low >= kNearlyAtRest * speeds.high;
}

ArcLengthMap::ArcLengthMap(SpeedFunction speed, std::span<const double> probes)
    : speed_(std::move(speed)), parameters_{probes.front()}, lengths_{0} {
  for (size_t i = 1; i < probes.size(); ++i) {
    const Interval part{probes[i - 1], probes[i]};
    Tabulate(part, LengthOf(part), kMaxDepth);
  }
  // A total that is zero, subnormal, infinite or NaN is no use as a divisor, so the map becomes
  // one that changes nothing.
  if (!std::isnormal(lengths_.back())) speed_ = nullptr;
}

double ArcLengthMap::LengthOf(Interval part) const {
  return Integrate([&](double t) { return speed_(t, Side::kAny); }, part, kGaussPoints);
}

void ArcLengthMap::Tabulate(Interval part, double length, int depth) {
  const Interval lower{part.low, part.mid()}, upper{part.mid(), part.high};
  const double a = LengthOf(lower), b = LengthOf(upper);
  if (depth > 0 && std::abs(a + b - length) > kLengthAccuracy * (lengths_.back() + length)) {
    // The lower half must go first, since lengths_.back() is the running total that the next cell
    // adds to.
    Tabulate(lower, a, depth - 1);
    Tabulate(upper, b, depth - 1);
    return;
  }
  parameters_.push_back(part.high);
  // This adds the one-piece estimate, not a + b, so that it matches what LengthOf gives over the
  // whole cell when FromEven searches it.
  lengths_.push_back(lengths_.back() + length);
}

double ArcLengthMap::ToEven(double t) const {
  if (!speed_ || t >= parameters_.back()) return t;
  const size_t cell = CellOf(parameters_, t);
  const double length = lengths_[cell] + LengthOf({parameters_[cell], t});
  return Interval{parameters_.front(), parameters_.back()}.At(
      std::min(length / lengths_.back(), 1.0));
}

std::vector<double> ArcLengthMap::ToEven(std::span<const double> parameters) const {
  std::vector<double> even;
  for (const double t : parameters) {
    const double s = ToEven(t);
    // Where the speed vanishes, several parameters can share one even value. Dropping repeats
    // keeps the result strictly ascending, but it may be shorter than the input.
    if (even.empty() || s > even.back()) even.push_back(s);
  }
  return even;
}

double ArcLengthMap::FromEven(double s) const {
  if (!speed_ || s <= parameters_.front() || s >= parameters_.back()) return s;
  const double length =
      lengths_.back() * (s - parameters_.front()) / (parameters_.back() - parameters_.front());
  const size_t cell = CellOf(lengths_, length);
  const Interval part{parameters_[cell], parameters_[cell + 1]};
  const double left = length - lengths_[cell];
  // The last two values before the accuracy are the function at the cell's ends. Rounding can put
  // `length` just past the total, so the upper one is held at 0 or more to keep the bracket.
  return FindRoot(
      [&](double t) {
        return LengthOf({part.low, t}) - left;
      },
      part, -left, std::max(lengths_[cell + 1] - length, 0.0), kInverseAccuracy * part.length());
}

}  // namespace qk
