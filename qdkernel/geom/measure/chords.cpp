/*
 * Turns curves into the end points of chords, and curves and surfaces into probe parameters.
 * SampleChords cuts a curve at its corners and gives each stretch to a ChordLayer, which appends
 * to the shared list of samples. Every stretch begins at the last sample laid, so the list must
 * hold the starting point first. Circles and straight pieces get equal steps, and other curves get
 * chords spread by the need measured between probes, then halved where they still miss a limit.
 */
#include "qdkernel/geom/measure/chords.h"

#include <utility>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

constexpr double kMostChords = 1e6;
// A smaller jump of the tangent is no corner that needs a point of its own.
constexpr double kLeastCorner = 1e-4;

// Leaves out the low end, which is already in the list, so that neighbouring pieces share a
// parameter without repeating it. Four steps over 0 to 1 append 0.25, 0.5, 0.75 and 1.
void AppendSteps(Interval piece, int steps, std::vector<double>& parameters) {
  for (int i = 1; i <= steps; ++i) parameters.push_back(piece.At(1.0 * i / steps));
}

// How many chords an arc of this length and turning needs; a fraction if it can share one.
double ChordsNeeded(double length, double turning, const ChordLimits& limits) {
  // An arc rises above its chord by about length * turning / 8, and n chords divide both factors
  // by n, hence the root. A length of 2, a turning of 1 and a height of 0.01 need sqrt(25) = 5
  // chords. An infinite limit adds no need, but the angle is capped at a quarter turn, so a full
  // circle needs at least four.
  return std::max({length / limits.length, turning / std::min(limits.angle, kHalfPi),
                   std::sqrt(length * turning / (8 * limits.height))});
}

// The check comes before the cast, since a huge value would not fit an int. The rounding allowance
// keeps a need of 4.0000000001 at 4 chords, and a need of zero still gives one.
int WholeChords(double needed) {
  constexpr double kRounding = 1e-9;
  Require(needed <= kMostChords, QK_ERROR_too_small);
  return std::max(1, static_cast<int>(std::ceil(needed - kRounding)));
}

// Lays chords along one stretch between corners.
class ChordLayer {
 public:
  ChordLayer(const Curve& curve, const ChordLimits& limits, std::vector<CurveSample>& samples)
      : curve_(curve), limits_(limits), samples_(samples) {}

  void LayEvenly(Interval stretch, double length, double turning) {
    const int count = WholeChords(ChordsNeeded(length, turning, limits_));
    for (int i = 1; i <= count; ++i) samples_.push_back(Sample(stretch.At(1.0 * i / count)));
  }

  // Shares the need for chords, measured between probes, equally among them.
  void Lay(Interval stretch) {
    constexpr int kProbesPerPiece = 4, kLeastProbes = 32;
    constexpr double kSafety = 1.05;
    const int pieces = static_cast<int>(SimplePieces(curve_, stretch).size()) - 1;
    // A single piece gets 32 probes, four pieces get 8 each, and from eight pieces on each gets 4.
    const std::vector<double> probes =
        ProbeParameters(curve_, stretch, std::max(kProbesPerPiece, kLeastProbes / pieces));
    std::vector<double> needed{0};
    // Taken from above because the stretch may begin at a corner, whose turning belongs to no
    // chord.
    CurveJet before = curve_.Evaluate(stretch.low, 1, Side::kAbove);
    for (size_t i = 1; i < probes.size(); ++i) {
      const CurveJet here = curve_.Evaluate(probes[i], 1, SideWithin(stretch, probes[i]));
      needed.push_back(needed.back() + ChordsNeeded(Distance(before.p, here.p),
                                                    AngleBetween(before.d1, here.d1), limits_));
      before = here;
    }
    const int count = WholeChords(needed.back() * kSafety);
    size_t probe = 1;
    for (int i = 1; i < count; ++i) {
      // Finds the gap between probes in which the running total reaches this share, and
      // interpolates there. Totals of 0, 1 and 4 ask for 4 * 1.05 = 4.2, so 5 chords, and the
      // second ends at 1.6, which is 0.2 of the way through the second gap. The total before the
      // gap is below the share, so the divisor is positive.
      const double share = needed.back() * i / count;
      while (needed[probe] < share) ++probe;
      const double fraction = (share - needed[probe - 1]) / (needed[probe] - needed[probe - 1]);
      Reach(Sample(std::lerp(probes[probe - 1], probes[probe], fraction)), kMostHalvings);
    }
    Reach(Sample(stretch.high), kMostHalvings);
  }

 private:
  static constexpr int kMostHalvings = 10;

  CurveSample Sample(double t) const { return {t, curve_.Position(t)}; }

  bool Fits(const CurveSample& from, const CurveSample& to) const {
    const double length = Distance(from.position, to.position);
    if (length > limits_.length) return false;
    for (double fraction : {0.25, 0.5, 0.75}) {
      if (limits_.height == kInfinity) break;
      const Vec3 position = curve_.Position(std::lerp(from.t, to.t, fraction));
      if (DistanceToSegment(from.position, to.position, position) > limits_.height) return false;
    }
    // Both tangents are taken from inside the chord, so that a corner at either end does not count
    // as turning.
    if (limits_.angle >= kPi || length < kLinearResolution) return true;
    return AngleBetween(curve_.Tangent(from.t, Side::kAbove), curve_.Tangent(to.t, Side::kBelow)) <=
           limits_.angle;
  }

