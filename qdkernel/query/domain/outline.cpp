#include "qdkernel/query/domain/outline.h"

namespace qk {
namespace {

using Closure = FaceDomain::Closure;
using Kind = UvArc::Kind;

// A face that starts this fraction of a period below the seam starts at it.
constexpr double kSeamSlack = 1e-6;

// A place in `period` that is far from all `taken`, which repeat with it; its start if there are
// none. It is off the middle of the widest gap, where a symmetric model might have something.
double FindFreePlace(std::vector<Interval> taken, Interval period) {
  constexpr double kOffCentre = 0.4472135954999579;
  if (taken.empty()) return period.low;
  for (Interval& span : taken) span = span.Shifted(period.Wrap(span.low) - span.low);
  std::ranges::sort(taken, {}, &Interval::low);
  double covered = std::ranges::max(taken, {}, &Interval::high).high - period.length();
  Interval widest{covered, taken.front().low};
  for (const Interval& span : taken) {
    if (span.low - covered > widest.length()) widest = {covered, span.low};
    covered = std::max(covered, span.high);
  }
  return period.Wrap(widest.At(kOffCentre));
}

// Cuts paths that repeat by `step` at the two ends of one repeat, and closes them there.
class Cutter {
 public:
  Cutter(const Chart& chart, int axis, Vec2 step, double start, std::vector<UvArc>& boundary)
      : chart_(chart), axis_(axis), step_(step), start_(start), boundary_(boundary) {}

  // `path` is continuous, and ends a whole number of steps from where it starts.
  void Add(std::span<const UvArc> path) {
    if (path.empty()) return;
    const size_t first = boundary_.size();
    repeat_ = RepeatOf(path.front().front().uv);
    for (const UvArc& arc : path) Add(arc);
    boundary_.back().samples.back().uv = boundary_[first].front().uv;
  }

  // Pairing the crossings in order gives the right winding whatever the loops do.
  void Close() {
    for (Border& border : borders_) {
      for (auto* list : {&border.exits, &border.entries}) {
        std::ranges::sort(*list, {}, [&](const UvSample& sample) { return sample.uv[1 - axis_]; });
      }
      for (size_t i = 0; i < std::min(border.exits.size(), border.entries.size()); ++i) {
        UvSample from = border.exits[i], to = border.entries[i];
        from.t = 0;
        to.t = 1;
        if (from.uv != to.uv) boundary_.push_back({.kind = Kind::kCut, .samples = {from, to}});
      }
    }
  }

 private:
  struct Border {
    std::vector<UvSample> exits, entries;
  };

  double Line(int index) const { return start_ + index * step_[axis_]; }
  int RepeatOf(Vec2 uv) const {
    return static_cast<int>(std::floor((uv[axis_] - start_) / step_[axis_]));
  }
  UvSample Home(UvSample sample) const {
    sample.uv -= step_ * repeat_;
    return sample;
  }
  UvSample OnBorder(const UvSample& crossing, int border) const {
    UvSample sample = Home(crossing);
    sample.uv[axis_] = Line(border);
    return sample;
  }

  void Add(const UvArc& arc) {
    const auto begin_piece = [&](const UvSample& first, const Pole* pole) {
      boundary_.push_back({arc.kind, arc.fin, arc.curve, arc.plan, {first}, pole, nullptr});
    };
    begin_piece(Home(arc.front()), arc.start_pole);
    for (int i = 0; i < arc.segment_count(); ++i) {
      const UvSample& next = arc.samples[i + 1];
      while (repeat_ != RepeatOf(next.uv)) {
        const int exit = RepeatOf(next.uv) > repeat_ ? 1 : 0;
        const double line = Interval::Spanning(arc.samples[i].uv[axis_], next.uv[axis_])
                                .Clamp(Line(repeat_ + exit));
        const UvSample crossing = arc.Crossing(chart_, i, axis_, line);
        borders_[exit].exits.push_back(OnBorder(crossing, exit));
        boundary_.back().samples.push_back(borders_[exit].exits.back());
        repeat_ += exit == 1 ? 1 : -1;
        borders_[1 - exit].entries.push_back(OnBorder(crossing, 1 - exit));
        begin_piece(borders_[1 - exit].entries.back(), nullptr);
      }
      boundary_.back().samples.push_back(Home(next));
    }
    boundary_.back().end_pole = arc.end_pole;
  }

