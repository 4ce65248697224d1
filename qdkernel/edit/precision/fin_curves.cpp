/*
 * Makes curves that lie in the surfaces of faces, for fins that lack one. GiveFinsCurves gathers
 * the edge's courses, picks a source for each such fin and hands it to GiveFinCurve, which builds
 * a polyline on a mesh and a parametric trace on other surfaces. The trace passes through
 * TraceIntoTips, SmoothTrace and Trace, which deal in turn with sharp poles, kinks and seams. The
 * first two add their own distortion to the reported deviation, so that it refers to the source
 * and not to an intermediate curve.
 */
#include "qdkernel/edit/precision/fin_curves.h"

#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fault/degeneracy.h"
#include "qdkernel/geom/fit/curve_fit.h"
#include "qdkernel/geom/fit/sp_curve_fit.h"
#include "qdkernel/geom/intersect/foot.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

bool IsMesh(const Surface& surface) { return surface.kind() == QK_CLASS_mesh; }

// Where the fin's curve has to start if it runs along a seam: on the side that leaves the face to
// its left. Nothing if `curve` is there already, or is on no seam.
std::optional<Vec2> StartAcrossSeam(Fin fin, const SpCurve& curve, bool sense, double tolerance) {
  const Surface& surface = *curve.surface();
  const Interval part = curve.interval();
  const CurveJet middle = curve.uv_curve()->Evaluate(part.mid(), 1);
  // The curve's left in the parameter plane, turned over when the senses of curve and face differ,
  // so that it points into the face. With equal senses, u from 0 to 6 and a curve going up in v,
  // left is towards lower u, so the curve belongs at u = 6. If it sits at u = 0, it is more than
  // half the range away and gets (6, v) as its new start.
  const Vec2 inwards = LeftOf(InPlane(middle.d1)) * (sense == fin.face().sense() ? 1 : -1);
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface.range(direction);
    if (!range.closed()) continue;
    const double wanted = inwards[direction] > 0 ? range.interval.low : range.interval.high;
    // Sampled all along, because a curve that merely touches or crosses the seam has to stay where
    // it is.
    const auto is_on_seam = [&](double fraction) {
      const Vec2 uv = curve.Uv(part.At(fraction));
      const Vec2 on_seam = UvWith(direction, wanted, uv[1 - direction]);
      return Distance(surface.Position(uv), surface.Position(on_seam)) <= tolerance;
    };
    if (std::abs(middle.p[direction] - wanted) > range.interval.length() / 2 &&
        std::ranges::all_of(std::array{0.0, 0.3, 0.5, 0.8, 1.0}, is_on_seam)) {
      return UvWith(direction, wanted, curve.Uv(part.low)[1 - direction]);
    }
  }
  return std::nullopt;
}

// `part` without the stretches at its ends that run on past a side of the surface. Their trace
// would stand still there.
Interval PartOver(const Surface& surface, const Curve& curve, Interval part) {
  constexpr int kSteps = 3;
  Interval over = part;
  for (double* end : {&over.low, &over.high}) {
    // Moving an end to the curve point nearest its foot changes the foot as well, hence the
    // repetition.
    for (int step = 0; step < kSteps; ++step) {
      const auto foot = FootOn(surface, curve.Position(*end));
      if (foot.overshoot <= kLinearResolution) break;
      *end = NearestFrom(curve, foot.position, *end, part).t;
    }
  }
  // If the ends lose half of the length or more, or pass each other, the cut is dropped: of a part
  // 10 long, 6 is accepted but 4 gives back the full 10.
  return over.length() > part.length() / 2 ? over : part;
}

std::optional<SpCurveFit> Trace(Fin fin, const Curve& curve, Interval part, bool sense,
                                double tolerance) {
  const Surface& surface = fin.face().surface().value();
  if (!fin.edge().is_ring()) part = PartOver(surface, curve, part);
  const std::optional<SpCurveFit> fit = FitSpCurve(curve, part, surface, tolerance);
  if (!fit) return std::nullopt;
  // The fit's own gap widens the seam test. Once a new start is found, only the second fit counts,
  // even if it fails.
  const std::optional<Vec2> start = StartAcrossSeam(fin, *fit->curve, sense, tolerance + fit->gap);
  return start ? FitSpCurve(curve, part, surface, tolerance, start) : fit;
}

