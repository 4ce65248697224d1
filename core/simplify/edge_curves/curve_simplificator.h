// Whether the samples of a curve on an analytic surface are a line, or an arc, of that surface.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/simplify/fit/curve_on_surface_fit.h"

namespace qmr {

// A fit is accepted when it is within the tolerance and over twenty times as long as its error. It
// has a length only if it is within the tolerance.
struct LineFit : FittedLine {
  double length = 0;
  bool accepted = false;
};
struct ArcFit : FittedCircle {
  double length = 0;
  bool accepted = false;
};

// The fits take what MapToPlane gives, and answer in space: a line that points from the first
// sample to the last, an arc whose axis the samples go round counter-clockwise. They return false
// only when a fit could not be run, not when it is poor.
class CurveSuSimplificator {
 public:
  using Samples = std::span<const Vector3>;

  explicit CurveSuSimplificator(double tolerance) : tolerance_(tolerance) {}
  virtual ~CurveSuSimplificator() = default;

  // Plane coordinates (u, v, 0), or (angle, height, 0) on a cylinder. Other surfaces keep the
  // points.
  virtual std::vector<Vector3> MapToPlane(Samples samples) const {
    return {samples.begin(), samples.end()};
  }

  // Of two samples or more. Spheres and tori have no lines.
  virtual bool FitLine(Samples mapped, LineFit& line) const;

  // A rough circle, if the samples may lie on one, for FitArc to start from.
  virtual bool FitCircle(Samples mapped, std::optional<FittedCircle>& candidate) const = 0;
  virtual bool FitArc(Samples mapped, const FittedCircle& candidate, ArcFit& arc) const = 0;

 protected:
  double tolerance_;
};

// Null unless the surface is a plane, cylinder, cone, sphere or torus.
std::unique_ptr<CurveSuSimplificator> CreateCurveSuSimplificator(Tag surface, double tolerance);

// The mean circle through the six samples nearest one end of their chord. None for fewer samples,
// or where those are in a row.
std::optional<FittedCircle> EstimateCircleFromPoints(std::span<const Vector3> samples);

}  // namespace qmr
