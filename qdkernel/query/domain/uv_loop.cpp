#include "qdkernel/query/domain/uv_loop.h"

#include <bit>
#include <cstdint>

#include "qdkernel/geom/numeric/quadrature.h"

namespace qk {
namespace {

// Two arcs that reach a pole within this fraction of a turn of each other may enclose nothing
// between them, or everything.
constexpr double kDoubtfulTurn = 2e-3;
// A loop narrower than this encloses nothing.
constexpr double kNoWidth = 0.1 * kLinearResolution;

enum class PoleGuess { kByGap, kNothing, kEverything };

bool IsSeam(Fin fin) { return fin.mate() != fin && fin.mate().loop() == fin.loop(); }

std::optional<Vec2> PlaceOf(const Chart& chart, Vertex vertex, std::optional<Vec2> hint) {
  if (!vertex || !vertex.point()) return hint;
  return Nearest(chart.surface(), vertex.position()).uv;
}

// A fin without geometry goes straight from vertex to vertex.
std::vector<UvArc> TraceBareFin(const Chart& chart, Fin fin, std::optional<Vec2> hint) {
  const std::optional<Vec2> from = hint ? hint : PlaceOf(chart, fin.start(), hint);
  const std::optional<Vec2> to = PlaceOf(chart, fin.end(), from);
  if (!from) return {};
  UvArc arc = UvArc::Straight(UvArc::Kind::kGap, chart, *from, chart.Near(*to, *from));
  arc.fin = fin;
  return {arc};
}

bool SameStart(const std::optional<Vec2>& a, const std::optional<Vec2>& b) {
  const auto bits = [](Vec2 uv) {
    return std::array{std::bit_cast<std::uint64_t>(uv.u), std::bit_cast<std::uint64_t>(uv.v)};
  };
  return a.has_value() == b.has_value() && (!a || bits(*a) == bits(*b));
}

// Where each fin starts from the end of the one before. A fin of `earlier` that is not of the edge
// `changed` and starts from the same place keeps its path.
std::vector<FinTrace> TraceFins(const Chart& chart, std::vector<Fin> fins,
                                std::span<const FinTrace> earlier, Edge changed) {
  // A seam fin is told which side it is on by the fin before it, so it cannot come first.
  std::ranges::rotate(fins, std::ranges::find_if_not(fins, IsSeam));
  std::vector<FinTrace> traces;
  std::optional<Vec2> start;
  for (const Fin fin : fins) {
    const auto kept = std::ranges::find_if(earlier, [&](const FinTrace& trace) {
      return trace.fin == fin && fin.edge() != changed && SameStart(trace.start, start);
    });
    if (kept != earlier.end()) {
      traces.push_back(*kept);
    } else {
      std::vector<UvArc> arcs = TraceFin(chart, fin, start);
      if (arcs.empty()) arcs = TraceBareFin(chart, fin, start);
      traces.push_back({fin, start, std::move(arcs)});
    }
    if (!traces.back().arcs.empty()) start = traces.back().arcs.back().back().uv;
  }
  return traces;
}

// From where an arc comes to a pole, and how doubtful that is, in turns.
struct Approach {
  Vec2 uv;
  double doubt;
};

// Inside the ball of its vertex an arc may swing anywhere round the pole, so it is judged from a
// place that is far from the pole beside the ball, yet near beside the arc.
Approach ApproachOf(const Chart& chart, const UvArc& arc, bool at_end, const Pole& pole) {
  const int last = arc.segment_count();
  const auto sample = [&](int k) -> const UvSample& { return arc.samples[at_end ? last - k : k]; };
  const auto distance = [&](int k) { return Distance(sample(k).position, pole.position); };
  const Vertex vertex = at_end ? arc.fin.end() : arc.fin.start();
  const double ball =
      std::max(distance(0), vertex ? vertex.precision() : arc.fin.edge().precision());
  double size = 0;
  for (int k = 0; k <= last; ++k) size = std::max(size, distance(k));
  if (size <= ball) return {sample(0).uv, kDoubtfulTurn};

  const double wanted = std::sqrt(ball * size);
  int k = 1;
  while (k < last && distance(k) < wanted) ++k;
  const double fraction = (wanted - distance(k - 1)) / (distance(k) - distance(k - 1));
  const double t = std::lerp(sample(k - 1).t, sample(k).t, fraction);
  return {arc.At(chart, t).uv, std::max(kDoubtfulTurn, ball / wanted / kPi)};
}

// Joins traced arcs into a continuous loop.
class Linker {
 public:
  Linker(const Chart& chart, bool sense, PoleGuess guess)
      : chart_(chart), side_(sense ? 1 : -1), guess_(guess) {}

