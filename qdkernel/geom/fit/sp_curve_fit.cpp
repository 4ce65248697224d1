#include "qdkernel/geom/fit/sp_curve_fit.h"

#include <span>

#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/fit/uv_trace.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/numeric/roots.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

using Nodes = std::span<const TraceNode>;

constexpr double kLeastTolerance = 1e-11;
// Of the tolerance: the error that the samples may show, and by which deviations are bounded.
constexpr double kSampledShare = 0.6;
constexpr double kErrorMargin = 1.5;
constexpr size_t kMaxSpans = 20'000;
constexpr int kMaxSplit = 8;
constexpr double kLeastSpan = 10 * kParameterResolution;
// The relative change of derivative that makes a corner.
constexpr double kCorner = 1e-8;
// With so many nodes inside it, a span needs no further test.
constexpr size_t kEnoughNodes = 7;
constexpr int kGapProbes = 8;

// A 2-D curve, how far the source is from the surface, and how far it is from the source's trace.
struct UvFit {
  BCurveData data;
  double gap = 0, error = 0;
};

std::optional<UvFit> ExactUvCurve(const Curve& curve, Interval part, const Surface& surface) {
  const auto* sp_curve = Untrimmed(curve).As<SpCurve>();
  if (sp_curve && sp_curve->surface().get() == &surface) {
    return UvFit{*ExactBCurve(*sp_curve->uv_curve(), part)};
  }
  const auto* plane = surface.As<Plane>();
  std::optional<BCurveData> exact = plane ? ExactBCurve(curve, part) : std::nullopt;
  if (!exact) return std::nullopt;

  UvFit fit{std::move(*exact)};
  fit.data.dimension = 2;
  for (Vec4& vertex : fit.data.vertices) {
    const Vec3 local = plane->frame().ToLocal(vertex.point());
    vertex = Vec4::Weighted(InSpace(InPlane(local)), vertex.w);
    fit.gap = std::max(fit.gap, std::abs(local.z));
  }
  if (fit.gap > kExactPrecision / 10 && fit.data.knots.degree > 1) {
    // The vertices only bound the gap.
    fit.gap = 0;
    for (const double t : ProbeParameters(curve, part, kGapProbes)) {
      fit.gap = std::max(fit.gap, std::abs(plane->frame().ToLocal(curve.Position(t)).z));
    }
  }
  return fit;
}

// The greatest distance of the nodes from the segment, along which they must advance; infinite once
// it passes `limit`.
double ErrorOfSegment(const Surface& surface, Nodes nodes, Vec2 start, Vec2 end, double limit) {
  double error = 0, reached = 0;
  for (const TraceNode& node : nodes) {
    const Vec3 along = node.Push(end - start);
    if (NormSquared(along) == 0) return kInfinity;
    const double fraction = Dot(node.Push(node.uv - start), along) / NormSquared(along);
    reached = std::clamp(fraction, reached, 1.0);
    error = std::max(error, Distance(surface.Position(Lerp(start, end, reached)), node.foot));
    if (!(error <= limit)) return kInfinity;
  }
  return error;
}

std::optional<UvFit> StraightUvCurve(const UvTrace& trace, Nodes nodes) {
  const double limit = kSampledShare * trace.tolerance();
  const Vec2 start = nodes.front().uv, end = nodes.back().uv;
  const auto attempt = [&](Vec2 from, Vec2 to) -> std::optional<UvFit> {
    const double error = ErrorOfSegment(trace.surface(), nodes, from, to, limit);
    if (error > limit) return std::nullopt;
    const Interval range{nodes.front().t, nodes.back().t};
    return UvFit{MakeUvSegment(from, to, range)->data(), 0, error};
  };
  // An iso-line is worth having exactly, but not at the price of moving the ends.
  const TraceNode& middle = nodes[nodes.size() / 2];
  for (const int d : {kU, kV}) {
    const Vec2 from = UvWith(d, middle.uv[d], start[1 - d]),
               to = UvWith(d, middle.uv[d], end[1 - d]);
    const double moved = Norm(nodes.front().Push(from - start)) + Norm(nodes.back().Push(to - end));
    if (moved > kExactPrecision / 10) continue;
    if (auto fit = attempt(from, to)) return fit;
  }
  return std::ranges::any_of(nodes, &TraceNode::must_turn) ? std::nullopt : attempt(start, end);
}

