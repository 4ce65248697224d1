/*
 * Turns the loops of a face's domain into curves on a given surface. Each arc is first made into
 * curves that run with its own 3D curve, copied from its plan or fitted, and these are then
 * reversed where needed so that all run one after another round the loop. The face's sense decides
 * which way round that is.
 */
#include "qdkernel/query/trimmed_surface.h"

#include "qdkernel/geom/fit/sp_curve_fit.h"
#include "qdkernel/geom/spline/reverse.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The arc as SP-curves that run with its own curve, in that order.
std::vector<TrimCurve> CurvesAlong(const UvArc& arc, const SurfacePtr& surface, double tolerance) {
  const Interval part = arc.interval();
  if (arc.plan) {
    // An arc with a plan already has its curve in the parameters, so nothing is fitted and the
    // tolerance plays no part.
    const auto copy = std::static_pointer_cast<const BCurve>(arc.plan->Clone());
    return {{std::make_shared<SpCurve>(surface, copy), part, 0, arc.fin, part}};
  }
  // Fitting begins at the low end of the interval, which is the arc's back when the arc runs
  // against its curve.
  const Vec2 start = (arc.front().t == part.low ? arc.front() : arc.back()).uv;
  std::vector<SpCurveFit> fits;
  if (const auto fit = FitSpCurve(*arc.curve, part, *surface, tolerance, start)) {
    fits.push_back(*fit);
  } else {
    fits = FitSpCurves(*arc.curve, part, *surface, tolerance);
  }
  Require(!fits.empty(), QK_ERROR_no_geometry_made, arc.fin.tag());
  std::vector<TrimCurve> curves;
  for (const SpCurveFit& fit : fits) {
    curves.push_back({fit.curve, fit.curve->interval(), 0, arc.fin, fit.curve->interval()});
  }
  return curves;
}

void Reverse(std::span<TrimCurve> curves) {
  std::ranges::reverse(curves);
  for (TrimCurve& trim : curves) {
    // Must come before the curve is replaced, as it maps the interval by the old one.
    trim.interval = ReversedPart(*trim.curve, trim.interval);
    trim.curve = std::static_pointer_cast<const SpCurve>(Reversed(*trim.curve));
  }
}

}  // namespace

std::vector<TrimCurve> TrimCurvesOf(Face face, const SurfacePtr& surface, double tolerance) {
  const auto domain = DomainOf(face);
  std::vector<TrimCurve> curves;
  for (const UvLoop& loop : domain->loops()) {
    // Loops without fins take no number: if the second of three has none, the others are 0 and 1.
    const int index = curves.empty() ? 0 : curves.back().loop + 1;
    std::vector<const UvArc*> arcs;
    for (const UvArc& arc : loop.arcs) {
      if (arc.fin) arcs.push_back(&arc);
    }
    if (!face.sense()) std::ranges::reverse(arcs);
    for (const UvArc* arc : arcs) {
      Require(arc->curve != nullptr, QK_ERROR_missing_geometry, arc->fin.tag());
      std::vector<TrimCurve> along = CurvesAlong(*arc, surface, tolerance);
      // The curves run with the arc's 3D curve. For a face of positive sense they are reversed if
      // the arc's parameters fall; for a negative one, whose arcs are taken backwards, if they
      // rise.
      if ((arc->front().t <= arc->back().t) != face.sense()) Reverse(along);
      for (TrimCurve& trim : along) {
        trim.loop = index;
        curves.push_back(std::move(trim));
      }
    }
  }
  return curves;
}

}  // namespace qk