  const Chart& chart_;
  int axis_;
  Vec2 step_;
  double start_;
  std::vector<UvArc>& boundary_;
  std::array<Border, 2> borders_;
  int repeat_ = 0;
};

// A face that goes round the surface along `axis_`, between lower and upper rails: its winding
// loops, and sides of the surface where those are missing.
class Band {
 public:
  Band(const Chart& chart, int side, std::vector<UvLoop>& loops)
      : chart_(chart), side_(side), loops_(loops) {
    const auto winding = std::ranges::find_if(loops, &UvLoop::winds);
    std::array<int, 2> turns{};
    if (winding != loops.end()) {
      turns = winding->turns;
      axis_ = turns[kU] == 0 || (std::abs(turns[kU]) > 1 && std::abs(turns[kV]) == 1) ? kV : kU;
    } else {
      axis_ = ChooseAxis();
      turns[axis_] = 1;
    }
    across_ = 1 - axis_;
    step_ = Vec2{turns[kU] * chart.periods().u, turns[kV] * chart.periods().v};
    if (turns[axis_] < 0) step_ = -step_;
    cut_ = FindCut();
  }

  Outline LayOut() {
    outline_.wraps[axis_] = true;
    outline_.wraps[across_] = step_[across_] != 0;
    std::vector<Rail> rails = FindRails();
    if (PeriodAcross() > 0) {
      CloseRoundTube(rails);
    } else {
      CloseAtSides(rails);
    }
    Cutter cutter(chart_, axis_, step_, cut_, outline_.boundary);
    for (const UvLoop& loop : loops_) cutter.Add(loop.arcs);
    for (const UvArc& rail : added_rails_) cutter.Add({&rail, 1});
    cutter.Close();
    return std::move(outline_);
  }

 private:
  struct Rail {
    UvLoop* loop;
    double level;  // its mean height
    int faces;     // 1 when the face is above it, -1 when below
  };

  double PeriodAcross() const { return chart_.periods()[across_]; }
  const ParameterRange& RangeAcross() const { return chart_.surface().range(across_); }
  // The same along a line that runs with the band.
  double HeightOf(Vec2 uv) const { return uv[across_] - uv[axis_] * step_[across_] / step_[axis_]; }
  // 1 when the face is above a rail that runs the way of the step.
  int Upwards() const { return axis_ == kU ? side_ : -side_; }

  // Without winding loops the band may run either way that the surface closes. Its rails should
  // miss the holes.
  int ChooseAxis() const {
    if (chart_.periods().u == 0) return kV;
    if (chart_.periods().v == 0) return kU;
    const double rail = FindFreePlace(SpansOfLoops(kV), chart_.surface().range(kV).interval);
    const bool blocked = std::ranges::any_of(SpansOfLoops(kV), [&](Interval span) {
      return span.Contains(NearestImage(rail, span.mid(), chart_.periods().v));
    });
    return blocked ? kV : kU;
  }

  std::vector<Interval> SpansOfLoops(int direction) const {
    std::vector<Interval> spans;
    for (const UvLoop& loop : loops_) {
      if (!loop.arcs.empty()) spans.push_back(loop.Box()[direction]);
    }
    return spans;
  }

  std::vector<Rail> FindRails() const {
    std::vector<Rail> rails;
    for (UvLoop& loop : loops_) {
      if (loop.turns[axis_] == 0) continue;
      const double run = loop.turns[axis_] * chart_.periods()[axis_];
      const auto height = [&](Vec2 uv) { return HeightOf(uv); };
      // Two rails may be a sliver apart, so only level ones are left to their chords.
      const Estimate rough = SweepByChords(loop.arcs, axis_, height);
      const double sweep = rough.error < kParameterResolution
                               ? rough.value
                               : Sweep(chart_, loop.arcs, axis_, height);
      rails.push_back({&loop, sweep / run, run > 0 ? Upwards() : -Upwards()});
    }
    return rails;
  }