// Builds a cubic from the positions and derivatives of the trace, in spans as long as they can be.
class HermiteBuilder {
 public:
  HermiteBuilder(const UvTrace& trace, Nodes nodes)
      : trace_(trace), limit_(kSampledShare * trace.tolerance()), nodes_(nodes) {
    for (const TraceNode* end : {&nodes.front(), &nodes.back()}) {
      const Vec3 way = Normalised(end->Push(end->after));
      slip_ = std::max(slip_, 2 * std::abs(Dot(end->source - end->foot, way)));
    }
  }

  std::optional<UvFit> Build() {
    fit_.data.dimension = 2;
    fit_.data.knots = {kCubic, std::vector<double>(kCubic + 1, nodes_.front().t)};
    AddVertex(nodes_.front().uv);
    size_t first = 0;
    for (size_t i = 1; i < nodes_.size(); ++i) {
      if (i + 1 < nodes_.size() && !IsCorner(nodes_[i])) continue;
      if (!Cover(nodes_.subspan(first, i - first + 1))) return std::nullopt;
      AddVertex(nodes_[i].uv);
      fit_.data.knots.values.push_back(nodes_[i].t);
      first = i;
    }
    fit_.data.knots.values.push_back(nodes_.back().t);
    return std::move(fit_);
  }

 private:
  struct Span {
    Span(const TraceNode& a, const TraceNode& b)
        : range{a.t, b.t},
          vertices{a.uv, a.uv + a.after * (range.length() / kCubic),
                   b.uv - b.before * (range.length() / kCubic), b.uv} {}

    Vec2 At(double t) const {
      const double s = (t - range.low) / range.length(), r = 1 - s;
      return vertices[0] * (r * r * r) + vertices[1] * (3 * r * r * s) +
             vertices[2] * (3 * r * s * s) + vertices[3] * (s * s * s);
    }

    Interval range;
    std::array<Vec2, kCubic + 1> vertices;
  };

  static bool IsCorner(const TraceNode& node) {
    return Norm(node.Push(node.after - node.before)) > kCorner * Norm(node.Push(node.after));
  }

  void AddVertex(Vec2 uv) {
    fit_.data.vertices.push_back({InSpace(trace_.surface().Confine(uv)), 1});
  }

  // A curve that overshoots a side of the surface ends early, and may lag by as much along its way.
  double ErrorAt(const Span& span, const TraceNode& node) const {
    const Vec3 miss = trace_.surface().Position(span.At(node.t)) - node.foot;
    const Vec3 way = Normalised(node.Push(node.after));
    const double error = Norm(miss - way * std::clamp(Dot(miss, way), -slip_, slip_));
    return std::isnan(error) ? kInfinity : error;
  }

  // How far confining the vertices to the surface's range will move the span.
  double Overhang(const Span& span, const TraceNode& a, const TraceNode& b) const {
    const auto beyond = [&](Vec2 uv) { return uv - trace_.surface().Confine(uv); };
    return Norm(a.Push(beyond(span.vertices[1]))) + Norm(b.Push(beyond(span.vertices[2])));
  }

  // Of the span from the first of the nodes to the last. Stops looking once it passes the limit.
  double ErrorOver(const Span& span, Nodes nodes) {
    const double overhang = Overhang(span, nodes.front(), nodes.back());
    double error = nodes.size() > 2 ? ErrorAt(span, nodes[nodes.size() / 2]) : 0;
    for (size_t i = 1; i + 1 < nodes.size() && error <= limit_; ++i) {
      error = std::max(error, ErrorAt(span, nodes[i]));
    }
    if (nodes.size() >= kEnoughNodes + 2) return error + overhang;
    for (const double fraction : {0.5, 0.22, 0.78}) {
      if (error + overhang > limit_) break;
      const double t = span.range.At(fraction);
      const TraceNode node = trace_.At(t, nodes.size() > 2 ? span.At(t) : Between(nodes, span, t));
      fit_.gap = std::max(fit_.gap, node.gap());
      error = std::max(error, ErrorAt(span, node));
    }
    return error + overhang;
  }

  // A guess between two neighbours that is safe even where their derivatives are wild.
  static Vec2 Between(Nodes pair, const Span& span, double t) {
    const Vec2 on_chord = Lerp(pair[0].uv, pair[1].uv, (t - span.range.low) / span.range.length());
    const Vec2 on_span = span.At(t);
    return Distance(on_span, on_chord) < Distance(pair[0].uv, pair[1].uv) / 2 ? on_span : on_chord;
  }

