/*
 * Solves linear least squares for spline vertices and refines the breaks between rounds of a fit.
 * The constructor evaluates the basis at fixed parameters and factorises the normal equations
 * once; Fit then serves any number of columns without changing the object. A caller's loop goes
 * from FirstBreaks through SmoothKnots to a fit, turns its residuals into one error per span with
 * GreatestOfRows and SpanErrors, and lets SplitSpans cut the spans that are too coarse for the
 * next round.
 */
#include "qdkernel/geom/fit/spline_fitter.h"

#include <algorithm>
#include <iterator>

namespace qk {
namespace {

// No span is cut below this share of the range, nor to near the parameter resolution.
constexpr double kLeastSpanShare = 1e-9;
constexpr double kLeastSpan = 100 * kParameterResolution;

}  // namespace

// Periodic knots pin nothing: their last `degree` vertices repeat the first ones and are no
// unknowns of their own. A clamped cubic on one span has 4 vertices and, with one pinned at each
// end, 2 unknowns. With no unknown left there is nothing to factorise, and Fit returns the pinned
// vertices as they are.
SplineFitter::SplineFitter(KnotVector knots, std::span<const double> parameters, int pinned)
    : knots_(std::move(knots)),
      pinned_(knots_.periodic ? 0 : pinned),
      unknowns_(knots_.vertex_count() - (knots_.periodic ? knots_.degree : 2 * pinned)) {
  BasisRow row;
  for (const double t : parameters) {
    const int span = knots_.FindSpan(t);
    knots_.Basis(span, t, row);
    first_vertex_.push_back(span - knots_.degree);
    basis_.insert(basis_.end(), row.begin(), row.begin() + knots_.degree + 1);
  }
  if (unknowns_ > 0) Factorise();
}

// Of 6 clamped vertices with one pinned at each end, vertex 0 gives -1 by the subtraction,
// vertices 1 to 4 give 0 to 3, and vertex 5 gives -1 by the comparison. Periodic vertices wrap:
// with 4 unknowns, vertex 5 is unknown 1.
int SplineFitter::UnknownOf(int vertex) const {
  if (knots_.periodic) return vertex % unknowns_;
  return vertex - pinned_ < unknowns_ ? vertex - pinned_ : -1;
}

std::span<const double> SplineFitter::BasisAt(size_t sample) const {
  const size_t order = knots_.degree + 1;
  return std::span(basis_).subspan(sample * order, order);
}

// Only degree + 1 vertices in a row touch a sample, so the matrix is a band. Its upper half is
// kept: place `ahead` in the row of `vertex` belongs to the pair `vertex` and `vertex + ahead`.
void SplineFitter::Factorise() {
  const int order = knots_.degree + 1;
  std::vector<double> band(knots_.vertex_count() * order);
  for (size_t sample = 0; sample < first_vertex_.size(); ++sample) {
    const std::span<const double> basis = BasisAt(sample);
    for (int i = 0; i < order; ++i) {
      double* const row = &band[(first_vertex_[sample] + i) * order];
      for (int j = i; j < order; ++j) row[j - i] += basis[i] * basis[j];
    }
  }
  std::vector<MatrixEntry> entries;
  for (int vertex = 0; vertex < knots_.vertex_count(); ++vertex) {
    for (int ahead = 0; ahead < order && vertex + ahead < knots_.vertex_count(); ++ahead) {
      const int a = UnknownOf(vertex), b = UnknownOf(vertex + ahead);
      if (a < 0 || b < 0) continue;
      entries.push_back({a, b, band[vertex * order + ahead]});
      // The matrix is symmetric, so an entry off the diagonal is given on both sides. Round a
      // periodic seam the same pair of unknowns can come from two pairs of vertices, and both
      // parts belong to the sum.
      if (ahead > 0) entries.push_back({b, a, band[vertex * order + ahead]});
    }
  }
  factors_.emplace(unknowns_, entries);
}

std::vector<Vec3> SplineFitter::Fit(std::span<const Vec3> values,
                                    std::span<const Vec3> ends) const {
  const size_t width = values.size() / first_vertex_.size(), pinned = pinned_ * width;
  // Starting from the first row keeps a constant exact, and the rounding small far from the origin.
  std::vector<Vec3> vertices(knots_.vertex_count() * width);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = values[i % width];
  if (ends.empty()) ends = values;
  // The pinned rows must be in place before the residuals are taken: their share of the spline is
  // then already subtracted from the values, and the equations for the unknowns need no further
  // term.
  std::ranges::copy(ends.first(pinned), vertices.begin());
  std::ranges::copy(ends.last(pinned), vertices.end() - pinned);
  if (!factors_) return vertices;

  // The normal equations square the condition; a second pass wins the lost digits back.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<Vec3> residuals = Residuals(values, vertices);
    std::vector<Vec3> moves(unknowns_ * width);
    for (size_t sample = 0; sample < first_vertex_.size(); ++sample) {
      for (int vertex = first_vertex_[sample]; const double weight : BasisAt(sample)) {
        const int unknown = UnknownOf(vertex++);
        if (unknown < 0) continue;
        for (size_t k = 0; k < width; ++k) {
          moves[unknown * width + k] += residuals[sample * width + k] * weight;
        }
      }
    }
    factors_->Solve(moves);
    // The periodic repeats are moved as well. They start equal to their originals and get the same
    // move, so they stay equal.
    for (int vertex = pinned_; vertex < knots_.vertex_count() - pinned_; ++vertex) {
      for (size_t k = 0; k < width; ++k) {
        vertices[vertex * width + k] += moves[UnknownOf(vertex) * width + k];
      }
    }
  }
  return vertices;
}

