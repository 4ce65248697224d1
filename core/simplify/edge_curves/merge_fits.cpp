/*
 * Joins neighbouring fits round a loop when a single line or arc suits the samples of both. Seeds
 * are taken from the longest down, and each grows by one neighbour at a time until both its sides
 * are closed. A merge fits the joined samples afresh; if it succeeds, the seed takes over the
 * samples and the new shape, and the neighbour is recorded as absorbed. A fit that has been a seed
 * or was absorbed is done and is not taken again. A poor joint fit closes one side only, but one
 * that could not be run ends the whole pass.
 */
#include "core/frame/version.h"
#include "core/math/geometry/linear.h"
#include "core/math/sorting.h"
#include "core/simplify/edge_curves/edge_curve_fits.h"

namespace qmr {
namespace {

// Lines whose directions have a smaller cosine than this do not continue each other.
constexpr double kMinLineCosine = 0.5;

enum class Merge { kDone, kDeclined, kFailed };

// One end of a growing fit.
struct Side {
  int neighbour;
  bool is_before;
  bool open = true;
};

// Whether the new arc goes against the old one at the first of its points.
bool RunsAgainst(const ArcFit& joined, const EdgeCurveFit& piece) {
  // The axis crossed with the spoke is the direction of travel at that point. Two arcs on one
  // circle with opposite axes give opposite tangents, and so a negative product.
  const auto tangent = [&](const ArcFit& arc) {
    const Vector3 foot = ProjectPointToPlane(piece.points.front(), arc.centre, arc.axis);
    return VectorCross(arc.axis, VectorUnit(foot - arc.centre));
  };
  return VectorDot(tangent(piece.arc), tangent(joined)) < 0;
}

// Each counts by its length.
FittedCircle MeanCircle(const ArcFit& a, const ArcFit& b) {
  // Lengths of 3 and 1 give shares of 0.75 and 0.25, so radii of 10 and 12 average to 10.5.
  const double total = a.length + b.length;
  const double a_share = a.length / total, b_share = b.length / total;
  // Opposite axes would cancel out in the mean, so the second is turned to agree with the first.
  const double b_sense = VectorDot(a.axis, b.axis) > 0 ? 1 : -1;
  return {a_share * a.centre + b_share * b.centre,
          VectorUnit(a_share * a.axis + b_sense * b_share * b.axis),
          a_share * a.radius + b_share * b.radius};
}

class FitMerger {
 public:
  // For versions before 27.1 the sense checks are off: directions are not compared, and
  // AlignWithBoth lets every pair through.
  FitMerger(EdgeCurveFitList& list, int version)
      : list_(list), checks_senses_(VersionAtLeast(version, Release(27, 1))) {}

  bool Run() {
    // BuildMergeOrder also fills done_, so it has to run before done_ is read. The loop evaluates
    // it once, ahead of the first seed.
    for (int seed : BuildMergeOrder()) {
      if (!done_[seed] && !GrowFromSeed(seed)) return false;
    }
    return true;
  }

 private:
  std::vector<int> BuildMergeOrder() {
    std::vector<int> order;
    std::vector<double> lengths;
    for (int i = 0; i < std::ssize(list_.fits); ++i) {
      const EdgeCurveFit& fit = list_.fits[i];
      // Without samples there would be nothing to hold a merged fit to this curve.
      done_.push_back((!fit.IsLine() && !fit.IsCircle()) || fit.points.empty());
      if (done_.back()) continue;
      order.push_back(i);
      lengths.push_back(fit.Length());
    }
    HeapSortWithIndices(lengths, order, false);
    return order;
  }

  int Beyond(int index, bool before) const {
    const int n = list_.fits.size();
    // Adding n - 1 steps back without going negative: among 5 fits, the one before 0 is (0 + 4) %
    // 5 = 4.
    return (index + (before ? n - 1 : 1)) % n;
  }

  // The open side with the longer neighbour; null when neither is open.
  Side* ChooseSide(Side& before, Side& after) const {
    // Checked afresh on each round, because one end may have just absorbed the neighbour that the
    // other was heading for. This also ends the growth once a seed has gone right round the loop.
    for (Side* side : {&before, &after}) side->open = side->open && !done_[side->neighbour];
    if (!after.open) return before.open ? &before : nullptr;
    return before.open &&
                   list_.fits[before.neighbour].Length() >= list_.fits[after.neighbour].Length()
               ? &before
               : &after;
  }

