#include "qdkernel/query/domain/face_domain.h"

#include <algorithm>

#include "qdkernel/query/domain/outline.h"
#include "qdkernel/store/derived.h"
#include "qk/errors.h"

namespace qk {
namespace {

// A segment stays well within this fraction of its length from its chord.
constexpr double kSegmentReach = 0.2;

// Fractions of a face that are spread over it, yet miss its lines of symmetry.
double SpreadFraction(int index, int count) {
  constexpr double kOffCentre = 0.4854101966249685;
  return (index + kOffCentre) / count;
}

SurfacePtr ChartedSurfaceOf(Face face) {
  const Surface& surface = SurfaceOf(face);
  Require(surface.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, face.tag());
  return Share(surface);
}

// An edge along a side or a crease of the surface is only within the resolution of it, yet the face
// must be seen to end exactly there.
Interval SnapToBreaks(const Chart& chart, const UvBox& box, int direction) {
  constexpr double kLargestSnap = 0.01;  // of the box
  Interval span = box[direction];
  const ParameterRange& range = chart.surface().range(direction);
  double speed = 0;
  for (const double fraction : {0.0, 0.5, 1.0}) {
    const Vec2 uv = UvWith(direction, span.mid(), box[1 - direction].At(fraction));
    speed = std::max(speed, Norm(chart.Evaluate(uv, 1).d(direction)));
  }
  const double reach = std::min(kLinearResolution / speed, kLargestSnap * span.length());
  for (double* end : {&span.low, &span.high}) {
    const std::vector<double> pieces = chart.Pieces(direction, {*end - reach, *end + reach});
    if (pieces.size() > 2) *end = pieces[1];
    for (const double limit : {range.interval.low, range.interval.high}) {
      if (std::abs(*end - limit) <= reach) *end = limit;
    }
  }
  if (!range.closed()) return {range.interval.Clamp(span.low), range.interval.Clamp(span.high)};
  if (std::abs(span.length() - range.interval.length()) <= 2 * reach) {
    span.high = span.low + range.interval.length();
  }
  return span;
}

// How an arc passes the line on which parameter `direction` is `value`: 1 rising, -1 falling.
int Passage(const UvSample& from, const UvSample& to, int direction, double value) {
  return (to.uv[direction] > value) - (from.uv[direction] > value);
}

int ChordPassageBelow(const UvSample& from, const UvSample& to, Vec2 uv) {
  const int passage = Passage(from, to, kU, uv.u);
  return passage * Cross(to.uv - from.uv, uv - from.uv) > 0 ? passage : 0;
}

// So many halvings at most are kept for a face, which bounds what it holds.
constexpr std::size_t kMostHalvings = 1 << 15;
// The middles of a segment's first halvings are shared by every place near it, but a deeper one
// serves only the places that come about as close, and a place on the boundary, such as a vertex
// of a neighbour, halves it down to the resolution. So only so many levels of a segment's halvings
// are kept, the deeper ones are found again by whoever needs them, and a face holds a few middles
// for each segment rather than a path down to each place that came near.
constexpr int kKeptLevels = 3;

// Halves the part of a segment until the place is clear of it, so that its chord can stand for it.
// The middles are kept in `kept` from the halving with index `halving`, if any, at `level` of the
// segment's halvings, while there is room and the level is kept; past that, those found serve only
// the place that finds them.
template <class Halving>
int PassagesBelow(const Chart& chart, const UvArc& arc, int segment, const UvSample& from,
                  const UvSample& to, const UvSample& place, std::vector<Halving>& kept,
                  int halving, int level) {
  constexpr double kShortest = 0.1 * kLinearResolution;
  const double length = Distance(from.position, to.position), middle_t = 0.5 * (from.t + to.t);
  if (length < kShortest || middle_t == from.t || middle_t == to.t ||
      !(DistanceToSegment(from.position, to.position, place.position) < kSegmentReach * length)) {
    return ChordPassageBelow(from, to, place.uv);
  }
  if (halving >= 0 && kept[halving].halves == Halving::kUnfound) {
    if (kept.size() + 2 > kMostHalvings) {
      halving = -1;
    } else {
      const UvSample found = arc.At(chart, segment, middle_t);
      const bool keeps_halves = level + 1 < kKeptLevels;
      kept[halving] = {found, keeps_halves ? static_cast<int>(kept.size()) : Halving::kUnkept};
      if (keeps_halves) kept.resize(kept.size() + 2);
    }
  }
  const UvSample middle = halving >= 0 ? kept[halving].middle : arc.At(chart, segment, middle_t);
  const int lower =
      halving >= 0 && kept[halving].halves != Halving::kUnkept ? kept[halving].halves : -1;
  return PassagesBelow(chart, arc, segment, from, middle, place, kept, lower, level + 1) +
         PassagesBelow(chart, arc, segment, middle, to, place, kept, lower < 0 ? -1 : lower + 1,
                       level + 1);
}

// The space in which the chords of an arc cannot stand for it.
Box3 ReachOf(const UvArc& arc) {
  Box3 reach;
  for (int i = 0; arc.curve && i < arc.segment_count(); ++i) {
    const Vec3 &from = arc.samples[i].position, &to = arc.samples[i + 1].position;
    const double margin = kSegmentReach * Distance(from, to);
    reach.Include(Box3::Around(from, margin));
    reach.Include(Box3::Around(to, margin));
  }
  return reach;
}

}  // namespace

FaceDomain::FaceDomain(Face face)
    : FaceDomain(ChartedSurfaceOf(face), face.sense(), face.loops()) {}

FaceDomain::FaceDomain(SurfacePtr surface, bool sense, std::span<const Loop> loops)
    : chart_(std::move(surface)), sense_(sense) {
  std::vector<UvLoop> traced;
  for (const Loop loop : loops) traced.push_back(TraceLoop(chart_, loop, sense));
  LayOut(std::move(traced));
}

FaceDomain::FaceDomain(Face face, const FaceDomain& before, Edge changed)
    : chart_(ChartedSurfaceOf(face)), sense_(face.sense()) {
  const bool same_chart = &before.surface() == &surface() && before.sense_ == sense_;
  std::vector<UvLoop> traced;
  for (const Loop loop : face.loops()) {
    const auto passes_edge = [&](Fin fin) { return fin.edge() == changed; };
    const auto earlier = std::ranges::find(before.traced_, loop, &UvLoop::loop);
    if (same_chart && earlier != before.traced_.end() &&
        std::ranges::none_of(loop.fins(), passes_edge)) {
      traced.push_back(*earlier);
      continue;
    }
    // Laying out moves a loop's arcs, but not the paths of its fins.
    const auto laid_out = std::ranges::find(before.loops_, loop, &UvLoop::loop);
    if (same_chart && laid_out != before.loops_.end()) {
      traced.push_back(TraceLoop(chart_, loop, sense_, *laid_out, changed));
    } else {
      traced.push_back(TraceLoop(chart_, loop, sense_));
    }
  }
  LayOut(std::move(traced));
}

void FaceDomain::LayOut(std::vector<UvLoop> traced) {
  UvBox of_loops;
  // A loop can be traced again alone only beside others.
  if (traced.size() > 1) traced_ = traced;
  loops_ = std::move(traced);
  Outline outline = qk::LayOut(chart_, side(), loops_);
  boundary_ = std::move(outline.boundary);
  closure_ = outline.closure;
  wraps_ = outline.wraps;
  for (const UvArc& arc : boundary_) {
    arc_boxes_.push_back(arc.Box());
    reaches_.push_back(ReachOf(arc));
    extent_.Include(arc_boxes_.back());
    if (arc.fin) of_loops.Include(arc_boxes_.back());
  }

  // What runs off to infinity is a fault, and better described by where its loops are.
  const UvBox tight = closure_ == Closure::kInfinite && !of_loops.empty() ? of_loops : extent_;
  for (const int direction : {kU, kV}) {
    box_[direction] = wraps_[direction] ? chart_.surface().range(direction).interval
                                        : SnapToBreaks(chart_, tight, direction);
  }
}

const UvLoop& FaceDomain::Find(Loop loop) const {
  const auto found = std::ranges::find(loops_, loop, &UvLoop::loop);
  Require(found != loops_.end(), QK_ERROR_internal, loop.tag());
  return *found;
}

const UvLoop* FaceDomain::outer_loop() const {
  const UvLoop* largest = nullptr;
  for (const UvLoop& loop : loops_) {
    const bool is_outer = loop.type == QK_LOOP_type_outer || loop.type == QK_LOOP_type_outer_pole;
    if (is_outer && (!largest || loop.area > largest->area)) largest = &loop;
  }
  return largest;
}

bool FaceDomain::Contains(Vec2 uv) const {
  if (Encloses(uv)) return true;
  // Rounding can put a place on the cut of a face that wraps outside both sides of that cut.
  constexpr Vec2 kOffTheCut{1e-13, 0.618e-13};  // in periods, and along no line of symmetry
  const Vec2 step{wraps_[kU] ? kOffTheCut.u * chart_.periods().u : 0,
                  wraps_[kV] ? kOffTheCut.v * chart_.periods().v : 0};
  return step != Vec2{} && Encloses(uv + step);
}

bool FaceDomain::Encloses(Vec2 uv) const {
  constexpr double kPoleInset = 1e-9;
  std::array<Interval, 2> images{};
  for (const int direction : {kU, kV}) {
    const double period = chart_.periods()[direction];
    const ParameterRange& range = surface().range(direction);
    if (period > 0) {
      images[direction] = {std::ceil((extent_[direction].low - uv[direction]) / period),
                           std::floor((extent_[direction].high - uv[direction]) / period)};
    } else if (range.interval.Contains(uv[direction])) {
      // A pole is on the outline of the chart, but may be well inside the face.
      const double inset = kPoleInset * std::min(extent_[direction].length(), 1.0);
      if (range.low == Bound::kCollapsed)
        uv[direction] = std::max(uv[direction], range.interval.low + inset);
      if (range.high == Bound::kCollapsed)
        uv[direction] = std::min(uv[direction], range.interval.high - inset);
    }
  }
  const Vec3 position = chart_.Position(uv);
  int winding = closure_ == Closure::kInverted ? 1 : 0;
  for (double i = images[kU].low; i <= images[kU].high; ++i) {
    for (double j = images[kV].low; j <= images[kV].high; ++j) {
      winding += WindingAt(uv + Vec2{i * chart_.periods().u, j * chart_.periods().v}, position);
    }
  }
  return winding > 0;
}

// Counts the arcs that pass below the place.
int FaceDomain::WindingAt(Vec2 uv, const Vec3& position) const {
  int winding = 0;
  for (size_t k = 0; k < boundary_.size(); ++k) {
    const UvArc& arc = boundary_[k];
    const bool is_near = reaches_[k].Contains(position);
    if (!is_near && (!arc_boxes_[k].u.Contains(uv.u) || uv.v < arc_boxes_[k].v.low)) continue;
    for (int i = 0; i < arc.segment_count(); ++i) {
      const UvSample &from = arc.samples[i], &to = arc.samples[i + 1];
      winding += is_near ? PassagesBelow(chart_, arc, i, from, to, {0, uv, position}, halvings_,
                                         HalvingOf(static_cast<int>(k), i), 0)
                         : ChordPassageBelow(from, to, uv);
    }
  }
  return winding * side();
}

int FaceDomain::HalvingOf(int arc, int segment) const {
  if (first_halvings_.empty()) first_halvings_.assign(boundary_.size(), -1);
  int& first = first_halvings_[arc];
  if (first < 0) {
    const std::size_t count = boundary_[arc].segment_count();
    if (halvings_.size() + count > kMostHalvings) return -1;
    first = static_cast<int>(halvings_.size());
    halvings_.resize(halvings_.size() + count);
  }
  return first + segment;
}

// The parts of the line on which parameter `direction` is `value` that the boundary encloses.
std::vector<Interval> FaceDomain::StretchesAt(int direction, double value) const {
  std::vector<std::pair<double, int>> crossings;
  for (size_t k = 0; k < boundary_.size(); ++k) {
    const UvArc& arc = boundary_[k];
    if (!arc_boxes_[k][direction].Contains(value)) continue;
    for (int i = 0; i < arc.segment_count(); ++i) {
      if (const int passage = Passage(arc.samples[i], arc.samples[i + 1], direction, value)) {
        crossings.emplace_back(arc.Crossing(chart_, i, direction, value).uv[1 - direction],
                               passage);
      }
    }
  }
  std::ranges::sort(crossings);
  const int inward =
      side() * (direction == kU ? 1 : -1) * (closure_ == Closure::kInverted ? -1 : 1);
  std::vector<Interval> stretches;
  int winding = 0;
  for (size_t i = 0; i + 1 < crossings.size(); ++i) {
    winding += inward * crossings[i].second;
    const Interval stretch{crossings[i].first, crossings[i + 1].first};
    if (winding > 0 && stretch.length() > 0) stretches.push_back(stretch);
  }
  return stretches;
}

std::optional<Vec2> FaceDomain::InteriorPoint() const {
  if (closure_ == Closure::kInverted) return std::nullopt;
  // Moves `uv` to the middle of its stretch, and gives the length of that.
  const auto centre = [&](Vec2& uv, int along) {
    for (const Interval stretch : StretchesAt(1 - along, uv[1 - along])) {
      if (!stretch.Contains(uv[along])) continue;
      uv[along] = stretch.At(SpreadFraction(0, 1));
      return stretch.length() * Norm(chart_.Evaluate(uv, 1).d(along));
    }
    return 0.0;
  };
  for (const int count : {3, 31}) {
    std::optional<Vec2> best;
    double most_room = 0;
    for (Vec2 uv : InteriorSamples(count)) {
      const double width = centre(uv, kU);
      const double room = std::min(width, centre(uv, kV));
      if (room > most_room) {
        most_room = room;
        best = uv;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

std::vector<Vec2> FaceDomain::InteriorSamples(int count) const {
  std::vector<Vec2> samples;
  for (int line = 0; line < count; ++line) {
    const double u = extent_.u.At(SpreadFraction(line, count));
    for (const Interval stretch : StretchesAt(kU, u)) {
      const int share = static_cast<int>(std::ceil(count * stretch.length() / extent_.v.length()));
      for (int i = 0; i < share; ++i) samples.push_back({u, stretch.At(SpreadFraction(i, share))});
    }
  }
  return samples;
}

namespace {

// Both ways of finding a face's domain keep it in the same place.
std::shared_ptr<const FaceDomain> KeptDomain(Face face, FunctionRef<FaceDomain()> find) {
  return Derived<FaceDomain>(face, find);
}

}  // namespace

std::shared_ptr<const FaceDomain> DomainOf(Face face) {
  return KeptDomain(face, [&] { return FaceDomain(face); });
}

std::shared_ptr<const FaceDomain> DomainOf(Face face, const FaceDomain& before, Edge changed) {
  return KeptDomain(face, [&] { return FaceDomain(face, before, changed); });
}

bool IsMeshFace(Face face) { return face.surface() && face.surface().kind() == QK_CLASS_mesh; }

const Surface& SurfaceOf(Face face) {
  Require(static_cast<bool>(face.surface()), QK_ERROR_missing_geometry, face.tag());
  return face.surface().value();
}

Vec3 FaceNormal(Face face, Vec2 uv) {
  return Chart(Share(SurfaceOf(face))).Normal(uv) * (face.sense() ? 1 : -1);
}

}  // namespace qk