  // Adds the spans over nodes that have no corner between them. Where two spans meet smoothly the
  // joint follows from its neighbours, so it takes no vertex.
  bool Cover(Nodes nodes) {
    const Span span(nodes.front(), nodes.back());
    const double error = ErrorOver(span, nodes);
    if (error <= limit_) {
      AddVertex(span.vertices[1]);
      AddVertex(span.vertices[2]);
      fit_.data.knots.values.insert(fit_.data.knots.values.end(), 2, span.range.high);
      fit_.error = std::max(fit_.error, error);
      return fit_.data.vertices.size() < 2 * kMaxSpans;
    }
    if (nodes.size() > 2) {
      const size_t middle = nodes.size() / 2;
      return Cover(nodes.first(middle + 1)) && Cover(nodes.subspan(middle));
    }

    PollAbort();
    const int steps = std::clamp<double>(std::ceil(std::pow(error / limit_, 0.25)), 2, kMaxSplit);
    if (span.range.length() < steps * kLeastSpan) return false;
    std::array pair{nodes.front(), nodes.front()};
    for (int step = 1; step <= steps; ++step) {
      const double t = span.range.At(double(step) / steps);
      pair = {pair[1], step < steps ? trace_.At(t, Between(nodes, span, t)) : nodes.back()};
      pair[1].after = pair[1].before;
      if (!Cover(pair)) return false;
    }
    return true;
  }

  const UvTrace& trace_;
  const double limit_;
  const Nodes nodes_;
  double slip_ = 0;
  UvFit fit_;
};

// Makes the trace of a closed curve end exactly where it started, or whole periods from there.
void CloseTrace(const Surface& surface, std::span<TraceNode> nodes) {
  TraceNode &first = nodes.front(), &last = nodes.back();
  const Vec2 closing = surface.Near(first.uv, last.uv);
  constexpr double kRounding = kLinearResolution / 100;
  if (Distance(closing, last.uv) < kLinearResolution &&
      Distance(first.foot, last.foot) < kRounding) {
    last.uv = closing;
  }
}

// Whether the 2-D curve keeps to the parameters of its trace, as far as its vertices, which bound
// it, tell. At a pole the free parameter's derivative means nothing, and a cubic led by it can wind
// round the pole millions of times while staying within the tolerance; nothing that follows such a
// curve ends in reasonable time.
bool KeepsToTrace(const BCurveData& data, Nodes nodes) {
  UvBox traced;
  for (const TraceNode& node : nodes) traced.Include(node.uv);
  const double slack = std::max({traced.u.length(), traced.v.length(), kParameterResolution});
  return std::ranges::all_of(data.vertices, [&](const Vec4& vertex) {
    return traced.Contains(InPlane(vertex.point()), slack);
  });
}

std::optional<UvFit> TracedUvCurve(const Curve& curve, Interval part, const Surface& surface,
                                   double tolerance, std::optional<Vec2> near) {
  const UvTrace trace(curve, part, surface, std::max(tolerance, kLeastTolerance));
  std::optional<std::vector<TraceNode>> marched = trace.March(near);
  if (!marched) return std::nullopt;
  std::vector<TraceNode>& nodes = *marched;
  CloseTrace(surface, nodes);
  std::optional<UvFit> fit = StraightUvCurve(trace, nodes);
  if (!fit) fit = HermiteBuilder(trace, nodes).Build();
  if (!fit || !KeepsToTrace(fit->data, nodes)) return std::nullopt;
  for (const TraceNode& node : nodes) fit->gap = std::max(fit->gap, node.gap());
  fit->data.DeriveClosure();
  fit->data.knots.periodic = fit->data.knots.closed && curve.periodic();
  return fit;
}

void MoveToPeriod(const Surface& surface, std::optional<Vec2> start_near, BCurveData& curve) {
  if (surface.periods() == Vec2{}) return;
  const Interval range = curve.knots.interval();
  const Vec2 place = InPlane(HomogeneousAt(curve, start_near ? range.low : range.mid()).point());
  const Vec2 shift = (start_near ? surface.Near(place, *start_near) : surface.Wrap(place)) - place;
  for (Vec4& vertex : curve.vertices) vertex.xyz += InSpace(shift) * vertex.w;
}

