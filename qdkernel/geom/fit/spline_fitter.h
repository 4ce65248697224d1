// Least-squares fitting on given knots, and the choice of those knots.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/numeric/sparse_cholesky.h"

namespace qk {

inline constexpr int kCubic = 3;

// The true greatest error of a fit may exceed the greatest at its samples by this factor.
inline constexpr double kSamplingMargin = 1.15;
inline constexpr int kMaxFitRounds = 48;
// A closed source whose seam turns by less gets a periodic fit.
inline constexpr double kSmoothSeamAngle = 1e-4;

// The error that the samples of a fit may show; never so small that it would chase rounding.
constexpr double ErrorTarget(double tolerance) {
  constexpr double kRoundingError = 1e-12;
  return std::max(tolerance / kSamplingMargin, kRoundingError);
}

// Fits splines to values at fixed parameters. Values and vertices are tables of any width, stored
// row by row, a row for each parameter or vertex; each column is one spline.
class SplineFitter {
 public:
  // `knots` are clamped, with `pinned` vertices at each end given rather than fitted, or else as
  // SmoothKnots makes periodic ones.
  SplineFitter(KnotVector knots, std::span<const double> parameters, int pinned = 1);

  const KnotVector& knots() const { return knots_; }
  // False if the parameters do not determine the vertices.
  bool ok() const { return !factors_ || factors_->ok(); }

  // `ends` holds the rows of the pinned vertices, first the low ones; by default the first and the
  // last row of `values`.
  std::vector<Vec3> Fit(std::span<const Vec3> values, std::span<const Vec3> ends = {}) const;
  // The splines with `vertices` at the parameters.
  std::vector<Vec3> Values(std::span<const Vec3> vertices) const;
  // `values` less those.
  std::vector<Vec3> Residuals(std::span<const Vec3> values, std::span<const Vec3> vertices) const;

 private:
  // The unknown that `vertex` takes its value from; negative if it is pinned.
  int UnknownOf(int vertex) const;
  std::span<const double> BasisAt(size_t sample) const;
  void Factorise();

  KnotVector knots_;
  int pinned_, unknowns_;
  std::vector<int> first_vertex_;  // of each parameter
  std::vector<double> basis_;
  std::optional<SparseCholesky> factors_;
};

// Simple knots at `breaks`, clamped or periodic.
KnotVector SmoothKnots(int degree, std::span<const double> breaks, bool periodic);

// The fewest equal spans, from the first of `probes` to the last, from which a fit can start.
std::vector<double> FirstBreaks(std::span<const double> probes, int degree, bool periodic);

// The polynomial curve with `vertices`.
BCurveData PlainCurve(KnotVector knots, std::span<const Vec3> vertices, int dimension = 3);

// `breaks` with each span cut into `steps` equal ones.
std::vector<double> Subdivided(std::span<const double> breaks, int steps);

// The ascending union of two ascending lists.
std::vector<double> Merged(std::span<const double> a, std::span<const double> b);

// The greatest length in each row of a table that is `width` wide.
std::vector<double> GreatestOfRows(std::span<const Vec3> table, size_t width);

// The greatest of `errors`, which are given at `parameters`, on each span of `breaks`.
std::vector<double> SpanErrors(std::span<const double> breaks, std::span<const double> parameters,
                               std::span<const double> errors);

// Cuts each span whose error exceeds `target` into as many as a spline of `degree` is likely to
// need, but at most `most`. False if there is none that can still be cut.
bool SplitSpans(std::vector<double>& breaks, std::span<const double> span_errors, double target,
                int degree, int most = 4);

}  // namespace qk
