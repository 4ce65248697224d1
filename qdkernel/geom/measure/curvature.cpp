#include "qdkernel/geom/measure/curvature.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/numeric/minimise.h"

namespace qk {
namespace {

// What a cusp answers, and the radius beyond which a curve is straight.
constexpr double kCuspRadius = 1e-10;
constexpr double kStraightRadius = 1e9;
// The cosine between the tangents at a corner where the curve folds back.
constexpr double kFoldCosine = -0.9999;

double RadiusAt(const Curve& curve, Interval piece, double t) {
  const CurveJet jet = curve.Evaluate(t, 2, SideWithin(piece, t));
  const double speed = Norm(jet.d1), area = Norm(Cross(jet.d1, jet.d2));
  // Where a straight curve slows down, rounding error must not pass for a bend.
  const double speed_noise = 100 * Noise(jet.p) / piece.length();
  if (!(area > speed_noise * (Norm(jet.d2) + speed / piece.length()))) return kStraightRadius;
  return std::clamp(speed * Square(speed) / area, kCuspRadius, kStraightRadius);
}

bool FoldsAt(const Curve& curve, double t) {
  return Dot(curve.Tangent(t, Side::kBelow), curve.Tangent(t, Side::kAbove)) < kFoldCosine;
}

Minimum TightestInPiece(const Curve& curve, Interval piece) {
  constexpr int kSamplesPerPiece = 8;
  constexpr double kAccuracy = 1e-10;
  const std::vector<double> samples = ProbeParameters(curve, piece, kSamplesPerPiece);
  // A curve that retraces itself has no curvature to show for it.
  Vec3 before = curve.Tangent(piece.low, Side::kAbove);
  for (double t : samples) {
    const Vec3 tangent = curve.Tangent(t, SideWithin(piece, t));
    const bool inside = t > piece.low && t < piece.high;
    if (Dot(before, tangent) < kFoldCosine || (inside && FoldsAt(curve, t)))
      return {t, kCuspRadius};
    before = tangent;
  }
  return MinimiseOver([&](double t) { return RadiusAt(curve, piece, t); }, samples, kAccuracy);
}

}  // namespace

std::optional<TightestBend> FindTightestBend(const Curve& trimmed, Interval part) {
  const Curve& curve = Untrimmed(trimmed);
  if (const Circle* circle = curve.As<Circle>()) return TightestBend{part.low, circle->radius()};
  const std::vector<double> pieces = curve.Pieces(part);
  Minimum best{part.low, kStraightRadius};
  for (size_t i = 1; i < pieces.size(); ++i) {
    const double start = pieces[i - 1];
    const bool folds = i > 1 && FoldsAt(curve, start);
    const Minimum local =
        folds ? Minimum{start, kCuspRadius} : TightestInPiece(curve, {start, pieces[i]});
    if (local.value < best.value) best = local;
  }
  if (best.value >= kStraightRadius) return std::nullopt;
  return TightestBend{best.at, best.value};
}

}  // namespace qk
