/*
 * Presents a stretch of another curve as a curve of its own: evaluation, enclosure and breaks come
 * from the basis at the same parameter, and just the range differs.
 */
#include "qdkernel/geom/curves/trimmed_curve.h"

#include "qdkernel/geom/net.h"

namespace qk {
namespace {

ParameterRange TrimmedRange(const Curve& basis, Interval bounds) {
  ParameterRange range = basis.range().Restricted(bounds);
  // An open part ends where it was cut, not where the basis does, so both its ends count as
  // extendable.
  if (!range.closed()) range.low = range.high = Bound::kExtendable;
  return range;
}

}  // namespace

TrimmedCurve::TrimmedCurve(CurvePtr basis, Interval bounds)
    : Curve(TrimmedRange(*basis, bounds)), basis_(std::move(basis)) {}

GeometryPtr TrimmedCurve::With(std::span<const GeometryPtr> dependents) const {
  return std::make_shared<TrimmedCurve>(AsCurve(dependents[0]), interval());
}

GeometryPtr TrimmedCurve::Transformed(const Transform& transform) const {
  const double scale = range().ScaleUnder(transform);
  return std::make_shared<TrimmedCurve>(AsCurve(basis_->Transformed(transform)),
                                        Interval{interval().low * scale, interval().high * scale});
}

Net TrimmedCurve::Enclose(Interval part) const { return basis_->Enclose(part); }

CurveJet TrimmedCurve::Jet(double t, int order, Side side) const {
  // What lies beyond a bound is no part of this curve.
  const bool at_bound = t == interval().low || t == interval().high;
  // At an end the inner side is taken; a periodic part still honours a side that the caller names.
  if (at_bound && (side == Side::kAny || !periodic())) side = SideWithin(interval(), t);
  return basis_->Evaluate(t, order, side);
}

std::vector<double> TrimmedCurve::FindBreaks() const {
  // The pieces begin and end with the bounds themselves, which are not breaks: 0, 1, 3 leaves 1.
  const std::vector<double> pieces = basis_->Pieces(interval());
  return {pieces.begin() + 1, pieces.end() - 1};
}

const Curve& Untrimmed(const Curve& curve) {
  const TrimmedCurve* trimmed = curve.As<TrimmedCurve>();
  return trimmed ? Untrimmed(*trimmed->basis()) : curve;
}

}  // namespace qk