  bool GrowFromSeed(int seed) {
    // Marked before growing, so that a seed that comes round the loop cannot merge with itself.
    done_[seed] = true;
    Side before{Beyond(seed, true), true}, after{Beyond(seed, false), false};
    while (Side* side = ChooseSide(before, after)) {
      const Merge outcome =
          MergeWith(list_.fits[seed], list_.fits[side->neighbour], side->is_before);
      if (outcome == Merge::kFailed) return false;
      side->open = outcome == Merge::kDone;
      if (!side->open) continue;
      done_[side->neighbour] = true;
      list_.absorbed_into[side->neighbour] = seed;
      side->neighbour = Beyond(side->neighbour, side->is_before);
    }
    return true;
  }

  // Tries first the shape that fits the seed better.
  Merge MergeWith(EdgeCurveFit& seed, EdgeCurveFit& other, bool other_is_before) const {
    std::vector<Vector3> joined = seed.points;
    // The samples must stay in loop order, as the fits take their sense from it; a piece that
    // comes before therefore goes in front.
    joined.insert(other_is_before ? joined.begin() : joined.end(), other.points.begin(),
                  other.points.end());
    const bool lines = seed.IsLine() && other.IsLine(), arcs = seed.IsCircle() && other.IsCircle();
    // Only a shape that both pieces have is tried, so a line next to an arc is declined without
    // any fit.
    const bool line_first = !arcs || seed.arc.max_error > seed.line.max_error;

    Merge outcome = Merge::kDeclined;
    if (lines && line_first) outcome = MergeAsLine(seed, other, joined);
    if (arcs && outcome == Merge::kDeclined) outcome = MergeAsArc(seed, other, joined);
    if (lines && !line_first && outcome == Merge::kDeclined)
      outcome = MergeAsLine(seed, other, joined);
    if (outcome == Merge::kDone) {
      seed.points = std::move(joined);
      other.points.clear();
    }
    return outcome;
  }

  Merge MergeAsLine(EdgeCurveFit& seed, EdgeCurveFit& other,
                    std::span<const Vector3> joined) const {
    // A cosine of 0.5 is 60 degrees, so lines that meet at a right angle are declined before the
    // joint fit is run.
    if (checks_senses_ && VectorDot(seed.line.direction, other.line.direction) < kMinLineCosine)
      return Merge::kDeclined;
    LineFit line;
    if (!list_.simplificator->FitLine(joined, line)) return Merge::kFailed;
    const auto runs_against = [&](const EdgeCurveFit& piece) {
      return VectorDot(line.direction, piece.line.direction) < 0;
    };
    if (!line.accepted || !AlignWithBoth(runs_against(seed), runs_against(other), line.direction))
      return Merge::kDeclined;
    seed.line = line;
    // The seed's arc covers only its old samples and must not compete with the joined line later.
    // The old curve is too short to serve, so it is not reused either.
    for (EdgeCurveFit* piece : {&seed, &other})
      piece->arc.accepted = piece->reuse_curve_as_line = false;
    return Merge::kDone;
  }

  Merge MergeAsArc(EdgeCurveFit& seed, EdgeCurveFit& other, std::span<const Vector3> joined) const {
    ArcFit arc;
    // The mean of the two circles is the start, so no rough circle has to be estimated from the
    // joined samples.
    if (!list_.simplificator->FitArc(joined, MeanCircle(seed.arc, other.arc), arc))
      return Merge::kFailed;
    if (!arc.accepted || !AlignWithBoth(RunsAgainst(arc, seed), RunsAgainst(arc, other), arc.axis))
      return Merge::kDeclined;
    seed.arc = arc;
    for (EdgeCurveFit* piece : {&seed, &other})
      piece->line.accepted = piece->reuse_curve_as_circle = false;
    return Merge::kDone;
  }

  // False when one piece doubles back on the other, so that no sense suits both.
  bool AlignWithBoth(bool against_seed, bool against_other, Vector3& direction) const {
    if (!checks_senses_) return true;
    // If the new shape runs against both pieces, turning it round suits both. If it runs against
    // one only, no turn helps and the merge is declined.
    if (against_seed && against_other) direction = -direction;
    return against_seed == against_other;
  }

  EdgeCurveFitList& list_;
  const bool checks_senses_;
  std::vector<bool> done_;
};

}  // namespace

bool MergeNeighbourFits(const SurfEdgeCurveSimplifier& simplifier, EdgeCurveFitList& list) {
  return FitMerger(list, simplifier.version).Run();
}

}  // namespace qmr
