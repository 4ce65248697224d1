/*
 * Finds the stretches over which two edges' curves run beside each other, and separately how
 * sharply two faces meet at an edge. The finder samples the shorter curve, takes the nearest point
 * of the longer for each sample, and groups neighbouring samples into runs while the foot stays
 * square and does not leap. Run ends are then sharpened by bisection, slight runs dropped and the
 * widest place of each remaining one added. Pairs hold the shorter curve first until the end, when
 * they are turned round if the second edge was the shorter.
 */
#include "qdkernel/query/deviation.h"

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/numeric/minimise.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/course.h"
#include "qk/errors.h"

namespace qk {
namespace {

constexpr int kProbesPerPiece = 4;
constexpr size_t kLeastProbes = 16;
// A curve whose feet move less than this, for each unit of its own length, stands square to the
// other.
constexpr double kLeastAdvance = 0.02;
constexpr double kNoise = 0.1 * kLinearResolution;

// A first try that yields 16 parameters or fewer is thrown away and made again with 16 for each
// piece instead of 4.
std::vector<double> DenseParameters(const Curve& curve, Interval part) {
  std::vector<double> probes = ProbeParameters(curve, part, kProbesPerPiece);
  if (probes.size() > kLeastProbes) return probes;
  return ProbeParameters(curve, part, static_cast<int>(kLeastProbes));
}

// Sums the chords between neighbouring pairs, so a single pair has length 0.
double LengthOf(std::span<const FacingPair> pairs, int curve) {
  double length = 0;
  for (size_t i = 1; i < pairs.size(); ++i) {
    length += Distance(pairs[i - 1].position[curve], pairs[i].position[curve]);
  }
  return length;
}

FacingPair Swapped(const FacingPair& pair) {
  return {{pair.t[1], pair.t[0]}, {pair.position[1], pair.position[0]}, pair.distance};
}

// Drops perpendiculars from the shorter curve, which is first in each pair, onto the longer.
class OverlapFinder {
 public:
  OverlapFinder(const Course& shorter, const Course& longer, std::vector<Vertex> shared)
      : courses_{shorter, longer}, shared_(std::move(shared)) {}

  std::vector<Overlap> Find() const {
    std::vector<FacingPair> pairs;
    for (const double t : DenseParameters(*courses_[0].curve, courses_[0].interval)) {
      pairs.push_back(PairAt(t));
    }
    std::vector<Overlap> overlaps = FindRuns(pairs);
    std::erase_if(overlaps, [&](const Overlap& overlap) { return IsSlight(overlap); });
    // Between two shared vertices, whatever runs apart is part of the gap.
    if (shared_.size() == 2 && !overlaps.empty()) overlaps = {Overlap{pairs}};
    for (Overlap& overlap : overlaps) AddWidest(overlap);
    return overlaps;
  }

 private:
  FacingPair PairAt(double t) const {
    const Vec3 point = courses_[0].curve->Position(t);
    const CurvePoint foot = Nearest(*courses_[1].curve, point, courses_[1].interval);
    return {{t, foot.t}, {point, foot.position}, foot.distance};
  }

  // False where the first point lies beyond an end of the second curve.
  bool IsSquare(const FacingPair& pair) const {
    const Course& longer = courses_[1];
    // This exact comparison relies on a foot that the interval stops having the very end as its
    // parameter.
    if (pair.t[1] != longer.interval.low && pair.t[1] != longer.interval.high) return true;
    return std::abs(Dot(pair.position[0] - pair.position[1], longer.Tangent(pair.t[1]))) <= kNoise;
  }

  // The foot leaps where the longer curve closes, or nearly closes, on itself.
  bool Continues(const FacingPair& from, const FacingPair& to) const {
    // Only `to` is tested for squareness, so `from` must be square already. On a closed curve with
    // parameters 0 to 10, a foot going from 9.9 to 0.1 moves 9.8, more than 5, and so breaks the
    // run.
    return IsSquare(to) && std::abs(to.t[1] - from.t[1]) <= 0.5 * courses_[1].interval.length();
  }

