#include "qdkernel/geom/intersect/seeds.h"

#include "qdkernel/geom/cell.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// Long cells are cut down to this many times the width of the narrower one.
constexpr double kMaxElongation = 4;

// Along two long cells that run together without meeting, only so many pairs of pieces are tried.
constexpr int kMaxVisitsPerPair = 400;

// Where in a cell to start: the centre, and then towards the corners.
constexpr std::array<Vec2, 5> kStarts{{{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}};

double Width(const SurfaceCell& cell) {
  const Vec3& half = cell.tight_box().half;
  return 2 * std::min(half.x, half.y);
}

class SeedSearch {
 public:
  SeedSearch(const SurfacePair& pair, const Box3& box) : pair_(pair), box_(box) {}

  bool MayMeet(const SurfaceCell& a, const SurfaceCell& b) const {
    return a.box().Overlaps(box_, kLinearResolution) && b.box().Overlaps(box_, kLinearResolution) &&
           MayComeWithin(a, b, kLinearResolution);
  }

  void Search(const SurfaceCell& a, const SurfaceCell& b) {
    PollAbort();
    visits_left_ = kMaxVisitsPerPair;
    Descend(a, b,
            std::clamp(kMaxElongation * std::min(Width(a), Width(b)), kLeastScale, kGreatestScale));
  }

  // True if it led to a point on both surfaces.
  bool TryFrom(const Meeting& start, double scale) {
    const Meeting meeting = pair_.Settle(start, scale, 0);
    const bool parallel = Norm(meeting.crossing()) < 2 * kSimpleSpread;
    if (meeting.on_both() || (parallel && meeting.gap() < scale)) seeds.push_back({meeting, scale});
    return meeting.on_both();
  }

  std::vector<Seed> seeds;

 private:
  static constexpr double kLeastScale = 100 * kLinearResolution;
  static constexpr double kGreatestScale = kSizeLimit / 100;

  // Two simple cells hold the same branches all along, so the first short pair that meets will do.
  bool Descend(const SurfaceCell& a, const SurfaceCell& b, double size) {
    if (--visits_left_ < 0 || !MayMeet(a, b)) return false;
    const double size_a = a.box().diagonal(), size_b = b.box().diagonal();
    if (std::max(size_a, size_b) <= size) return TryPair(a, b);
    // The half nearer to the middle of the box first: that is where models are.
    const SurfaceCell& larger = size_a > size_b ? a : b;
    const auto remoteness = [&](int i) {
      return larger.child(i).box().DistanceSquaredTo(box_.centre());
    };
    const int first = remoteness(1) < remoteness(0) ? 1 : 0;
    return std::ranges::any_of(std::array{first, 1 - first}, [&](int i) {
      return &larger == &a ? Descend(a.child(i), b, size) : Descend(a, b.child(i), size);
    });
  }

  bool TryPair(const SurfaceCell& a, const SurfaceCell& b) {
    const bool from_a = a.box().diagonal() <= b.box().diagonal();
    const SurfaceCell& smaller = from_a ? a : b;
    const bool may_graze = a.normals().MayBeParallelTo(b.normals());
    Meeting hints;
    hints.feet[0].uv = a.part().mid();
    hints.feet[1].uv = b.part().mid();
    bool met = false;
    for (const Vec2 start : kStarts) {
      const Vec2 uv = smaller.part().At(start.u, start.v);
      hints.feet[from_a ? 0 : 1].uv = uv;
      met |= TryFrom(pair_.Measure(smaller.surface().Position(uv), hints),
                     std::max(smaller.box().diagonal(), kLeastScale));
      if (met && !may_graze) break;
    }
    return met;
  }

  const SurfacePair& pair_;
  Box3 box_;
  int visits_left_ = 0;
};

}  // namespace

std::vector<Seed> FindSeeds(const SurfacePair& pair, const IntersectionLimits& limits) {
  SeedSearch search(pair, limits.box.value_or(Box3::Around({}, kSizeLimit)));
  const SurfaceCell a(pair[0], limits.on_a.value_or(pair[0].uv_box()));
  const SurfaceCell b(pair[1], limits.on_b.value_or(pair[1].uv_box()));
  ForEachSimplePair(
      a, b, [&](const SurfaceCell& x, const SurfaceCell& y) { return search.MayMeet(x, y); },
      [&](const SurfaceCell& x, const SurfaceCell& y) { search.Search(x, y); });
  if (limits.box) search.TryFrom(pair.Measure(limits.box->centre()), limits.box->diagonal());

  std::ranges::stable_sort(search.seeds, std::greater{}, [](const Seed& seed) {
    return seed.meeting.on_both() ? NormSquared(seed.meeting.crossing()) : -1;
  });
  return std::move(search.seeds);
}

}  // namespace qk