// A trace may copy its source exactly, kinks and all; the source is then smoothed first.
std::optional<SpCurveFit> SmoothTrace(Fin fin, const Course& source, bool sense, double tolerance,
                                      Continuity level) {
  // The plain trace remains the fallback: when smoothing exceeds the tolerance or the smoothed
  // source cannot be traced, a kinked curve is returned, if there is one.
  std::optional<SpCurveFit> plain = Trace(fin, *source.curve, source.interval, sense, tolerance);
  if (plain && FindDiscontinuities(*plain->curve->uv_curve(), level).empty()) return plain;

  const CurveFit smoothed = FitSmoothCurve(*source.curve, source.interval, tolerance);
  if (!(smoothed.deviation <= tolerance)) return plain;
  const auto smooth_source = std::make_shared<BCurve>(smoothed.data);
  std::optional<SpCurveFit> fit =
      Trace(fin, *smooth_source, smooth_source->interval(), sense, tolerance);
  if (!fit) return plain;
  // The second trace measured its deviation from the smoothed curve: 2e-6 of smoothing and 3e-6 of
  // tracing are reported as 5e-6 from the source.
  fit->deviation += smoothed.deviation;
  return fit;
}

// The nearest points of a curve that just misses a sharp tip swing wildly round it. This is how far
// each end, in the order of the parameter, must be drawn to end in a tip that it is that close to.
std::array<Vec3, 2> PullsOfTips(const Surface& surface, const Course& source) {
  constexpr double kNearInGaps = 4;
  std::array<Vec3, 2> pulls{};
  for (const Pole& pole : surface.poles()) {
    if (!pole.sharp) continue;
    double gap = 0;
    for (const double fraction : {0.0, 0.5, 1.0}) {
      gap = std::max(gap, Nearest(surface, source.Position(fraction)).distance);
    }
    for (const int end : {0, 1}) {
      const Vec3 pull = pole.position - source.curve->Position(source.interval.At(end));
      // With a gap of 1e-5, an end 3e-5 from the tip is drawn into it and one 5e-5 away is left
      // alone. An end already on the tip needs no pull.
      if (Norm(pull) > kLinearResolution && Norm(pull) <= kNearInGaps * gap) pulls[end] = pull;
    }
  }
  return pulls;
}

std::optional<SpCurveFit> TraceIntoTips(Fin fin, const Course& source, bool sense, double tolerance,
                                        Continuity level) {
  const std::array<Vec3, 2> pulls = PullsOfTips(fin.face().surface().value(), source);
  const double longest = std::max(Norm(pulls[0]), Norm(pulls[1]));
  if (longest == 0 || fin.edge().is_ring())
    return SmoothTrace(fin, source, sense, tolerance, level);

  const Interval part = source.interval;
  const auto drawn = [&](double t) {
    // The full pull acts at each end and fades linearly along the curve, so if only the low end is
    // pulled, the middle moves by half as much.
    return source.curve->Position(t) + Lerp(pulls[0], pulls[1], (t - part.low) / part.length());
  };
  const CurveFit bent = FitFunction(drawn, ProbeParameters(*source.curve, part, 1), {tolerance});
  const auto curve = std::make_shared<BCurve>(bent.data);
  std::optional<SpCurveFit> fit = SmoothTrace(fin, {{}, curve, part}, sense, tolerance, level);
  if (fit) fit->deviation += longest + bent.deviation;
  return fit;
}