  // The last pair that continues from `inside`, on the way to `outside`.
  FacingPair FindEnd(FacingPair inside, FacingPair outside) const {
    constexpr int kMaxHalvings = 50;
    // `inside` stays a pair that continues and `outside` one that does not, while the stretch
    // between them halves. The result is thus never a pair from beyond the end.
    for (int i = 0; i < kMaxHalvings && Distance(inside.position[0], outside.position[0]) > kNoise;
         ++i) {
      const FacingPair middle = PairAt(0.5 * (inside.t[0] + outside.t[0]));
      (Continues(inside, middle) ? inside : outside) = middle;
    }
    return inside;
  }

  std::vector<Overlap> FindRuns(std::span<const FacingPair> pairs) const {
    std::vector<Overlap> runs;
    const auto add_end = [&](const FacingPair& inside, const FacingPair& outside) {
      const FacingPair end = FindEnd(inside, outside);
      // When bisection has not moved from the sample, adding its result would only repeat that
      // sample.
      if (end.t[0] != inside.t[0]) runs.back().pairs.push_back(end);
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (!IsSquare(pairs[i])) continue;
      // Looks backwards, so a leap between two square samples closes one run and opens another.
      // The end found goes in before the sample itself, which keeps the pairs in order along the
      // shorter curve.
      if (i == 0 || !Continues(pairs[i], pairs[i - 1])) {
        runs.emplace_back();
        if (i > 0) add_end(pairs[i], pairs[i - 1]);
      }
      runs.back().pairs.push_back(pairs[i]);
      if (i + 1 < pairs.size() && !Continues(pairs[i], pairs[i + 1]))
        add_end(pairs[i], pairs[i + 1]);
    }
    return runs;
  }

  // Curves that end in one ball may pass each other anywhere in it.
  bool IsAtSharedVertex(const FacingPair& pair) const {
    return std::ranges::any_of(shared_, [&](Vertex vertex) {
      return IsAtVertex(vertex, pair.position[0]) && IsAtVertex(vertex, pair.position[1]);
    });
  }

  bool IsSlight(const Overlap& overlap) const {
    const double length = LengthOf(overlap.pairs, 0);
    // A run 10 long whose feet move 0.1 is dropped, since 0.1 is below 0.02 * 10. A run of one
    // pair has both lengths 0 and goes too, so those kept have at least two pairs, as AddWidest
    // needs.
    if (LengthOf(overlap.pairs, 1) <= kLeastAdvance * length) return true;
    // A run over the whole shorter curve is kept however short it is, even inside the ball of a
    // shared vertex.
    if (overlap.On(0) == courses_[0].interval) return false;
    return length < kLinearResolution ||
           std::ranges::all_of(overlap.pairs, [&](const auto& p) { return IsAtSharedVertex(p); });
  }

  // The place where the longer curve strays farthest, which perpendiculars from the shorter miss
  // when it swings out between them.
  std::optional<FacingPair> FindExcursion(const Overlap& overlap, double beyond) const {
    const Interval on_shorter = overlap.On(0);
    const Interval on_longer = shared_.size() == 2 ? courses_[1].interval : overlap.On(1);
    std::optional<FacingPair> farthest;
    for (const double t : DenseParameters(*courses_[1].curve, on_longer)) {
      const Vec3 point = courses_[1].curve->Position(t);
      const CurvePoint foot = Nearest(*courses_[0].curve, point, on_shorter);
      // The foot is on the shorter curve here, so it goes first to keep the order of curves that
      // the other pairs have.
      const FacingPair pair{{foot.t, t}, {foot.position, point}, foot.distance};
      if (pair.distance <= beyond || IsAtSharedVertex(pair)) continue;
      farthest = pair;
      // Raising the bar with each find leaves the farthest place at the end.
      beyond = pair.distance;
    }
    return farthest;
  }

