// The ellipse through five points, from the pencil of the conics through four of them.
#include <algorithm>
#include <bit>
#include <optional>

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/recognise/matrix4.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/tolerances.h"
#include "qk/transf.h"

namespace qmr {
namespace {

constexpr double kNegligible = 1e-8;

// Deletes the transforms it holds on the way out.
struct TransformTags {
  TransformTags() = default;
  TransformTags(const TransformTags&) = delete;
  TransformTags& operator=(const TransformTags&) = delete;
  ~TransformTags() {
    DropExceptions([&] { ToQKApi::DeleteEntities(std::array{there, back}); });
  }

  Tag there = kNullTag, back = kNullTag;
};

Vector3 Transformed(Vector3 v, Tag transform) {
  AskValueUnset(v, QK_VECTOR_transform, Vector3(v), transform);
  return v;
}

Matrix4 Transposed(const Matrix4& m) {
  Matrix4 t;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) t[i][j] = m[j][i];
  }
  return t;
}

// The rotation about the origin that carries `normal` onto the z axis; the identity for a plane
// that is level already.
int CreateLevelling(const Vector3& normal, Tag& transform) {
  constexpr Vector3 kUp{0, 0, 1};
  const Vector3 axis = VectorCross(normal, kUp);
  // A unit normal may be a rounding longer than one, and the cosine past its range.
  const double angle = VectorLength(axis) >= 1.0
                           ? kPi / 2
                           : std::acos(std::clamp(VectorDot(kUp, normal), -1.0, 1.0));
  if (std::abs(angle) < kNegligible || std::abs(std::abs(angle) - kPi) < kNegligible) {
    QK_TRANSF_sf_t identity{};
    for (int i = 0; i < 4; ++i) identity.matrix[i][i] = 1;
    return QK_TRANSF_create(&identity, &transform);
  }
  return QK_TRANSF_create_rotation(Vector3{}, Vec3Normalised(axis), angle, &transform);
}

// The inverse of a rotation, made from its matrix.
int CreateInverse(Tag transform, Tag& inverse) {
  QK_TRANSF_sf_t form;
  if (const int code = QK_TRANSF_ask(transform, &form)) return code;
  form = std::bit_cast<QK_TRANSF_sf_t>(
      Transposed(Matrix4Inverse(Transposed(std::bit_cast<Matrix4>(form)))));
  return QK_TRANSF_create(&form, &inverse);
}

// a x + b y + c = 0
struct Line2 {
  double At(const Vector3& p) const { return a * p.x + b * p.y + c; }

  double a, b, c;
};

std::optional<Line2> LineThrough(const Vector3& p, const Vector3& q) {
  const Vector3 d = q - p;
  if (std::abs(d.x) > kNegligible) return Line2{-d.y / d.x, 1, d.y / d.x * p.x - p.y};
  if (std::abs(d.y) > kNegligible) return Line2{1, -d.x / d.y, d.x / d.y * p.y - p.x};
  return {};
}

}  // namespace

bool FitEllipseToPoints(const QIM_GeomSimplifier& simplifier, std::span<const Vector3> points,
                        PointEllipse& ellipse) {
  constexpr double kFlattestRatio = 0.0002;
  constexpr double kMaxMajorSquared = kMaxConicRadius * kMaxConicRadius;
  Vector3 centroid, normal;
  std::array<Vector3, 5> p;
  if (points.size() < 5 || !FitPlaneToPoints(points, centroid, normal) ||
      !SelectSpreadPoints(points, p))
    return false;
  ellipse.normal = normal;

  TransformTags transforms;
  if (CreateLevelling(normal, transforms.there)) return false;
  for (Vector3& point : p) point = Transformed(point, transforms.there);
  const double z0 = p[0].z;

  // Each pair of opposite sides of the quadrilateral is a conic through its corners, and one
  // mixture of the two passes through the fifth point as well.
  std::array<Line2, 4> sides;
  for (int i = 0; i < 4; ++i) {
    const auto side = LineThrough(p[i], p[(i + 1) % 4]);
    if (!side) return false;
    sides[i] = *side;
  }
  const double denominator = sides[1].At(p[4]) * sides[3].At(p[4]);
  if (std::abs(denominator) < kNegligible) return false;
  const double lambda = sides[0].At(p[4]) * sides[2].At(p[4]) / denominator;
  const auto& [a1, b1, c1] = sides[0];
  const auto& [a2, b2, c2] = sides[1];
  const auto& [a3, b3, c3] = sides[2];
  const auto& [a4, b4, c4] = sides[3];
  // a x^2 + 2 b x y + c y^2 + 2 d x + 2 e y + f = 0
  const double a = lambda * a2 * a4 - a1 * a3;
  const double c = lambda * b2 * b4 - b1 * b3;
  const double f = lambda * c2 * c4 - c1 * c3;
  const double b = (lambda * (a2 * b4 + b2 * a4) - a1 * b3 - a3 * b1) / 2;
  const double d = (lambda * (a2 * c4 + c2 * a4) - a1 * c3 - a3 * c1) / 2;
  const double e = (lambda * (b2 * c4 + c2 * b4) - b1 * c3 - b3 * c1) / 2;
  if (!(b * b < a * c)) return false;

  // By its principal axes.
  const double theta = b == 0 ? 0 : std::atan(2 * b / (a - c)) / 2;
  const double cosine = std::cos(theta), sine = std::sin(theta);
  const double xx = Square(cosine) * a + 2 * b * cosine * sine + Square(sine) * c;
  const double yy = Square(cosine) * c - 2 * b * cosine * sine + Square(sine) * a;
  const double x = cosine * d + sine * e, y = cosine * e - sine * d;
  if (std::abs(xx) < kNegligible || std::abs(yy) < kNegligible) return false;
  const double x_centre = -x / xx, y_centre = -y / yy;
  const Vector3 level_centre{cosine * x_centre - sine * y_centre,
                             sine * x_centre + cosine * y_centre, z0};
  if (CreateInverse(transforms.there, transforms.back)) return false;
  ellipse.centre = Transformed(level_centre, transforms.back);

  const double level = x * x / xx + y * y / yy - f;
  const double x_squared = level / xx, y_squared = level / yy;
  if (!(x_squared > 0 && y_squared > 0)) return false;
  const double x_radius = std::sqrt(x_squared), y_radius = std::sqrt(y_squared);
  Vector3 along = VectorUnit(Vector3{1, std::tan(theta), 0});
  double major = x_radius, minor = y_radius;
  if (y_radius > x_radius) {
    major = y_radius, minor = x_radius;
    along = {along.y, -along.x, along.z};
  }
  ellipse.ratio = minor / major;
  if (ellipse.ratio < kFlattestRatio && simplifier.BehavesFrom(27, 1)) return false;

  ellipse.major_axis = Transformed(major * along, transforms.back);
  const Vector3 to_focus =
      std::sqrt(major * major - minor * minor) * VectorUnit(ellipse.major_axis);
  const Vector3 focus1 = ellipse.centre + to_focus, focus2 = ellipse.centre - to_focus;
  if (VectorLengthSquared(ellipse.major_axis) > kMaxMajorSquared) return false;
  const double tolerance = SimplifyTolerance();
  return std::ranges::all_of(points, [&](const Vector3& point) {
    return std::abs(VectorDistance(point, focus1) + VectorDistance(point, focus2) - 2 * major) <=
           tolerance;
  });
}

}  // namespace qmr