  bool guessed() const { return guessed_; }

  void Link(std::vector<UvArc> arcs, UvLoop& loop) {
    loop.arcs.clear();
    loop.arcs.reserve(2 * arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
      loop.arcs.push_back(std::move(arcs[i]));
      const bool is_last = i + 1 == arcs.size();
      const UvArc& after = is_last ? loop.arcs.front() : arcs[i + 1];
      const Pole* pole = loop.arcs.back().end_pole ? loop.arcs.back().end_pole : after.start_pole;
      const std::array<int, 2> turns = TurnsBetween(loop.arcs.back(), after, pole);
      const Vec2 shift{turns[kU] * chart_.periods().u, turns[kV] * chart_.periods().v};
      const UvSample from = loop.arcs.back().back();
      const UvSample to{1, after.front().uv + shift, after.front().position};
      if (from.uv != to.uv) {
        loop.arcs.push_back({.kind = pole ? UvArc::Kind::kPole : UvArc::Kind::kGap,
                             .samples = {{0, from.uv, from.position}, to}});
      }
      if (is_last) {
        loop.turns = turns;
      } else {
        arcs[i + 1].Shift(shift);
      }
    }
  }

 private:
  // By how many periods `after` must move to follow on.
  std::array<int, 2> TurnsBetween(const UvArc& before, const UvArc& after, const Pole* pole) {
    std::array<int, 2> turns{};
    for (const int direction : {kU, kV}) {
      const double period = chart_.periods()[direction];
      if (period == 0) continue;
      if (pole && pole->direction != direction) {
        turns[direction] = TurnsAlong(*pole, before, after);
      } else {
        const double behind = before.back().uv[direction] - after.front().uv[direction];
        turns[direction] = static_cast<int>(std::lround(behind / period));
      }
    }
    return turns;
  }

  // Along a side of the chart the face is on the inside, which settles the way round.
  int TurnsAlong(const Pole& pole, const UvArc& before, const UvArc& after) {
    const int along = 1 - pole.direction;
    const Approach in = ApproachOf(chart_, before, /*at_end=*/true, pole);
    const Approach out = ApproachOf(chart_, after, /*at_end=*/false, pole);
    const double behind = (in.uv[along] - out.uv[along]) / chart_.periods()[along];
    const int turns = static_cast<int>(std::lround(behind));
    const int heading = side_ * (pole.at_high_end == (pole.direction == kU) ? 1 : -1);
    const double step = heading * (turns - behind);
    const bool is_doubtful = std::abs(step) < std::max(in.doubt, out.doubt);
    return (is_doubtful ? Guess(before, after, step) : step < 0) ? turns + heading : turns;
  }

  // Whether arcs that reach a pole together have the whole surface between them.
  bool Guess(const UvArc& before, const UvArc& after, double step) {
    guessed_ = true;
    if (guess_ != PoleGuess::kByGap) return guess_ == PoleGuess::kEverything;
    const double length = Distance(before.back().position, before.front().position);
    return before.fin.edge() == after.fin.edge() || step * kTwoPi * length < kLinearResolution;
  }

