/*
 * Turns curves in space into incisions on a face, and imprints edges with them. Project samples
 * the curve, keeps the stretches whose points have a foot on or near the face, and fits SP-curves
 * on the surface to each stretch. ImprintEdges picks the edges whose boxes come near a face, uses
 * an edge's own curve where that already lies on the surface and projects it otherwise, then hands
 * the incisions to an Imprinter. Both raise the tolerance to kLeastImprintTolerance first.
 */
#include "qdkernel/edit/imprint/projection.h"

#include "qdkernel/geom/fit/sp_curve_fit.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/course.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The part of the tolerance that the fit of a projection may use.
constexpr double kFitShare = 0.1;
// How far beyond the face's uv box a curve is followed, as a fraction of that.
constexpr double kOverrun = 0.05;
// A stretch shorter than this many tolerances only touches the surface.
constexpr double kShortestStretch = 4;

// Compares the foot with the uv box of the face, not with its loops, so a point over a hole passes
// too.
bool IsOverFace(const FaceDomain& domain, const Vec3& point, double tolerance,
                double max_distance) {
  const Surface& surface = domain.surface();
  const std::optional<SurfacePoint> foot = NearestWithin(surface, point, max_distance);
  if (!foot) return false;
  const Vec2 uv = domain.chart().Near(foot->uv, domain.box().mid());
  const SurfaceJet jet = surface.Evaluate(foot->uv, 1);
  // Zero where the point stands straight above its foot. It grows once the curve runs past the
  // border of the surface, where the nearest point stays behind.
  const double aside = Norm(Rejection(point - foot->position, surface.Normal(foot->uv)));
  return std::ranges::all_of(std::array{kU, kV}, [&](int direction) {
    const ParameterRange& range = surface.range(direction);
    const bool at_border =
        !range.closed() && !range.interval.Contains(uv[direction], -kParameterResolution);
    const Interval span = domain.box()[direction];
    // The derivative turns the tolerance from a length into a parameter step: with a span of 10, a
    // tolerance of 0.01 and a derivative of length 2, the margin is 0.5 + 0.005.
    const double margin = kOverrun * span.length() + tolerance / Norm(jet.d(direction));
    return !(at_border && aside > kLinearResolution) && span.Contains(uv[direction], margin);
  });
}

// Close enough together for none of the face to slip between them.
std::vector<double> SamplesFor(Face face, const Curve& curve, Interval part) {
  constexpr int kPerPiece = 4;
  constexpr double kAcrossFace = 16, kMost = 4096;
  const std::vector<double> probes = ProbeParameters(curve, part, kPerPiece);
  // A curve ten face diagonals long wants 160 samples; with 20 probes the factor becomes 1 + 160 /
  // 20 = 9.
  const double wanted = std::min(kMost, kAcrossFace * Length(curve, part) / BoxOf(face).diagonal());
  return Subdivided(probes, 1 + static_cast<int>(wanted / probes.size()));
}

// The stretches between the ascending `samples` over which `holds`.
std::vector<Interval> StretchesWhere(std::span<const double> samples,
                                     FunctionRef<bool(double)> holds) {
  // Bisects between a parameter that holds and one that does not, whichever is the greater, and
  // returns the holding side, so that a stretch ends where `holds` was found true.
  const auto limit = [&](double in, double out) {
    constexpr int kHalvings = 40;
    for (int i = 0; i < kHalvings; ++i) {
      const double middle = (in + out) / 2;
      (holds(middle) ? in : out) = middle;
    }
    return in;
  };
  // With samples 0, 1, 2, 3 and a condition true from 0.6 to 2.3, sample 1 opens a stretch at
  // about 0.6, sample 2 extends it and sample 3 closes it at about 2.3. A stretch still open at
  // the last sample ends there.
  std::vector<Interval> stretches;
  bool held = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool now = holds(samples[i]);
    if (now && !held)
      stretches.push_back({i == 0 ? samples[i] : limit(samples[i], samples[i - 1])});
    if (now) stretches.back().high = samples[i];
    if (held && !now) stretches.back().high = limit(samples[i - 1], samples[i]);
    held = now;
  }
  return stretches;
}

std::vector<Incision> IncisionsAlong(Edge edge, Face face, double tolerance) {
  const Course course = RequireCourse(edge);
  const double reach = std::max(tolerance, SlackOf(edge));
  // A curve that already lies on the surface is used itself, which spares the fit and its error.
  if (course.curve->Dependents().empty() &&
      LiesOn(*course.curve, course.interval, SurfaceOf(face), kExactPrecision)) {
    return {{course.curve, course.interval, reach}};
  }
  return Project(face, *course.curve, course.interval, reach, tolerance + edge.precision());
}

}  // namespace

std::vector<Incision> Project(Face face, const Curve& curve, Interval part, double tolerance,
                              double max_distance) {
  tolerance = std::max(tolerance, kLeastImprintTolerance);
  const auto domain = DomainOf(face);
  const auto is_over_face = [&](double t) {
    return IsOverFace(*domain, curve.Position(t), tolerance, max_distance);
  };
  std::vector<Incision> incisions;
  for (const Interval stretch : StretchesWhere(SamplesFor(face, curve, part), is_over_face)) {
    // The whole part is kept however short it is; at a tolerance of 0.01 a partial stretch has to
    // be at least 0.04 long.
    if (stretch != part && Length(curve, stretch) < kShortestStretch * tolerance) continue;
    const std::vector<SpCurveFit> fits =
        FitSpCurves(curve, stretch, domain->surface(), kFitShare * tolerance);
    Require(!fits.empty(), QK_ERROR_no_geometry_made, face.tag());
    for (const SpCurveFit& fit : fits)
      incisions.push_back({fit.curve, fit.curve->interval(), tolerance});
  }
  return incisions;
}

double SlackOf(Edge edge) {
  // A ring has no vertices whose precision could count.
  return edge.is_ring()
             ? edge.precision()
             : std::max({edge.precision(), edge.start().precision(), edge.end().precision()});
}

void ImprintEdges(Body sheet, std::span<const Edge> edges, double tolerance) {
  tolerance = std::max(tolerance, kLeastImprintTolerance);
  for (const Face face : sheet.faces()) {
    // All incisions are worked out before the first is imprinted, since projection relies on the
    // box and domain of the still undivided face.
    std::vector<Incision> incisions;
    for (const Edge edge : edges) {
      if (BoxOf(edge).Overlaps(BoxOf(face), tolerance)) {
        Append(incisions, IncisionsAlong(edge, face, tolerance));
      }
    }
    if (incisions.empty()) continue;
    Imprinter imprinter(face);
    for (const Incision& incision : incisions) imprinter.Imprint(incision);
  }
}

}  // namespace qk