std::vector<Vec3> SplineFitter::Values(std::span<const Vec3> vertices) const {
  const size_t width = vertices.size() / knots_.vertex_count();
  std::vector<Vec3> values(first_vertex_.size() * width);
  for (size_t sample = 0; sample < first_vertex_.size(); ++sample) {
    const Vec3* vertex = &vertices[first_vertex_[sample] * width];
    for (const double weight : BasisAt(sample)) {
      for (size_t k = 0; k < width; ++k) values[sample * width + k] += *vertex++ * weight;
    }
  }
  return values;
}

std::vector<Vec3> SplineFitter::Residuals(std::span<const Vec3> values,
                                          std::span<const Vec3> vertices) const {
  std::vector<Vec3> residuals = Values(vertices);
  for (size_t i = 0; i < residuals.size(); ++i) residuals[i] = values[i] - residuals[i];
  return residuals;
}

KnotVector SmoothKnots(int degree, std::span<const double> breaks, bool periodic) {
  if (!periodic) return KnotVector::Clamped(degree, breaks);
  KnotVector knots{degree, {breaks.begin(), breaks.end()}, true, true};
  std::vector<double>& values = knots.values;
  const size_t spans = breaks.size() - 1;
  const double period = breaks.back() - breaks.front();
  // Each pass adds one knot in front and one behind, shifted by a period, and the indices allow
  // for the growing list. Breaks 0, 1, 2, 3, 4 with degree 3 become -1 to 5, then -2 to 6, then -3
  // to 7.
  for (int i = 0; i < degree; ++i) {
    values.insert(values.begin(), values[spans - 1] - period);
    values.push_back(values[values.size() - spans] + period);
  }
  return knots;
}

std::vector<double> FirstBreaks(std::span<const double> probes, int degree, bool periodic) {
  // With degree + 1 periodic spans, the vertices that touch one sample are all different unknowns;
  // with fewer, a basis function would overlap its own repeat.
  return Subdivided(std::array{probes.front(), probes.back()}, periodic ? degree + 1 : 1);
}

BCurveData PlainCurve(KnotVector knots, std::span<const Vec3> vertices, int dimension) {
  BCurveData curve{std::move(knots), {}, false, dimension};
  for (const Vec3& vertex : vertices) curve.vertices.push_back({vertex, 1});
  if (!curve.knots.periodic) curve.DeriveClosure();
  return curve;
}

std::vector<double> Subdivided(std::span<const double> breaks, int steps) {
  std::vector<double> parameters;
  for (size_t i = 1; i < breaks.size(); ++i) {
    const Interval span{breaks[i - 1], breaks[i]};
    // Each span gives its low end and its inner points, so that a shared break appears once: 0, 1,
    // 3 in 2 steps becomes 0, 0.5, 1, 2, 3.
    for (int step = 0; step < steps; ++step) parameters.push_back(span.At(double(step) / steps));
  }
  parameters.push_back(breaks.back());
  return parameters;
}

std::vector<double> Merged(std::span<const double> a, std::span<const double> b) {
  std::vector<double> merged;
  std::ranges::set_union(a, b, std::back_inserter(merged));
  return merged;
}

std::vector<double> GreatestOfRows(std::span<const Vec3> table, size_t width) {
  std::vector<double> greatest(table.size() / width);
  for (size_t i = 0; i < table.size(); ++i) {
    // std::max would pass over a NaN, so anything that is not finite counts as infinite and
    // reaches the caller.
    const double squared = IsFinite(table[i]) ? NormSquared(table[i]) : kInfinity;
    greatest[i / width] = std::max(greatest[i / width], squared);
  }
  for (double& length : greatest) length = std::sqrt(length);
  return greatest;
}

std::vector<double> SpanErrors(std::span<const double> breaks, std::span<const double> parameters,
                               std::span<const double> errors) {
  std::vector<double> greatest(breaks.size() - 1);
  for (size_t i = 0; i < parameters.size(); ++i) {
    // The outer breaks are left out of the search, so a parameter at the very end falls in the
    // last span. One on an inner break falls in the span above it and is counted for the span
    // below too, as both meet there.
    const auto above = std::upper_bound(breaks.begin() + 1, breaks.end() - 1, parameters[i]);
    const size_t span = above - breaks.begin() - 1;
    const double error = errors[i];
    greatest[span] = std::max(greatest[span], error);
    if (span > 0 && parameters[i] == breaks[span]) {
      greatest[span - 1] = std::max(greatest[span - 1], error);
    }
  }
  return greatest;
}

bool SplitSpans(std::vector<double>& breaks, std::span<const double> span_errors, double target,
                int degree, int most) {
  const double least = std::max(kLeastSpanShare * (breaks.back() - breaks.front()), kLeastSpan);
  std::vector<double> finer{breaks.front()};
  for (size_t i = 0; i < span_errors.size(); ++i) {
    const Interval span{breaks[i], breaks[i + 1]};
    // The error of a spline shrinks with the power degree + 1 of the span length. A cubic span at
    // 100 times the target needs the fourth root of 100, about 3.2, and so 4 steps; an infinite
    // error is held to `most`.
    const double needed = std::ceil(std::pow(span_errors[i] / target, 1.0 / (degree + 1)));
    // The conversion to int rounds down, so a span shorter than twice `least` stays whole however
    // large its error.
    const int steps = std::max(1.0, std::min({needed, double(most), span.length() / least}));
    for (int step = 1; step <= steps; ++step) finer.push_back(span.At(double(step) / steps));
  }
  const bool split = finer.size() > breaks.size();
  breaks = std::move(finer);
  return split;
}

}  // namespace qk