  const Chart& chart_;
  int side_;
  PoleGuess guess_;
  bool guessed_ = false;
};

void LinkArcs(const Chart& chart, std::vector<UvArc> arcs, bool sense, UvLoop& loop) {
  if (chart.surface().poles().empty()) {
    Linker(chart, sense, PoleGuess::kByGap).Link(std::move(arcs), loop);
    return;
  }
  // Where the way along a pole is in doubt, the one that closes the loop is right.
  for (const PoleGuess guess :
       {PoleGuess::kByGap, PoleGuess::kNothing, PoleGuess::kEverything, PoleGuess::kByGap}) {
    Linker linker(chart, sense, guess);
    linker.Link(arcs, loop);
    if (!linker.guessed() || !loop.winds()) return;
  }
}

// Counter-clockwise on the chart; 0 for a loop without width.
double EnclosedArea(const Chart& chart, const UvLoop& loop) {
  const Vec2 middle = loop.Box().mid();
  const auto depth = [&](Vec2 uv) { return middle.v - uv.v; };
  const Estimate rough = SweepByChords(loop.arcs, kU, depth);
  const double area =
      std::abs(rough.value) > 2 * rough.error ? rough.value : Sweep(chart, loop.arcs, kU, depth);

  double perimeter = 0;
  for (const UvArc& arc : loop.arcs) {
    for (int i = 0; i < arc.segment_count(); ++i) {
      perimeter += Distance(arc.samples[i].position, arc.samples[i + 1].position);
    }
  }
  const SurfaceJet jet = chart.Evaluate(middle, 1);
  return std::abs(area) * Norm(Cross(jet.du, jet.dv)) < 0.5 * kNoWidth * perimeter ? 0 : area;
}

// Seams that open a closed surface out have the face on both sides too, but they span a period.
bool IsWire(const Chart& chart, const UvLoop& loop, std::span<const Fin> fins) {
  const UvBox box = loop.Box();
  const double cell = (chart.periods().u > 0 ? chart.periods().u : box.u.length()) *
                      (chart.periods().v > 0 ? chart.periods().v : box.v.length());
  const bool opens_surface = chart.periods() != Vec2{} && std::abs(loop.area) > 0.5 * cell;
  return !opens_surface && std::ranges::all_of(fins, IsSeam);
}

}  // namespace

UvBox UvLoop::Box() const {
  UvBox box;
  for (const UvArc& arc : arcs) box.Include(arc.Box());
  return box;
}

void UvLoop::Shift(Vec2 by) {
  if (by == Vec2{}) return;
  for (UvArc& arc : arcs) arc.Shift(by);
}

UvLoop TraceLoop(const Chart& chart, Loop loop, bool sense) {
  return TraceLoop(chart, loop, sense, UvLoop{}, Edge());
}

UvLoop TraceLoop(const Chart& chart, Loop loop, bool sense, const UvLoop& earlier, Edge changed) {
  UvLoop traced{.loop = loop};
  const std::vector<Fin> fins = loop.fins();
  std::vector<FinTrace> traces = TraceFins(
      chart, fins, earlier.fin_traces ? *earlier.fin_traces : std::span<const FinTrace>(), changed);
  // Other fins keep their paths only where one fin changes while its ends stay, as a fin on a
  // closed curve does when the curve is turned round; and a loop of one fin has no other fins.
  const auto on_closed_curve = [](const FinTrace& trace) {
    return !trace.arcs.empty() && trace.arcs.front().curve && trace.arcs.front().curve->closed();
  };
  const bool keeps_paths = traces.size() > 1 && std::ranges::any_of(traces, on_closed_curve);
  std::vector<UvArc> arcs;
  for (FinTrace& trace : traces) {
    if (keeps_paths) {
      arcs.insert(arcs.end(), trace.arcs.begin(), trace.arcs.end());
    } else {
      std::ranges::move(trace.arcs, std::back_inserter(arcs));
    }
  }
  LinkArcs(chart, std::move(arcs), sense, traced);
  if (keeps_paths) {
    traced.fin_traces = std::make_shared<const std::vector<FinTrace>>(std::move(traces));
  }
  if (traced.arcs.empty()) {
    traced.type = fins.empty() ? QK_LOOP_type_vertex : QK_LOOP_type_error;
  } else if (traced.winds()) {
    traced.type = QK_LOOP_type_winding;
  } else {
    traced.area = EnclosedArea(chart, traced) * (sense ? 1 : -1);
    traced.type = IsWire(chart, traced, fins) ? QK_LOOP_type_wire
                  : traced.area >= 0          ? QK_LOOP_type_outer
                                              : QK_LOOP_type_inner;
  }
  return traced;
}

Estimate SweepByChords(std::span<const UvArc> arcs, int direction, Height height) {
  Estimate sum;
  for (const UvArc& arc : arcs) {
    for (int i = 0; i < arc.segment_count(); ++i) {
      const Vec2 a = arc.samples[i].uv, b = arc.samples[i + 1].uv;
      sum.value += height(Lerp(a, b, 0.5)) * (b[direction] - a[direction]);
      // A segment stays within the box of its ends.
      if (arc.curve) sum.error += 0.5 * std::abs((b.u - a.u) * (b.v - a.v));
    }
  }
  return sum;
}

double Sweep(const Chart& chart, std::span<const UvArc> arcs, int direction, Height height) {
  constexpr int kPoints = 5;
  double sum = 0;
  for (const UvArc& arc : arcs) {
    for (int i = 0; i < arc.segment_count(); ++i) {
      const auto integrand = [&](double t) {
        const UvJet jet = arc.At(chart, i, t);
        return height(jet.uv) * jet.rate[direction];
      };
      sum +=
          Integrate(integrand, {arc.samples[i].t, arc.samples[i + 1].t}, arc.curve ? kPoints : 1);
    }
  }
  return sum;
}

}  // namespace qk