// The parameters inside `part` at which the curve passes through a pole.
std::vector<double> PolePassages(const Curve& curve, Interval part, const Surface& surface,
                                 double reach) {
  std::vector<double> passages;
  for (const Pole& pole : surface.poles()) {
    if (!curve.Bounds(part).Contains(pole.position, reach)) continue;
    for (const CurvePoint& near : LocalNearest(curve, pole.position, part)) {
      const double from_ends = std::min(near.t - part.low, part.high - near.t);
      if (near.distance <= reach && from_ends * Norm(curve.Evaluate(near.t, 1).d1) > 2 * reach) {
        passages.push_back(near.t);
      }
    }
  }
  return passages;
}

// The parameters at which the curve passes from one side of a seam that is not periodic to the
// other. While it is no farther from the seam than from the surface, it is on neither.
std::vector<double> SeamCrossings(const Curve& curve, Interval part, const Surface& surface,
                                  double tolerance) {
  std::vector<double> crossings;
  if (!AreAcrossSeam(surface, surface.uv_box().At(0, 0), surface.uv_box().At(1, 1)))
    return crossings;
  const auto is_on_seam = [&](const SurfacePoint& point) {
    return std::ranges::any_of(std::array{kU, kV}, [&](int d) {
      const ParameterRange& range = surface.range(d);
      const Vec3 seam = surface.Position(UvWith(d, range.interval.low, point.uv[1 - d]));
      return range.closed() && !range.periodic &&
             Distance(seam, point.position) <= 2 * point.distance + tolerance;
    });
  };
  std::optional<std::pair<double, Vec2>> before;
  for (const double t : ProbeParameters(curve, part, kGapProbes)) {
    const SurfacePoint here = Nearest(surface, curve.Position(t));
    if (is_on_seam(here)) continue;
    if (before && AreAcrossSeam(surface, before->second, here.uv)) {
      const auto side = [&](double at) {
        return AreAcrossSeam(surface, before->second, Nearest(surface, curve.Position(at)).uv)
                   ? 1.0
                   : -1.0;
      };
      crossings.push_back(FindRoot(side, {before->first, t}, -1, 1));
    }
    before = {t, here.uv};
  }
  return crossings;
}

}  // namespace

std::optional<SpCurveFit> FitSpCurve(const Curve& curve, Interval part, const Surface& surface,
                                     double tolerance, std::optional<Vec2> start_near) {
  if (surface.kind() == QK_CLASS_mesh || !(part.length() > kParameterResolution))
    return std::nullopt;
  std::optional<UvFit> fit = ExactUvCurve(curve, part, surface);
  if (!fit) fit = TracedUvCurve(curve, part, surface, tolerance, start_near);
  if (!fit || !fit->data.IsWellFormed()) return std::nullopt;
  MoveToPeriod(surface, start_near, fit->data);
  return SpCurveFit{
      std::make_shared<SpCurve>(Share(surface), std::make_shared<BCurve>(std::move(fit->data))),
      fit->gap, fit->gap + kErrorMargin * fit->error};
}

std::vector<SpCurveFit> FitSpCurves(const Curve& curve, Interval part, const Surface& surface,
                                    double tolerance) {
  std::vector<double> cuts = PolePassages(curve, part, surface, UvTrace::kPoleReach * tolerance);
  for (const double t : SeamCrossings(curve, part, surface, tolerance)) {
    const auto is_same = [&](double cut) {
      return Distance(curve.Position(cut), curve.Position(t)) <= tolerance;
    };
    if (std::ranges::none_of(cuts, is_same)) cuts.push_back(t);
  }
  cuts.insert(cuts.end(), {part.low, part.high});
  std::ranges::sort(cuts);
  std::vector<SpCurveFit> fits;
  for (size_t i = 1; i < cuts.size(); ++i) {
    const auto fit = FitSpCurve(curve, {cuts[i - 1], cuts[i]}, surface, tolerance);
    if (!fit) return {};
    fits.push_back(*fit);
  }
  return fits;
}

std::vector<SpCurveFit> FitSpCurvesWithin(const Curve& curve, Interval part, const Surface& surface,
                                          double deviation) {
  const auto greatest = [](const std::vector<SpCurveFit>& fits, double SpCurveFit::*measure) {
    return fits.empty() ? kInfinity : std::ranges::max(fits, {}, measure).*measure;
  };
  std::vector<SpCurveFit> fits = FitSpCurves(curve, part, surface, deviation / 2);
  const double room = deviation - greatest(fits, &SpCurveFit::gap);
  if (room > 0 && greatest(fits, &SpCurveFit::deviation) > deviation) {
    fits = FitSpCurves(curve, part, surface, room / 2);
  }
  if (greatest(fits, &SpCurveFit::deviation) > deviation) fits.clear();
  return fits;
}

}  // namespace qk
