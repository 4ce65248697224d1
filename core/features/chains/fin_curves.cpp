// Curves for the fins of a merged edge that run straight in the parameters of their surfaces.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/algo/sampling/loop_samples.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/box.h"
#include "core/math/geometry/linear.h"
#include "core/math/geometry/polyline.h"
#include "core/math/periodic.h"
#include "core/math/sorting.h"
#include "core/simplify/fit/plane_fit.h"

namespace qmr {

namespace {

namespace Fin = ToQKApi::Fin;
namespace Surf = ToQKApi::Surf;

// The sampling tolerance is a tenth of the fit tolerance, held between the two bounds below: a
// tolerance of 1e-5 samples at 1e-6, while 1e-3 would give 1e-4 and is cut to 1e-5.
constexpr double kSamplingPerGeomTol = 0.1;
constexpr double kLeastSampling = 5e-8, kGreatestSampling = 1e-5;
// The fins that the line leaves out may be this part of the run, by length.
constexpr double kMisfitFraction = 0.03;
// A line this close to a parameter axis is tried along the axis too.
constexpr double kNearAxis = 0.2;
// A deviation below this counts as exact. It decides in which order the candidate lines are tried.
constexpr double kExactFit = 1e-8;
constexpr double kAxisPreferenceRatio = 100;
constexpr double kParallel = 1e-11;
constexpr double kDiscontinuityBoundSlack = 1e-8;
// This many creases in one direction reject the segment without a look at where they lie, since at
// most two distinct ones can sit on the two bounds of its box.
constexpr int kMostDiscontinuities = 3;
constexpr double kSampleBound = 1000.0;
// Stands for a distance that was not measured, large enough to fail the comparison with a
// modelling tolerance.
constexpr double kNoDistance = 1000.0;

// A line in the parameter plane, as 3-vectors with z = 0.
struct UVLine {
  Vector3 point, direction;
};

// When `evaluated` is false the other fields mean nothing. When `within` is false the check
// stopped early, so `deviation` is that of the first point out of tolerance, not the worst of all.
struct LineCheck {
  bool evaluated = true;
  bool within = true;
  double deviation = 0;
};

// Whether the surface along the line comes within the tolerance of each point.
LineCheck CheckUVLineAgainstPoints(std::span<const Vector3> points, std::span<const Vector3> params,
                                   Tag surf, const UVLine& line, double tolerance) {
  LineCheck check;
  double worst = 0;
  for (size_t i = 0; i < points.size() && i < params.size(); ++i) {
    // The surface is evaluated at the foot of the perpendicular in the parameter plane, which need
    // not be the nearest place in space. The measured distance can therefore overstate the true
    // one, but not understate it.
    const Vector3 foot = ProjectPointToLine(params[i], line.point, line.direction);
    Vector3 on_surf;
    if (Surf::EvalAt(surf, foot.x, foot.y, on_surf)) return {.evaluated = false};
    worst = std::max(worst, VectorDistanceSquared(on_surf, points[i]));
    if (worst > tolerance * tolerance) {
      check.within = false;
      break;
    }
  }
  check.deviation = std::sqrt(worst);
  return check;
}

// The samples of a run of fins, fin by fin.
struct RunSamples {
  // Both are indexed by the fin's position in the run, and entry i of each has the same number of
  // samples.
  std::vector<std::vector<Vector3>> points, params;
};

// All fins are parameterised in one call, so that unwrapping carries on from fin to fin; done one
// by one, neighbours could land a period apart and no common line would fit. From release 32.1 a
// fin without sample points fails the run, while before that it keeps an empty entry.
bool SampleFinRun(std::span<const Tag> run, Tag surf, double tolerance, int version,
                  RunSamples& samples) {
  bool ok = true;
  std::vector<Vector3> all;
  for (Tag fin : run) {
    std::vector<Vector3> points;
    if (!SampleFinPoints(fin, tolerance, points, /*clip=*/true, kSampleBound) ||
        (points.empty() && VersionAtLeast(version, Release(32, 1))))
      ok = false;
    all.insert(all.end(), points.begin(), points.end());
    samples.points.push_back(std::move(points));
  }
  std::vector<Vector2> uvs;
  if (!ok || Surf::ParameterisePoints(surf, all, uvs, /*unwrap=*/true)) return false;
  // Runs on over all fins, because `uvs` is one flat list in the order in which the points were
  // joined.
  size_t next = 0;
  for (const std::vector<Vector3>& points : samples.points) {
    std::vector<Vector3>& params = samples.params.emplace_back();
    for (size_t i = 0; i < points.size(); ++i, ++next)
      params.emplace_back(uvs[next].u, uvs[next].v, 0);
  }
  return true;
}

// The fit's own deviation is in parameter units and is dropped; callers measure the line in space
// with CheckUVLineAgainstPoints.
bool FitUVLine(std::span<const Vector3> params, UVLine& line) {
  double deviation;
  // Weighed as a polyline, so that a fin sampled densely in its bends does not pull the line.
  return FitLineToPoints(params, line.point, line.direction, deviation, /*as_polyline=*/true);
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The fins that the line has taken so far, with their samples in run order.
struct UsedFins {
  // Ascending positions in the run. The list starts with one fin and only grows, so its front and
  // back can be read without a test.
  std::vector<int> fins;
  std::vector<Vector3> points, params;
};

// Refits the line with one more fin; takes the fin when the line still fits.
bool TryExtendUVLine(int fin, Tag surf, const RunSamples& samples, double tolerance, UsedFins& used,
                     UVLine& line, bool& fits, double& deviation) {
  // False means that the fit or an evaluation failed. True with `fits` unset means that the fin
  // does not belong to the line, and `used` is then unchanged.
  fits = false;
  deviation = kNoDistance;
  UsedFins candidate;
  candidate.fins = used.fins;
  candidate.fins.insert(std::ranges::upper_bound(candidate.fins, fin), fin);
  // The samples must stay in run order, because the fit weighs them as a polyline. With fins 1 and
  // 2 taken, fin 0 goes in front and fin 3 behind; with 0 and 2 taken, fin 1 falls between them
  // and the lists are built afresh.
  if (fin < used.fins.front()) {
    candidate.points = samples.points[fin];
    candidate.params = samples.params[fin];
    Append(candidate.points, used.points);
    Append(candidate.params, used.params);
  } else if (fin > used.fins.back()) {
    candidate.points = used.points;
    candidate.params = used.params;
    Append(candidate.points, samples.points[fin]);
    Append(candidate.params, samples.params[fin]);
  } else {
    for (int i : candidate.fins) {
      Append(candidate.points, samples.points[i]);
      Append(candidate.params, samples.params[i]);
    }
  }
  UVLine refit;
  if (!FitUVLine(candidate.params, refit)) return false;
  const LineCheck check =
      CheckUVLineAgainstPoints(candidate.points, candidate.params, surf, refit, tolerance);
  if (!check.evaluated) return false;
  // The line is overwritten even when the fin does not fit, so the caller passes a copy and keeps
  // it only on success.
  line = refit;
  deviation = check.deviation;
  if (check.within) {
    fits = true;
    used = std::move(candidate);
  }
  return true;
}

// The segment of the line that spans the run, cut to the surface. Nothing when the line crosses a
// crease of the surface; false when the kernel fails.
bool MakeUVLineCurve(std::span<const Tag> run, std::span<const Vector3> params, UVLine line,
                     Tag surf, Tag& curve) {
  curve = kNullTag;
  Tag start_vertex, end_vertex;
  Vector3 start, end;
  bool periodic[2];
  Interval ranges[2];
  const bool asked = !Fin::AskEndVertex(run.front(), false, start_vertex) &&
                     !Fin::AskEndVertex(run.back(), true, end_vertex) &&
                     !ToQKApi::Vertex::AskPosition(start_vertex, start) &&
                     !ToQKApi::Vertex::AskPosition(end_vertex, end) &&
                     !Surf::AskPeriodicity(surf, periodic[0], periodic[1], &ranges[0], &ranges[1]);
  if (!asked) return false;

  // A fitted line may point either way. With line point (5, 0), direction (1, 0) and first sample
  // (9, 0) the product is 4, so the direction is reversed; `low` then belongs to the start of the
  // run and `high` to its end.
  if (VectorDot(params.front() - line.point, line.direction) > 0) line.direction = -line.direction;
  const auto along = [&](const Vector3& p) { return VectorDot(p - line.point, line.direction); };
  // Starting at 0 keeps the line's own point within the segment until it is cut to the surface.
  double low = 0, high = 0;
  for (const Vector3& p : params) {
    low = std::min(low, along(p));
    high = std::max(high, along(p));
  }
  const auto vertex_param = [&](const Vector3& position,
                                const Vector3& near) -> std::optional<double> {
    double u, v;
    if (Surf::FindNearestParams(surf, position, u, v)) return std::nullopt;
    // The nearest parameters may come back in another period than the samples. With a period of
    // 6.283 and a sample at 6.2, a u of 0.05 has to become 6.333, or the segment would reach back
    // across the whole surface.
    if (periodic[0]) WrapNearValue(near.x, ranges[0].high - ranges[0].low, u);
    if (periodic[1]) WrapNearValue(near.y, ranges[1].high - ranges[1].low, v);
    return along(Vector3(u, v, 0));
  };
  // A vertex can only lengthen the segment. When its parameters cannot be found, the end of the
  // samples stands.
  if (const auto t = vertex_param(start, params.front())) low = std::min(low, *t);
  if (const auto t = vertex_param(end, params.back())) high = std::max(high, *t);
  for (int axis = 0; axis < 2; ++axis) {
    const double d = line.direction[axis];
    // A periodic direction has no border to cut at, and a line that hardly moves along this axis
    // would divide by almost zero.
    if (periodic[axis] || std::abs(d) < kParallel) continue;
    const double a = (ranges[axis].low - line.point[axis]) / d;
    const double b = (ranges[axis].high - line.point[axis]) / d;
    // Taking the smaller and larger value makes the cut work for either sign of `d`. For a range
    // of 0 to 1 and a line point at 0.5, d = 1 gives -0.5 and 0.5, and d = -1 gives them swapped.
    low = std::max(low, std::min(a, b));
    high = std::min(high, std::max(a, b));
  }
  const Vector3 a = line.point + low * line.direction, b = line.point + high * line.direction;

  const UVBox box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  // Only slanted segments are searched for creases; one that runs along a parameter axis goes
  // straight on to the embedding.
  if (std::abs(line.direction.x) >= kParallel && std::abs(line.direction.y) >= kParallel &&
      box.high.u - box.low.u >= kParallel && box.high.v - box.low.v >= kParallel) {
    std::vector<double> us, vs;
    if (!Surf::FindDiscontinuityParams(surf, QK_continuity_c1, box, us, vs)) {
      // A crease on the border of the box, within the slack, does not cut the segment and is
      // allowed.
      const auto inside = [](double x, double lo, double hi) {
        return x - lo >= kDiscontinuityBoundSlack && hi - x >= kDiscontinuityBoundSlack;
      };
      const bool crosses =
          std::ssize(us) >= kMostDiscontinuities || std::ssize(vs) >= kMostDiscontinuities ||
          std::ranges::any_of(us, [&](double u) { return inside(u, box.low.u, box.high.u); }) ||
          std::ranges::any_of(vs, [&](double v) { return inside(v, box.low.v, box.high.v); });
      if (crosses) return true;
    }
  }
  std::vector<Tag> made;
  if (ToQKApi::EmbedUVSegmentInSurf(surf, Vector2(a.x, a.y), Vector2(b.x, b.y), made,
                                    /*snap_to_period=*/start_vertex == end_vertex))
    return false;
  // A fin takes a single curve, so a segment that came out in several pieces is of no use and the
  // pieces are deleted here.
  if (made.size() == 1)
    curve = made.front();
  else
    for (Tag piece : made) ToQKApi::Geom::DeleteSingle(piece);
  return true;
}

}  // namespace

// Walks the loop from `fin` backwards and then forwards, until an outer vertex, an edge outside
// the run or a fin already met. The backward side is collected from the fin outwards and so is
// reversed: for c in a, b, c, d the sides are b, a and d, which join to a, b, c, d.
bool SmallEdgeChain::FinRunAlongChain(const std::set<Tag>& run_edges, Tag fin,
                                      const Tag outer_vertices[2], std::vector<Tag>& run) const {
  run.clear();
  // Shared by both walks, so that round a closed loop the second does not take again what the
  // first has taken.
  std::set<Tag> taken;
  std::vector<Tag> sides[2];
  for (int forwards = 0; forwards < 2; ++forwards) {
    Tag current = fin;
    for (;;) {
      Tag vertex, next, edge;
      if (Fin::AskEndVertex(current, forwards == 1, vertex)) return false;
      if (vertex == outer_vertices[0] || vertex == outer_vertices[1]) break;
      if (Fin::AskNeighbourInLoop(current, forwards == 1, next) || Fin::AskEdge(next, edge))
        return false;
      if (!run_edges.contains(edge) || next == fin || !taken.insert(edge).second) break;
      sides[forwards].push_back(next);
      current = next;
    }
  }
  run.assign(sides[0].rbegin(), sides[0].rend());
  run.push_back(fin);
  run.insert(run.end(), sides[1].begin(), sides[1].end());
  return true;
}

// Grows a line from the fin's own samples over the rest of the run, then tries a few candidate
// lines in order of preference. True with a null `curve` means that no straight curve fits; false
// is a failure, on which MakeFinCurves drops the curves of all fins. A curve that is returned
// belongs to the caller.
bool SmallEdgeChain::FitFinCurveAsUVLine(std::span<const Tag> run, Tag fin, double tolerance,
                                         Tag& curve) const {
  curve = kNullTag;
  const double sampling =
      std::clamp(kSamplingPerGeomTol * tolerance, kLeastSampling, kGreatestSampling);
  Tag surf;
  RunSamples samples;
  if (Fin::AskSurf(fin, surf) || !SampleFinRun(run, surf, sampling, version, samples)) return false;
  const auto own = std::ranges::find(run, fin);
  if (own == run.end()) return false;
  const int k = static_cast<int>(own - run.begin());

  UVLine line;
  if (!FitUVLine(samples.params[k], line)) return false;
  const LineCheck first =
      CheckUVLineAgainstPoints(samples.points[k], samples.params[k], surf, line, tolerance);
  if (!first.evaluated) return false;
  // A fin that is not straight by itself cannot be helped by its neighbours.
  if (!first.within) return true;

  // The longest fins have the most say in the line.
  std::vector<double> lengths;
  for (const std::vector<Vector3>& points : samples.points)
    lengths.push_back(PolylineLength(points));
  const double total = std::accumulate(lengths.begin(), lengths.end(), 0.0);
  std::vector<int> order(run.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort reorders its keys, and `lengths` must stay indexed by fin for the sum of the misfits.
  std::vector<double> sort_lengths = lengths;
  HeapSortWithIndices(sort_lengths, order, /*ascending=*/false);
  UsedFins used{{k}, samples.points[k], samples.params[k]};
  // `fit_deviation` stays 0 when no further fin joins the line, which later puts the fitted line
  // ahead of an inexact axis line.
  double fit_deviation = 0, misfits = 0;
  for (int j : order) {
    if (j == k) continue;
    UVLine extended = line;
    bool fits;
    double deviation;
    if (!TryExtendUVLine(j, surf, samples, tolerance, used, extended, fits, deviation))
      return false;
    if (fits) {
      line = extended;
      fit_deviation = deviation;
    } else {
      misfits += lengths[j];
    }
  }
  // For a run of length 10, the fins left out may add up to 0.3 at most.
  if (misfits > kMisfitFraction * total) return true;

  // The candidates: an exact axis line, the chord of the run, and the fitted line. Releases that
  // keep a fin sampled to no points have no end of the run there; the chord then runs between the
  // ends of the samples that the line took.
  const Vector3 a =
      samples.params.front().empty() ? used.params.front() : samples.params.front().front();
  const Vector3 b =
      samples.params.back().empty() ? used.params.back() : samples.params.back().back();
  const UVLine chord{PointMidpoint(a, b), VectorUnit(b - a)};
  const LineCheck chord_check =
      CheckUVLineAgainstPoints(used.points, used.params, surf, chord, tolerance);
  if (!chord_check.evaluated) return false;
  // For a unit direction, a component below 0.2 means less than about 11.5 degrees from the other
  // axis. Both components cannot be that small at once, so at most one axis is tried and
  // `axis_deviation` belongs to it.
  std::optional<UVLine> axis_line;
  double axis_deviation = 0;
  for (const auto& [near_axis, direction] :
       {std::pair(std::abs(line.direction.x) < kNearAxis, Vector3(0, 1, 0)),
        std::pair(std::abs(line.direction.y) < kNearAxis, Vector3(1, 0, 0))}) {
    if (!near_axis) continue;
    const UVLine candidate{line.point, direction};
    const LineCheck check =
        CheckUVLineAgainstPoints(used.points, used.params, surf, candidate, tolerance);
    if (!check.evaluated) return false;
    axis_deviation = check.deviation;
    if (check.within && !axis_line) axis_line = candidate;
  }
  std::vector<UVLine> candidates;
  if (axis_line && axis_deviation < kExactFit) candidates.push_back(*axis_line);
  if (chord_check.within) candidates.push_back(chord);
  // An axis line that is not exact goes ahead of the fitted line only if it is at most 100 times
  // worse: with a fitted deviation of 2e-8 it may have up to 2e-6. A fitted line that is itself
  // exact goes first.
  if (axis_line && axis_deviation >= kExactFit) {
    if (fit_deviation >= kExactFit && axis_deviation <= kAxisPreferenceRatio * fit_deviation)
      candidates.insert(candidates.end(), {*axis_line, line});
    else
      candidates.insert(candidates.end(), {line, *axis_line});
  } else {
    candidates.push_back(line);
  }

  // The earlier checks used feet on an endless line; here the trimmed curve itself is measured
  // against the samples. The first to pass wins, a rejected one is deleted, and a candidate that
  // cannot be made just gives way to the next.
  for (const UVLine& candidate : candidates) {
    Tag made;
    if (!MakeUVLineCurve(run, used.params, candidate, surf, made) || made == kNullTag) continue;
    double distance = kNoDistance;
    if (ToQKApi::Geom::FindMaxDistanceToPoints(made, used.points, distance)) distance = kNoDistance;
    if (distance <= tolerance) {
      curve = made;
      return true;
    }
    ToQKApi::Geom::DeleteSingle(made);
  }
  return true;
}

// All or nothing: if one fin fails, the curves made so far are deleted and the map is empty. In a
// map that is returned, a fin without a straight curve has a null entry, and the caller owns the
// curves.
std::map<Tag, Tag> SmallEdgeChain::MakeFinCurves(std::span<const Tag> run, Tag target,
                                                 double tolerance) const {
  const std::set<Tag> run_edges(run.begin(), run.end());
  std::vector<Tag> fins;
  const int fin_code = ToQKApi::Edge::AskFins(target, fins);
  // The lines below read the second and the second-last edge.
  if (run.size() < 2) return {};
  // The run's outer vertices: of its end edges, those that the next edge in does not share.
  Tag outer[2];
  const auto outer_vertex = [](Tag end_edge, Tag next, Tag& vertex) {
    Tag shared[2], start, end;
    if (ToQKApi::Edge::AskCommonVertexPair(end_edge, next, shared[0], shared[1]) ||
        shared[0] == kNullTag || ToQKApi::Edge::AskEndVertex(end_edge, false, start) ||
        ToQKApi::Edge::AskEndVertex(end_edge, true, end))
      return false;
    // Two edges that close a ring share both vertices, and the start is taken. Otherwise it is the
    // end not shared: for an edge from A to B that meets the next at B, `end` equals the shared
    // vertex and A is the outer one.
    vertex = shared[1] != kNullTag ? start : end != shared[0] ? end : start;
    return true;
  };
  if (!outer_vertex(run.front(), run[1], outer[0]) ||
      !outer_vertex(run.back(), run[run.size() - 2], outer[1]) || fin_code)
    return {};

  std::map<Tag, Tag> curves;
  bool ok = true;
  for (Tag fin : fins) {
    std::vector<Tag> fin_run;
    Tag curve;
    if (!FinRunAlongChain(run_edges, fin, outer, fin_run) ||
        !FitFinCurveAsUVLine(fin_run, fin, tolerance, curve)) {
      ok = false;
      break;
    }
    curves[fin] = curve;
  }
  // A map with nothing but null entries is treated as no result.
  const bool any = std::ranges::any_of(curves, [](const auto& entry) { return entry.second; });
  if (ok && any) return curves;
  for (const auto& [fin, curve] : curves)
    if (curve != kNullTag) ToQKApi::Geom::DeleteSingle(curve);
  return {};
}

}  // namespace qmr