  // Both calls measure from the last sample laid, so the nearer half must be laid first. An end
  // that is not beyond that sample is dropped, which keeps the samples ascending, and at zero
  // halvings the end is taken as it is.
  void Reach(const CurveSample& to, int halvings) {
    if (to.t <= samples_.back().t) return;
    if (halvings == 0 || Fits(samples_.back(), to)) return samples_.push_back(to);
    Reach(Sample((samples_.back().t + to.t) / 2), halvings - 1);
    Reach(to, halvings - 1);
  }

  const Curve& curve_;
  const ChordLimits& limits_;
  std::vector<CurveSample>& samples_;
};

// How far the partial along `direction` turns over `piece`, on the worst of a few lines.
double TurningOver(const Surface& surface, int direction, Interval piece, Interval across) {
  constexpr int kSteps = 4;
  double worst = 0;
  for (double line : {0.1, 0.5, 0.9}) {
    const auto partial = [&](int i) {
      // Samples at 0.1, 0.3, 0.5, 0.7 and 0.9 of the piece stay off its ends, where a partial may
      // vanish, as at a pole.
      const Vec2 uv = UvWith(direction, piece.At((i + 0.5) / (kSteps + 1)), across.At(line));
      return surface.Evaluate(uv, 1).d(direction);
    };
    double turning = 0;
    Vec3 before = partial(0);
    for (int i = 1; i <= kSteps; ++i) {
      const Vec3 here = partial(i);
      turning += AngleBetween(before, here);
      before = here;
    }
    // The five samples span only four fifths of the piece, so the sum is scaled by 5/4.
    worst = std::max(worst, turning * (kSteps + 1) / kSteps);
  }
  return worst;
}

}  // namespace

std::vector<CurveSample> SampleChords(const Curve& trimmed, Interval part,
                                      const ChordLimits& limits) {
  const Curve& curve = Untrimmed(trimmed);
  std::vector<CurveSample> samples{{part.low, curve.Position(part.low)}};
  ChordLayer layer(curve, limits, samples);
  if (const Circle* circle = curve.As<Circle>()) {
    // The parameter of a circle is its angle, so the part's length is also its turning.
    layer.LayEvenly(part, circle->radius() * part.length(), part.length());
    return samples;
  }
  const std::vector<double> pieces = curve.Pieces(part);
  const bool straight_pieces = curve.kind() == Line::kKind || curve.kind() == QK_CLASS_pline;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const double t = pieces[i];
    // A break without a corner lays nothing and leaves the last sample where it was, so the next
    // stretch covers both pieces. The last piece always lays.
    const Interval stretch{samples.back().t, t};
    if (straight_pieces) {
      layer.LayEvenly(stretch, stretch.length(), 0);
    } else if (i + 1 == pieces.size() ||
               AngleBetween(curve.Tangent(t, Side::kBelow), curve.Tangent(t, Side::kAbove)) >
                   kLeastCorner) {
      layer.Lay(stretch);
    }
  }
  // Where nothing was laid beyond the start, its sample is repeated so that the result still holds
  // both ends of a chord.
  if (samples.size() == 1) samples.push_back(samples.front());
  return samples;
}

std::vector<double> ProbeParameters(const Curve& curve, Interval part, int per_piece) {
  return ProbeParameters(curve, part, per_piece, 0);
}

std::vector<double> ProbeParameters(const Curve& curve, Interval part, int per_piece, int least) {
  const std::vector<double> pieces = SimplePieces(curve, part);
  const std::size_t count = 1 + per_piece * (pieces.size() - 1);
  // Two pieces of 4 steps give 9 parameters. If `least` is 10, each piece gets 10 steps instead,
  // 21 parameters in all.
  const int steps = std::cmp_less(count, least) ? least : per_piece;
  std::vector<double> parameters;
  parameters.reserve(1 + steps * (pieces.size() - 1));
  parameters.push_back(part.low);
  for (size_t i = 1; i < pieces.size(); ++i) {
    AppendSteps({pieces[i - 1], pieces[i]}, steps, parameters);
  }
  return parameters;
}

std::vector<double> ProbeParameters(const Surface& surface, int direction, const UvBox& part,
                                    int per_piece) {
  const std::vector<double> pieces = surface.Pieces(direction, part[direction]);
  std::vector<double> parameters{part[direction].low};
  for (size_t i = 1; i < pieces.size(); ++i) {
    const Interval piece{pieces[i - 1], pieces[i]};
    const double turning = TurningOver(surface, direction, piece, part[1 - direction]);
    // A piece that turns by five times kSimpleSpread is split into 1 + 2 = 3 parts, each with
    // `per_piece` steps.
    const int gentle_pieces = 1 + static_cast<int>(turning / (2 * kSimpleSpread));
    AppendSteps(piece, gentle_pieces * per_piece, parameters);
  }
  return parameters;
}

}  // namespace qk