  void AddWidest(Overlap& overlap) const {
    constexpr double kAccuracy = 1e-4, kExcursionFactor = 1.01;
    std::vector<FacingPair>& pairs = overlap.pairs;
    const auto insert = [&](const FacingPair& pair) {
      // The first and last pairs are left out of the search, so they remain the ends of the
      // overlap whatever is inserted.
      const auto place =
          std::lower_bound(pairs.begin() + 1, pairs.end() - 1, pair,
                           [](const auto& a, const auto& b) { return a.t[0] < b.t[0]; });
      pairs.insert(place, pair);
    };
    const size_t at = &overlap.widest() - pairs.data();
    // A copy, because inserting may move the pairs in memory.
    const FacingPair widest = pairs[at];
    if (widest.distance > kNoise) {
      const Interval bracket{pairs[at == 0 ? 0 : at - 1].t[0],
                             pairs[std::min(at + 1, pairs.size() - 1)].t[0]};
      // Minimising the negated distance finds the greatest one, between the samples on either side
      // of the widest. With a widest of 2, the peak is inserted only if it is above 2.0002.
      const Minimum peak = Minimise([&](double t) { return -PairAt(t).distance; }, bracket,
                                    {widest.t[0], -widest.distance}, kAccuracy * bracket.length());
      if (-peak.value > widest.distance * (1 + kAccuracy)) insert(PairAt(peak.at));
    }
    // Asks for the widest again, as a peak may just have been inserted. At a distance of 2 an
    // excursion must exceed 2.02 and the noise.
    const double beyond = kExcursionFactor * overlap.widest().distance + kNoise;
    if (const std::optional<FacingPair> excursion = FindExcursion(overlap, beyond))
      insert(*excursion);
  }

  // The shorter is at 0, matching the indices within each pair.
  std::array<Course, 2> courses_;
  std::vector<Vertex> shared_;
};

std::vector<Vertex> SharedVertices(Edge first, Edge second) {
  std::vector<Vertex> shared;
  for (const Vertex vertex : {first.start(), first.end()}) {
    // Without the null test, two edges that both lack a vertex would seem to share one.
    if (vertex && (vertex == second.start() || vertex == second.end())) shared.push_back(vertex);
  }
  // A closed edge with the same vertex at start and end lists it twice, yet a count of two must
  // mean two different vertices.
  SortUnique(shared);
  return shared;
}

}  // namespace

// There must be at least one pair; of equally wide ones the first is given.
const FacingPair& Overlap::widest() const {
  return *std::ranges::max_element(pairs, {}, &FacingPair::distance);
}

Interval Overlap::On(int curve) const {
  Interval covered = Interval::Empty();
  // Every pair is included, not just the ends, since the feet on the second curve may run
  // backwards.
  for (const FacingPair& pair : pairs) covered.Include(pair.t[curve]);
  return covered;
}

std::vector<Overlap> FindOverlaps(Edge first, Edge second) {
  const Course a = RequireCourse(first), b = RequireCourse(second);
  if (Length(*a.curve, a.interval) <= Length(*b.curve, b.interval)) {
    return OverlapFinder(a, b, SharedVertices(first, second)).Find();
  }
  std::vector<Overlap> overlaps = OverlapFinder(b, a, SharedVertices(first, second)).Find();
  for (Overlap& overlap : overlaps) {
    std::vector<FacingPair>& pairs = overlap.pairs;
    std::ranges::transform(pairs, pairs.begin(), Swapped);
    const size_t third = pairs.size() / 3;
    if (pairs[third].t[0] > pairs[pairs.size() - 1 - third].t[0]) std::ranges::reverse(pairs);
  }
  // The runs were found in order along the second edge, which need not be their order along the
  // first.
  std::ranges::sort(overlaps, {}, [](const Overlap& overlap) { return overlap.On(0).low; });
  return overlaps;
}

double GreatestCreaseAngle(Edge edge) {
  constexpr int kProbes = 4;
  constexpr double kInset = 1e-3;  // at a vertex a surface may have a tip, or a mesh another facet
  Require(edge.fin_count() == 2, QK_ERROR_unsuitable_entity, edge.tag());
  const Course course = RequireCourse(edge);
  const auto normal = [](Fin fin, const Vec3& point) {
    return FaceNormal(fin.face(), Nearest(SurfaceOf(fin.face()), point).uv);
  };
  const Fin left = edge.first_fin(), right = left.mate();
  const Interval part = course.interval.Grown(-kInset * course.interval.length());
  const std::vector<double> probes = ProbeParameters(*course.curve, part, kProbes);
  double greatest = 0;
  // Takes one place more than there are probes: five give the first probe, the four middles and
  // the last probe.
  for (size_t i = 0; i <= probes.size(); ++i) {
    // Between the probes, which fall on the corners of a polyline.
    const double t = 0.5 * (probes[i == 0 ? 0 : i - 1] + probes[std::min(i, probes.size() - 1)]);
    const Vec3 point = course.curve->Position(t);
    greatest = std::max(greatest, AngleBetween(normal(left, point), normal(right, point)));
  }
  return greatest;
}

}  // namespace qk