  void AddRail(Kind kind, double level, int faces) {
    const double start = cut_ + 0.5 * step_[axis_];
    Vec2 from = UvWith(axis_, start, level + start * step_[across_] / step_[axis_]);
    Vec2 to = from + step_;
    if (faces != Upwards()) std::swap(from, to);
    added_rails_.push_back(UvArc::Straight(kind, chart_, from, to));
  }

  Bound SideFacing(int faces) const { return faces > 0 ? RangeAcross().low : RangeAcross().high; }

  void AddSide(int faces) {
    const Bound bound = SideFacing(faces);
    AddRail(bound == Bound::kCollapsed ? Kind::kPole : Kind::kSide,
            RangeAcross().interval.At(faces > 0 ? 0 : 1), faces);
    if (bound == Bound::kCollapsed) return;
    outline_.closure = std::max(outline_.closure,
                                bound == Bound::kUnbounded ? Closure::kInfinite : Closure::kSides);
  }

  void CloseAtSides(const std::vector<Rail>& rails) {
    int excess = 0;
    double width = 0;
    for (const Rail& rail : rails) {
      excess += rail.faces;
      width -= rail.faces * rail.level;
    }
    if (rails.size() == 1) TypeLoneRail(rails.front());
    for (int i = 0; i < std::abs(excess); ++i) AddSide(excess > 0 ? -1 : 1);
    if (excess != 0 || (!rails.empty() && width >= 0)) return;
    if (rails.empty() ||
        (SideFacing(1) == Bound::kCollapsed && SideFacing(-1) == Bound::kCollapsed)) {
      AddSide(1);
      AddSide(-1);
    } else {
      outline_.closure = Closure::kInverted;
    }
  }

  void TypeLoneRail(const Rail& rail) const {
    const bool has_outer = std::ranges::count(loops_, QK_LOOP_type_outer, &UvLoop::type) > 0;
    if (has_outer && SideFacing(rail.faces) == Bound::kCollapsed) {
      rail.loop->type = QK_LOOP_type_inner_pole;
    } else if (SideFacing(-rail.faces) == Bound::kCollapsed) {
      rail.loop->type = QK_LOOP_type_outer_pole;
    }
  }

  // The surface closes across the band too, so everything is stacked within one period of a rail.
  void CloseRoundTube(std::vector<Rail>& rails) {
    const double period = PeriodAcross();
    const auto lower = std::ranges::find(rails, 1, &Rail::faces);
    const double floor = rails.empty()
                             ? FindFreePlace(SpansOfLoops(across_), RangeAcross().interval)
                         : lower == rails.end() ? rails.front().level - period
                                                : lower->level;
    const double lift =
        -period * std::floor((floor - RangeAcross().interval.low) / period + kSeamSlack);
    // An upper rail level with the lower one is the same edge, seen from its other side.
    const auto stack = [&](UvLoop& loop, double level, double margin) {
      const double shift = -period * std::floor((level - floor - margin) / period);
      loop.Shift(UvWith(across_, shift + lift, 0));
    };
    int excess = 0;
    for (const Rail& rail : rails) {
      const bool is_doubled = std::ranges::all_of(rail.loop->arcs, [&](const UvArc& arc) {
        return !arc.fin || (arc.fin.mate() != arc.fin && arc.fin.mate().face() == arc.fin.face());
      });
      const double slack = period * (is_doubled ? kDoubledRailSlack : kParameterResolution);
      stack(*rail.loop, rail.level, -rail.faces * slack);
      excess += rail.faces;
    }
    for (UvLoop& loop : loops_) {
      if (!loop.arcs.empty() && loop.turns[axis_] == 0) stack(loop, HeightOf(loop.Box().mid()), 0);
    }

    for (int i = 0; i < (rails.empty() ? 1 : -excess); ++i) AddRail(Kind::kCut, floor + lift, 1);
    for (int i = 0; i < (rails.empty() ? 1 : excess); ++i) {
      AddRail(Kind::kCut, floor + lift + period, -1);
    }
    if (rails.empty()) outline_.wraps[across_] = true;
    if (excess != 0) outline_.closure = Closure::kSides;
  }

  double FindCut() const {
    std::vector<Interval> taken;
    for (const UvLoop& loop : loops_) {
      for (const UvArc& arc : loop.arcs) {
        for (const UvSample& sample : arc.samples) {
          taken.push_back({sample.uv[axis_], sample.uv[axis_]});
        }
      }
    }
    return FindFreePlace(std::move(taken), chart_.surface().range(axis_).interval);
  }

