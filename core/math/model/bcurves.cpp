#include "core/math/model/bcurves.h"

#include <vector>

#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"

namespace qmr {
namespace {

Tag WithDimension(Tag bcurve, int dimension) {
  QKBCurveFormHolder original;
  if (ToQKApi::AskBCurveForm(bcurve, original) != 0) return kNullTag;
  const bool rational = IsTrue(original.is_rational);
  const int vertex_dim = dimension + rational;
  if (original.vertex_dim == vertex_dim) return bcurve;
  // Only the plane and space trade places here; a vertex of any other size would be read past.
  if (original.vertex_dim != (dimension == 2 ? 3 : 2) + rational) return kNullTag;

  std::vector<double> vertices(original.n_vertices * vertex_dim);
  for (int i = 0; i < original.n_vertices; ++i) {
    const std::span from(original.vertices + i * original.vertex_dim, original.vertex_dim);
    const std::span to = std::span(vertices).subspan(i * vertex_dim, vertex_dim);
    to[0] = from[0];
    to[1] = from[1];
    if (rational) to.back() = from.back();
  }
  QKBCurveForm form = original;
  form.vertex_dim = vertex_dim;
  form.vertices = vertices.data();
  Tag result = kNullTag;
  ToQKApi::CreateBCurve(form, result);
  return result;
}

// A straight segment makes no claim about crossing itself: it leaves the token empty for the
// kernel to decide.
constexpr int kSelfIntersectionNotStated = 0;

Tag MakeSegment(std::initializer_list<double> ends) {
  Tag segment = kNullTag;
  ToQKApi::CreateSegmentBCurve(ends, segment, /*rational=*/false, kSelfIntersectionNotStated);
  return segment;
}

}  // namespace

Tag MakeBCurve2DFromBCurve(Tag bcurve) { return WithDimension(bcurve, 2); }

Tag MakeBCurve3DFromBCurve2D(Tag bcurve) { return WithDimension(bcurve, 3); }

Tag MakeLineBCurve2D(double u0, double v0, double u1, double v1) {
  return MakeSegment({u0, v0, u1, v1});
}

Tag MakeLineBCurve(const Vector3& start, const Vector3& end) {
  return MakeSegment({start.x, start.y, start.z, end.x, end.y, end.z});
}

}  // namespace qmr