std::optional<double> GivePolyline(Fin fin, const Course& source, bool sense, double tolerance) {
  std::vector<Vec3> points;
  double deviation = 0;
  for (const CurveSample& sample : SampleChords(*source.curve, source.interval, {tolerance})) {
    const SurfacePoint foot = Nearest(fin.face().surface().value(), sample.position);
    deviation = std::max(deviation, foot.distance);
    if (points.empty() || Distance(points.back(), foot.position) > kLinearResolution) {
      points.push_back(foot.position);
    }
  }
  const bool ring = fin.edge().is_ring();
  // The last sample of a ring comes back to the first, and the closed polyline adds that chord
  // itself.
  if (ring) points.pop_back();
  if (points.size() < 2) return std::nullopt;
  AttachCurve(fin, CurveEntity::Create(std::make_shared<Polyline>(std::move(points), ring)), sense);
  return deviation;
}

}  // namespace

std::optional<Course> AgainstEdge(Fin fin) {
  const std::optional<Course> course = OwnCourse(fin);
  return course && !fin.positive() ? course->Reversed() : course;
}

std::vector<Course> CoursesAlong(Edge edge) {
  std::vector<Course> courses;
  for (const CurveSlot slot : SlotsOf(edge)) {
    const Fin fin = slot.owner().As<Fin>();
    if (std::optional<Course> course = fin ? AgainstEdge(fin) : OwnCourse(slot)) {
      courses.push_back(*std::move(course));
    }
  }
  return courses;
}

Course TrueToVertices(CurveSlot slot, Course course) {
  course.backwards = false;
  const Vertex start = slot.vertex(false), end = slot.vertex(true);
  if (start == end || !start.point() || !end.point()) return course;
  const auto miss = [&](const Course& way) {
    return Distance(way.start(), start.position()) + Distance(way.end(), end.position());
  };
  // A tie keeps the stored sense. With vertices at 0 and 10 and a course from 10 to 0, the misses
  // add up to 20 as it stands and to 0 reversed, so it is turned round.
  return miss(course.Reversed()) < miss(course) ? course.Reversed() : course;
}

bool HasCurveInFace(Fin fin) {
  const CurveEntity curve = CurveSlot(fin).curve();
  const SurfaceEntity surface = fin.face().surface();
  if (!curve || !surface) return false;
  const SpCurve* sp_curve = Untrimmed(curve.value()).As<SpCurve>();
  // The surface is compared by identity: a curve on an equal copy does not count.
  return sp_curve ? sp_curve->surface().get() == &surface.value() : IsMesh(surface.value());
}

std::optional<double> GiveFinCurve(Fin fin, const Course& source, double tolerance,
                                   Continuity level) {
  const SurfaceEntity surface = fin.face().surface();
  if (!surface || !(source.interval.length() > 0)) return std::nullopt;
  // The source is described against the edge but the new curve is stored against the fin, so a
  // forward source gives a negative fin the sense false.
  const bool sense = (source.sense != source.backwards) == fin.positive();
  if (IsMesh(surface.value())) return GivePolyline(fin, source, sense, tolerance);

  const std::optional<SpCurveFit> fit = TraceIntoTips(fin, source, sense, tolerance, level);
  // A trace that stands still somewhere, as one into a side of the surface that is nearly a point
  // may, is a faulty curve, whose tangent there is not to be trusted.
  if (!fit || !FindDegeneracies(*fit->curve).empty()) return std::nullopt;
  // PartOver may have made the trace shorter than the source, so the trace's own interval is
  // attached.
  AttachCurveOver(fin, CurveEntity::Create(fit->curve), sense, fit->curve->interval());
  return fit->deviation;
}

std::optional<double> GiveFinsCurves(Edge edge, double tolerance, Continuity level) {
  // Gathered before the loop attaches anything, so no new trace becomes the source for another
  // fin.
  const std::vector<Course> sources = CoursesAlong(edge);
  const bool has_space_curve = edge.curve() || edge.nominal();
  double deviation = 0;
  for (const Fin fin : edge.fins()) {
    if (sources.empty() || !fin.face().surface() || HasCurveInFace(fin)) continue;
    const Course source = has_space_curve || !fin.curve() ? sources.front() : *AgainstEdge(fin);
    const std::optional<double> distance = GiveFinCurve(fin, source, tolerance, level);
    if (!distance) return std::nullopt;
    deviation = std::max(deviation, *distance);
  }
  return deviation;
}

}  // namespace qk