  static constexpr double kDoubledRailSlack = 1e-3;

  const Chart& chart_;
  int side_;
  std::vector<UvLoop>& loops_;
  int axis_, across_;
  Vec2 step_;  // from one repeat of the band to the next; it rises along the axis
  double cut_;
  std::vector<UvArc> added_rails_;
  Outline outline_;
};

bool IsClosedSurface(const Surface& surface) {
  const auto is_shut = [](Bound bound) {
    return bound == Bound::kJoined || bound == Bound::kCollapsed;
  };
  return std::ranges::all_of(std::array{kU, kV}, [&](int direction) {
    return is_shut(surface.range(direction).low) && is_shut(surface.range(direction).high);
  });
}

// Puts the largest loop in the base period, and the others beside it.
void Gather(const Chart& chart, std::vector<UvLoop>& loops) {
  if (chart.periods() == Vec2{}) return;
  const auto largest = std::ranges::max_element(
      loops, {}, [](const UvLoop& loop) { return loop.arcs.empty() ? -1 : std::abs(loop.area); });
  const UvBox box = largest->Box();
  const Vec2 corner = Vec2{box.u.low, box.v.low} + chart.periods() * kSeamSlack;
  const Vec2 centre = box.mid() + chart.Wrap(corner) - corner;
  for (UvLoop& loop : loops) {
    if (!loop.arcs.empty()) loop.Shift(chart.Near(loop.Box().mid(), centre) - loop.Box().mid());
  }
}

void AddSidesOfSurface(const Chart& chart, int side, Outline& outline) {
  const Surface& surface = chart.surface();
  const UvBox box = surface.uv_box();
  const std::array corners{box.At(0, 0), box.At(1, 0), box.At(1, 1), box.At(0, 1), box.At(0, 0)};
  const std::array bounds{surface.range(kV).low, surface.range(kU).high, surface.range(kV).high,
                          surface.range(kU).low};
  for (size_t i = 0; i < bounds.size(); ++i) {
    const Kind kind = bounds[i] == Bound::kCollapsed ? Kind::kPole : Kind::kSide;
    outline.boundary.push_back(side > 0 ? UvArc::Straight(kind, chart, corners[i], corners[i + 1])
                                        : UvArc::Straight(kind, chart, corners[i + 1], corners[i]));
  }
  outline.closure =
      std::ranges::count(bounds, Bound::kUnbounded) > 0 ? Closure::kInfinite : Closure::kSides;
}

// A loop without width is a sliver if it is all there is, and a slit beside any other loop.
void TypeSlits(std::vector<UvLoop>& loops) {
  const auto bounds_area = [](const UvLoop& loop) {
    return loop.winds() || (loop.type == QK_LOOP_type_outer && loop.area > 0);
  };
  if (std::ranges::none_of(loops, bounds_area)) return;
  for (UvLoop& loop : loops) {
    if (loop.type == QK_LOOP_type_outer && loop.area == 0) loop.type = QK_LOOP_type_inner;
  }
}

}  // namespace

Outline LayOut(const Chart& chart, int side, std::vector<UvLoop>& loops) {
  TypeSlits(loops);
  const auto has = [&](int type) { return std::ranges::count(loops, type, &UvLoop::type) > 0; };
  const bool inverted =
      !has(QK_LOOP_type_outer) && has(QK_LOOP_type_inner) && !IsClosedSurface(chart.surface());
  const bool enclosed = has(QK_LOOP_type_outer) || inverted;
  if (has(QK_LOOP_type_winding) || (!enclosed && chart.periods() != Vec2{})) {
    return Band(chart, side, loops).LayOut();
  }

  Outline outline{.closure = inverted ? Closure::kInverted : Closure::kLoops};
  if (enclosed) {
    Gather(chart, loops);
  } else {
    AddSidesOfSurface(chart, side, outline);
  }
  for (const UvLoop& loop : loops) {
    outline.boundary.insert(outline.boundary.end(), loop.arcs.begin(), loop.arcs.end());
  }
  return outline;
}

}  // namespace qk
